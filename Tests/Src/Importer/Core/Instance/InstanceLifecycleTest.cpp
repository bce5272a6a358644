// Opening, unquiet periods, quieting and closing of an importer instance's plug-in file.
#include "InstanceTestSupport.h"

#include "ML/Inc/Importer/ImporterResults.h"
#include "PluginSupport/MemoryResourceCache.h"
#include "PluginSupport/PluginMemory.h"

#include <cstring>

namespace
{
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// With an empty path, GetPath falls back to the module's display name, while label and title stay
// empty because no file information has been read. The file count starts at 1 before anything is
// open. Creating an instance does not send the open selector; that takes Open or a period.
TEST_F(InstanceTest, ANewInstanceIsClosedAndNamedAfterItsModule)
{
    const auto instance = MakeInstance(0, u"");
    EXPECT_TRUE(instance->IsFileClosed());
    EXPECT_EQ(instance->GetFileCount(), 1u);
    EXPECT_TRUE(instance->GetLabel().IsEmpty());
    EXPECT_TRUE(instance->GetTitle().empty());
    EXPECT_EQ(instance->GetPath(), mModule->GetDisplayName());
    EXPECT_EQ(instance->GetState(), ML::kInstanceStateQuiet);
    EXPECT_THAT(Plugin().Calls(), Not(Contains(kImpSelOpenFile)));
}

TEST_F(InstanceTest, OpeningRegistersTheFileAndQuietingGivesItUp)
{
    // Both counters are shared by the whole process, so the test takes a baseline before the
    // instance exists and compares differences, not absolute values.
    const std::size_t registered = ML::GetRegisteredInstanceCount();
    const std::uint64_t openFiles = MF::FileManager::GetOpenFileCount();
    // The capture has to be set before Open, because the record is inspected afterwards through
    // the bytes kept from parameter 2 of the call.
    Plugin().SetCapture(kImpSelOpenFile, 2, sizeof(ImporterOpenRecord));
    const auto instance = MakeInstance(3);

    ASSERT_EQ(instance->Open(), 0);
    EXPECT_EQ(instance->GetState(), ML::kInstanceStateOpen);
    EXPECT_FALSE(instance->IsFileClosed());
    EXPECT_EQ(reinterpret_cast<std::uint64_t>(instance->GetPrivateData()), kPluginPrivateData);
    EXPECT_EQ(ML::GetRegisteredInstanceCount(), registered + 1);
    EXPECT_EQ(MF::FileManager::GetOpenFileCount(), openFiles + 1);

    // The plug-in is told which file of which importer it opens.
    ImporterOpenRecord record{};
    // back() picks the latest call, which is the open; creating the instance may have put other
    // calls in front of it.
    std::memcpy(&record, Plugin().CallDetails().back().captured, sizeof record);
    EXPECT_EQ(record.hostInstance, static_cast<void*>(instance.Get()));
    EXPECT_EQ(record.fileType, kFileType);
    // On a first open the plug-in has supplied nothing yet, so the record carries the no-reference
    // value and null private data. A reopen differs: there the record brings back the private data
    // kept from the first open.
    EXPECT_EQ(std::int64_t{record.fileReference}, kNoFileReference);
    EXPECT_EQ(static_cast<void*>(record.privateData), nullptr);
    EXPECT_EQ(record.callbackInstanceID, 7u);
    EXPECT_EQ(record.instanceIndex, 3u);

    // Forgetting the earlier calls lets ElementsAre prove that quieting sends exactly one
    // selector. The private data travels in parameter 2 of that call.
    Plugin().ForgetCalls();
    EXPECT_EQ(instance->QuietIfPossible(false), ML::kInstanceResultSuccess);
    ASSERT_THAT(Plugin().Calls(), ElementsAre(kImpSelQuietFile));
    EXPECT_EQ(Plugin().CallDetails()[0].param2, kPluginPrivateData);
    EXPECT_EQ(instance->GetState(), ML::kInstanceStateQuiet);
    EXPECT_TRUE(instance->IsFileClosed());
    EXPECT_EQ(ML::GetRegisteredInstanceCount(), registered);
    EXPECT_EQ(MF::FileManager::GetOpenFileCount(), openFiles);

    // Quieting a quiet instance succeeds and sends nothing, so callers may repeat it without
    // checking the state first.
    Plugin().ForgetCalls();
    EXPECT_EQ(instance->QuietIfPossible(false), 0);
    EXPECT_THAT(Plugin().Calls(), IsEmpty());
}

// Reset drops the fixture's script, so the open succeeds but writes back neither a file reference
// nor private data. The state word and the file are separate things here: the state becomes open
// while IsFileClosed stays true. Registration follows the file reference, as the test that writes
// back just a reference shows by counting one more.
TEST_F(InstanceTest, AFileThatThePluginLeftUnopenedIsNotRegistered)
{
    Plugin().Reset();
    Plugin().SetResult(kImpSelOpenFile, kImpErrNone);
    const std::size_t registered = ML::GetRegisteredInstanceCount();
    const auto instance = MakeInstance();
    EXPECT_EQ(instance->Open(), 0);
    EXPECT_EQ(instance->GetState(), ML::kInstanceStateOpen);
    EXPECT_TRUE(instance->IsFileClosed());
    EXPECT_EQ(ML::GetRegisteredInstanceCount(), registered);
}

// While periods run, the state word is their count: two guards make it 2. QuietIfPossible and
// CloseOpenFile answer busy at once in that case, whereas QuietSynchronous waits for its timeout
// before it gives up.
TEST_F(InstanceTest, PeriodsKeepTheFileOpenUntilTheLastEnds)
{
    const auto instance = MakeOpenInstance();
    {
        const ML::ImporterInstanceUnquieter first(AsInterface(instance));
        const ML::ImporterInstanceUnquieter second(AsInterface(instance));
        EXPECT_EQ(first.GetResult(), ML::kInstanceResultSuccess);
        EXPECT_EQ(second.GetResult(), ML::kInstanceResultSuccess);
        EXPECT_EQ(instance->GetState(), 2);
        EXPECT_EQ(instance->QuietIfPossible(false), ML::kInstanceErrorBusy);
        EXPECT_EQ(instance->CloseOpenFile(0), ML::kInstanceErrorBusy);
        // A period that never ends keeps a synchronous quiet out for one timeout.
        EXPECT_EQ(instance->QuietSynchronous(false, 5), ML::kInstanceErrorQuietTimeout);
    }
    // The guards have ended their periods by now. Neither beginning nor ending one on an open file
    // reaches the plug-in, and the refused quiets did not either. The end of the last period
    // leaves the file open; it takes a separate quiet or close to give it up.
    EXPECT_THAT(Plugin().Calls(), IsEmpty());
    EXPECT_EQ(instance->GetState(), ML::kInstanceStateOpen);
    // An argument of 1 is turned down without touching the file, while 0 quiets it. The state is
    // checked after each call to keep the two outcomes apart.
    EXPECT_EQ(instance->CloseOpenFile(1), ML::kInstanceCannotAct);
    EXPECT_EQ(instance->GetState(), ML::kInstanceStateOpen);
    EXPECT_EQ(instance->CloseOpenFile(0), ML::kInstanceResultSuccess);
    EXPECT_EQ(instance->GetState(), ML::kInstanceStateQuiet);
}

TEST_F(InstanceTest, APeriodReopensAQuietFile)
{
    const auto instance = MakeOpenInstance();
    // Quieting first makes the period below start without an open file, so its begin has to reopen
    // before it can count itself.
    ASSERT_EQ(instance->QuietIfPossible(false), ML::kInstanceResultSuccess);
    Plugin().SetCapture(kImpSelOpenFile, 2, sizeof(ImporterOpenRecord));
    Plugin().ForgetCalls();
    {
        const ML::ImporterInstanceUnquieter period(AsInterface(instance), true);
        EXPECT_EQ(period.GetResult(), ML::kInstanceResultSuccess);
        EXPECT_EQ(instance->GetState(), 1);
    }
    // The file information was read once already: only the file is opened again, with what the plug-in kept.
    ASSERT_THAT(Plugin().Calls(), ElementsAre(kImpSelOpenFile));
    // The private data survived the quiet and is handed back, so the plug-in can pick up where it
    // left off.
    ImporterOpenRecord record{};
    std::memcpy(&record, Plugin().CallDetails()[0].captured, sizeof record);
    EXPECT_EQ(reinterpret_cast<std::uint64_t>(record.privateData), kPluginPrivateData);
    EXPECT_EQ(record.openFlag, 1u);
    // Ending the period does not restore the quiet state from before it; the reopened file stays
    // open for the next user.
    EXPECT_EQ(instance->GetState(), ML::kInstanceStateOpen);
}

TEST_F(InstanceTest, RefusedBeginsChangeNothing)
{
    // Each row gives one reason to refuse a begin that would have to reopen: the caller forbids
    // reopening, or the instance is disabled.
    struct Case
    {
        const char* mWhat;
        bool mDisable;
        bool mFailIfQuiet;
    };
    const Case cases[] = {
        {"a quiet file with fail-if-quiet", false, true},
        {"a disabled instance that must reopen", true, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mWhat);
        // Each row gets an instance of its own, since Disable would otherwise carry over to the
        // rows after it.
        const auto instance = MakeOpenInstance();
        ASSERT_EQ(instance->QuietIfPossible(false), ML::kInstanceResultSuccess);
        if (test.mDisable)
            instance->Disable();
        Plugin().ForgetCalls();
        // The refusal comes before the plug-in is asked and before the state word changes. A
        // refused begin therefore needs no UnquietPeriodEnd.
        EXPECT_EQ(instance->UnquietPeriodBegin(false, test.mFailIfQuiet, false), ML::kInstanceErrorRefused);
        EXPECT_EQ(instance->GetState(), ML::kInstanceStateQuiet);
        EXPECT_THAT(Plugin().Calls(), IsEmpty());
    }
}

// Disabling also stops GetFileInfo, not just Open. The matcher rules out the open selector alone,
// so calls made while the instance was created do not matter.
TEST_F(InstanceTest, ADisabledInstanceOpensNothing)
{
    const auto instance = MakeInstance();
    instance->Disable();
    imFileInfoRec8 info{};
    EXPECT_EQ(instance->Open(), ML::kInstanceErrorRefused);
    EXPECT_EQ(instance->GetFileInfo(info), ML::kInstanceErrorRefused);
    EXPECT_THAT(Plugin().Calls(), Not(Contains(kImpSelOpenFile)));
}

// A failed reopen once left the state word below the quiet value with the reopen mark set, so that every later
// begin that would not wait was refused for good.
TEST_F(InstanceTest, AFailedReopenLeavesTheInstanceQuietAndRetryable)
{
    const auto instance = MakeOpenInstance();
    ASSERT_EQ(instance->QuietIfPossible(false), ML::kInstanceResultSuccess);
    // A queued result serves a single call, so the next open falls back to the fixture's success.
    // That is what lets the later begin succeed without a new script.
    Plugin().QueueResult(kImpSelOpenFile, kImpErrFileReadFailed);

    EXPECT_EQ(instance->UnquietPeriodBegin(false, false, false),
              ML::ImporterResultTranslation::ImporterErrorToZEPResult(kImpErrFileReadFailed));
    EXPECT_EQ(instance->GetState(), ML::kInstanceStateQuiet);
    // A result of 0 instead of the timeout code shows that the failed begin left neither a period
    // nor a pending reopen for a synchronous quiet to wait for.
    EXPECT_EQ(instance->QuietSynchronous(false, 5), 0);

    // This begin succeeded and has to be paired with UnquietPeriodEnd; the failed one above
    // started no period and must not be.
    ASSERT_EQ(instance->UnquietPeriodBegin(false, false, true), ML::kInstanceResultSuccess);
    EXPECT_EQ(instance->GetState(), 1);
    instance->UnquietPeriodEnd();
}

// A failed quiet once kept the open-file registration and the registry entry of a file that counts as quiet, so
// that the open-file manager counted it open for the rest of the process.
TEST_F(InstanceTest, AFailedQuietStillGivesUpTheRegistrations)
{
    // The baselines are taken before MakeOpenInstance, so returning to them means that this
    // instance's own registrations are gone.
    const std::size_t registered = ML::GetRegisteredInstanceCount();
    const std::uint64_t openFiles = MF::FileManager::GetOpenFileCount();
    const auto instance = MakeOpenInstance();
    Plugin().SetResult(kImpSelQuietFile, kImpErrOther);

    // The caller still learns of the plug-in's error in translated form, but the error does not
    // hold back the state change or the clean-up.
    EXPECT_EQ(instance->QuietIfPossible(false), ML::ImporterResultTranslation::ImporterErrorToZEPResult(kImpErrOther));
    EXPECT_EQ(instance->GetState(), ML::kInstanceStateQuiet);
    EXPECT_EQ(ML::GetRegisteredInstanceCount(), registered);
    EXPECT_EQ(MF::FileManager::GetOpenFileCount(), openFiles);
}

// A reopen whose file information could not be read once left the file that it had opened open and registered
// under an instance that counted as quiet: no quiet ever reached it, and the open-file manager counted it for good.
TEST_F(InstanceTest, AReopenThatCannotReadTheFileInformationClosesWhatItOpened)
{
    const std::size_t registered = ML::GetRegisteredInstanceCount();
    const std::uint64_t openFiles = MF::FileManager::GetOpenFileCount();
    // MakeInstance and Open are used instead of MakeOpenInstance, whose instance has already read
    // its file information and would skip that step on a reopen.
    const auto instance = MakeInstance();
    ASSERT_EQ(instance->Open(), 0);
    ASSERT_EQ(instance->QuietIfPossible(false), ML::kInstanceResultSuccess);
    Plugin().QueueResult(kImpSelGetFileInfo, kImpErrBadHeader);
    Plugin().ForgetCalls();

    EXPECT_EQ(instance->UnquietPeriodBegin(false, false, false),
              ML::ImporterResultTranslation::ImporterErrorToZEPResult(kImpErrBadHeader));
    // The order shows the undo: the file opens, the information fails, the stream label is still
    // asked for, and then the quiet closes what this begin had opened. The error returned is that
    // of the file information, not the result of the quiet.
    EXPECT_THAT(Plugin().Calls(),
                ElementsAre(kImpSelOpenFile, kImpSelGetFileInfo, kImpSelGetStreamLabel, kImpSelQuietFile));
    EXPECT_EQ(instance->GetState(), ML::kInstanceStateQuiet);
    EXPECT_TRUE(instance->IsFileClosed());
    EXPECT_EQ(ML::GetRegisteredInstanceCount(), registered);
    EXPECT_EQ(MF::FileManager::GetOpenFileCount(), openFiles);
}

// A plug-in that opens a file without private data of its own is never asked to quiet or close it, but the
// instance once died without giving up its registrations, which then outlived it.
TEST_F(InstanceTest, AFileOpenedWithoutPrivateDataIsUnregisteredWhenItsInstanceDies)
{
    // After the reset the script writes back just a file reference, through parameter 1. That is
    // enough to register the file, but leaves the private data null.
    Plugin().Reset();
    Plugin().SetResult(kImpSelOpenFile, kImpErrNone);
    Plugin().AddWrite(kImpSelOpenFile, 1, 0, &kPluginFileReference, sizeof kPluginFileReference);
    const std::size_t registered = ML::GetRegisteredInstanceCount();
    const std::uint64_t openFiles = MF::FileManager::GetOpenFileCount();
    auto instance = MakeInstance();
    ASSERT_EQ(instance->Open(), 0);
    ASSERT_EQ(ML::GetRegisteredInstanceCount(), registered + 1);

    Plugin().ForgetCalls();
    // Dropping the last reference destroys the instance. With null private data no plug-in call is
    // due, so the counters are the sole evidence that the clean-up ran.
    instance.Reset();
    EXPECT_THAT(Plugin().Calls(), IsEmpty());
    EXPECT_EQ(ML::GetRegisteredInstanceCount(), registered);
    EXPECT_EQ(MF::FileManager::GetOpenFileCount(), openFiles);
}

// The order matters: quiet comes first and gives up the file while the private data stays valid,
// then close receives that private data in parameter 2 for the last time. A plain quiet stops
// after the first step, which is why an instance can be reopened afterwards.
TEST_F(InstanceTest, ReleasingTheInstanceQuietsAndClosesThePluginFile)
{
    const std::size_t registered = ML::GetRegisteredInstanceCount();
    auto instance = MakeOpenInstance();
    instance.Reset();
    ASSERT_THAT(Plugin().Calls(), ElementsAre(kImpSelQuietFile, kImpSelCloseFile));
    EXPECT_EQ(Plugin().CallDetails()[1].param2, kPluginPrivateData);
    EXPECT_EQ(ML::GetRegisteredInstanceCount(), registered);
}

// The baseline is taken with the file open, so it already includes this instance's count of 1.
// Raising the count to 3 adds 3 - 1 = 2 to the manager's total. A count of 1001 is turned down and
// leaves the old one in place.
TEST_F(InstanceTest, TheFileCountIsToldToTheOpenFileManager)
{
    const auto instance = MakeOpenInstance();
    const std::uint64_t openFiles = MF::FileManager::GetOpenFileCount();
    EXPECT_EQ(instance->SetFileCount(1001), ML::kInstanceCannotAct);
    EXPECT_EQ(instance->GetFileCount(), 1u);
    EXPECT_EQ(instance->SetFileCount(3), 0);
    EXPECT_EQ(instance->GetFileCount(), 3u);
    EXPECT_EQ(MF::FileManager::GetOpenFileCount(), openFiles + 2);
}

// The original asks to fail if the file is quiet and is refused. Its copy takes over neither that
// result nor that condition: it begins anew, reopens the file and counts as one period. Each guard
// ends just what it began itself, so the state falls back to open when the copy goes.
TEST_F(InstanceTest, ACopiedGuardBeginsAPeriodOfItsOwn)
{
    const auto instance = MakeOpenInstance();
    ASSERT_EQ(instance->QuietIfPossible(false), ML::kInstanceResultSuccess);
    {
        const ML::ImporterInstanceUnquieter refused(AsInterface(instance), false, true);
        ASSERT_EQ(refused.GetResult(), ML::kInstanceErrorRefused);
        {
            // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested
            const ML::ImporterInstanceUnquieter copy(refused);
            EXPECT_EQ(copy.GetResult(), ML::kInstanceResultSuccess);
            EXPECT_EQ(instance->GetState(), 1);
        }
        EXPECT_EQ(instance->GetState(), ML::kInstanceStateOpen);
    }
    // The refused original ends nothing.
    EXPECT_EQ(instance->GetState(), ML::kInstanceStateOpen);
    // A guard over a null reference has no instance to begin on and reports -1, so callers can
    // test the result without checking the reference first.
    const ML::ImporterInstanceUnquieter empty(ZEP::InterfaceRef<ML::IImporterInstance>{});
    EXPECT_EQ(empty.GetResult(), -1);
}

// The third argument of Init marks the instance as having no file. Open and GetFileInfo then
// report success without an open file, and the state stays quiet. A period still counts, taking
// the state to 1, and must be ended like any other.
TEST_F(InstanceTest, ANoFileInstanceIsNeverOpenedInThePlugin)
{
    auto instance = ZEP::MakeObject<ML::ImporterInstance>();
    instance->Init(ZEP::InterfaceRef<ML::IPluginModule>(mModule), kFileType, true, 0, 0, {}, {});
    EXPECT_EQ(instance->Open(), 0);
    EXPECT_EQ(instance->GetState(), ML::kInstanceStateQuiet);
    imFileInfoRec8 info{};
    EXPECT_EQ(instance->GetFileInfo(info), 0);
    Plugin().ForgetCalls();
    ASSERT_EQ(instance->UnquietPeriodBegin(false, false, false), ML::kInstanceResultSuccess);
    EXPECT_EQ(instance->GetState(), 1);
    EXPECT_THAT(Plugin().Calls(), IsEmpty());
    instance->UnquietPeriodEnd();
}

// The first reopen of a file whose information was never read reads it, handing the plug-in its own copy of the
// settings. The plug-in may swap that block for one of its own; the block the record holds afterwards is the one
// freed, and the settings themselves stay untouched.
TEST_F(InstanceTest, AFirstReopenReadsTheFileInformationWithACopyOfTheSettings)
{
    // The instance is built by hand so that Init can receive settings. Their size includes the
    // terminating zero, which makes 9 bytes.
    const char settings[] = "settings";
    auto instance = ZEP::MakeObject<ML::ImporterInstance>();
    instance->SetPath(u"/media/clip.tst");
    instance->Init(ZEP::InterfaceRef<ML::IPluginModule>(mModule), kFileType, false, 0, 0,
                   MF::BinaryData(settings, sizeof settings), {});
    ASSERT_EQ(instance->Open(), 0);
    ASSERT_EQ(instance->QuietIfPossible(false), ML::kInstanceResultSuccess);

    // The block is allocated here but handed over through the scripted write, so the test must not
    // free it: the instance does that once the call is over.
    void* pluginBlock = CfNewPtr(4);
    // The capture reaches just past the settings pointer, the last field the test looks at.
    Plugin().SetCapture(kImpSelGetFileInfo, 2, offsetof(imFileInfoRec8, settings) + sizeof(void*));
    Plugin().AddWrite(kImpSelGetFileInfo, 2, offsetof(imFileInfoRec8, settings), &pluginBlock, sizeof pluginBlock);
    Plugin().ForgetCalls();
    ASSERT_EQ(instance->UnquietPeriodBegin(false, false, false), ML::kInstanceResultSuccess);
    instance->UnquietPeriodEnd();

    const auto calls = Plugin().CallDetails();
    // Further calls, such as the one for the stream label, may follow, so just the first two are
    // fixed.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].selector, kImpSelOpenFile);
    EXPECT_EQ(calls[1].selector, kImpSelGetFileInfo);
    void* handed = nullptr;
    std::memcpy(&handed, calls[1].captured + offsetof(imFileInfoRec8, settings), sizeof handed);
    ASSERT_NE(handed, nullptr);
    EXPECT_EQ(CfGetPtrSize(pluginBlock), 0) << "the block the plug-in left is freed";
    // Read once: the next reopen only opens.
    ASSERT_EQ(instance->QuietIfPossible(false), ML::kInstanceResultSuccess);
    Plugin().ForgetCalls();
    ASSERT_EQ(instance->Unquiet(false, false, false), ML::kInstanceResultSuccess);
    EXPECT_THAT(Plugin().Calls(), ElementsAre(kImpSelOpenFile));
}

// The plug-in reports its extra memory, 1 << 20 = 1048576 bytes here, in the open record, so the
// write has to be scripted before the file opens. The cache is shared, hence the comparison with
// the bytes held beforehand. Quieting returns the whole amount, not just closing.
TEST_F(InstanceTest, ThePluginsExtraMemoryIsHeldInTheMemoryCacheWhileOpen)
{
    const auto cache = ML::PollenetSupport::GetMemoryResourceCache();
    const std::uint64_t held = cache->GetHeldBytes();
    const std::uint64_t extra = 1 << 20;
    Plugin().AddWrite(kImpSelOpenFile, 2, offsetof(ImporterOpenRecord, extraMemory), &extra, sizeof extra);
    const auto instance = MakeOpenInstance();
    EXPECT_EQ(cache->GetHeldBytes(), held + extra);
    ASSERT_EQ(instance->QuietIfPossible(false), ML::kInstanceResultSuccess);
    EXPECT_EQ(cache->GetHeldBytes(), held);
}

TEST_F(InstanceTest, TheFileInformationBringsTitleAndLabel)
{
    Plugin().SetCapability(offsetof(ImporterCapabilities, hasStreamTitles), 1);
    // The write covers the terminating zero as well: (8 + 1) characters of 2 bytes each, 18 bytes
    // in all.
    const std::u16string title = u"Camera A";
    Plugin().AddWrite(kImpSelGetFileInfo, 2, offsetof(imFileInfoRec8, title), title.c_str(),
                      static_cast<std::uint32_t>((title.size() + 1) * sizeof(char16_t)));
    Plugin().SetCapture(kImpSelGetFileInfo, 2,
                        sizeof(imFileInfoRec8) > kScriptedCaptureLimit ? kScriptedCaptureLimit
                                                                       : sizeof(imFileInfoRec8));
    auto instance = MakeInstance(2);
    ASSERT_EQ(instance->Open(), 0);
    imFileInfoRec8 info{};
    EXPECT_EQ(instance->GetFileInfo(info), 0);
    EXPECT_EQ(instance->GetTitle(), u"Camera A");
    // The instance fills in its own index, callback ID and private data before the plug-in sees
    // the record, and the caller gets them back in its copy.
    EXPECT_EQ(std::uint32_t{info.instanceIndex}, 2u);
    EXPECT_EQ(std::uint32_t{info.callbackInstanceID}, 7u);
    EXPECT_EQ(reinterpret_cast<std::uint64_t>(info.privateData), kPluginPrivateData);
    EXPECT_THAT(Plugin().Calls(), Contains(kImpSelGetStreamLabel));
}
} // namespace
