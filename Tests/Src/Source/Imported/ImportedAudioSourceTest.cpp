// The imported audio source over a small stream of known samples: its block reads (cached, resampled, failed), the
// prefetched reads, and the ways it makes its peak file, in a media cache of the test's own.
#include "ML/Inc/Importer/ImportedAudioSource.h"
#include "BackEnd/Backend.h"
#include "Core/Clock.h"
#include "Foundation/ClassFactory.h"
#include "Foundation/PathUtils.h"
#include "ML/Inc/Importer/AudioPeakFile.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "ML/Inc/Importer/KnownPeakFiles.h"
#include "MediaLayer/MediaCachePathService.h"
#include "MediaTypes/AudioChannelLayouts.h"
#include "Support/Environment.h"
#include "Support/ScratchFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using noxcore::Result;
using noxcore::utility::Guid;
using noxmediatypes::FrameRate;
using noxmediatypes::TickTime;

constexpr FrameRate kRate48k = FrameRate::FromFramesPerSecond(48000);
constexpr FrameRate kRate44k = FrameRate::FromFramesPerSecond(44100);
// Reads, cache entries and generated peaks are all counted in blocks of this many frames, so the
// tests place their reads relative to its multiples to choose how many blocks a read touches.
constexpr std::int64_t kBlock = ML::kAudioBlockFrames;
constexpr double kToneHz = 1000.0;
// Together with kDocumentID this is the key under which a peak file is registered. Create passes
// the same pair every time, which is why a second source in a test can find the peaks of the
// first.
constexpr Guid kContentState = Guid::FromString("{0D1F7E2A-9C11-4C5E-9A44-6B0C1C9E52B1}");
constexpr Guid kDocumentID = Guid::FromString("{8A7B6C5D-4E3F-4A1B-9C8D-7E6F5A4B3C2D}");
const noxcore::utility::ImmutableString kStation(u"test.imported.station");

/// The stream's samples: a 1 kHz tone, each channel a little later than the one before.
float ToneAt(double inSeconds, std::uint32_t inChannel)
{
    // The amplitude is 0.5, so neither the 0.75 that a failed read leaves behind nor a resampling
    // error above the tolerance can pass for the tone. The channel number is added as a phase in
    // radians, which makes the channels differ.
    return static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * kToneHz * inSeconds + inChannel));
}

