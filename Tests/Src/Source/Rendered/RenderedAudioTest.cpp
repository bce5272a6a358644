// Sequence audio rendered into files: the mix of the clips' own samples, one file for each content, found again
// instead of rendered again, and a render that fails or is stopped never passes for a silent success.
#include "../Conform/ConformTestSupport.h"

#include "BackEnd/Project/MemoryProject.h"
#include "IntakeHub/Registrations.h"
#include "ML/Inc/Importer/RenderedAudioSourceFile.h"
#include "ML/Inc/Importer/RenderedAudioSourceGenerator.h"
#include "MediaFramework/MediaType.h"

#include <gmock/gmock.h>

#include <atomic>
#include <filesystem>

namespace
{
using namespace ConformTest;
using noxmediatypes::kFrameRate_Audio48000;

constexpr FrameRate kRate = kFrameRate_Audio48000;

TickTime At(std::int64_t inFrame)
{
    return TickTime::FromFrames(inFrame, kRate);
}

/// Reports an abort from its inAbortAtCall-th question on.
class AbortAfter final : public ZEP::Object<AbortAfter, MF::IAbort>
{
public:
    explicit AbortAfter(int inAbortAtCall) : mAbortAtCall(inAbortAtCall) {}
    bool IsAborted() override { return ++mCalls >= mAbortAtCall; }

private:
    const int mAbortAtCall;
    std::atomic<int> mCalls{0};
};

/// A clip of a stream: where it lies in the sequence and from which frame of the stream it plays.
struct Placement
{
    ZEP::InterfaceRef<KnownStream> stream;
    std::int64_t start;
    std::int64_t frames;
    std::int64_t inPoint = 0;
};

class RenderedAudioTest : public ConformFixture
{
protected:
    void SetUp() override
    {
        ConformFixture::SetUp();
        ZEP::StationRegistry::RegisterStation(ImmutableStation());
    }

    static noxcore::utility::ImmutableString ImmutableStation()
    {
        return noxcore::utility::ImmutableString(IntakeHub::kRenderedAudioSourceStationName);
    }

    /// A stereo sequence with one audio track for each clip; every medium is known by its own name.
    static ZEP::InterfaceRef<BE::MemorySequence> Sequence(const std::vector<Placement>& inClips)
    {
        auto sequence = ZEP::MakeObject<BE::MemorySequence>(u"Edit", noxmediatypes::kFrameRate_VideoPAL);
        int number = 0;
        for (const Placement& clip : inClips)
        {
            auto media = ZEP::MakeObject<BE::MemoryMedia>(BE::MemoryMedia::Fields{
                .displayPath = u"/media/clip" + noxcore::utility::FormatUnsigned(++number) + u".wav",
                .audioSources = {ZEP::InterfaceRef<AR::IAudioSource>(clip.stream)}});
            sequence->AddTrack(MF::kMediaType_Audio)
                ->AddClip(BE::MemoryMasterClip::ForMedia(u"clip", ZEP::InterfaceRef<BE::IMedia>(media)), At(clip.start),
                          At(clip.start + clip.frames), At(clip.inPoint));
        }
        return sequence;
    }

    /// What the sequence must sound like, worked out from the clips' samples: each channel the sum of the clips
    /// heard there, a mono clip in both channels.
    static Signal ExpectedMix(const std::vector<Placement>& inClips, const std::vector<Signal>& inSamples,
                              std::size_t inFrames)
    {
        Signal mix(2, std::vector<float>(inFrames, 0.0f));
        for (std::size_t index = 0; index < inClips.size(); ++index)
            for (std::uint32_t channel = 0; channel < 2; ++channel)
            {
                const auto& samples = inSamples[index][std::min<std::size_t>(channel, inSamples[index].size() - 1)];
                for (std::int64_t frame = 0; frame < inClips[index].frames; ++frame)
                {
                    const std::int64_t from = inClips[index].inPoint + frame;
                    if (from < static_cast<std::int64_t>(samples.size()))
                        mix[channel][inClips[index].start + frame] += samples[from];
                }
            }
        return mix;
    }

