#pragma once
// The waveform notices. AudioWaveformChangedMessage: a stream's waveform may have changed (its conformed audio or
// its peaks were made afresh), so a display that drew it asks again; posted to the station of the importer that owns
// the stream. AudioWaveformUpdate: peaks were delivered into a waveform buffer.
#include "Messaging/Message.h"

#include <cstdint>

namespace AR
{
class AudioWaveformChangedMessage final : public ZEP::MessageImpl<AudioWaveformChangedMessage>,
                                          public ZEP::Allocated<AudioWaveformChangedMessage>
{
public:
    explicit AudioWaveformChangedMessage(std::uint64_t inStreamIndex) : mStreamIndex(inStreamIndex) {}
    std::uint64_t mStreamIndex; // the audio stream of the importer
};
} // namespace AR

namespace AR
{
/// The notice that peaks were delivered into a waveform buffer (AudioWaveformBuffer.h): all it asked for, or, while
/// the waveform queue waits for its source, the part that is ready so far. Posted to the buffer's station.
class AudioWaveformUpdate final : public ZEP::MessageImpl<AudioWaveformUpdate>,
                                  public ZEP::Allocated<AudioWaveformUpdate>
{
public:
    explicit AudioWaveformUpdate(std::uint32_t inBufferID) : mBufferID(inBufferID) {}
    std::uint32_t mBufferID; // IAudioWaveformBuffer::GetID of the buffer
};
} // namespace AR
