// The conformed source end to end over a stream of known samples: the ".cfa" on disk against the stream, the
// reads while it is written, the names it takes, and the files of two media that share a name. Expected samples
// come from the stream and the documented layout, never from the code under test.
#include "ConformTestSupport.h"

#include "BackEnd/Backend.h"
#include "Foundation/PathUtils.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "MediaFramework/Abort.h"

#include <chrono>
#include <thread>

namespace
{
using namespace ConformTest;
using ::testing::Each;
using ::testing::ElementsAre;
namespace Rate = noxmediatypes;

class ConformedFileTest : public ConformFixture
{
};

TEST_F(ConformedFileTest, AtTheSameRateTheFileHoldsTheStreamSampleForSampleAndSilenceAfterIt)
{
    struct Case
    {
        std::uint32_t channels;
        std::size_t frames;
    };
    // Mono, stereo and 5.1; a partial last block, an exact multiple of the block, and less than one block.
    for (const Case test : {Case{1, 100000}, Case{2, 2 * kBlock}, Case{6, 70000}, Case{2, 1000}})
    {
        const std::string name = "take " + std::to_string(test.channels) + "-" + std::to_string(test.frames);
        const Media media =
            MakeMedia("same", name, test.channels * 1000 + static_cast<std::uint32_t>(test.frames % 997));
        const Signal samples = Ramp(test.channels, test.frames);
        const auto stream = ZEP::MakeObject<KnownStream>(samples, Rate::kFrameRate_Audio48000);
        const auto source = Conformed(stream, media, Rate::kFrameRate_Audio48000);
        ASSERT_EQ(FileOf(source)->ProcessNow({}, {}), noxcore::kResultSuccess);
        EXPECT_TRUE(FileOf(source)->IsProcessingComplete(false));

        const std::string path = FilePath(source);
        EXPECT_THAT(path, ::testing::EndsWith("/" + name + " 48000.cfa"));
        const std::uint64_t blocks = (test.frames + kBlock - 1) / kBlock;
        EXPECT_EQ(std::filesystem::file_size(path), blocks * test.channels * 262144) << path;
        const Signal onDisk = ReadConformedFile(path, test.channels);
        for (std::uint32_t channel = 0; channel < test.channels; ++channel)
        {
            ASSERT_EQ(onDisk[channel].size(), blocks * kBlock);
            EXPECT_TRUE(std::equal(samples[channel].begin(), samples[channel].end(), onDisk[channel].begin()))
                << test.channels << " channels, " << test.frames << " frames, channel " << channel;
            EXPECT_THAT(std::vector<float>(onDisk[channel].begin() + test.frames, onDisk[channel].end()), Each(0.0f));
        }
        // A read across the edge of the first block joins the two blocks.
        if (test.frames > kBlock)
        {
            const Signal across =
                ReadThroughSource(*source, Rate::kFrameRate_Audio48000, kBlock - 10, 30, test.channels);
            EXPECT_TRUE(std::equal(across[0].begin(), across[0].end(), samples[0].begin() + kBlock - 10));
        }
        EXPECT_TRUE(std::filesystem::exists(path.substr(0, path.size() - 3) + "pek"));
    }
}

TEST_F(ConformedFileTest, ReadsFollowTheBlocksWrittenAndThePrefetchedReadsOnlyTheCache)
{
    const Media media = MakeMedia("reads", "clip.wav", 1);
    const Signal samples = Ramp(2, 3 * kBlock);
    const auto stream = ZEP::MakeObject<KnownStream>(samples, Rate::kFrameRate_Audio48000);
    const auto source = Conformed(stream, media, Rate::kFrameRate_Audio48000);
    const auto impl = ZEP::InterfaceRef<ML::ConformedAudioSourceFile>(source);
    ASSERT_TRUE(impl);
    ASSERT_EQ(impl->ProcessStep(false, {}), ML::kProcessStep_More); // block 0 is in the file

    // Block 0 from the file, block 1 silent: not written, and the stream may be read at any position.
    const Signal read = ReadThroughSource(*source, Rate::kFrameRate_Audio48000, kBlock - 4, 8, 2);
    EXPECT_THAT(read[0], ElementsAre(samples[0][kBlock - 4], samples[0][kBlock - 3], samples[0][kBlock - 2],
                                     samples[0][kBlock - 1], 0.0f, 0.0f, 0.0f, 0.0f));

    const ZEP::InterfaceRef<AR::IAsyncAudioSource> async(source);
    AR::AudioBuffer buffer;
    buffer.Init(2, 16);
    // Never prefetched (block 0 was read above and cached by the synchronous read): a written block elsewhere.
    ASSERT_EQ(impl->ProcessStep(false, {}), ML::kProcessStep_More); // block 1
    EXPECT_EQ(async->GetPrefetchedAudio(TickTime::FromFrames(kBlock + 5, Rate::kFrameRate_Audio48000), buffer),
              ML::kResultAudioDropout);
    EXPECT_THAT(std::vector<float>(buffer[0], buffer[0] + 16), Each(0.0f));
    async->PrefetchAudio(TickTime::FromFrames(kBlock + 5, Rate::kFrameRate_Audio48000), 16);
    EXPECT_EQ(async->GetPrefetchedAudioRealTime(TickTime::FromFrames(kBlock + 5, Rate::kFrameRate_Audio48000), buffer),
              noxcore::kResultSuccess);
    EXPECT_TRUE(std::equal(buffer[1], buffer[1] + 16, samples[1].begin() + kBlock + 5));
    // A negative time reads from frame 0; a time past the last block is silence from every read.
    const Signal start = ReadThroughSource(*source, Rate::kFrameRate_Audio48000, -100, 4, 2);
    EXPECT_TRUE(std::equal(start[1].begin(), start[1].end(), samples[1].begin()));
    EXPECT_EQ(async->GetPrefetchedAudio(TickTime::FromFrames(5 * kBlock, Rate::kFrameRate_Audio48000), buffer),
              noxcore::kResultSuccess);
    EXPECT_THAT(std::vector<float>(buffer[0], buffer[0] + 16), Each(0.0f));

    ASSERT_EQ(FileOf(source)->ProcessNow({}, {}), noxcore::kResultSuccess);
    const Signal last = ReadThroughSource(*source, Rate::kFrameRate_Audio48000, 3 * kBlock - 3, 3, 2);
    EXPECT_TRUE(std::equal(last[0].begin(), last[0].end(), samples[0].end() - 3));
}

TEST_F(ConformedFileTest, ALaterSourceReusesTheCompleteFileAndDecodesNothing)
{
    const Media media = MakeMedia("reuse", "clip.wav", 2);
    const Signal samples = Ramp(2, 90000);
    {
        const auto stream = ZEP::MakeObject<KnownStream>(samples, Rate::kFrameRate_Audio48000);
        const auto first = Conformed(stream, media, Rate::kFrameRate_Audio48000);
        ASSERT_EQ(FileOf(first)->ProcessNow({}, {}), noxcore::kResultSuccess);
    }
    const auto stream = ZEP::MakeObject<KnownStream>(samples, Rate::kFrameRate_Audio48000);
    const auto again = Conformed(stream, media, Rate::kFrameRate_Audio48000);
    EXPECT_TRUE(FileOf(again)->IsProcessingComplete(false));
    ASSERT_EQ(FileOf(again)->ProcessNow({}, {}), noxcore::kResultSuccess);
    EXPECT_EQ(stream->ReadCount(), 0);
    const Signal read = ReadThroughSource(*again, Rate::kFrameRate_Audio48000, 0, 90000, 2);
    EXPECT_EQ(read, samples);
    EXPECT_EQ(CacheFiles().size(), 2u);

    // Changed media (a new content state) is conformed again.
    Media changed = media;
    changed.contentState.data1 ^= 0xFF;
    const Signal newSamples = Ramp(2, 90000 + 5);
    const auto newStream = ZEP::MakeObject<KnownStream>(newSamples, Rate::kFrameRate_Audio48000);
    const auto conformedAgain = Conformed(newStream, changed, Rate::kFrameRate_Audio48000);
    EXPECT_FALSE(FileOf(conformedAgain)->IsProcessingComplete(false));
    ASSERT_EQ(FileOf(conformedAgain)->ProcessNow({}, {}), noxcore::kResultSuccess);
    EXPECT_GT(newStream->ReadCount(), 0);
}

TEST_F(ConformedFileTest, TwoFilesOfOneNameInDifferentFoldersNeverShareAudio)
{
    const Media a = MakeMedia("day1", "clip.wav", 10);
    const Media b = MakeMedia("day2", "clip.wav", 11);
    const Signal aSamples = Ramp(1, 70000);
    Signal bSamples = aSamples;
    for (float& sample : bSamples[0])
        sample = -sample;
    {
        const auto first = Conformed(ZEP::MakeObject<KnownStream>(aSamples, Rate::kFrameRate_Audio48000), a,
                                     Rate::kFrameRate_Audio48000);
        const auto second = Conformed(ZEP::MakeObject<KnownStream>(bSamples, Rate::kFrameRate_Audio48000), b,
                                      Rate::kFrameRate_Audio48000);
        ASSERT_EQ(FileOf(first)->ProcessNow({}, {}), noxcore::kResultSuccess);
        ASSERT_EQ(FileOf(second)->ProcessNow({}, {}), noxcore::kResultSuccess);
        EXPECT_NE(FilePath(first), FilePath(second));
    }
    // Later sources of each, in the other order, find each its own.
    for (const auto& [media, samples] : {std::pair{b, bSamples}, std::pair{a, aSamples}})
    {
        const auto stream = ZEP::MakeObject<KnownStream>(samples, Rate::kFrameRate_Audio48000);
        const auto source = Conformed(stream, media, Rate::kFrameRate_Audio48000);
        ASSERT_TRUE(FileOf(source)->IsProcessingComplete(false));
        EXPECT_EQ(ReadThroughSource(*source, Rate::kFrameRate_Audio48000, 0, 70000, 1), samples);
        EXPECT_EQ(stream->ReadCount(), 0);
    }
}

TEST_F(ConformedFileTest, ANewFileNeverTakesOrReplacesAnotherFilesName)
{
    const Media media = MakeMedia("names", "take 1", 20);
    UTF16String folder;
    ASSERT_EQ(BE::GetBackend()->GetMediaCacheSettings()->GetAudioCacheFolder(folder), noxcore::kResultSuccess);
    const std::filesystem::path cache = noxcore::utility::UTF16to8(folder);
    // Another source's files hold the plain name, and a stray ".cfa" holds the first numbered one.
    std::ofstream(cache / "take 1 48000.pek") << "another source's peaks";
    std::ofstream(cache / "take 1 48000.cfa") << "another source's audio";
    std::ofstream(cache / "take 1 48000_1.cfa") << "stray audio";
    const auto source = Conformed(ZEP::MakeObject<KnownStream>(Ramp(1, 1000), Rate::kFrameRate_Audio48000), media,
                                  Rate::kFrameRate_Audio48000);
    ASSERT_EQ(FileOf(source)->ProcessNow({}, {}), noxcore::kResultSuccess);
    EXPECT_EQ(std::filesystem::path(FilePath(source)).filename(), "take 1 48000_2.cfa");
    std::ifstream other(cache / "take 1 48000.cfa");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(other), {}), "another source's audio");

    // Attached to a stored path whose files were made for other media: a new file, and those are left alone.
    const std::string taken = FilePath(source);
    std::vector<std::uint8_t> before;
    ASSERT_EQ(ZEP::File::ReadWholeFile(noxcore::utility::UTF8to16(taken), before), noxcore::kResultSuccess);
    const Media stranger = MakeMedia("names", "stranger", 21);
    const auto reattached = ML::ConformedAudioSourceFile::Create(
        noxcore::utility::UTF8to16(taken),
        ZEP::InterfaceRef<AR::IAudioSource>(ZEP::MakeObject<KnownStream>(Ramp(1, 1000), Rate::kFrameRate_Audio48000)),
        {}, Rate::kFrameRate_Audio48000, u"take 1", stranger.contentState, stranger.documentID, stranger.path, 0,
        kSourceStation);
    ASSERT_EQ(FileOf(reattached)->ProcessNow({}, {}), noxcore::kResultSuccess);
    EXPECT_NE(FilePath(reattached), taken);
    std::vector<std::uint8_t> after;
    ASSERT_EQ(ZEP::File::ReadWholeFile(noxcore::utility::UTF8to16(taken), after), noxcore::kResultSuccess);
    EXPECT_EQ(after, before);
}