/// An importer's audio stream: the tone at its rate, silence after its end. Reads can be made to fail, leaving
/// what a careless reader leaves in the buffer.
class ToneStream final
    : public ZEP::Object<ToneStream, MF::ISource, AR::IAudioSource, AR::ISequentialAudioSource, AR::IPeakAudioSource>
{
public:
    ToneStream(FrameRate inRate, std::uint32_t inChannels, std::int64_t inFrames)
        : mRate(inRate), mChannels(inChannels), mFrames(inFrames)
    {
    }

    // Counts the calls of GetAudio, failed ones included, but not those of GetNextAudio. It is
    // atomic because the threaded test may read the stream from several threads at once.
    std::atomic<int> mReads{0};
    // Set to n, it makes the next n calls of GetAudio fail. Each call lowers it, so it is below
    // zero after ordinary reads; a test assigns it afresh and does not add to it.
    std::atomic<int> mFailuresLeft{0};
    // The settings of the latest GetPeakAudio call, kept so that a test can see what the source
    // passed on.
    MF::BinaryData mPeakSettings;

    void GetDuration(TickTime& outDuration) override { outDuration = TickTime::FromFrames(mFrames, mRate); }
    void GetDurationType(std::uint32_t& outType) override { outType = 0; }
    void GetFrameRate(FrameRate& outRate) override { outRate = mRate; }
    std::uint32_t GetChannelType() override { return mChannels == 1 ? 0 : 1; }
    std::uint64_t GetNumChannels() override { return mChannels; }
    void GetChannelLayout(noxmediatypes::AudioChannelLayout& outLayout) override
    {
        // Any channel count but one is described as stereo, here and in GetChannelType, so the
        // stream is consistent for one or two channels only.
        outLayout =
            mChannels == 1 ? noxmediatypes::CreateMonoChannelLayout() : noxmediatypes::CreateStereoChannelLayout();
    }
    std::uint32_t GetSampleType() override { return AR::kAudioSampleType_Float32; }
    Result GetAudio(const MF::BinaryData&, AR::AudioBuffer& ioBuffer, const TickTime& inStart, bool) override
    {
        ++mReads;
        // fetch_sub returns the value before the subtraction: with 1 stored, this call sees 1 and
        // fails, and the next sees 0 and succeeds.
        if (mFailuresLeft.fetch_sub(1) > 0)
        {
            for (std::uint32_t channel = 0; channel < ioBuffer.GetNumChannels(); ++channel)
                std::fill_n(ioBuffer[channel], ioBuffer.GetBufferSize(), 0.75f);
            return noxcore::kResultFileReadFailed;
        }
        // The start time is turned into a frame at the stream's own rate, whatever rate the source
        // was asked to deliver.
        Fill(ioBuffer, TickTime::ToFrame64(inStart, mRate));
        return ZEP::kResultSuccess;
    }

    bool SupportsRandomAccess() override { return false; }
    bool RequiresSequentialAccess() override { return false; }
    Result GetNextAudio(const MF::BinaryData&, AR::AudioBuffer& ioBuffer, bool inRestart) override
    {
        // Sequential reads keep their place in mNext, apart from GetAudio, which takes its place
        // from the start time. mNext is a plain integer, so only one thread at a time may read
        // this way.
        if (inRestart)
            mNext = 0;
        Fill(ioBuffer, mNext);
        // The place moves on by the whole buffer even past the end, where Fill has written
        // silence.
        mNext += ioBuffer.GetBufferSize();
        return ZEP::kResultSuccess;
    }

    ZEP::InterfaceRef<AR::IAudioWaveformBuffer> GetPeakAudio(const MF::BinaryData& inSettings, const TickTime&,
                                                             const FrameRate&, std::uint32_t) override
    {
        mPeakSettings = inSettings;
        // The buffer holds no peaks; its being there at all is what tells the caller that the
        // stream was asked.
        return AR::CreateAudioWaveformBuffer();
    }

private:
    void Fill(AR::AudioBuffer& ioBuffer, std::int64_t inFirst) const
    {
        for (std::uint32_t channel = 0; channel < ioBuffer.GetNumChannels(); ++channel)
            for (std::uint32_t i = 0; i < ioBuffer.GetBufferSize(); ++i)
            {
                // Each sample is computed from its absolute frame number, not from a running
                // phase, so a frame has the same value however the reads are cut. That lets
                // unconverted reads be compared with Tone for exact equality.
                const std::int64_t frame = inFirst + i;
                ioBuffer[channel][i] =
                    frame < mFrames ? ToneAt(static_cast<double>(frame) / mRate.GetFramesPerSecond(), channel) : 0.0f;
            }
    }

    const FrameRate mRate;
    const std::uint32_t mChannels;
    const std::int64_t mFrames;
    std::int64_t mNext = 0;
};

class ImportedAudioSourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The variable is set before anything asks for the media cache, so that the cache folder
        // is found under mHome and not in the user's own home.
        mHomeVariable.emplace("INTAKEHUB_HOME", mHome.Path().string());
        ML::RegisterMediaCachePathServiceClass();
        // The known peak files are held for the whole process. They are dropped here so that a
        // test does not start with entries left by an earlier one under the same content state and
        // document ID.
        ML::KnownPeakFiles::Shutdown();
        fs::create_directories(MediaPath().parent_path());
        // The content is no audio: the samples come from ToneStream, and Create is given only this
        // file's path.
        std::ofstream(MediaPath()) << "media";
    }

    void TearDown() override
    {
        // The preference and the suppression hold for the whole process. They are put back here
        // and not at the end of a test body, because a failed ASSERT leaves the body early while
        // TearDown still runs.
        SetAutomaticPeaks(true);
        ML::SuppressPeakFileGeneration(false);
        ML::KnownPeakFiles::Shutdown();
        mHomeVariable.reset();
    }

    fs::path MediaPath() const { return mHome.Path() / "media" / "clip.wav"; }

    static void SetAutomaticPeaks(bool inOn)
    {
        BE::GetBackend()->GetPreferences()->SetValue(BE::kPrefsAutoPeakGeneration, inOn);
    }

    static fs::path AudioCacheFolder()
    {
        UTF16String folder;
        EXPECT_GE(BE::GetBackend()->GetMediaCacheSettings()->GetAudioCacheFolder(folder), 0);
        return fs::path(noxcore::utility::UTF16to8(folder));
    }

    static std::set<std::string> FilesIn(const fs::path& inFolder)
    {
        // Only the names directly in the folder are collected, as a set, so a comparison does not
        // depend on the order of the directory listing. The iterator throws if the folder does not
        // exist.
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(inFolder))
            names.insert(entry.path().filename().string());
        return names;
    }

    struct Made
    {
        Result result = 0;
        ZEP::InterfaceRef<ML::ImportedAudioSource> source;
    };

    Made Create(const ZEP::InterfaceRef<ToneStream>& inStream, FrameRate inRate, const UTF16String& inPeakPath = {},
                bool inPluginPeaks = false, const MF::BinaryData& inSettings = {})
    {
        // Starts out null, so that source stays null if Create fails without setting it. Tests
        // therefore check result before they use source.
        ZEP::InterfaceRef<AR::IAudioSource> out;
        Made made;
        // inRate is the rate the source is to deliver, not that of the stream; the two differ in
        // the resampling tests. An empty inPeakPath leaves the choice of the peak file's place to
        // the source.
        made.result = ML::ImportedAudioSource::Create(
            ZEP::InterfaceRef<AR::IAudioSource>(inStream), inSettings, inPeakPath, inRate, out, u"Clip", kContentState,
            kDocumentID, noxcore::utility::UTF8to16(MediaPath().string()), 0, kStation, inPluginPeaks);
        made.source = ZEP::InterfaceRef<ML::ImportedAudioSource>(out);
        return made;
    }

    /// Steps as the queue's runner would, until a step answers anything but "more"; the steps taken.
    static int RunProcessing(ML::ImportedAudioSource& inSource, int inMostSteps = 1000)
    {
        int steps = 0;
        while (steps < inMostSteps)
        {
            ++steps;
            // The step that ends the run is counted too. The limit keeps a source that always
            // answers "more" from hanging the test, and a small limit, such as 1, stops the
            // processing midway on purpose.
            if (inSource.ProcessStep(false, {}) != ML::kProcessStep_More)
                break;
        }
        return steps;
    }

    static std::vector<float> Read(ML::ImportedAudioSource& inSource, std::int64_t inFirst, std::uint32_t inFrames,
                                   FrameRate inRate, bool inDoNotCache = false, Result* outResult = nullptr)
    {
        AR::AudioBuffer buffer;
        // One channel is requested and returned, so only mono streams are read through this
        // helper.
        buffer.Init(1, inFrames);
        const Result result = inSource.GetAudio({}, buffer, TickTime::FromFrames(inFirst, inRate), inDoNotCache);
        if (outResult)
            *outResult = result;
        return std::vector<float>(buffer[0], buffer[0] + inFrames);
    }

    static std::vector<float> Tone(std::int64_t inFirst, std::uint32_t inFrames, double inRate)
    {
        std::vector<float> samples;
        // inRate is the rate of the wanted samples, so for a converted read this is the tone as it
        // would have been sampled directly at that rate: frame 441 at 44100 is the instant 0.01 s,
        // as is frame 480 at 48000.
        for (std::uint32_t i = 0; i < inFrames; ++i)
            samples.push_back(ToneAt(static_cast<double>(inFirst + i) / inRate, 0));
        return samples;
    }

    /// What the peak file at inPath holds for the stream: complete, and its extra block.
    static std::optional<ML::PeakFileExtraBlock> ValidPeakFile(const fs::path& inPath, std::uint32_t inChannels)
    {
        // A fresh AudioPeakFile checks the file on disk, independently of the source that wrote it
        // and of what that source holds in memory.
        const auto peaks = ZEP::MakeObject<ML::AudioPeakFile>();
        peaks->Init(noxcore::utility::UTF8to16(inPath.string()), inChannels, kRate48k, 0, kContentState, {});
        ML::PeakFileExtraBlock extra;
        if (!peaks->ValidateAndOpen(extra))
            return std::nullopt;
        // An empty extra block means that every block has its peaks. Otherwise it has one entry
        // per block, 1 where the peaks are present and 0 where they are missing.
        return extra;
    }

    static fs::path PeakPathOf(ML::ImportedAudioSource& inSource)
    {
        UTF16String path;
        inSource.GetPeakFilePath(path);
        return fs::path(noxcore::utility::UTF16to8(path));
    }

    /// The plug-in's peaks, looked up as the application looks them up.
    static ZEP::InterfaceRef<AR::IPeakAudioSource> PeaksOf(const ZEP::InterfaceRef<ML::ImportedAudioSource>& inSource)
    {
        return ZEP::InterfaceRef<AR::IPeakAudioSource>(ZEP::InterfaceRef<AR::IAudioSource>(inSource));
    }

    static UTF16String RegisteredPeakPath()
    {
        const auto service = ZEP::CreateClassInstanceRef<ML::IMediaCachePathService>(ML::kMediaCachePathServiceClassID);
        UTF16String path;
        // The last part of the key names the kind of file and its rate, so this finds peaks made
        // at 48 kHz only. The path stays empty while nothing is registered.
        service->GetCachePath(kDocumentID, kContentState, 0, u"pek48000", path);
        return path;
    }

    // Declared before mHomeVariable and so destroyed after it: the folder outlives the variable
    // that points to it.
    TestSupport::ScratchFolder mHome{"imported-source"};
    std::optional<TestSupport::ScopedEnvironment> mHomeVariable; // the media cache lives in the test's folder
};