    static std::string ExportPath(const ZEP::InterfaceRef<BE::IAudioRenderable>& inGenerator)
    {
        const auto source = ZEP::InterfaceRef<ML::RenderedAudioSourceGenerator>(inGenerator)->GetExportSource();
        if (!source)
            return {};
        UTF16String path;
        source->GetFilePath(path);
        return noxcore::utility::UTF16to8(path);
    }

    static void ExpectSamples(const Signal& inActual, const Signal& inExpected)
    {
        ASSERT_EQ(inActual.size(), inExpected.size());
        for (std::size_t channel = 0; channel < inExpected.size(); ++channel)
        {
            ASSERT_GE(inActual[channel].size(), inExpected[channel].size());
            for (std::size_t frame = 0; frame < inExpected[channel].size(); ++frame)
                ASSERT_FLOAT_EQ(inActual[channel][frame], inExpected[channel][frame])
                    << "channel " << channel << " frame " << frame;
            // The rest of the last block is silence.
            for (std::size_t frame = inExpected[channel].size(); frame < inActual[channel].size(); ++frame)
                ASSERT_EQ(inActual[channel][frame], 0.0f) << "channel " << channel << " frame " << frame;
        }
    }

    static ZEP::InterfaceRef<ML::RenderedAudioSourceGenerator> Prepared(
        const ZEP::InterfaceRef<BE::MemorySequence>& inSequence, noxcore::Result& outResult,
        ZEP::InterfaceRef<MF::IAbort> inAbort = {})
    {
        const auto generator = ML::CreateAudioSequenceSourceGenerator(ZEP::InterfaceRef<BE::ISequence>(inSequence));
        outResult = generator->PrepareRender(noxmediatypes::kRenderQuality_High, {}, std::move(inAbort));
        return ZEP::InterfaceRef<ML::RenderedAudioSourceGenerator>(generator);
    }
};

TEST_F(RenderedAudioTest, TwoSequencesRenderToTwoFilesHoldingTheMixOfTheirClipsSamples)
{
    const Signal ramp = Ramp(2, kBlock + kBlock / 2);
    const Signal tone = Tone(kRate, kBlock, 1);
    const auto rampStream = ZEP::MakeObject<KnownStream>(ramp, kRate);
    const auto toneStream = ZEP::MakeObject<KnownStream>(tone, kRate);
    // Overlapping clips across a block edge; the second sequence plays the tone from inside it, alone.
    const std::vector<Placement> first{{rampStream, 0, kBlock + kBlock / 2}, {toneStream, 12000, kBlock - 5000, 321}};
    const std::vector<Placement> second{{toneStream, 100, kBlock - 2000, 1000}};

    noxcore::Result result = 0;
    const auto firstRender = Prepared(Sequence(first), result);
    ASSERT_GE(result, 0);
    auto secondRender = Prepared(Sequence(second), result);
    ASSERT_GE(result, 0);

    const std::string firstPath = ExportPath(ZEP::InterfaceRef<BE::IAudioRenderable>(firstRender));
    const std::string secondPath = ExportPath(ZEP::InterfaceRef<BE::IAudioRenderable>(secondRender));
    EXPECT_NE(firstPath, secondPath);
    ExpectSamples(ReadConformedFile(firstPath, 2), ExpectedMix(first, {ramp, tone}, kBlock + kBlock / 2));
    ExpectSamples(ReadConformedFile(secondPath, 2), ExpectedMix(second, {tone}, 100 + kBlock - 2000));

    // What plays the export is the file: the same samples through the stream renderer.
    ZEP::InterfaceRef<AR::IAudioGenerator> player;
    ASSERT_GE(firstRender->CreateStreamRenderer(ZEP::MakeObject<AR::AudioRenderContext>(4), &player), 0);
    AR::AudioBuffer heard;
    heard.Init(2, 700);
    ASSERT_GE(player->GenerateAudio(At(kBlock - 300), heard), 0);
    const Signal expected = ExpectedMix(first, {ramp, tone}, kBlock + kBlock / 2);
    for (std::uint32_t channel = 0; channel < 2; ++channel)
        for (std::uint32_t frame = 0; frame < 700; ++frame)
            ASSERT_FLOAT_EQ(heard[channel][frame], expected[channel][kBlock - 300 + frame]);

    // Destroying a generator deletes its render, and only its own.
    secondRender = nullptr;
    EXPECT_FALSE(std::filesystem::exists(secondPath));
    EXPECT_TRUE(std::filesystem::exists(firstPath));
}

TEST_F(RenderedAudioTest, TheSameContentIsFoundAgainWithoutRenderingAndOtherContentIsNot)
{
    const Signal ramp = Ramp(2, kBlock * 2);
    const auto stream = ZEP::MakeObject<KnownStream>(ramp, kRate);
    const std::vector<Placement> clips{{stream, 500, kBlock * 2 - 500}};

    noxcore::Result result = 0;
    const auto rendered = Prepared(Sequence(clips), result);
    ASSERT_GE(result, 0);
    const int readsOfOneRender = stream->ReadCount();
    ASSERT_GT(readsOfOneRender, 0);

    // Another sequence object of the same content, and the same generator prepared again: nothing is read.
    const auto again = Prepared(Sequence(clips), result);
    ASSERT_GE(result, 0);
    ASSERT_GE(rendered->PrepareRender(noxmediatypes::kRenderQuality_High, {}, {}), 0);
    EXPECT_EQ(stream->ReadCount(), readsOfOneRender);
    const std::string path = ExportPath(ZEP::InterfaceRef<BE::IAudioRenderable>(rendered));
    EXPECT_EQ(ExportPath(ZEP::InterfaceRef<BE::IAudioRenderable>(again)), path);
    ExpectSamples(ReadConformedFile(path, 2), ExpectedMix(clips, {ramp}, kBlock * 2));

    // The clip one frame later is other content: rendered anew, into a file of its own.
    const std::vector<Placement> moved{{stream, 501, kBlock * 2 - 501}};
    const auto other = Prepared(Sequence(moved), result);
    ASSERT_GE(result, 0);
    EXPECT_GT(stream->ReadCount(), readsOfOneRender);
    EXPECT_NE(ExportPath(ZEP::InterfaceRef<BE::IAudioRenderable>(other)), path);
    ExpectSamples(ReadConformedFile(ExportPath(ZEP::InterfaceRef<BE::IAudioRenderable>(other)), 2),
                  ExpectedMix(moved, {ramp}, kBlock * 2));
}

TEST_F(RenderedAudioTest, ASharedRenderStaysWhileAnyGeneratorPlaysItAndGoesWithTheLast)
{
    const Signal ramp = Ramp(2, kBlock * 2);
    const auto stream = ZEP::MakeObject<KnownStream>(ramp, kRate);
    const std::vector<Placement> clips{{stream, 0, kBlock * 2}};

    noxcore::Result result = 0;
    auto first = Prepared(Sequence(clips), result);
    ASSERT_GE(result, 0);
    auto second = Prepared(Sequence(clips), result);
    ASSERT_GE(result, 0);
    const std::string path = ExportPath(ZEP::InterfaceRef<BE::IAudioRenderable>(first));
    ASSERT_EQ(ExportPath(ZEP::InterfaceRef<BE::IAudioRenderable>(second)), path);
    const int readsOfOneRender = stream->ReadCount();

    // The first generator goes: the second still plays the file, and a third finds it without rendering.
    first = nullptr;
    ASSERT_TRUE(std::filesystem::exists(path));
    ExpectSamples(ReadConformedFile(path, 2), ExpectedMix(clips, {ramp}, kBlock * 2));
    auto third = Prepared(Sequence(clips), result);
    ASSERT_GE(result, 0);
    EXPECT_EQ(ExportPath(ZEP::InterfaceRef<BE::IAudioRenderable>(third)), path);
    EXPECT_EQ(stream->ReadCount(), readsOfOneRender);

    second = nullptr;
    EXPECT_TRUE(std::filesystem::exists(path));
    third = nullptr;
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path.substr(0, path.size() - 3) + "pek"));
}

