// The importer instance's per-file requests: the generic call, the asynchronous importer, creation times and the
// sizing and trimming calls.
#include "InstanceTestSupport.h"

#include "ML/Inc/Importer/ImporterResults.h"

#include <atomic>
#include <cstring>
#include <ctime>

namespace
{
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Expected values go through the same translation as the instance's answers, so these tests hold
// the calls to the mapping without repeating its numbers. Calls that hand back the plug-in's own
// number are compared without it.
ML::Result Translated(std::int32_t inPluginAnswer)
{
    return ML::ImporterResultTranslation::ImporterErrorToZEPResult(inPluginAnswer);
}

// Opening, checking a trim and trimming have methods of their own, so the generic call answers
// them with success and sends nothing. Other selectors go through, and the plug-in's errors come
// back translated.
TEST_F(InstanceTest, TheGenericCallTakesTheRoadOfItsSelector)
{
    const auto instance = MakeOpenInstance();
    for (const std::int32_t selector : {kImpSelOpenFile, kImpSelCheckTrim, kImpSelTrimFile})
    {
        SCOPED_TRACE(selector);
        EXPECT_EQ(instance->CallImportModule(selector, nullptr), ML::kInstanceResultSuccess);
    }
    EXPECT_THAT(Plugin().Calls(), IsEmpty());

    Plugin().SetResult(kImpSelQueryContentState, kImpErrBadHeader);
    Plugin().SetResult(kImpSelGetFrame, kImpErrNone);
    EXPECT_EQ(instance->CallImportModule(kImpSelQueryContentState, nullptr), Translated(kImpErrBadHeader));
    EXPECT_EQ(instance->CallImportModule(kImpSelGetFrame, nullptr), 0);
    ASSERT_THAT(Plugin().Calls(), ElementsAre(kImpSelQueryContentState, kImpSelGetFrame));
    // The caller passed no parameter, yet the plug-in receives the open file's reference in
    // parameter 1.
    EXPECT_EQ(Plugin().CallDetails()[1].param1, static_cast<std::uint64_t>(kPluginFileReference));

    // Disabling refuses the record-building calls, not the generic one.
    instance->Disable();
    EXPECT_EQ(instance->CallImportModule(kImpSelGetFrame, nullptr), 0);
    std::int64_t date = 0;
    std::int64_t timeOfDay = 0;
    EXPECT_EQ(instance->GetCreationDateTime({}, date, timeOfDay), ML::kInstanceErrorRefused);
    EXPECT_EQ(instance->DoDeferredProcessing({}, nullptr), ML::kInstanceErrorRefused);
}

TEST_F(InstanceTest, TheGenericCallOfAnInstanceWithoutModuleFailsWithoutThrowing)
{
    // Init is not called, so there is no module to send the selector to, and the call has to
    // report that as a result code.
    const auto instance = ZEP::MakeObject<ML::ImporterInstance>();
    EXPECT_EQ(instance->CallImportModule(kImpSelGetFrame, nullptr), ML::kResultUnreadableFile);
}

// The record's local calendar time is returned in two parts: the day as seconds that localtime_r
// can read, and the time of day in ticks of 254016000000 per second.
TEST_F(InstanceTest, TheCreationTimeIsSplitIntoDayAndTimeOfDay)
{
    ImporterCreationDateTimeRecord record{};
    record.day = 5;
    record.month = 3;
    record.year = 2014;
    record.hours = 14;
    record.minutes = 30;
    record.seconds = 15.5;
    Plugin().SetResult(kImpSelGetCreationDateTime, kImpErrNone);
    Plugin().AddWrite(kImpSelGetCreationDateTime, 1, 0, &record, sizeof record);
    const auto instance = MakeOpenInstance();

    std::int64_t date = 0;
    std::int64_t timeOfDay = 0;
    ASSERT_EQ(instance->GetCreationDateTime({}, date, timeOfDay), 0);
    const std::time_t day = static_cast<std::time_t>(date);
    std::tm local{};
    ::localtime_r(&day, &local);
    // The tm fields count years from 1900 and months from 0, so 114 and 2 mean March 2014.
    EXPECT_EQ(local.tm_year, 114);
    EXPECT_EQ(local.tm_mon, 2);
    EXPECT_EQ(local.tm_mday, 5);
    // The day stands for midnight in standard time. In a zone that has daylight saving on that
    // date, localtime_r shows it as 01:00, hence the 3600 seconds.
    EXPECT_EQ(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec, local.tm_isdst > 0 ? 3600 : 0);
    // 14:30:15 is 14 * 3600 + 30 * 60 + 15 = 52215 whole seconds. The remaining half second is
    // 254016000000 / 2 = 127008000000 ticks, so fractions survive the conversion.
    EXPECT_EQ(timeOfDay, std::int64_t{52215} * 254016000000 + 127008000000);
}

TEST_F(InstanceTest, APluginWithoutCreationTimesLeavesTheOutputsAlone)
{
    Plugin().SetResult(kImpSelGetCreationDateTime, kImpErrBadFrameRate);
    const auto instance = MakeOpenInstance();
    // 11 and 12 are marker values: finding them unchanged proves that the outputs are written on
    // success alone, so callers can preset defaults.
    std::int64_t date = 11;
    std::int64_t timeOfDay = 12;
    EXPECT_EQ(instance->GetCreationDateTime({}, date, timeOfDay), ML::kResultUnsupported);
    EXPECT_EQ(date, 11);
    EXPECT_EQ(timeOfDay, 12);
}

TEST_F(InstanceTest, SizingAndTrimmingHandTheRecordsInTheirOrder)
{
    struct Case
    {
        std::int32_t mSelector;
        // True when the caller's record is parameter 1 and the access record parameter 2; TrimFile
        // takes them the other way round.
        bool mCallerRecordFirst;
    };
    const Case cases[] = {{kImpSelCalcSize, true}, {kImpSelCheckTrim, true}, {kImpSelTrimFile, false}};
    const auto instance = MakeOpenInstance();
    // The contents do not matter; the test compares the address to see that the caller's record is
    // passed through and not copied.
    std::uint8_t callerRecord[16] = {};
    const auto callerAddress = reinterpret_cast<std::uint64_t>(callerRecord);
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mSelector);
        Plugin().SetResult(test.mSelector, kImpErrBadSettings);
        // The capture goes to whichever parameter does not hold the caller's record, since that
        // one is the access record the instance builds.
        Plugin().SetCapture(test.mSelector, test.mCallerRecordFirst ? 2 : 1, sizeof(ImporterFileAccessRecord));
        Plugin().ForgetCalls();
        const std::int32_t answer = test.mSelector == kImpSelCalcSize    ? instance->CalcSize({}, callerRecord)
                                    : test.mSelector == kImpSelCheckTrim ? instance->CheckTrim({}, callerRecord)
                                                                         : instance->TrimFile({}, callerRecord);
        EXPECT_EQ(answer, kImpErrBadSettings) << "the plug-in's own number";
        ASSERT_THAT(Plugin().Calls(), ElementsAre(test.mSelector));
        const ScriptedPluginCall call = Plugin().CallDetails()[0];
        EXPECT_EQ(test.mCallerRecordFirst ? call.param1 : call.param2, callerAddress);
        ImporterFileAccessRecord access{};
        std::memcpy(&access, call.captured, sizeof access);
        EXPECT_EQ(static_cast<void*>(access.hostInstance), static_cast<void*>(instance.Get()));
        EXPECT_EQ(std::int64_t{access.fileReference}, kPluginFileReference);
        // The access record leaves the file type at 0, unlike the open record, which carries the
        // instance's type.
        EXPECT_EQ(std::uint32_t{access.fileType}, 0u);
    }

    // Without a period the plug-in is not asked.
    ASSERT_EQ(instance->QuietIfPossible(false), ML::kInstanceResultSuccess);
    // Quiet and disabled together mean that a period would have to reopen and is refused. These
    // methods answer in plug-in numbers, so the refusal appears as kImpErrOther and not as an
    // instance result.
    instance->Disable();
    Plugin().ForgetCalls();
    EXPECT_EQ(instance->CheckTrim({}, callerRecord), kImpErrOther);
    EXPECT_THAT(Plugin().Calls(), IsEmpty());
}

