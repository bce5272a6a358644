// The importer's deferred processing: the twin that does the plug-in's slow work on the same medium, the runs of
// that work with their indexing notices, and the listener on the importer's own station through which a finished
// run (or the application) makes the importer read its medium again.
#include "ML/Inc/Importer/Importer.h"

#include "Core/Executor.h"
#include "Importer/Host/DeferredProcessing.h"
#include "IntakeHub/Registrations.h"
#include "ML/Inc/Importer/ImporterMessages.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "MediaLayer/RefreshMediaMessage.h"
#include "Messaging/StationUtils.h"

#include <memory>

namespace ML
{
namespace
{
using noxcore::Failed;

/// The value of the record's refresh byte that asks for a refresh; any other value asks for none.
constexpr std::uint8_t kDeferredRefreshRequested = 1;
/// The progress that the record carries into each call; a value of 0 or more afterwards is the plug-in's report.
constexpr float kDeferredProgressUnreported = -1.0f;

/// Indexing notices, like the rest of the background work's progress, wait for the application's next pump rather
/// than wake it.
constexpr bool kIndexingNoticesWakeUIThread = false;

void PostIndexingNotice(const ZEP::Message& inNotice)
{
    static const noxcore::utility::ImmutableString sStation(IntakeHub::kConformedAudioStationName);
    ZEP::StationUtils::PostMessageToUIThread(sStation, inNotice, kIndexingNoticesWakeUIThread);
}

/// One call of the plug-in inside an unquiet period of the instance. A file that cannot be reopened fails the call
/// with the reopen's answer, and the plug-in is not called.
noxcore::Result CallDeferredProcessing(const ZEP::InterfaceRef<IImporterInstance>& inInstance,
                                       ImporterDeferredProcessingRecord& ioRecord)
{
    const ImporterInstanceUnquieter period(inInstance);
    if (Failed(period.GetResult()))
        return period.GetResult();
    ioRecord.privateData = inInstance->GetPrivateData();
    return inInstance->DoDeferredProcessing({}, &ioRecord);
}

/// Listens on an importer's station and holds the importer weakly, so that a message delivered while the importer
/// goes away finds nothing rather than a half-destroyed importer.
class ImporterStationListener final : public ZEP::Listener, public std::enable_shared_from_this<ImporterStationListener>
{
public:
    explicit ImporterStationListener(ZEP::WeakRef<Importer> inImporter) : mImporter(std::move(inImporter)) {}
    ~ImporterStationListener() override { StopListening(); }

