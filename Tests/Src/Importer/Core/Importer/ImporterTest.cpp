#include "ML/Inc/Importer/Importer.h"

#include "MediaFramework/MediaType.h"
#include "Messaging/StationUtils.h"
#include "PluginSupport/CallbackInstanceID.h"
#include "Src/Importer/Core/Importer/TestImporter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

using ImporterTests::TestImporter;
using ML::kStreamIndexNone;
using InstanceRef = ZEP::InterfaceRef<ML::IImporterInstance>;

namespace
{
const noxcore::utility::Guid kOtherMediaType =
    noxcore::utility::Guid::FromString("{0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9}");

/// Counts the messages of one class that reach a station.
template <class MessageType>
class CountingListener final : public ZEP::Listener
{
public:
    explicit CountingListener(const ZEP::StationID& inStation) { ZEP::StationUtils::AddListener(inStation, this); }
    ~CountingListener() override { StopListening(); }
    void HandleMessage(const ZEP::Message& inMessage) override
    {
        if (ZEP::MessageCast<MessageType>(inMessage))
            ++mCount;
    }
    int mCount = 0;
};

InstanceRef NewInstance(const ZEP::InterfaceRef<TestImporter>& inImporter, std::uint32_t inIndex,
                        const char16_t* inLabel)
{
    InstanceRef instance = ML::Importer::NewImporterInstance();
    auto* concrete = static_cast<ML::ImporterInstance*>(instance.Get());
    concrete->SetPath(u"/media/clip.mov");
    concrete->Init({}, 0, false, inImporter->GetCallbackInstanceID(), inIndex, {}, nullptr);
    concrete->SetLabel(noxcore::utility::ImmutableString(UTF16String(inLabel)));
    return instance;
}

class ImporterTest : public ::testing::Test
{
protected:
    void SetUp() override { ZEP::StationUtils::FlushPostedMessagesOnUIThread(); }
    ZEP::InterfaceRef<TestImporter> mImporter = ZEP::MakeObject<TestImporter>();
};
} // namespace

TEST_F(ImporterTest, ANewImporterHasNothingToTell)
{
    EXPECT_EQ(mImporter->GetStreamCount(MF::kMediaType_Video), 0u);
    EXPECT_EQ(mImporter->GetStreamCount(MF::kMediaType_Audio), 0u);
    EXPECT_EQ(mImporter->GetStreamGroupCount(), 0u);
    EXPECT_TRUE(mImporter->IsNotGrowing());
    EXPECT_FALSE(mImporter->GetIsPending());
    EXPECT_EQ(mImporter->GetUniqueID(), -1);
    EXPECT_EQ(mImporter->GetTitle(0), u"");
    EXPECT_EQ(mImporter->GetFilenameForStream(0), u"");
    EXPECT_FALSE(mImporter->GetInstance(0));
    EXPECT_EQ(mImporter->GetInstanceData(), nullptr);
    EXPECT_EQ(mImporter->GetInitFrameRate(), noxmediatypes::kFrameRate_Zero);
    EXPECT_TRUE(ZEP::StationRegistry::IsStationRegistered(mImporter->GetStationID()));

    std::uint64_t first = 7;
    std::uint64_t second = 9;
    mImporter->GetStreamGroupIndices(0, first, second);
    EXPECT_EQ(first, 7u);
    EXPECT_EQ(second, 9u);
}

TEST_F(ImporterTest, LookupAnswersTheImporterByItsClassIDAndNothingUnknown)
{
    void* found = nullptr;
    ASSERT_GE(mImporter->QueryInterfaceRaw(ML::GetImporterImplementationID(), &found), 0);
    EXPECT_EQ(found, static_cast<ML::Importer*>(mImporter.Get()));
    EXPECT_TRUE(ZEP::InterfaceRef<ML::IImporterPrivate>(ZEP::InterfaceRef<BE::IMediaInfo>(mImporter)));
    EXPECT_TRUE(ZEP::InterfaceRef<BE::IMediaStreamLabels>(ZEP::InterfaceRef<BE::IMediaInfo>(mImporter)));
    EXPECT_EQ(mImporter->QueryInterfaceRaw(kOtherMediaType, &found), noxcore::MakeResult(0xA00A0001));
}