// The scripted asynchronous importer: counts its calls and answers what the test sets.
std::atomic<std::int32_t> sAsyncAnswer{kAsyncErrNone};
// Indexed by selector, so a selector sent to the scripted entry has to be below 5.
std::atomic<int> sAsyncCalls[5];
// A recognisable marker that is compared but not dereferenced.
void* const kAsyncPrivateData = reinterpret_cast<void*>(0xA5A5);
const void* sLastHeadSettings = nullptr;
std::uint32_t sLastHeadSettingsSize = 0;
void* sLastHeadPrivateData = nullptr;

// The record is read as an ImporterAsyncIOHead for kAsyncSelInitiateAsyncIO alone; for other
// selectors it is left untouched. The same scripted answer serves all selectors, including stop
// and dispose.
std::int32_t ScriptedAsyncEntry(std::int32_t inSelector, void* inRecord)
{
    ++sAsyncCalls[inSelector];
    if (inSelector == kAsyncSelInitiateAsyncIO)
    {
        const auto* head = static_cast<const ImporterAsyncIOHead*>(inRecord);
        sLastHeadPrivateData = head->asyncPrivateData;
        sLastHeadSettings = head->settings;
        sLastHeadSettingsSize = head->settingsSize;
    }
    return sAsyncAnswer.load();
}