TEST_F(ConformedFileTest, AFailedReadFailsTheConformAndLeavesNoFiles)
{
    const Media media = MakeMedia("failed", "clip.wav", 30);
    const auto stream = ZEP::MakeObject<KnownStream>(Ramp(2, 3 * kBlock), Rate::kFrameRate_Audio48000);
    const auto source = Conformed(stream, media, Rate::kFrameRate_Audio48000);
    const auto impl = ZEP::InterfaceRef<ML::ConformedAudioSourceFile>(source);
    ASSERT_EQ(impl->ProcessStep(false, {}), ML::kProcessStep_More);
    stream->FailReads(true);
    EXPECT_EQ(impl->ProcessStep(false, {}), ML::kProcessStep_Failed);
    EXPECT_EQ(FileOf(source)->GetErrorState(), ML::kResultAudioSourceReadFailed);
    EXPECT_TRUE(CacheFiles().empty());
    // A step on the failed source stays failed; an aborted step does nothing.
    EXPECT_EQ(impl->ProcessStep(false, {}), ML::kProcessStep_Failed);
    EXPECT_EQ(impl->ProcessStep(true, {}), ML::kProcessStep_Aborted);
}

TEST_F(ConformedFileTest, GivingUpDeletesOnlyAnUnfinishedConformAndAStartOverEndsWithTheRightAudio)
{
    const Signal samples = Ramp(2, 3 * kBlock);
    // Given up one block in and let go: nothing of it is left for a later run.
    {
        const Media media = MakeMedia("given-up", "clip.wav", 50);
        const auto source = Conformed(ZEP::MakeObject<KnownStream>(samples, Rate::kFrameRate_Audio48000), media,
                                      Rate::kFrameRate_Audio48000);
        const auto impl = ZEP::InterfaceRef<ML::ConformedAudioSourceFile>(source);
        ASSERT_EQ(impl->ProcessStep(false, {}), ML::kProcessStep_More);
        impl->FinishProcessing(false);
    }
    EXPECT_TRUE(CacheFiles().empty());

    // Given up, then started over: the new conform begins at the first block, and once it is finished, giving up
    // again does not cost its files.
    const Media media = MakeMedia("restarted", "clip.wav", 51);
    {
        const auto source = Conformed(ZEP::MakeObject<KnownStream>(samples, Rate::kFrameRate_Audio48000), media,
                                      Rate::kFrameRate_Audio48000);
        const auto impl = ZEP::InterfaceRef<ML::ConformedAudioSourceFile>(source);
        ASSERT_EQ(impl->ProcessStep(false, {}), ML::kProcessStep_More);
        ASSERT_EQ(impl->ProcessStep(false, {}), ML::kProcessStep_More);
        impl->FinishProcessing(false);
        ASSERT_EQ(FileOf(source)->ProcessNow({}, {}), noxcore::kResultSuccess);
        EXPECT_EQ(ReadThroughSource(*source, Rate::kFrameRate_Audio48000, 0, 3 * kBlock, 2), samples);
        impl->FinishProcessing(true);
    }
    const auto stream = ZEP::MakeObject<KnownStream>(samples, Rate::kFrameRate_Audio48000);
    const auto later = Conformed(stream, media, Rate::kFrameRate_Audio48000);
    EXPECT_TRUE(FileOf(later)->IsProcessingComplete(false));
    EXPECT_EQ(ReadThroughSource(*later, Rate::kFrameRate_Audio48000, 0, 3 * kBlock, 2), samples);
    EXPECT_EQ(stream->ReadCount(), 0);
}