TEST_F(ImporterTest, OnlyTurningPendingPostsAChangeNotice)
{
    CountingListener<BE::MediaInfoChangedMessage> listener(mImporter->GetStationID());
    mImporter->SetIsPending(true);
    mImporter->SetIsPending(true);
    mImporter->SetIsPending(false);
    ZEP::StationUtils::FlushPostedMessagesOnUIThread();
    EXPECT_EQ(listener.mCount, 1);
    EXPECT_FALSE(mImporter->GetIsPending());

    mImporter->SetIsPending(true);
    ZEP::StationUtils::FlushPostedMessagesOnUIThread();
    EXPECT_EQ(listener.mCount, 2);
}

TEST_F(ImporterTest, GroupsAndFileNamesReadBackWithinRange)
{
    mImporter->SetStreamGroups(
        {{.mAudioIndex = 0, .mVideoIndex = kStreamIndexNone}, {.mAudioIndex = 1, .mVideoIndex = 0}});
    mImporter->SetMediaFiles({u"/media/a.wav", u"/media/b.mov"});

    EXPECT_EQ(mImporter->GetStreamGroupCount(), 2u);
    std::uint64_t audio = 5;
    std::uint64_t video = 5;
    mImporter->GetStreamGroupIndices(0, audio, video);
    EXPECT_EQ(audio, 0u);
    EXPECT_EQ(video, kStreamIndexNone);
    mImporter->GetStreamGroupIndices(1, audio, video);
    EXPECT_EQ(audio, 1u);
    EXPECT_EQ(video, 0u);
    EXPECT_EQ(mImporter->GetFilenameForStream(1), u"/media/b.mov");
    EXPECT_EQ(mImporter->GetFilenameForStream(2), u"");

    mImporter->SetGrowing(true);
    EXPECT_FALSE(mImporter->IsNotGrowing());
}

// Audio has no labels, whatever the instances carry; other media types find the first instance of a label.
TEST_F(ImporterTest, StreamLabelsComeFromTheInstancesButNeverForAudio)
{
    mImporter->AddInstance(NewInstance(mImporter, 0, u"left"));
    mImporter->AddInstance(NewInstance(mImporter, 1, u""));
    mImporter->AddInstance(NewInstance(mImporter, 2, u"right"));

    EXPECT_EQ(mImporter->GetAvailableStreamLabels(MF::kMediaType_Video), (std::set<UTF16String>{u"left", u"right"}));
    EXPECT_TRUE(mImporter->GetAvailableStreamLabels(MF::kMediaType_Audio).empty());

    struct Case
    {
        noxcore::utility::Guid mMediaType;
        const char16_t* mLabel = nullptr;
        std::uint64_t mIndex = 0;
    };
    for (const Case& each : {Case{MF::kMediaType_Video, u"right", 2}, Case{MF::kMediaType_Video, u"left", 0},
                             Case{MF::kMediaType_Video, u"centre", kStreamIndexNone},
                             Case{MF::kMediaType_Audio, u"left", kStreamIndexNone}})
        EXPECT_EQ(mImporter->GetStreamIndexForLabel(each.mMediaType, each.mLabel), each.mIndex)
            << noxcore::utility::UTF16to8(each.mLabel);
}

TEST_F(ImporterTest, FileCountsReachOnlyAnInstanceThatExists)
{
    const InstanceRef instance = NewInstance(mImporter, 0, u"");
    mImporter->AddInstance(instance);

    EXPECT_EQ(mImporter->SetStreamFileCount(0, 3), 0);
    EXPECT_EQ(instance->GetFileCount(), 3u);
    for (const std::int32_t index : {-1, 1, std::numeric_limits<std::int32_t>::min()})
    {
        EXPECT_EQ(mImporter->SetStreamFileCount(index, 7), ML::kImporterNoSuchInstance) << index;
        EXPECT_EQ(instance->GetFileCount(), 3u);
    }
}

TEST_F(ImporterTest, WithoutAModuleTheSetupQuestionsThrow)
{
    EXPECT_THROW(mImporter->HasSetup(), ZEP::NullInterfaceException);
    EXPECT_THROW(mImporter->CanValidatePrefs(), ZEP::NullInterfaceException);
    EXPECT_THROW(mImporter->CanSetupOnDoubleClick(), ZEP::NullInterfaceException);
    EXPECT_EQ(mImporter->GetImporterDisplayName(), u"");
}