class AsyncInstanceTest : public InstanceTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because the lines below add to its script. The counters and
        // the answer are static and would otherwise carry over from the previous test.
        InstanceTest::SetUp();
        for (auto& count : sAsyncCalls)
            count = 0;
        sAsyncAnswer = kAsyncErrNone;
        Plugin().SetResult(kImpSelCreateAsyncImporter, kImpErrNone);
        // The plug-in hands over its entry point and private data by writing them into the
        // creation record, so both are scripted as writes to parameter 1.
        const ImporterAsyncEntryFunc entry = &ScriptedAsyncEntry;
        Plugin().AddWrite(kImpSelCreateAsyncImporter, 1, offsetof(ImporterAsyncCreateRecord, entry), &entry,
                          sizeof entry);
        Plugin().AddWrite(kImpSelCreateAsyncImporter, 1, offsetof(ImporterAsyncCreateRecord, asyncPrivateData),
                          &kAsyncPrivateData, sizeof kAsyncPrivateData);
    }
};

TEST_F(AsyncInstanceTest, TheAsynchronousImporterLivesForOneOpenPeriod)
{
    const auto instance = MakeOpenInstance();
    const char settings[] = "abc";
    // A size of 3 leaves out the terminating zero.
    const MF::BinaryData settingsData(settings, 3);
    ImporterAsyncIOHead record{};

    EXPECT_EQ(instance->CallAsyncModule(kAsyncSelInitiateAsyncIO, &record, settingsData), 0);
    EXPECT_EQ(instance->CallAsyncModule(kAsyncSelInitiateAsyncIO, &record, settingsData), 0);
    // The second request reuses the importer made by the first. Private data and settings are
    // filled into the record for each request, and the settings pointer is that of the caller's
    // data, not of a copy.
    EXPECT_EQ(CountCalls(kImpSelCreateAsyncImporter), 1u);
    EXPECT_EQ(sAsyncCalls[kAsyncSelInitiateAsyncIO], 2);
    EXPECT_EQ(sLastHeadPrivateData, kAsyncPrivateData);
    EXPECT_EQ(sLastHeadSettingsSize, 3u);
    EXPECT_EQ(sLastHeadSettings, MF::BinaryData::GetData(settingsData));

    sAsyncAnswer = kAsyncErrOther;
    // Asynchronous errors have numbers of their own; they are first mapped to the matching plug-in
    // error and then translated.
    EXPECT_EQ(instance->CallAsyncModule(kAsyncSelFindFrame, &record, {}), Translated(kImpErrOther));

    // Quieting stops and disposes it; the next request makes a new one.
    ASSERT_EQ(instance->QuietIfPossible(false), ML::kInstanceResultSuccess);
    // The scripted answer is still an error at this point, so stop and dispose both fail, yet
    // dispose is sent and the quiet succeeds.
    EXPECT_EQ(sAsyncCalls[kAsyncSelStop], 1);
    EXPECT_EQ(sAsyncCalls[kAsyncSelDispose], 1);
    sAsyncAnswer = kAsyncErrNone;
    EXPECT_EQ(instance->CallAsyncModule(kAsyncSelInitiateAsyncIO, &record, {}), 0);
    EXPECT_EQ(CountCalls(kImpSelCreateAsyncImporter), 2u);
}