    void HandleMessage(const ZEP::Message& inMessage) override
    {
        // The importer's last reference may go at the end of this handler, and the importer owns the listener.
        const std::shared_ptr<ImporterStationListener> self = shared_from_this();
        if (inMessage.GetMessageID() == IndexingRefreshMessage::ID())
        {
            // The refresh reads the medium through the plug-in: never on the thread that delivers messages.
            if (ZEP::InterfaceRef<Importer> importer = mImporter.Lock())
                noxcore::threads::CreateIOBoundExecutor()->Post([importer] { importer->Refresh(); },
                                                                noxcore::threads::kNoDelay);
        }
        else if (inMessage.GetMessageID() == RefreshMediaMessage::ID())
        {
            if (const ZEP::InterfaceRef<Importer> importer = mImporter.Lock())
                importer->Refresh();
        }
    }

private:
    const ZEP::WeakRef<Importer> mImporter;
};
} // namespace

void Importer::QueueDeferredProcessing(std::uint32_t inTask, std::uint32_t /*inUnused*/)
{
    ZEP::InterfaceRef<Importer> worker;
    {
        const noxcore::threads::RecursiveMutexLock lock(*mMutex, "Importer::QueueDeferredProcessing");
        if (IsDeferredImporter())
            worker = ZEP::InterfaceRef<Importer>(this);
        else if (mDeferredTwin)
            worker = mDeferredTwin;
        else
        {
            // The first request only makes the twin; the twin opens the medium afresh, as a plug-in file of its own.
            if (mDeferredStation.IsEmpty())
                mDeferredTwin = CreateDeferredImporter(mStation);
            return;
        }
    }
    auto request = std::make_shared<ImporterDeferredProcessingRequest>(
        ImporterDeferredProcessingRequest{.mImporter = ZEP::WeakRef<Importer>(worker), .mTask = inTask});
    // A shut-down executor drops the request.
    GetDeferredProcessingQueue()->Post([request] { request->Run(); }, noxcore::threads::kNoDelay);
}

noxcore::Result Importer::OnDeferredProcessing(std::int32_t inTask)
{
    static constexpr const char* kLockTag = "Importer::OnDeferredProcessing";
    ZEP::InterfaceRef<IImporterInstance> instance;
    UTF16String title;
    {
        const noxcore::threads::RecursiveMutexLock lock(*mMutex, kLockTag);
        if (ImporterDeferredProcessing::IsShutdown())
            return kResultDeferredProcessingShutDown;
        if (!IsDeferredImporter())
            return kResultImporterSuccess;
        ZEP::InterfaceRef<IImporterInstance> first;
        if (inTask < 0 || !GetInstanceSlot(static_cast<std::uint64_t>(inTask), instance) || !instance ||
            !GetInstanceSlot(0, first) || !first)
            return noxcore::kResultBusy;
        title = first->GetTitle();
        PostIndexingNotice(IndexingStarted(title));
        mDeferredRun = true;
    }

    ImporterDeferredProcessingRecord record{
        .privateData = nullptr, .progress = 0.0f, .refreshRequested = 0, .callAgain = 0};
    noxcore::Result result = kResultImporterSuccess;
    do
    {
        // Waited for without the importer's mutex: a paused run holds up no other user of the importer (an open
        // that is still under way among them).
        ImporterDeferredProcessing::BlockWhilePaused();
        const noxcore::threads::RecursiveMutexLock lock(*mMutex, kLockTag);
        // A shutdown releases paused runs: such a run ends here rather than start more of the plug-in's work.
        if (ImporterDeferredProcessing::IsShutdown())
        {
            result = kResultDeferredProcessingShutDown;
            break;
        }
        record.progress = kDeferredProgressUnreported;
        record.callAgain = 0;
        result = CallDeferredProcessing(instance, record);
        if (record.progress >= 0.0f)
            PostIndexingNotice(IndexingProgress(title, record.progress));
        if (Failed(result))
            PostIndexingNotice(IndexingFailed(title, result));
        if (ImporterDeferredProcessing::IsShutdown())
            result = kResultDeferredProcessingShutDown;
    } while (!Failed(result) && record.callAgain != 0);

    const noxcore::threads::RecursiveMutexLock lock(*mMutex, kLockTag);
    PostIndexingNotice(IndexingFinished(title));
    mDeferredRun = false;
    if (record.refreshRequested == kDeferredRefreshRequested)
        ZEP::StationUtils::PostMessageToUIThread(mDeferredStation, IndexingRefreshMessage(false),
                                                 kIndexingNoticesWakeUIThread);
    return result;
}

bool Importer::HasDeferredTwin() const
{
    const noxcore::threads::RecursiveMutexLock lock(*mMutex, "Importer::HasDeferredTwin");
    return static_cast<bool>(mDeferredTwin);
}

void Importer::ReleaseDeferredTwin()
{
    ZEP::InterfaceRef<Importer> leaving;
    const noxcore::threads::RecursiveMutexLock lock(*mMutex, "Importer::ReleaseDeferredTwin");
    leaving = std::move(mDeferredTwin);
    // leaving goes after the lock: the twin's last release quiets its own plug-in files.
}

void Importer::ListenToOwnStation()
{
    if (mListener)
        return;
    auto listener =
        std::make_shared<ImporterStationListener>(ZEP::WeakRef<Importer>(ZEP::InterfaceRef<Importer>(this)));
    ZEP::StationUtils::AddListener(mStation, listener.get());
    mListener = std::move(listener);
}

void Importer::StopListeningToOwnStation()
{
    if (mListener)
        mListener->StopListening();
}
} // namespace ML