// A dead importer must leave no station behind and no callback ID through which a plug-in could still reach it.
TEST_F(ImporterTest, DestructionDisposesTheStationAndTheCallbackID)
{
    auto importer = ZEP::MakeObject<TestImporter>();
    importer->Init({}, 0x41424344, noxmediatypes::kFrameRate_VideoPAL, noxmediatypes::kFrameRate_Zero, {0, 0, 720, 576},
                   {});
    const std::uint32_t callbackID = importer->GetCallbackInstanceID();
    const ZEP::StationID station = importer->GetStationID();
    ASSERT_NE(callbackID, 0u);
    EXPECT_EQ(ML::GetRefFromCallbackInstanceID(callbackID), ZEP::InterfaceRef<ZEP::ZEPUnknown>(importer));
    EXPECT_EQ(importer->GetFileType(), 0x41424344u);
    EXPECT_EQ(importer->GetInitBounds(), (ML::ParamRect{0, 0, 720, 576}));

    importer.Reset();
    EXPECT_FALSE(ZEP::StationRegistry::IsStationRegistered(station));
    EXPECT_FALSE(ML::GetRefFromCallbackInstanceID(callbackID));
}

TEST(ImporterFrameRates, TimebaseCodesAndFramesPerSecond)
{
    using namespace noxmediatypes;
    struct Case
    {
        FrameRate mRate;
        bool mDropFrame = false;
        std::int32_t mCode = 0;
    };
    for (const Case& each : {Case{kFrameRate_23976, true, 110}, Case{kFrameRate_Film24, false, 100},
                             Case{kFrameRate_VideoPAL, true, 101}, Case{kFrameRate_VideoNTSC, true, 102},
                             Case{kFrameRate_VideoNTSC, false, 103}, Case{kFrameRate_Video30, true, 104},
                             Case{kFrameRate_VideoPAL_HD, false, 105}, Case{kFrameRate_VideoNTSC_HD, true, 106},
                             Case{kFrameRate_VideoNTSC_HD, false, 107}, Case{kFrameRate_Video60, false, 108},
                             Case{FrameRate::FromFramesPerSecond(15), false, 102}, Case{kFrameRate_Zero, false, 102}})
        EXPECT_EQ(ML::Importer::FrameRateToTimebaseCode(each.mRate, each.mDropFrame), each.mCode)
            << each.mRate.GetTicksPerFrame() << (each.mDropFrame ? " drop" : "");

    EXPECT_DOUBLE_EQ(ML::Importer::FrameRateToFramesPerSecond(kFrameRate_VideoPAL), 25.0);
    EXPECT_DOUBLE_EQ(ML::Importer::FrameRateToFramesPerSecond(kFrameRate_Zero), 0.0);
}

// Readers copy a reference under the lists' leaf lock while another thread replaces the lists; without it the
// thread sanitizer sees the race and the address sanitizer a read of a freed element.
TEST_F(ImporterTest, ListsReadWhileTheyAreReplacedStayWhole)
{
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (std::uint64_t round = 0; round < 300; ++round)
        {
            mImporter->SetStreamGroups(
                std::vector<ML::StreamGroup>(round % 4, {.mAudioIndex = round, .mVideoIndex = round}));
            mImporter->SetMediaFiles(
                std::vector<UTF16String>(round % 3, u"/media/a file name long enough to allocate"));
            mImporter->AddInstance(NewInstance(mImporter, static_cast<std::uint32_t>(round), u"label"));
        }
        stop = true;
    });
    std::uint64_t seen = 0;
    while (!stop)
    {
        std::uint64_t audio = 0;
        std::uint64_t video = 0;
        mImporter->GetStreamGroupIndices(1, audio, video);
        EXPECT_EQ(audio, video);
        seen += mImporter->GetFilenameForStream(1).size();
        seen += mImporter->GetStreamIndexForLabel(MF::kMediaType_Video, u"label") == 0 ? 1 : 0;
        seen += mImporter->GetInstance(seen % 8) ? 1 : 0;
    }
    writer.join();
    EXPECT_EQ(mImporter->GetTitle(0), mImporter->GetInstance(0)->GetTitle());
    (void)seen;
}