TEST_F(ImportedAudioSourceTest, ReadsEachBlockOnceAndIsSilentPastTheEnd)
{
    const auto stream = ZEP::MakeObject<ToneStream>(kRate48k, 1, 2 * kBlock + 1000);
    ML::SuppressPeakFileGeneration(true);
    const Made made = Create(stream, kRate48k);
    ASSERT_GE(made.result, 0);
    ML::ImportedAudioSource& source = *made.source;
    // Making the source may itself read the stream, so the checks below count from here and not
    // from zero.
    const int readsAtSetUp = stream->mReads.load();

    // A read across the first block edge reads both blocks; the same read again comes from the cache.
    EXPECT_EQ(Read(source, kBlock - 500, 1000, kRate48k), Tone(kBlock - 500, 1000, 48000.0));
    // The read takes 500 frames from the end of block 0 and 500 from the start of block 1, hence
    // two reads of the stream.
    EXPECT_EQ(stream->mReads.load() - readsAtSetUp, 2);
    EXPECT_EQ(Read(source, kBlock - 500, 1000, kRate48k), Tone(kBlock - 500, 1000, 48000.0));
    EXPECT_EQ(stream->mReads.load() - readsAtSetUp, 2);

    // A read that is not to be cached reads the stream each time.
    Read(source, 2 * kBlock, 100, kRate48k, true);
    Read(source, 2 * kBlock, 100, kRate48k, true);
    // Two cached block reads and two uncached ones make four. Had the first uncached read filled
    // the cache, the count would have stopped at three.
    EXPECT_EQ(stream->mReads.load() - readsAtSetUp, 4);

    Result result = 0;
    // Reading beyond the end is no error: the result is success and the samples are zero.
    EXPECT_THAT(Read(source, 3 * kBlock + 7, 300, kRate48k, false, &result), ::testing::Each(0.0f));
    EXPECT_EQ(result, ML::kResultImporterSuccess);
}

TEST_F(ImportedAudioSourceTest, AFailedReadIsSilentAndTheBlockIsReadAgainLater)
{
    const auto stream = ZEP::MakeObject<ToneStream>(kRate48k, 1, 2 * kBlock);
    ML::SuppressPeakFileGeneration(true);
    const Made made = Create(stream, kRate48k);
    ASSERT_GE(made.result, 0);

    // Set only after Create, so that a read made while the source is set up cannot use up the
    // failure.
    stream->mFailuresLeft = 1;
    // The stream left 0.75 in the buffer, so zeros here show that the source cleared it. The tone
    // from the next read shows that the failed block was not kept in the cache.
    EXPECT_THAT(Read(*made.source, kBlock + 10, 64, kRate48k), ::testing::Each(0.0f));
    EXPECT_EQ(Read(*made.source, kBlock + 10, 64, kRate48k), Tone(kBlock + 10, 64, 48000.0));
}

