/*
 * Builds known audio, hands it to a conformed source through an in-memory stream, and reads the
 * result back by two routes: the source's synchronous read and the bytes on disk. Ramp or Tone
 * makes a Signal, KnownStream serves it and counts the reads made of it, and the fixture ties the
 * stream to a small media file in a scratch folder. SetUp has to come before the first conformed
 * source, because it points INTAKEHUB_HOME at that folder and registers the stations and the cache
 * path service. A test then compares what comes back with the Signal it started from.
 */
#pragma once
// What the conform tests share: a stream of known samples, a cache folder of the test's own, and the reads of a
// ".cfa" straight from the disk by its documented layout.
#include "Support/Environment.h"
#include "Support/ScratchFolder.h"
#include "Support/ToneAnalysis.h"

#include "AudioRenderer/AudioSource.h"
#include "Core/GeneralResults.h"
#include "Foundation/File.h"
#include "Foundation/Object.h"
#include "ML/Inc/Importer/AudioSourceFileImpl.h"
#include "ML/Inc/Importer/ConformedAudioSourceFile.h"
#include "MediaLayer/MediaCachePathService.h"
#include "MediaTypes/AudioChannelLayouts.h"
#include "Messaging/StationRegistry.h"
#include "Messaging/StationUtils.h"

#include <gmock/gmock.h>
#include <stdlib.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

namespace ConformTest
{
using noxmediatypes::FrameRate;
using noxmediatypes::TickTime;

/// Planar audio: a vector per channel.
using Signal = std::vector<std::vector<float>>;

// ReadConformedFile copies the 262,144 bytes of one channel's block into a vector of this many
// floats, so at four bytes a float it has to be 65,536 for the copy to fit exactly.
constexpr std::size_t kBlock = ML::kAudioBlockFrames;

/// Frame f of channel c: distinct in every frame and channel, so that a misplaced sample shows.
inline Signal Ramp(std::uint32_t inChannels, std::size_t inFrames)
{
    Signal signal(inChannels, std::vector<float>(inFrames));
    // The values run from -0.5 to just under 0.5 and repeat after 20,011 frames. That period does
    // not divide the block length, so swapped blocks show as well: frame 0 of channel 0 is -0.5,
    // while frame 65,536 is 18510 / 20011 - 0.5, about 0.425.
    for (std::uint32_t channel = 0; channel < inChannels; ++channel)
        for (std::size_t frame = 0; frame < inFrames; ++frame)
            signal[channel][frame] = static_cast<float>(
                static_cast<double>((frame * 7 + std::size_t{channel} * 131) % 20011) / 20011.0 - 0.5);
    return signal;
}

// A sine of amplitude 0.5 whose phase is worked out from the frame number, so no rounding error
// builds up over a long signal. Each channel is 1.3 radians ahead of the one before, which makes
// swapped channels visible: channel 0 begins at 0, channel 1 at 0.5 x sin(1.3), about 0.48.
inline Signal Tone(FrameRate inRate, std::size_t inFrames, std::uint32_t inChannels, double inFrequency = 1000.0)
{
    Signal signal(inChannels, std::vector<float>(inFrames));
    for (std::uint32_t channel = 0; channel < inChannels; ++channel)
        for (std::size_t frame = 0; frame < inFrames; ++frame)
            signal[channel][frame] =
                static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * inFrequency * static_cast<double>(frame) /
                                                      inRate.GetFramesPerSecond() +
                                                  channel * 1.3));
    return signal;
}

inline noxmediatypes::AudioChannelLayout LayoutFor(std::uint32_t inChannels)
{
    // Six channels mean 5.1 here; a count without a case of its own, such as 4, gets the general
    // multichannel layout.
    switch (inChannels)
    {
    case 1:
        return noxmediatypes::CreateMonoChannelLayout();
    case 2:
        return noxmediatypes::CreateStereoChannelLayout();
    case 6:
        return noxmediatypes::CreateLegacy51ChannelLayout();
    default:
        return noxmediatypes::CreateMultichannelLayout(inChannels);
    }
}

/// A media stream of known samples, read at any position or in order; a read can be made to fail.
class KnownStream final : public ZEP::Object<KnownStream, MF::ISource, AR::IAudioSource, AR::ISequentialAudioSource>
{
public:
    // The signal needs at least one channel, since the duration is taken from the first, and its
    // channels should be equally long. The sequential flag only changes what
    // RequiresSequentialAccess answers; both kinds of read work either way.
    KnownStream(Signal inSamples, FrameRate inRate, bool inRequiresSequential = false)
        : mSamples(std::move(inSamples)), mRate(inRate), mRequiresSequential(inRequiresSequential)
    {
    }