TEST_F(RenderedAudioTest, AFailedOrAbortedRenderAnswersItsFailureAndLeavesNoFile)
{
    const Signal ramp = Ramp(2, kBlock * 3);
    const auto failing = ZEP::MakeObject<KnownStream>(ramp, kRate);
    failing->FailReads(true);
    noxcore::Result result = 0;
    const auto failed = Prepared(Sequence({{failing, 0, kBlock * 3}}), result);
    EXPECT_EQ(result, ML::kResultAudioSourceReadFailed);
    ZEP::InterfaceRef<AR::IAudioGenerator> player;
    EXPECT_EQ(failed->CreateStreamRenderer(ZEP::MakeObject<AR::AudioRenderContext>(4), &player),
              ML::kResultAudioSourceReadFailed);
    EXPECT_FALSE(player);

    // Stopped before its second block (the questions before it: the sequence's, the generator's, the first step's).
    const auto stream = ZEP::MakeObject<KnownStream>(ramp, kRate);
    auto aborted = Prepared(Sequence({{stream, 0, kBlock * 3}}), result, ZEP::MakeObject<AbortAfter>(4));
    EXPECT_EQ(result, noxcore::kResultCancelled);
    EXPECT_EQ(aborted->CreateStreamRenderer(ZEP::MakeObject<AR::AudioRenderContext>(4), &player),
              noxcore::kResultCancelled);
    // The stopped render keeps its files for a restart while its source lives, and no longer.
    aborted = nullptr;
    EXPECT_THAT(CacheFiles(), ::testing::IsEmpty());
}