TEST_F(ImportedAudioSourceTest, PrefetchedReadsTakeOnlyWhatIsCached)
{
    const auto stream = ZEP::MakeObject<ToneStream>(kRate48k, 1, 3 * kBlock);
    ML::SuppressPeakFileGeneration(true);
    const Made made = Create(stream, kRate48k);
    ASSERT_GE(made.result, 0);
    ML::ImportedAudioSource& source = *made.source;

    using PrefetchedRead = Result (ML::ImportedAudioSource::*)(const TickTime&, AR::AudioBuffer&);
    for (const PrefetchedRead read :
         {&ML::ImportedAudioSource::GetPrefetchedAudio, &ML::ImportedAudioSource::GetPrefetchedAudioRealTime})
    {
        AR::AudioBuffer buffer;
        buffer.Init(1, 1000);
        // Filled with a value that is neither silence nor a likely result, so that the zeros below
        // prove that a dropout overwrites the buffer.
        std::fill_n(buffer[0], 1000, 0.25f);
        // The range takes in the last 500 frames of block 1 and the first 500 of block 2, so both
        // must be cached for a prefetched read to succeed.
        const TickTime start = TickTime::FromFrames(2 * kBlock - 500, kRate48k);
        EXPECT_EQ((source.*read)(start, buffer), ML::kResultAudioDropout);
        EXPECT_THAT(std::vector<float>(buffer[0], buffer[0] + 1000), ::testing::Each(0.0f));
    }

    // The blocks must be in the cache when this returns, since the reads below do not wait for
    // them. This has to come after the dropout checks, which need an empty cache.
    source.PrefetchAudio(TickTime::FromFrames(2 * kBlock - 500, kRate48k), 1000);
    const int readsAfterPrefetch = stream->mReads.load();
    for (const PrefetchedRead read :
         {&ML::ImportedAudioSource::GetPrefetchedAudio, &ML::ImportedAudioSource::GetPrefetchedAudioRealTime})
    {
        AR::AudioBuffer buffer;
        buffer.Init(1, 1000);
        EXPECT_EQ((source.*read)(TickTime::FromFrames(2 * kBlock - 500, kRate48k), buffer), ML::kResultImporterSuccess);
        EXPECT_EQ(std::vector<float>(buffer[0], buffer[0] + 1000), Tone(2 * kBlock - 500, 1000, 48000.0));
    }
    // Neither kind of prefetched read went to the stream, not even to fill the cache.
    EXPECT_EQ(stream->mReads.load(), readsAfterPrefetch);
}

TEST_F(ImportedAudioSourceTest, ConvertsToTheRequestedRateAcrossBlockEdgesInAnyOrder)
{
    // Downsampling: a block at 48 kHz needs more input frames than the block holds.
    const auto stream = ZEP::MakeObject<ToneStream>(kRate48k, 1, 4 * kBlock);
    // Without peak generation nothing else reads blocks, so the order of the two reads below is
    // the order in which the blocks are converted.
    ML::SuppressPeakFileGeneration(true);
    const Made made = Create(stream, kRate44k);
    ASSERT_GE(made.result, 0);

    // The later block first, so that it is read on its own, stepping back before its start.
    const std::vector<float> later = Read(*made.source, 2 * kBlock - 64, 128, kRate44k);
    const std::vector<float> earlier = Read(*made.source, kBlock - 64, 128, kRate44k);
    const std::vector<float> expectedLater = Tone(2 * kBlock - 64, 128, 44100.0);
    const std::vector<float> expectedEarlier = Tone(kBlock - 64, 128, 44100.0);
    for (std::size_t i = 0; i < later.size(); ++i)
    {
        // The converted samples only come close to the tone, hence a tolerance here where
        // unconverted reads are compared exactly.
        EXPECT_NEAR(later[i], expectedLater[i], 1e-4) << "frame " << i;
        EXPECT_NEAR(earlier[i], expectedEarlier[i], 1e-4) << "frame " << i;
    }
}

TEST_F(ImportedAudioSourceTest, ReadersOnSeveralThreadsWhileThePeaksAreGenerated)
{
    // Peaks are not suppressed here, so the generator has work to do. Six blocks of input give
    // about 5.5 blocks at 44.1 kHz, enough for the last read, which ends 32 frames into block 4.
    const Made made = Create(ZEP::MakeObject<ToneStream>(kRate48k, 1, 6 * kBlock), kRate44k);
    ASSERT_GE(made.result, 0);
    ML::ImportedAudioSource& source = *made.source;

    std::thread generator([&] { RunProcessing(source); });
    const auto reader = [&](std::int64_t inFirstBlock, bool inPrefetch) {
        // Steps of two give one thread the edges before blocks 1 and 3 and the other those before
        // 2 and 4. Each read touches the blocks on both sides of its edge, so the threads meet in
        // blocks 1, 2 and 3.
        for (std::int64_t block = inFirstBlock; block < 5; block += 2)
        {
            const std::int64_t first = block * kBlock - 32;
            std::vector<float> samples;
            if (inPrefetch)
            {
                source.PrefetchAudio(TickTime::FromFrames(first, kRate44k), 64);
                AR::AudioBuffer buffer;
                buffer.Init(1, 64);
                EXPECT_EQ(source.GetPrefetchedAudioRealTime(TickTime::FromFrames(first, kRate44k), buffer),
                          ML::kResultImporterSuccess);
                samples.assign(buffer[0], buffer[0] + 64);
            }
            else
                samples = Read(source, first, 64, kRate44k);
            const std::vector<float> expected = Tone(first, 64, 44100.0);
            for (std::size_t i = 0; i < samples.size(); ++i)
                EXPECT_NEAR(samples[i], expected[i], 1e-4) << "block " << block << ", frame " << i;
        }
    };
    std::thread reads(reader, 1, false);
    std::thread prefetches(reader, 2, true);
    reads.join();
    prefetches.join();
    // All three threads use the source by reference, so they are joined before made goes out of
    // scope, and before completion is checked.
    generator.join();
    EXPECT_TRUE(source.IsProcessingComplete(false));
}

