// Synthetic importers through the importer factory, with the scripted plug-in "Tone" that opens no files: how they
// are made (never pooled, never opening a file), what names them, and the audio they serve.
#include "Src/Importer/FactoryOpen/FactoryOpenTestSupport.h"

#include "AudioRenderer/AudioSource.h"
#include "Core/Contract.h"
#include "Core/Text.h"
#include "Importer/Host/ImporterPool.h"
#include "ML/Inc/Importer/SyntheticImporter.h"
#include "MediaFramework/MediaType.h"

#include <gmock/gmock.h>

#include <array>
#include <string>
#include <vector>

namespace FactoryOpenTests
{
namespace
{
using noxmediatypes::FrameRate;
using ::testing::Contains;
using ::testing::Not;

constexpr FrameRate kRate48k = FrameRate::FromFramesPerSecond(48000);

class SyntheticImporterTest : public FactoryOpenTest
{
protected:
    // The plug-in's importer ID as decimal text, which is the form of instance string that the
    // factory resolves to a module.
    static UTF16String ToneString() { return noxcore::utility::FormatUnsigned(ImporterIDOf(kTone)); }

    // Goes the general way through the factory, from an instance string. The result is handed back
    // unchecked together with the importer, so each test decides what counts as success.
    Opened CreateImporter(const UTF16String& inInstanceString, const UTF16String& inPath = {})
    {
        Opened opened;
        BE::DependencyMap information;
        const ML::ImporterCreationValues values{.mFrameRate = noxmediatypes::kFrameRate_VideoPAL};
        opened.mResult = mFactory->CreateImporter(inInstanceString, inPath, values, opened.mSettings, information,
                                                  opened.mImporter, false, true, opened.mOneGroup, false);
        return opened;
    }

    /// The synthetic importer of the tone module for an instance string, made with the given values.
    ZEP::InterfaceRef<ML::SyntheticImporter> Synthetic(const UTF16String& inInstanceString,
                                                       const ML::ImporterCreationValues& inValues = {})
    {
        // Goes to the tone module directly, so inInstanceString need not be the module's own ID:
        // the tests pass "7" or "8" and see that text become the importer's file type.
        MF::BinaryData settings;
        BE::DependencyMap information;
        ZEP::InterfaceRef<BE::IMediaInfo> importer;
        EXPECT_GE(mFactory->CreateSyntheticImporter(ToneModule(), inInstanceString, u"bars", inValues, settings,
                                                    information, importer, true),
                  0);
        return ZEP::InterfaceRef<ML::SyntheticImporter>(importer);
    }

    ZEP::InterfaceRef<ML::IMediaModule> ToneModule() { return mFactory->FindModuleByInstanceString(ToneString()); }