TEST_F(ConformedFileTest, TwoSourcesConformingOneMediaAtOnceBothEndWithTheRightAudio)
{
    const Media media = MakeMedia("together", "clip.wav", 40);
    const Signal samples = Ramp(2, 200000);
    const auto one = Conformed(ZEP::MakeObject<KnownStream>(samples, Rate::kFrameRate_Audio48000), media,
                               Rate::kFrameRate_Audio48000);
    const auto two = Conformed(ZEP::MakeObject<KnownStream>(samples, Rate::kFrameRate_Audio48000), media,
                               Rate::kFrameRate_Audio48000);
    std::thread other([&] { EXPECT_EQ(FileOf(two)->ProcessNow({}, {}), noxcore::kResultSuccess); });
    EXPECT_EQ(FileOf(one)->ProcessNow({}, {}), noxcore::kResultSuccess);
    other.join();
    for (const auto& source : {one, two})
    {
        EXPECT_EQ(ReadThroughSource(*source, Rate::kFrameRate_Audio48000, 0, 200000, 2), samples);
        EXPECT_EQ(ReadConformedFile(FilePath(source), 2)[1].size(), 4u * kBlock);
    }
    const auto later = Conformed(ZEP::MakeObject<KnownStream>(samples, Rate::kFrameRate_Audio48000), media,
                                 Rate::kFrameRate_Audio48000);
    ASSERT_TRUE(FileOf(later)->IsProcessingComplete(false));
    EXPECT_EQ(ReadThroughSource(*later, Rate::kFrameRate_Audio48000, 0, 200000, 2), samples);
}
// A step that finds another inside the source waits before it tries again. Were it to wait inside, two callers of
// one source would find each other there on every try and neither would ever conform a block; the abort after a
// while turns such a livelock into a failure.
TEST_F(ConformedFileTest, TwoThreadsProcessingOneSourceBothFinishIt)
{
    class AbortLater final : public ZEP::Object<AbortLater, MF::IAbort>
    {
    public:
        bool IsAborted() override { return std::chrono::steady_clock::now() > mDeadline; }

    private:
        const std::chrono::steady_clock::time_point mDeadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(30);
    };
    const Media media = MakeMedia("one source", "clip.wav", 41);
    const Signal samples = Ramp(2, 12 * kBlock);
    const auto source = Conformed(ZEP::MakeObject<KnownStream>(samples, Rate::kFrameRate_Audio48000), media,
                                  Rate::kFrameRate_Audio48000);
    const ZEP::InterfaceRef<MF::IAbort> abort(ZEP::MakeObject<AbortLater>());
    std::thread other([&] { EXPECT_EQ(FileOf(source)->ProcessNow(abort, {}), noxcore::kResultSuccess); });
    EXPECT_EQ(FileOf(source)->ProcessNow(abort, {}), noxcore::kResultSuccess);
    other.join();
    EXPECT_EQ(ReadThroughSource(*source, Rate::kFrameRate_Audio48000, 0, 12 * kBlock, 2), samples);
}
} // namespace