TEST_F(RenderedAudioTest, ARestartedRenderReadsWhileItRunsAndEndsWithOnePeakEntryPerRunAndNoSilence)
{
    const Signal ramp = Ramp(2, kBlock * 3);
    const std::vector<Placement> clips{{ZEP::MakeObject<KnownStream>(ramp, kRate), 0, kBlock * 3}};
    const auto sequence = Sequence(clips);
    const auto renderable = ZEP::InterfaceRef<BE::IAudioRenderable>(sequence->GetRenderable(MF::kMediaType_Audio));
    const auto source = ML::RenderedAudioSourceFile::Create(renderable, At(kBlock * 3), {}, kRate, u"Mixdown");
    ASSERT_TRUE(source);
    auto& impl = *ZEP::InterfaceRef<ML::RenderedAudioSourceFile>(source);
    const ZEP::InterfaceRef<AR::IAudioSource> reader{source};
    const Signal expected = ExpectedMix(clips, {ramp}, kBlock * 3);

    // The first block is read from the file being written, before it is moved into place.
    ASSERT_EQ(impl.ProcessStep(false, {}), ML::kProcessStep_More);
    const Signal whileRendering = ReadThroughSource(*reader, kRate, 100, 50, 2);
    EXPECT_FLOAT_EQ(whileRendering[1][0], expected[1][100]);
    ASSERT_EQ(impl.ProcessStep(false, {}), ML::kProcessStep_More);
    ASSERT_EQ(impl.ProcessStep(true, {}), ML::kProcessStep_Aborted);
    ASSERT_GE(source->ProcessNow({}, {}), 0);

    const std::string path = FilePath(reader);
    ExpectSamples(ReadConformedFile(path, 2), expected);
    // A restart counts each stretch once: the peak file holds one entry per 256 frames of each channel after its
    // 68-byte header, as after a single pass.
    const std::string peakPath = path.substr(0, path.size() - 3) + "pek";
    EXPECT_EQ(std::filesystem::file_size(peakPath), 68u + std::size_t{2} * 4 * (kBlock * 3 / 256));

    // Queued again once complete, the source still plays its file.
    source->QueueProcessing();
    ASSERT_GE(source->ProcessNow({}, {}), 0);
    source->ReleaseProcessing();
    const Signal replayed = ReadThroughSource(*reader, kRate, kBlock * 2 + 7, 10, 2);
    EXPECT_FLOAT_EQ(replayed[0][0], expected[0][kBlock * 2 + 7]);
    EXPECT_NE(replayed[0][0], 0.0f);
}
} // namespace
