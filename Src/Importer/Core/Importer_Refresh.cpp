// Reading a medium again from the start: its plug-in files are closed, its streams and groups dropped, and every
// stream group is read afresh. Whatever happens, the application is told to look at the medium again.
#include "ML/Inc/Importer/Importer.h"

#include "ML/Inc/Importer/ImporterModule.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "Messaging/StationUtils.h"

namespace ML
{
namespace
{
using noxcore::Failed;

/// Each round of a synchronous quiet waits this long for running periods.
constexpr std::int32_t kRefreshQuietTimeoutMs = 1000;

void DisableAll(const std::vector<ZEP::InterfaceRef<IImporterInstance>>& inInstances)
{
    for (const ZEP::InterfaceRef<IImporterInstance>& instance : inInstances)
        if (instance)
            instance->Disable();
}

bool ModuleIsNoFile(const ZEP::InterfaceRef<IPluginModule>& inModule)
{
    const ZEP::InterfaceRef<IMediaModule> module(inModule);
    return module && module->IsNoFile();
}
} // namespace

void Importer::Refresh()
{
    std::uint64_t scansBefore = 0;
    std::uint64_t scansAfter = 0;
    {
        const noxcore::threads::RecursiveMutexLock lock(*mMutex, "Importer::Refresh");
        scansBefore = mCaptionScansBegun;
        // The twin read the medium as it was; the next deferred request makes a new one.
        ReleaseDeferredTwin();

        const auto quietAll = [&] {
            for (const ZEP::InterfaceRef<IImporterInstance>& instance : CopyInstances())
                if (Failed(instance->QuietSynchronous(false, kRefreshQuietTimeoutMs)))
                    return false;
            return true;
        };

        // Only the first instance stays: the reading below opens one for every further group it finds.
        const auto emptyToFirstInstance = [&] {
            ClearStreamsAndFiles();
            std::vector<ZEP::InterfaceRef<IImporterInstance>> further;
            std::lock_guard listLock(mListMutex);
            mStreamGroups.clear();
            if (mInstances.size() > 1)
                further.assign(mInstances.begin() + 1, mInstances.end());
            mInstances.resize(std::min<std::size_t>(mInstances.size(), 1));
            // further is released as the scope ends, after the leaf lock: a last release closes a plug-in file.
            return mInstances.empty() ? ZEP::InterfaceRef<IImporterInstance>() : mInstances.front();
        };

        const auto readAllGroups = [&](const ZEP::InterfaceRef<IImporterInstance>& inFirst) {
            const ZEP::InterfaceRef<IPluginModule> module = GetModule();
            bool moreGroups = true;
            for (std::uint64_t group = 0; moreGroups; ++group)
            {
                MF::BinaryData settings;
                BE::DependencyMap dependencies;
                bool oneGroup = false;
                UTF16String text;
                moreGroups = false;
                if (Failed(ReadInfo(settings, dependencies, GetInitFrameRate(), GetInitSecondFrameRate(),
                                    GetInitBounds(), GetInitPixelAspectRatio(), group, moreGroups, oneGroup, true,
                                    text)))
                {
                    DisableAll(CopyInstances());
                    return;
                }
                if (!moreGroups)
                    return;
                const ZEP::InterfaceRef<ImporterInstance> next(NewImporterInstance());
                next->SetPath(inFirst->GetPath());
                next->Init(module, GetFileType(), ModuleIsNoFile(module), GetCallbackInstanceID(),
                           static_cast<std::uint32_t>(group + 1), MF::BinaryData(), nullptr);
                next->SetTitle(inFirst->GetTitle());
                AddInstance(ZEP::InterfaceRef<IImporterInstance>(next));
                if (Failed(next->Open()))
                {
                    DisableAll(CopyInstances());
                    return;
                }
            }
        };

        if (quietAll())
        {
            if (const ZEP::InterfaceRef<IImporterInstance> first = emptyToFirstInstance())
            {
                const ImporterInstanceUnquieter period(first);
                if (!Failed(period.GetResult()))
                    readAllGroups(first);
            }
            PublishCounts();
        }
        scansAfter = mCaptionScansBegun;
    }
    // A caption scan that the reading began holds the pending state until it ends, and clears it then.
    if (scansAfter == scansBefore)
    {
        const noxcore::threads::RecursiveMutexLock lock(*mMutex, "Importer::SetIsPending");
        mPending = false;
    }
    // Also after a failure: the application learns of the disabled instances by reading the medium again.
    ZEP::StationUtils::PostMessageToUIThread(mStation, BE::MediaInfoChangedMessage(), true);
}
} // namespace ML