TEST_F(ImportedAudioSourceTest, RatesWithoutASeekableResamplerMakeNoSource)
{
    const auto stream = ZEP::MakeObject<ToneStream>(kRate48k, 1, kBlock);
    // Holds the stream on entry, so that the last check can tell an output left alone from one
    // that was cleared.
    ZEP::InterfaceRef<AR::IAudioSource> out(stream);
    const Result result = ML::ImportedAudioSource::Create(
        ZEP::InterfaceRef<AR::IAudioSource>(stream), {}, FrameRate::FromFramesPerSecond(44099), out, u"Clip",
        kContentState, kDocumentID, noxcore::utility::UTF8to16(MediaPath().string()), 0, kStation, false);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(out.Get(), static_cast<AR::IAudioSource*>(stream.Get()));
}

TEST_F(ImportedAudioSourceTest, GeneratesItsPeakFileOnceAndALaterSourceReusesIt)
{
    const auto stream = ZEP::MakeObject<ToneStream>(kRate48k, 2, 3 * kBlock + 17);
    {
        const Made first = Create(stream, kRate48k);
        ASSERT_GE(first.result, 0);
        EXPECT_EQ(PeakPathOf(*first.source), AudioCacheFolder() / "Clip 48000.pek");
        EXPECT_FALSE(first.source->IsProcessingComplete(false));
        EXPECT_FALSE(ValidPeakFile(PeakPathOf(*first.source), 2)); // not taken for complete while it is made

        // The stream has three whole blocks and 17 frames. The fourth step handles the short rest
        // and finishes the file, without a separate closing step.
        EXPECT_EQ(RunProcessing(*first.source), 4); // a block a step, the last one finishing
        EXPECT_TRUE(first.source->IsProcessingComplete(false));
        EXPECT_EQ(ValidPeakFile(PeakPathOf(*first.source), 2), ML::PeakFileExtraBlock());
        EXPECT_EQ(RegisteredPeakPath(), noxcore::utility::UTF8to16(PeakPathOf(*first.source).string()));
    }

    // The first source is gone by now, so what the second one finds comes from the file and its
    // registration. It is complete, with its progress at the full duration, before any step has
    // run.
    const Made second = Create(stream, kRate48k);
    ASSERT_GE(second.result, 0);
    EXPECT_TRUE(second.source->IsProcessingComplete(false));
    EXPECT_EQ(PeakPathOf(*second.source), AudioCacheFolder() / "Clip 48000.pek");
    TickTime progress;
    second.source->GetProgressTime(progress);
    TickTime duration;
    second.source->GetDuration(duration);
    EXPECT_EQ(progress, duration);
    // A single file shows that the second source did not make another one under a different name.
    EXPECT_EQ(FilesIn(AudioCacheFolder()), (std::set<std::string>{"Clip 48000.pek"}));
}

TEST_F(ImportedAudioSourceTest, GivingUpDeletesOnlyAnUnfinishedPeakFile)
{
    struct Case
    {
        int steps;
        bool fileStays;
    };
    // One step of three leaves the file unfinished, and it must go; a limit of 1000 lets all three
    // blocks finish, and it must stay.
    for (const Case& test : {Case{1, false}, Case{1000, true}})
    {
        // Both the known files and the folder are cleared, or the second case could meet what the
        // first one left.
        ML::KnownPeakFiles::Shutdown();
        fs::remove_all(AudioCacheFolder());
        fs::path peakPath;
        {
            const Made made = Create(ZEP::MakeObject<ToneStream>(kRate48k, 1, 3 * kBlock), kRate48k);
            ASSERT_GE(made.result, 0);
            // Taken while the source exists, because the file is looked for only after the source
            // has been released.
            peakPath = PeakPathOf(*made.source);
            RunProcessing(*made.source, test.steps);
            made.source->FinishProcessing(false);
        }
        EXPECT_EQ(fs::exists(peakPath), test.fileStays) << test.steps << " steps";
    }
}

