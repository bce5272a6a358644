// Peak files: any bytes at the path of a peak file either validate or leave the object with no entries; a file that
// validates gives waveforms of the entries it holds, and its sizes never make the reader allocate beyond the file.
#include "FuzzSupport.h"
#include "ML/Inc/Importer/AudioPeakFile.h"

#include "Core/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* inData, std::size_t inSize)
{
    using namespace FuzzSupport;
    static const std::string sPath = (ScratchFolder() / "Take 1 48000.pek").string();
    static const UTF16String sWidePath = noxcore::utility::UTF8to16(sPath);
    WriteFile(sPath, {inData, inSize});

    ML::PeakFileHeaderInfo info;
    if (!ML::AudioPeakFile::ReadPeakHeaderFromPath(sWidePath, info))
        return 0;

    // Objects made for the stream that the header describes, so that validation reads the data and the extra block:
    // one that loads the entries into memory, one that reads them from the file. A channel count beyond a few is
    // cut down, which then fails validation as another layout.
    constexpr std::uint32_t kMostChannels = 8;
    constexpr std::uint32_t kWaveformEntries = 64;
    for (const bool inMemory : {true, false})
    {
        const auto peaks = ZEP::MakeObject<ML::AudioPeakFile>();
        peaks->Init(sWidePath, std::min(info.channelCount, kMostChannels), info.frameRate, info.streamIndex,
                    info.identity, u"/media/Take 1.wav");
        ML::PeakFileExtraBlock extra;
        if (inMemory)
            extra.push_back(0);
        peaks->ValidateAndOpen(extra);
        const auto waveform = peaks->GetWaveform(1, kWaveformEntries);
        FUZZ_CHECK(waveform->GetChannelPeaks().size() == std::min(info.channelCount, kMostChannels));
        peaks->ClosePeakFile();
    }
    return 0;
}