    /// From the next read on, reads fail (and leave the buffer silent).
    void FailReads(bool inFail) { mFailReads = inFail; }
    // Counts the reads of both kinds, failed ones included. Zero after a source has delivered its
    // audio therefore shows that the audio came from the cache file and nothing was decoded.
    int ReadCount() const { return mReads.load(); }

    void GetDuration(TickTime& outDuration) override
    {
        outDuration = TickTime::FromFrames(static_cast<std::int64_t>(mSamples[0].size()), mRate);
    }
    void GetDurationType(std::uint32_t& outType) override { outType = 0; }
    void GetFrameRate(FrameRate& outRate) override { outRate = mRate; }
    std::uint32_t GetChannelType() override { return 1; }
    std::uint64_t GetNumChannels() override { return mSamples.size(); }
    void GetChannelLayout(noxmediatypes::AudioChannelLayout& outLayout) override
    {
        outLayout = LayoutFor(static_cast<std::uint32_t>(mSamples.size()));
    }
    std::uint32_t GetSampleType() override { return AR::kAudioSampleType_Float32; }
    // Needs no lock: the position comes from the caller, the samples are const and the counters
    // are atomic.
    noxcore::Result GetAudio(const MF::BinaryData&, AR::AudioBuffer& ioBuffer, const TickTime& inStart, bool) override
    {
        return Fill(ioBuffer, TickTime::ToFrame64(inStart, mRate));
    }
    bool SupportsRandomAccess() override { return true; }
    bool RequiresSequentialAccess() override { return mRequiresSequential; }
    noxcore::Result GetNextAudio(const MF::BinaryData&, AR::AudioBuffer& ioBuffer, bool inRestart) override
    {
        // Restarting, reading and advancing form one step under the lock, so two threads reading
        // in order get successive stretches and not the same one twice.
        std::lock_guard lock(mMutex);
        if (inRestart)
            mNext = 0;
        const noxcore::Result result = Fill(ioBuffer, mNext);
        // The position moves on by the whole buffer even when the read failed or ran past the end,
        // so a failed stretch is not delivered by the next call; only a restart goes back.
        mNext += ioBuffer.GetBufferSize();
        return result;
    }

private:
    noxcore::Result Fill(AR::AudioBuffer& ioBuffer, std::int64_t inFirst)
    {
        ++mReads;
        // Silence comes first, so whatever the loop below does not fill stays at zero: frames
        // before the start or past the end, channels the stream lacks, and the whole buffer of a
        // failed read.
        ioBuffer.Zero();
        if (mFailReads)
            return noxcore::kResultFileReadFailed;
        for (std::uint32_t channel = 0; channel < ioBuffer.GetNumChannels() && channel < mSamples.size(); ++channel)
            for (std::uint32_t frame = 0; frame < ioBuffer.GetBufferSize(); ++frame)
            {
                // Signed, so that a start before frame 0 works: from -2, a buffer of four frames
                // gets two silent frames and then samples 0 and 1.
                const std::int64_t at = inFirst + frame;
                if (at >= 0 && at < static_cast<std::int64_t>(mSamples[channel].size()))
                    ioBuffer[channel][frame] = mSamples[channel][at];
            }
        return noxcore::kResultSuccess;
    }

    const Signal mSamples;
    const FrameRate mRate;
    const bool mRequiresSequential;
    // Atomic because a test may switch failure on while another thread is reading.
    std::atomic<bool> mFailReads{false};
    std::atomic<int> mReads{0};
    std::mutex mMutex;
    std::int64_t mNext = 0; // guarded by mMutex
};

/// One media file as the file importer describes it to the conformed source.
struct Media
{
    UTF16String path;
    UTF16String title;
    noxcore::utility::Guid documentID;
    // Stands for the content of the file: the reuse test alters only this and expects the media to
    // be conformed again despite the complete file in the cache.
    noxcore::utility::Guid contentState;
};

inline const noxcore::utility::ImmutableString kSourceStation(u"Test.ConformSourceStation");