TEST_F(ImportedAudioSourceTest, APeakGenerationLetGoBeforeItsFirstStepIsQueuedAgainWhenAskedAgain)
{
    // While the clock stands still no runner comes, so the source waits in the queue until it is let go.
    noxcore::ManualClock clock;
    // Installed before the source is queued, and declared after the clock so that it is taken out
    // before the clock is destroyed.
    const noxcore::ScopedClock installed(clock);
    const Made made = Create(ZEP::MakeObject<ToneStream>(kRate48k, 1, 2 * kBlock), kRate48k);
    ASSERT_GE(made.result, 0);
    ASSERT_TRUE(made.source->QueueProcessing());
    made.source->ReleaseProcessing();
    ASSERT_FALSE(made.source->IsQueued());

    EXPECT_TRUE(made.source->QueueProcessing()) << "a new request for peaks that were never made";
    EXPECT_TRUE(made.source->IsQueued());
    // Takes the source out of the queue again before the test ends. Being let go does not count as
    // having finished, so processing is still incomplete.
    made.source->ReleaseProcessing();
    EXPECT_FALSE(made.source->IsProcessingComplete(false));
}

TEST_F(ImportedAudioSourceTest, AGivenPeakPathIsFilledBesideItAndRegisteredOnceInPlace)
{
    const fs::path folder = mHome.Path() / "peaks";
    fs::create_directories(folder);
    const fs::path peakPath = folder / "take.pek";
    const Made made = Create(ZEP::MakeObject<ToneStream>(kRate48k, 1, 3 * kBlock), kRate48k,
                             noxcore::utility::UTF8to16(peakPath.string()));
    ASSERT_GE(made.result, 0);

    // One step of three, so the checks below see the peaks half made.
    made.source->ProcessStep(false, {});
    EXPECT_EQ(fs::file_size(peakPath), 0U); // the name is only reserved while the peaks are made beside it
    EXPECT_EQ(RegisteredPeakPath(), UTF16String());
    for (const std::string& name : FilesIn(folder))
        EXPECT_EQ(fs::path(name).extension(), ".pek") << name;

    RunProcessing(*made.source);
    EXPECT_EQ(ValidPeakFile(peakPath, 1), ML::PeakFileExtraBlock());
    EXPECT_EQ(RegisteredPeakPath(), noxcore::utility::UTF8to16(peakPath.string()));
    // The file used while the peaks were being made is gone, and only the given name remains.
    EXPECT_EQ(FilesIn(folder), (std::set<std::string>{"take.pek"}));
}

TEST_F(ImportedAudioSourceTest, OnDemandPeaksForAGivenPathAreMovedIntoPlaceBeforeTheyAreRegistered)
{
    // With automatic peaks off, a block gets its peaks when it is read, and CloseFiles writes them
    // out.
    SetAutomaticPeaks(false);
    const fs::path folder = mHome.Path() / "peaks";
    fs::create_directories(folder);
    const fs::path peakPath = folder / "take.pek";
    const Made made = Create(ZEP::MakeObject<ToneStream>(kRate48k, 1, 2 * kBlock), kRate48k,
                             noxcore::utility::UTF8to16(peakPath.string()));
    ASSERT_GE(made.result, 0);

    Read(*made.source, 0, 100, kRate48k);
    EXPECT_EQ(RegisteredPeakPath(), UTF16String());
    made.source->CloseFiles();
    // Of the two blocks only the first was read, so the file is valid but marked as partial: 1 for
    // block 0, 0 for block 1.
    EXPECT_EQ(ValidPeakFile(peakPath, 1), (ML::PeakFileExtraBlock{1, 0}));
    EXPECT_EQ(RegisteredPeakPath(), noxcore::utility::UTF8to16(peakPath.string()));
    EXPECT_EQ(FilesIn(folder), (std::set<std::string>{"take.pek"}));

    // Saved again in place, with the blocks it already had.
    EXPECT_EQ(made.source->ReopenFiles(), ML::kResultImporterSuccess);
    Read(*made.source, kBlock, 100, kRate48k);
    made.source->CloseFiles();
    // Block 1 was read after reopening and block 0 came from the saved file. Had the earlier peaks
    // been lost, the extra block would be {0, 1} and not empty.
    EXPECT_EQ(ValidPeakFile(peakPath, 1), ML::PeakFileExtraBlock());
}

