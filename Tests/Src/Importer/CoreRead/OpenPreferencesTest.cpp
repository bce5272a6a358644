// The application's entry to a plug-in's setup: only where a user can answer it, and with the timeline it is for.
#include "ReadingImporter.h"

#include "BackEnd/Project/MemoryProject.h"
#include "Core/GeneralResults.h"
#include "MainModule/MainModule.h"
#include "PluginSupport/CallbackInstanceID.h"
#include "PluginSupport/TimelineSuiteObject.h"

#include <cstring>
#include <thread>

namespace
{
using CoreReadTests::ReadingTest;

// Drives OpenPreferences against the scripted plug-in and judges it by its result and the
// kImpSelCreateSyntheticMedia calls that arrive. SetUp gives the plug-in a setup and has the
// record of each such call captured, Open supplies fixed arguments, and SetupCalls turns the
// captured bytes back into records. The last test needs no plug-in: it registers a timeline object
// by hand and looks it up by its ID.
class OpenPreferencesTest : public ReadingTest
{
protected:
    void SetUp() override
    {
        ReadingTest::SetUp();
        Plugin().SetCapability(offsetof(ImporterCapabilities, hasSetup), 1);
        // Made only after hasSetup is scripted, so that whatever the module reads of the
        // capabilities already includes it.
        mModule = MakeModule();
        Plugin().SetCapture(kImpSelCreateSyntheticMedia, 2, sizeof(ImporterSyntheticMediaRecord));
        Plugin().SetResult(kImpSelCreateSyntheticMedia, kImpErrNone);
    }
    void TearDown() override
    {
        // The headless mode is not part of the fixture, so it is put back here, where a failed
        // assertion cannot skip it.
        CFM::SetIsHeadless(false);
        ReadingTest::TearDown();
    }

    noxcore::Result Open(ML::Importer& inImporter)
    {
        MF::BinaryData settings = MF::BinaryData::FromText("settings");
        BE::DependencyMap dependencies;
        UTF16String path;
        return inImporter.OpenPreferences(settings, dependencies, 0, mSequence, noxmediatypes::kTime_OneSecond * 2, 3,
                                          path);
    }

    std::vector<ImporterSyntheticMediaRecord> SetupCalls() const
    {
        std::vector<ImporterSyntheticMediaRecord> records;
        for (const ScriptedPluginCall& call : mPlugin->CallDetails())
            if (call.selector == kImpSelCreateSyntheticMedia)
            {
                ImporterSyntheticMediaRecord record;
                // Copied rather than cast, which asks nothing of the alignment of the captured
                // bytes.
                std::memcpy(&record, call.captured, sizeof record);
                records.push_back(record);
            }
        return records;
    }

    ZEP::InterfaceRef<BE::ISequence> mSequence =
        ZEP::MakeObject<BE::MemorySequence>(u"Edit", noxmediatypes::kFrameRate_VideoPAL);
};

TEST_F(OpenPreferencesTest, TheSetupGetsATimelineThatLastsOnlyForTheCall)
{
    const auto importer = MakeImporter();
    Plugin().ForgetCalls();

    EXPECT_GE(Open(*importer), 0);
    const auto calls = SetupCalls();
    ASSERT_EQ(calls.size(), 1u);
    const std::uint32_t timelineID = calls[0].timelineID;
    EXPECT_NE(timelineID, 0u);
    // Copied out of the record first; the unary plus below then hands EXPECT_EQ a plain value
    // instead of a reference to the member.
    const TDB_TimeRecord duration = calls[0].duration;
    EXPECT_EQ(+duration.value, 50); // two seconds at the creation rate of 25 frames
    // The plug-in could reach the timeline only while its setup ran.
    EXPECT_FALSE(ML::GetRefFromCallbackInstanceID(timelineID));
}

TEST_F(OpenPreferencesTest, NoSetupIsShownWhereNoUserCanAnswerIt)
{
    const auto importer = MakeImporter();
    Plugin().ForgetCalls();

    noxcore::Result fromWorker = 0;
    // The join comes before the check, so fromWorker is no longer being written when it is read.
    std::thread([&] { fromWorker = Open(*importer); }).join();
    EXPECT_EQ(fromWorker, noxcore::kResultBusy);

    // This call comes from the test's own thread, so the headless mode alone must refuse it.
    CFM::SetIsHeadless(true);
    EXPECT_EQ(Open(*importer), noxcore::kResultBusy);
    EXPECT_TRUE(SetupCalls().empty());
}

TEST(TimelineSuiteObjectTest, NamesTheSequenceAndTrackOfTheSetup)
{
    const ZEP::InterfaceRef<BE::ISequence> sequence =
        ZEP::MakeObject<BE::MemorySequence>(u"Edit", noxmediatypes::kFrameRate_VideoPAL);
    const auto timeline = ZEP::MakeObject<ML::TimelineSuiteObject>();
    timeline->SetSequence(sequence);
    timeline->SetImporterTrackIndex(3);
    const std::uint32_t id = ML::CreateUniqueCallbackInstanceID(timeline);

    const ZEP::InterfaceRef<ML::TimelineSuiteObject> found(ML::GetRefFromCallbackInstanceID(id));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetSequence(), sequence);
    EXPECT_EQ(found->GetImporterTrackIndex(), 3u);
    EXPECT_EQ(static_cast<int>(found->GetCallingContext()), 7);
    // An ID registered by hand stays in the map until it is removed by hand.
    ML::RemoveIDFromInstanceIDMap(id);
}
} // namespace