    /// Audio of inChannels channels beside the video; each read writes inSamples at the start of the last channel.
    static void ScriptAudio(std::int32_t inChannels, const std::vector<float>& inSamples)
    {
        ScriptedPlugin& plugin = Plugin(kTone);
        WriteInfo<std::uint8_t>(plugin, offsetof(imFileInfoRec8, hasAudio), 1);
        WriteInfo<std::int32_t>(plugin, offsetof(imFileInfoRec8, numChannels), inChannels);
        WriteInfo<float>(plugin, offsetof(imFileInfoRec8, sampleRate), 48000.0f);
        WriteInfo<std::uint32_t>(plugin, offsetof(imFileInfoRec8, sampleType), kImpSampleType32BitFloat);
        WriteInfo<std::int64_t>(plugin, offsetof(imFileInfoRec8, audDuration), 96000);
        // The plug-in offers no channel labels, so the number of channels is all there is to
        // describe the layout.
        plugin.SetResult(kImpSelGetChannelLabels, kImpErrUnsupported);
        plugin.SetResult(kImpSelReadAudio, kImpErrNone);
        // The channel index is inChannels - 1 and the size is in bytes: three samples for three
        // channels are 12 bytes into channel 2. Using the last channel shows that every channel's
        // buffer was there.
        plugin.AddTableWrite(kImpSelReadAudio, 2, offsetof(ImporterAudioReadRecord, buffers),
                             static_cast<std::uint32_t>(inChannels - 1), 0, inSamples.data(),
                             static_cast<std::uint32_t>(inSamples.size() * sizeof(float)));
    }
};

TEST_F(SyntheticImporterTest, AnInstanceStringMakesANewImporterEachTimeWithoutOpeningAFile)
{
    // Drops the calls recorded so far, so the checks on opened files below see just the two
    // creations.
    ForgetAllCalls();
    const Opened first = CreateImporter(ToneString(), u"bars and tone");
    // Both importers are held until the end of the test. Were the first one released before this,
    // the second could get its address and the pointers would not tell them apart.
    const Opened second = CreateImporter(ToneString());
    ASSERT_GE(first.mResult, 0);
    ASSERT_GE(second.mResult, 0);
    EXPECT_NE(first.mImporter, second.mImporter) << "synthetic importers are not pooled";
    // The next number in sequence shows that the second call made exactly one importer, rather
    // than finding an old one.
    EXPECT_EQ(UniqueIDOf(second.mImporter), UniqueIDOf(first.mImporter) + 1);
    EXPECT_THAT(Plugin(kTone).Calls(), Not(Contains(kImpSelOpenFile)));
    // The plug-in was asked for its information, so the missing open call does not just mean that
    // it was never reached.
    EXPECT_THAT(Plugin(kTone).Calls(), Contains(kImpSelGetFileInfo));

    const ZEP::InterfaceRef<BE::IMediaInfo>& importer = first.mImporter;
    EXPECT_EQ(importer->GetImplementationID(), ML::GetSyntheticImporterImplementationID());
    EXPECT_EQ(importer->GetInstanceString(), ToneString()) << "the string opens it again";
    // The path passed to the factory served as the title and nothing else: the file name of the
    // stream, checked below, stays empty.
    EXPECT_EQ(importer->GetTitle(0), u"bars and tone");
    EXPECT_EQ(importer->GetStreamCount(MF::kMediaType_Video), 1u);
    EXPECT_EQ(importer->GetFilenameForStream(0), UTF16String());
    ZEP::InterfaceRef<BE::IMediaInfo> clone;
    MF::BinaryData data;
    // A clone is the same object, not a second importer.
    EXPECT_EQ(importer->Clone(clone, data), ML::kResultImporterSuccess);
    EXPECT_EQ(clone, importer);

    const ZEP::InterfaceRef<ML::SyntheticImporter> synthetic(importer);
    MF::BinaryData hashInfo;
    synthetic->GetHashInfo(hashInfo);
    const std::string matchName = noxcore::utility::UTF16to8(ToneModule()->GetMatchName());
    // The hash information is the module's match name as UTF-8 bytes, with no terminator. It names
    // the plug-in and carries nothing of the instance.
    EXPECT_EQ(hashInfo, MF::BinaryData(matchName.data(), matchName.size()));
}

// Destroying a synthetic importer once erased whatever the pool held under its instance string.
TEST_F(SyntheticImporterTest, ADestroyedImporterLeavesAnotherImportersPoolEntry)
{
    const Opened file = Open(AddFile("clip.tst"));
    ASSERT_GE(file.mResult, 0);
    const ZEP::InterfaceRef<ML::ImporterPool> pool = ML::ImporterPool::Instance();
    // Puts an importer of a real file under the tone's instance string, so that the synthetic
    // importer made next shares its key with an entry that belongs to another.
    pool->AddImporter(file.mImporter, ToneString(), {}, {}, {}, {}, false);

    ASSERT_GE(CreateImporter(ToneString()).mResult, 0); // made and released at once

    ZEP::InterfaceRef<BE::IMediaInfo> found;
    MF::BinaryData settings;
    ML::InformationMap information;
    bool oneGroup = false;
    // The lookup repeats the key and the empty values given to AddImporter. The entry must still
    // hold the file's importer after the synthetic one is gone.
    pool->FindImporter(found, ToneString(), {}, settings, information, oneGroup);
    EXPECT_EQ(found, file.mImporter);
    // The pool is shared by the whole process, so the entry has to be taken out again or a later
    // test would find it under the same string.
    pool->RemoveImporter(ToneString());
}

TEST_F(SyntheticImporterTest, IsNamedByItsFileTypeAndTheValuesItWasMadeWith)
{
    EXPECT_EQ(Synthetic(u"7")->GetInstanceString(), u"7");
    // 4294967295 is 2^32 - 1, whose 32 bits read as a signed number are -1. The importer's string
    // is written from the number, not copied from the request.
    EXPECT_EQ(Synthetic(u"4294967295")->GetInstanceString(), u"-1") << "the file type is signed";

    // Each call makes a new importer, so equal states come from equal values and not from a shared
    // object. The still flag has to be written before the importer is made, because that is when
    // it is read.
    const auto state = [&](FrameRate inVideoRate, bool inStill) {
        if (inStill)
            WriteInfo<std::uint8_t>(Plugin(kTone), offsetof(imFileInfoRec8, isStill), 1);
        const auto importer = Synthetic(u"7", {.mFrameRate = inVideoRate, .mBounds = {0, 0, 720, 480}});
        // Also clears the still flag, which would otherwise carry over into the next call and hide
        // the difference that the frame rate makes.
        SetUp(); // the script as every test starts it
        return importer->GetContentState();
    };
    EXPECT_EQ(state(noxmediatypes::kFrameRate_VideoPAL, false), state(noxmediatypes::kFrameRate_VideoPAL, false));
    EXPECT_NE(state(noxmediatypes::kFrameRate_VideoPAL, false), state(noxmediatypes::kFrameRate_VideoNTSC, false));
    EXPECT_EQ(state(noxmediatypes::kFrameRate_VideoPAL, true), state(noxmediatypes::kFrameRate_VideoNTSC, true))
        << "a still image is the same at any rate";
    // Same plug-in and same values, so the file type alone must make the two states differ.
    EXPECT_NE(Synthetic(u"7")->GetContentState(), Synthetic(u"8")->GetContentState());

    const auto importer = Synthetic(u"7");
    MF::BinaryData modification;
    EXPECT_EQ(importer->GetModificationState(modification), ZEP::kResultSuccess);
    // The modification state is the 16 bytes of the content state's GUID: with no file behind the
    // importer, one value serves for both.
    const std::array<std::uint8_t, 16> bytes = importer->GetContentState().GuidToBytes();
    EXPECT_EQ(modification, MF::BinaryData(bytes.data(), bytes.size()));
}

TEST_F(SyntheticImporterTest, TheMatchNameFindsTheModule)
{
    MF::BinaryData settings;
    BE::DependencyMap information;
    ZEP::InterfaceRef<BE::IMediaInfo> importer;
    // An unknown match name is an ordinary result, not a contract violation: the call returns
    // kResultNoImporter and leaves the importer empty.
    EXPECT_EQ(
        mFactory->CreateSyntheticImporter(u"no such plug-in", u"7", {}, settings, information, importer, {}, true),
        ML::kResultNoImporter);
    EXPECT_FALSE(importer);
    // This form takes the match name where the helper above passes the module, and must end in the
    // same kind of importer.
    ASSERT_GE(mFactory->CreateSyntheticImporter(ToneModule()->GetMatchName(), u"7", {}, settings, information, importer,
                                                {}, true),
              0);
    EXPECT_EQ(importer->GetInstanceString(), u"7");
    EXPECT_GT(UniqueIDOf(importer), 0);
}

// Three channels have no channel type of their own; their source once gave the plug-in blocks without channels,
// which the stream refused, and served silence.
TEST_F(SyntheticImporterTest, AudioOfAnUnusualLayoutReachesTheSource)
{
    const std::vector<float> samples = {0.25f, -0.5f, 0.75f};
    ScriptAudio(3, samples);
    const auto importer = Synthetic(u"7");
    // Asserted, since stream index 0 is valid only if the script's audio was taken up.
    ASSERT_EQ(importer->GetStreamCount(MF::kMediaType_Audio), 1u);

    ZEP::InterfaceRef<MF::ISource> made;
    EXPECT_EQ(importer->CreateSourceForStream(MF::kMediaType_Audio, 0, {}, kRate48k, made), ML::kResultImporterSuccess);
    const ZEP::InterfaceRef<AR::IAudioSource> source(made);
    // The source arrives as a plain MF::ISource. The reference is empty if it has no audio
    // interface, so this comes before the first use.
    ASSERT_TRUE(source);
    ASSERT_EQ(source->GetNumChannels(), 3u);
    AR::AudioBuffer buffer;
    buffer.Init(3, 3);
    // The plug-in writes its samples at the start of each block it is asked for, so they are found
    // at frames 0 to 2 because the read starts at time zero.
    EXPECT_EQ(source->GetAudio({}, buffer, noxmediatypes::kTime_Zero, false), ML::kResultImporterSuccess);
    EXPECT_EQ(std::vector<float>(buffer[2], buffer[2] + 3), samples);

    // Starts out holding the audio source, so a call that cleared or replaced the output would
    // show. A media type that is neither video nor audio succeeds and leaves the output alone.
    ZEP::InterfaceRef<MF::ISource> untouched = made;
    constexpr noxcore::utility::Guid kOtherMediaType =
        noxcore::utility::Guid::FromString("{5b0f2c1e-7d4a-4e39-9a62-0c8e1f3d7b55}");
    EXPECT_EQ(importer->CreateSourceForStream(kOtherMediaType, 0, {}, kRate48k, untouched), ML::kResultImporterSuccess);
    EXPECT_EQ(untouched, made);
}

// A request for a stream that is not there, or for audio at no rate, is the caller's fault: it is reported under the
// importer's own name and refused, and no source is made.
TEST_F(SyntheticImporterTest, ABadStreamRequestIsReportedAsTheImportersContractViolation)
{
    ScriptAudio(2, {0.5f});
    const auto importer = Synthetic(u"7");
    // With one stream of each kind, index 0 is the only valid one and index 1 below is just past
    // the end.
    ASSERT_EQ(importer->GetStreamCount(MF::kMediaType_Video), 1u);
    ASSERT_EQ(importer->GetStreamCount(MF::kMediaType_Audio), 1u);

    std::vector<noxcore::contract::ContractViolation> reported;
    // The callback records the violation before the exception leaves CreateSourceForStream, so
    // both can be checked for one call.
    const noxcore::contract::ContractDialogCallback previous = noxcore::contract::SetContractDialogCallback(
        [&](const noxcore::contract::ContractViolation& inViolation) { reported.push_back(inViolation); });
    // Each case breaks one condition and meets the others: the zero rate comes with the valid
    // index 0, so the index check can't answer in its place. The expressions are compared as text,
    // so rewording a condition in the importer means changing it here too.
    const struct
    {
        noxcore::utility::Guid mMediaType;
        std::uint64_t mIndex = 0;
        noxmediatypes::FrameRate mRate;
        const char* mExpression = nullptr;
    } cases[] = {
        {MF::kMediaType_Video, 1, kRate48k, "inIndex < mVideoStreams.size()"},
        {MF::kMediaType_Audio, 1, kRate48k, "inIndex < mAudioStreams.size()"},
        {MF::kMediaType_Audio, 0, noxmediatypes::kFrameRate_Zero, "inFrameRate > noxmediatypes::kFrameRate_Zero"},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.mExpression);
        // Empties the list so that the count of one below belongs to this case alone.
        reported.clear();
        ZEP::InterfaceRef<MF::ISource> made;
        EXPECT_THROW(importer->CreateSourceForStream(entry.mMediaType, entry.mIndex, {}, entry.mRate, made),
                     noxcore::contract::ContractError);
        EXPECT_FALSE(made);
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported.front().kind, noxcore::contract::ContractKind::Input);
        EXPECT_EQ(reported.front().expression, entry.mExpression);
        EXPECT_EQ(reported.front().function, "ML::SyntheticImporter::CreateSourceForStream");
    }
    // The callback refers to the local vector, so it must not stay installed once that is gone.
    noxcore::contract::SetContractDialogCallback(previous);
}
} // namespace
} // namespace FactoryOpenTests