// A plug-in that answered the creation with success but no entry once left a null entry to be called.
TEST_F(AsyncInstanceTest, ACreationWithoutEntryFailsAndIsTriedAgain)
{
    // Reset also removes the entry scripted by SetUp. Opening and quieting are scripted again, so
    // the creation alone comes back incomplete.
    Plugin().Reset();
    ScriptOpenAndQuiet();
    Plugin().SetResult(kImpSelCreateAsyncImporter, kImpErrNone);
    const auto instance = MakeOpenInstance();
    ImporterAsyncIOHead record{};
    EXPECT_TRUE(noxcore::Failed(instance->CallAsyncModule(kAsyncSelInitiateAsyncIO, &record, {})));
    EXPECT_TRUE(noxcore::Failed(instance->CallAsyncModule(kAsyncSelInitiateAsyncIO, &record, {})));
    // Two requests, two creations: a failed creation is not remembered, so a plug-in that recovers
    // can still be used.
    EXPECT_EQ(CountCalls(kImpSelCreateAsyncImporter), 2u);

    Plugin().SetResult(kImpSelCreateAsyncImporter, kImpErrOutOfMemory);
    EXPECT_EQ(instance->CallAsyncModule(kAsyncSelInitiateAsyncIO, &record, {}), Translated(kImpErrOutOfMemory));
}

TEST_F(InstanceTest, ACallInsideAPeriodReopensAndSubstitutesTheFileReference)
{
    const auto instance = MakeOpenInstance();
    ASSERT_EQ(instance->QuietIfPossible(false), ML::kInstanceResultSuccess);
    Plugin().SetResult(kImpSelGetMetaData, kImpErrFileInUse);
    Plugin().ForgetCalls();
    // The instance is quiet, so the call opens the file first. The result is the plug-in's own
    // number, untranslated, and the null first parameter is replaced by the reference of the file
    // just opened.
    EXPECT_EQ(instance->UnquietAndCallImportModuleInstance(kImpSelGetMetaData, nullptr, nullptr, true, false),
              kImpErrFileInUse);
    ASSERT_THAT(Plugin().Calls(), ElementsAre(kImpSelOpenFile, kImpSelGetMetaData));
    EXPECT_EQ(Plugin().CallDetails()[1].param1, static_cast<std::uint64_t>(kPluginFileReference));
    // The period ended with the call, leaving the file open but no longer in use.
    EXPECT_EQ(instance->GetState(), ML::kInstanceStateOpen);

    // Saving needs no open file.
    ASSERT_EQ(instance->QuietIfPossible(false), ML::kInstanceResultSuccess);
    Plugin().SetResult(kImpSelSaveFile, kImpErrNone);
    Plugin().ForgetCalls();
    // A reopen would show up as kImpSelOpenFile ahead of the save in the list of calls.
    EXPECT_EQ(instance->UnquietAndCallImportModuleInstance(kImpSelSaveFile, nullptr, nullptr, false, false), 0);
    EXPECT_THAT(Plugin().Calls(), ElementsAre(kImpSelSaveFile));
}
} // namespace
