// Which audio source a file importer hands out for an audio stream: silent while pending, pooled when made before,
// imported or conformed otherwise, through a real importer over the scripted plug-in.
#include "Src/Importer/File/FileImporterTestSupport.h"

#include "AudioRenderer/AudioSource.h"
#include "AudioRenderer/AudioSourceFile.h"
#include "Core/Contract.h"
#include "IntakeHub/FileOpenExclusion.h"
#include "ML/Inc/Importer/AudioSourcePool.h"
#include "ML/Inc/Importer/ConformedAudioSourceFile.h"
#include "ML/Inc/Importer/ImportedAudioSource.h"
#include "ML/Inc/Importer/NullAudioSource.h"
#include "MediaLayer/MediaCachePathService.h"

#include <chrono>
#include <future>
#include <memory>
#include <vector>

namespace FileImporterTests
{
namespace
{
using noxmediatypes::FrameRate;

// Audio rates are written as frame rates, one frame per sample. This one equals the rate of the
// scripted stream, so asking for it needs no rate change.
constexpr FrameRate kRate48k = FrameRate::FromFramesPerSecond(48000);
constexpr FrameRate kRate44k = FrameRate::FromFramesPerSecond(44100);

// None stands both for an empty reference and for a source of some other class, so a test that
// expects a kind fails in either case.
enum class SourceKind
{
    None,
    Null,
    Imported,
    Conformed,
};

// Finds the concrete class by converting the reference to each candidate in turn; a conversion
// that does not fit gives an empty reference, and the next one is tried.
SourceKind KindOf(const ZEP::InterfaceRef<MF::ISource>& inSource)
{
    if (!inSource)
        return SourceKind::None;
    if (ZEP::InterfaceRef<ML::NullAudioSource>(inSource))
        return SourceKind::Null;
    if (ZEP::InterfaceRef<ML::ImportedAudioSource>(inSource))
        return SourceKind::Imported;
    if (ZEP::InterfaceRef<ML::ConformedAudioSourceFile>(inSource))
        return SourceKind::Conformed;
    return SourceKind::None;
}

// Needs a source that offers IAudioSource, since the converted reference is used at once; test for
// an empty source before the call.
FrameRate RateOf(const ZEP::InterfaceRef<MF::ISource>& inSource)
{
    FrameRate rate;
    ZEP::InterfaceRef<AR::IAudioSource>(inSource)->GetFrameRate(rate);
    return rate;
}

// Each test scripts the plug-in first, then opens a clip through OpenClip and asks for its audio
// through SourceFor. What is scripted after an open is meant for the next one.
class FileImporterAudioSourcesTest : public FileImporterTest
{
protected:
    void SetUp() override
    {
        FileImporterTest::SetUp();
        ML::RegisterMediaCachePathServiceClass();
        ML::SuppressPeakFileGeneration(true); // the peak files are the sources' own business
        ScriptAudioStream();
    }

    void TearDown() override
    {
        // The tests turn this switch on without turning it off again. It is set through a free
        // function and not held by the fixture, so it would otherwise carry over into later tests.
        ML::SuppressAudioConforming(false);
        ML::SuppressPeakFileGeneration(false);
        FileImporterTest::TearDown();
    }

    /// The file's one group also has a stereo stream of three seconds at 48 kHz.
    void ScriptAudioStream()
    {
        // Values are written by byte offset into the record, so each template argument has to
        // match the width and type of its field; the compiler cannot check that.
        WriteInfo<std::uint8_t>(Plugin(), offsetof(imFileInfoRec8, hasAudio), 1);
        WriteInfo<std::int32_t>(Plugin(), offsetof(imFileInfoRec8, numChannels), 2);
        WriteInfo<float>(Plugin(), offsetof(imFileInfoRec8, sampleRate), 48000.0f);
        WriteInfo<std::uint32_t>(Plugin(), offsetof(imFileInfoRec8, sampleType), kImpSampleType32BitFloat);
        // The length is counted in samples per channel: 3 x 48,000 = 144,000.
        WriteInfo<std::int64_t>(Plugin(), offsetof(imFileInfoRec8, audDuration), std::int64_t{3} * 48000);
    }