TEST_F(ImportedAudioSourceTest, OnDemandPeaksAreSavedAsFinishedOnlyOnceEveryBlockIsRead)
{
    SetAutomaticPeaks(false);
    constexpr std::uint32_t kBlocks = 10;
    const Made made = Create(ZEP::MakeObject<ToneStream>(kRate48k, 1, kBlocks * kBlock), kRate48k);
    ASSERT_GE(made.result, 0);
    ML::ImportedAudioSource& source = *made.source;
    const fs::path peakPath = PeakPathOf(source);
    // Complete here means that no processing is left to do, not that the peaks exist: no block has
    // been peaked yet.
    EXPECT_TRUE(source.IsProcessingComplete(false));

    Read(source, 3 * kBlock + 5, 100, kRate48k);
    // Reading 100 frames gave the whole of block 3 its peaks. The end time is inclusive: 4 *
    // kBlock - 1 is the last frame of block 3, while 4 * kBlock already belongs to block 4, which
    // was not read.
    EXPECT_TRUE(source.AreBlocksPeaked(TickTime::FromFrames(3 * kBlock, kRate48k),
                                       TickTime::FromFrames(4 * kBlock - 1, kRate48k)));
    EXPECT_FALSE(
        source.AreBlocksPeaked(TickTime::FromFrames(3 * kBlock, kRate48k), TickTime::FromFrames(4 * kBlock, kRate48k)));

    // A processing step, as a queue would run one, leaves the missing blocks missing.
    source.ProcessStep(false, {});
    source.CloseFiles();
    // Ten entries of zero, one for each block, of which only the one for block 3 is then set.
    ML::PeakFileExtraBlock oneBlock(kBlocks, 0);
    oneBlock[3] = 1;
    EXPECT_EQ(ValidPeakFile(peakPath, 1), oneBlock);

    EXPECT_EQ(source.ReopenFiles(), ML::kResultImporterSuccess);
    // One read over all ten blocks supplies the nine missing ones, after which the file is saved
    // without an extra block.
    Read(source, 0, kBlocks * kBlock, kRate48k);
    source.CloseFiles();
    EXPECT_EQ(ValidPeakFile(peakPath, 1), ML::PeakFileExtraBlock());
}

TEST_F(ImportedAudioSourceTest, SourcesWithoutAPeakFile)
{
    const auto stream = ZEP::MakeObject<ToneStream>(kRate48k, 1, kBlock);
    {
        // Suppressed for the process: complete at once, and nothing is written.
        ML::SuppressPeakFileGeneration(true);
        const Made made = Create(stream, kRate48k);
        ASSERT_GE(made.result, 0);
        EXPECT_TRUE(made.source->IsProcessingComplete(false));
        EXPECT_EQ(PeakPathOf(*made.source), fs::path());
        EXPECT_FALSE(PeaksOf(made.source));
        // The cache folder may be absent or present but empty; either shows that nothing was
        // written.
        EXPECT_FALSE(fs::exists(AudioCacheFolder()) && !fs::is_empty(AudioCacheFolder()));
        // Lifted before the next part, which would otherwise have no peak file simply because of
        // the suppression.
        ML::SuppressPeakFileGeneration(false);
    }
    {
        // The plug-in tells the peaks: they are asked of the stream, with the source's settings.
        const std::uint8_t settings[] = {7, 8, 9};
        const Made made = Create(stream, kRate48k, {}, true, MF::BinaryData(settings, sizeof settings));
        ASSERT_GE(made.result, 0);
        EXPECT_TRUE(made.source->IsProcessingComplete(false));
        const ZEP::InterfaceRef<AR::IPeakAudioSource> peaks = PeaksOf(made.source);
        ASSERT_TRUE(peaks);
        // The caller passes empty settings, yet the stream must receive 7, 8, 9: the source puts
        // in the settings it was created with.
        EXPECT_TRUE(peaks->GetPeakAudio({}, TickTime(), kRate48k, 10));
        EXPECT_EQ(stream->mPeakSettings, MF::BinaryData(settings, sizeof settings));
    }
}
} // namespace
