#include "AudioRenderer/AudioWaveformBuffer.h"

namespace AR
{
namespace
{
class AudioWaveformBuffer final : public ZEP::Object<AudioWaveformBuffer, IAudioWaveformBuffer>
{
public:
    std::vector<AudioChannelPeaks>& GetChannelPeaks() override { return mChannelPeaks; }

private:
    std::vector<AudioChannelPeaks> mChannelPeaks;
};
} // namespace

ZEP::InterfaceRef<IAudioWaveformBuffer> CreateAudioWaveformBuffer()
{
    return ZEP::MakeObject<AudioWaveformBuffer>();
}
} // namespace AR