/// A cache folder of the test's own (the media cache lives in INTAKEHUB_HOME), the stations and the path service.
class ConformFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before any source is made, so that the cache files land in the scratch folder, where
        // CacheFiles looks for them.
        TestSupport::SetEnvironment("INTAKEHUB_HOME", mHome.Path().string());
        ML::RegisterMediaCachePathServiceClass();
        ZEP::StationRegistry::RegisterStation(noxcore::utility::ImmutableString(u"ML.Station.ConformedAudio"));
        ZEP::StationRegistry::RegisterStation(kSourceStation);
    }
    void TearDown() override
    {
        // Delivered before the variable is cleared, so that whatever the posted messages run still
        // finds this test's home.
        ZEP::StationUtils::FlushPostedMessagesOnUIThread();
        TestSupport::ClearEnvironment("INTAKEHUB_HOME");
    }

    Media MakeMedia(const std::string& inFolder, const std::string& inName, std::uint32_t inTag)
    {
        std::filesystem::create_directories(mHome.Path() / inFolder);
        const std::string path = (mHome.Path() / inFolder / inName).string();
        // The content is a mere placeholder, because the samples come from KnownStream. The
        // temporary stream closes the file at the end of the statement.
        std::ofstream(path) << "media";
        noxcore::utility::Guid document{};
        // The tag alone sets both identifiers, so media that must count as different need
        // different tags: tag 1 gives 0xD0C00001 here and 0x57A70001 for the content state.
        document.data1 = 0xD0C00000 + inTag;
        noxcore::utility::Guid state{};
        state.data1 = 0x57A70000 + inTag;
        return {noxcore::utility::UTF8to16(path), noxcore::utility::UTF8to16(inName), document, state};
    }

    static ZEP::InterfaceRef<AR::IAudioSource> Conformed(const ZEP::InterfaceRef<KnownStream>& inStream,
                                                         const Media& inMedia, FrameRate inRate)
    {
        // This form of Create takes no stored path, so the source picks its own file name in the
        // cache. A test that attaches to an existing path calls the other form itself.
        return ML::ConformedAudioSourceFile::Create(ZEP::InterfaceRef<AR::IAudioSource>(inStream), {}, inRate,
                                                    inMedia.title, inMedia.contentState, inMedia.documentID,
                                                    inMedia.path, 0, kSourceStation);
    }

    static ZEP::InterfaceRef<AR::IAudioSourceFile> FileOf(const ZEP::InterfaceRef<AR::IAudioSource>& inSource)
    {
        return ZEP::InterfaceRef<AR::IAudioSourceFile>(inSource);
    }

    static std::string FilePath(const ZEP::InterfaceRef<AR::IAudioSource>& inSource)
    {
        UTF16String path;
        FileOf(inSource)->GetFilePath(path);
        return noxcore::utility::UTF16to8(path);
    }

    /// The ".cfa" as the format describes it: channel c of block b at (b x C + c) x 262,144 bytes.
    static Signal ReadConformedFile(const std::string& inPath, std::uint32_t inChannels)
    {
        std::vector<std::uint8_t> bytes;
        EXPECT_EQ(ZEP::File::ReadWholeFile(noxcore::utility::UTF8to16(inPath), bytes), noxcore::kResultSuccess);
        const std::size_t blockBytes = std::size_t{inChannels} * ML::kConformedBlockChannelBytes;
        Signal signal(inChannels);
        // Takes whole blocks only; a shorter rest at the end is left out, and an empty file gives
        // channels without samples. With two channels a block is 524,288 bytes, so channel 1 of
        // block 1 starts at byte 786,432.
        for (std::size_t block = 0; (block + 1) * blockBytes <= bytes.size(); ++block)
            for (std::uint32_t channel = 0; channel < inChannels; ++channel)
            {
                const std::uint8_t* plane =
                    bytes.data() + block * blockBytes + channel * ML::kConformedBlockChannelBytes;
                std::vector<float> samples(kBlock);
                // Copied and not cast, because a byte buffer must not be read through a float
                // pointer.
                std::memcpy(samples.data(), plane, ML::kConformedBlockChannelBytes);
                signal[channel].insert(signal[channel].end(), samples.begin(), samples.end());
            }
        return signal;
    }

    /// inFrames frames from inFirst on, through the source's synchronous read.
    static Signal ReadThroughSource(AR::IAudioSource& inSource, FrameRate inRate, std::int64_t inFirst,
                                    std::uint32_t inFrames, std::uint32_t inChannels)
    {
        AR::AudioBuffer buffer;
        buffer.Init(inChannels, inFrames);
        // Any result that is not negative passes. A failure is recorded without ending the helper,
        // so the caller's comparison still runs.
        EXPECT_GE(inSource.GetAudio({}, buffer, TickTime::FromFrames(inFirst, inRate), false), 0);
        Signal signal(inChannels);
        for (std::uint32_t channel = 0; channel < inChannels; ++channel)
            signal[channel].assign(buffer[channel], buffer[channel] + inFrames);
        return signal;
    }

    /// The ".cfa" files and peak files of the audio cache, by name.
    std::vector<std::string> CacheFiles() const
    {
        std::vector<std::string> names;
        const auto folder = mHome.Path();
        // Searches the whole home, so the helper does not depend on where below it the cache
        // folder lies; the extension keeps the media files out. One finished conform gives two
        // names, the audio and its peaks.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.path().extension() == ".cfa" || entry.path().extension() == ".pek")
                names.push_back(entry.path().filename().string());
        // Directory order is unspecified, so sorting makes the list repeatable.
        std::sort(names.begin(), names.end());
        return names;
    }

    TestSupport::ScratchFolder mHome{"intakehub-conform"};
};

using TestSupport::NoiseAndDistortion;
} // namespace ConformTest