    /// A module that learnt anew that the plug-in asks not to be conformed.
    void AvoidConforming()
    {
        Plugin().SetCapability(offsetof(ImporterCapabilities, avoidAudioConform), 1);
        // The capability must be set before the module is described again, or the module would
        // still hold the old answer. Nothing here undoes the change, so later opens in the same
        // test see it too.
        mModule = DescribedModule(mPluginPath, mFolder);
    }

    ZEP::InterfaceRef<ML::FileImporter> OpenClip()
    {
        const Opened opened = Open(AddFile("clip.tst"));
        EXPECT_GE(opened.mResult, 0);
        return opened.mImporter;
    }

    // Asks for audio stream 0 at the given rate. A caller that passes outResult starts it at a
    // negative value, so that a success code must have come from the call.
    static ZEP::InterfaceRef<MF::ISource> SourceFor(ML::FileImporter& inImporter, FrameRate inRate,
                                                    noxcore::Result* outResult = nullptr)
    {
        ZEP::InterfaceRef<MF::ISource> source;
        const noxcore::Result result =
            inImporter.CreateSourceForStream(MF::kMediaType_Audio, 0, {}, inRate, {}, source);
        if (outResult)
            *outResult = result;
        return source;
    }
};

TEST_F(FileImporterAudioSourcesTest, ChoosesTheKindOfSource)
{
    struct Case
    {
        const char* name = nullptr;
        bool suppressConforming = false;
        bool avoidConforming = false;
        FrameRate requested;
        SourceKind kind{};
        // The rate that the source reports, which may differ from the requested one: with
        // conforming suppressed, a request for 44,099 gets the stream's 48,000.
        FrameRate rate;
    };
    // Order matters: the row that avoids conforming changes the module for the rows after it, so a
    // row that expects a conformed source belongs before it.
    const Case cases[] = {
        {"conformed by default", false, false, kRate44k, SourceKind::Conformed, kRate44k},
        {"imported when the plug-in avoids conforming", false, true, kRate44k, SourceKind::Imported, kRate44k},
        {"at the stream's own rate while conforming is suppressed", true, false, FrameRate::FromFramesPerSecond(44099),
         SourceKind::Imported, kRate48k},
    };
    for (const Case& test : cases)
    {
        // Set anew for each row, also to false, so that no row inherits the switch from the one
        // before.
        ML::SuppressAudioConforming(test.suppressConforming);
        if (test.avoidConforming)
            AvoidConforming();
        const auto importer = OpenClip();
        noxcore::Result result = -1;
        const auto source = SourceFor(*importer, test.requested, &result);
        EXPECT_EQ(result, ML::kResultImporterSuccess) << test.name;
        EXPECT_EQ(KindOf(source), test.kind) << test.name;
        if (source)
        {
            EXPECT_EQ(RateOf(source), test.rate) << test.name;
        }
    }
}

TEST_F(FileImporterAudioSourcesTest, ASecondRequestGetsThePooledSourceUntilTheMediaChanges)
{
    const auto pool = ML::AudioSourcePool::Create(); // as start-up keeps it
    ML::SuppressAudioConforming(true);
    const auto importer = OpenClip();
    const auto first = SourceFor(*importer, kRate48k);
    ASSERT_EQ(KindOf(first), SourceKind::Imported);
    // Compares addresses, as an equal but newly made source would not prove pooling. The first
    // source is still held, so its address cannot be reused by another.
    EXPECT_EQ(SourceFor(*importer, kRate48k).Get(), first.Get());

    // The path stays the same while the content state and the text change, so a pool that went by
    // path and rate alone would return the old source here.
    TellContentState(Plugin(), kSecondContentState);
    const auto changed = Open(AddFile("clip.tst", "changed media"));
    ASSERT_GE(changed.mResult, 0);
    const auto other = SourceFor(*changed.mImporter, kRate48k);
    EXPECT_EQ(KindOf(other), SourceKind::Imported);
    EXPECT_NE(other.Get(), first.Get());
}

TEST_F(FileImporterAudioSourcesTest, AConformedSourceThatFailedIsHandedOutButNotPooled)
{
    const auto pool = ML::AudioSourcePool::Create();
    // No folder can be made for the conformed file where a file stands.
    fs::create_directories(mFolder + "/home/cache");
    // A plain file takes the name of the folder needed for conformed audio, which makes the
    // conform fail without touching permissions.
    WriteText(mFolder + "/home/cache/Audio Cache Files", "not a folder");
    const auto importer = OpenClip();

    noxcore::Result result = -1;
    const auto failed = SourceFor(*importer, kRate44k, &result);
    EXPECT_EQ(result, ML::kResultImporterSuccess);
    ASSERT_EQ(KindOf(failed), SourceKind::Conformed);
    // The failure shows only in the source's own error state; the call itself answered success, so
    // its result alone does not tell a caller that the audio is usable.
    EXPECT_LT(ZEP::InterfaceRef<AR::IAudioSourceFile>(failed)->GetErrorState(), 0);
    // A second request gets a new object, so one failure is not handed out again from the pool.
    EXPECT_NE(SourceFor(*importer, kRate44k).Get(), failed.Get());
}

TEST_F(FileImporterAudioSourcesTest, APendingImporterGivesASilentSource)
{
    const auto importer = OpenClip();
    importer->SetIsPending(true);
    noxcore::Result result = -1;
    // An open of the file holds its exclusion meanwhile: a pending importer does not wait for it.
    auto exclusion = std::make_unique<IntakeHub::FileOpenExclusion>(importer->GetInstanceString());
    // Runs on another thread so that a request stuck on the exclusion shows up as a timeout
    // instead of hanging the test.
    auto request = std::async(std::launch::async, [&] { return SourceFor(*importer, kRate48k, &result); });
    const bool answered = request.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Must come before get(): if the request were waiting for the exclusion, get() would never
    // return while this thread still held it.
    exclusion.reset();
    const auto source = request.get();
    EXPECT_TRUE(answered);
    EXPECT_EQ(KindOf(source), SourceKind::Null);
    EXPECT_GE(result, 0);
}

// A stream that is not there, or audio at no rate, is the caller's fault: reported under the importer's own name and
// refused before any source is made.
TEST_F(FileImporterAudioSourcesTest, ABadStreamRequestIsReportedAsTheImportersContractViolation)
{
    const auto importer = OpenClip();
    std::vector<noxcore::contract::ContractViolation> reported;
    // The callback writes into the local vector above, so the previous one has to be put back
    // before that vector goes away.
    const noxcore::contract::ContractDialogCallback previous = noxcore::contract::SetContractDialogCallback(
        [&](const noxcore::contract::ContractViolation& inViolation) { reported.push_back(inViolation); });
    // Index 1 is the first one past a single stream. The last row uses the valid index 0, so that
    // only the zero rate can be refused.
    const struct
    {
        noxcore::utility::Guid mMediaType;
        std::uint64_t mIndex = 0;
        FrameRate mRate;
        const char* mExpression = nullptr;
    } cases[] = {
        {MF::kMediaType_Video, 1, kRate48k, "inIndex < mVideoStreams.size()"},
        {MF::kMediaType_Audio, 1, kRate48k, "inIndex < mAudioStreams.size()"},
        {MF::kMediaType_Audio, 0, noxmediatypes::kFrameRate_Zero, "inFrameRate > noxmediatypes::kFrameRate_Zero"},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.mExpression);
        // Emptied for each row, so that the count of one below means exactly one report per bad
        // request.
        reported.clear();
        ZEP::InterfaceRef<MF::ISource> made;
        // The violation is first reported to the callback and then thrown, and the out reference
        // stays empty.
        EXPECT_THROW(importer->CreateSourceForStream(entry.mMediaType, entry.mIndex, {}, entry.mRate, {}, made),
                     noxcore::contract::ContractError);
        EXPECT_FALSE(made);
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported.front().expression, entry.mExpression);
        EXPECT_EQ(reported.front().function, "ML::FileImporter::CreateSourceForStream");
    }
    noxcore::contract::SetContractDialogCallback(previous);
}
} // namespace
} // namespace FileImporterTests
