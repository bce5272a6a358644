/*
 * Keeps one importer's module, file type, stream lists and flags, and answers questions about
 * them. Init supplies the module and the format values, registers a callback ID and starts
 * listening on the station that the constructor made; the destructor undoes this after taking
 * streams and instances apart. Two locks split the state: mListMutex guards the stream, group,
 * file and instance lists, the recursive mMutex guards the module, the values from Init and other
 * single fields. Counts and flags are atomics read without either lock, so a count can briefly
 * differ from its list. Getters copy a value or a reference under the lock and let go of it before
 * calling into a module or a stream.
 */
#include "ML/Inc/Importer/Importer.h"

#include "Importer/Host/ImporterPool.h"
#include "ML/Inc/Importer/ImporterModule.h"
#include "MainModule/MainModule.h"
#include "MediaFramework/MediaType.h"
#include "Messaging/StationUtils.h"
#include "PluginSupport/CallbackInstanceID.h"

#include <array>
#include <utility>

namespace ML
{
using noxcore::utility::Guid;

namespace
{
// One row of the table below: a frame rate and the code to report for it with and without
// drop-frame display. Where the display makes no difference, both columns hold the same code.
struct TimebaseEntry
{
    noxmediatypes::FrameRate mRate;
    TimebaseCode mDropFrame{};
    TimebaseCode mNonDropFrame{};
};

// Only the two NTSC rates have a drop-frame display.
constexpr std::array kTimebaseCodes{
    TimebaseEntry{noxmediatypes::kFrameRate_23976, TimebaseCode::Film23976, TimebaseCode::Film23976},
    TimebaseEntry{noxmediatypes::kFrameRate_Film24, TimebaseCode::Film24, TimebaseCode::Film24},
    TimebaseEntry{noxmediatypes::kFrameRate_VideoPAL, TimebaseCode::VideoPAL, TimebaseCode::VideoPAL},
    TimebaseEntry{noxmediatypes::kFrameRate_VideoNTSC, TimebaseCode::VideoNTSCDropFrame, TimebaseCode::VideoNTSC},
    TimebaseEntry{noxmediatypes::kFrameRate_Video30, TimebaseCode::Video30, TimebaseCode::Video30},
    TimebaseEntry{noxmediatypes::kFrameRate_VideoPAL_HD, TimebaseCode::VideoPAL_HD, TimebaseCode::VideoPAL_HD},
    TimebaseEntry{noxmediatypes::kFrameRate_VideoNTSC_HD, TimebaseCode::VideoNTSC_HDDropFrame,
                  TimebaseCode::VideoNTSC_HD},
    TimebaseEntry{noxmediatypes::kFrameRate_Video60, TimebaseCode::Video60, TimebaseCode::Video60},
};

// Answer for a rate that has no row in the table. It is a drop-frame code even when the caller
// asked for a non-drop one.
constexpr TimebaseCode kTimebaseCodeOfOtherRates = TimebaseCode::VideoNTSCDropFrame;

/// The importer module behind a plug-in module, or null when it is some other kind.
ImporterModule* AsImporterModule(const ZEP::InterfaceRef<IPluginModule>& inModule)
{
    // A null module and a negative query answer both end as null, so callers need a single test.
    void* found = nullptr;
    if (!inModule || inModule->QueryInterfaceRaw(ImporterModule::kClassID, &found) < 0)
        return nullptr;
    return static_cast<ImporterModule*>(found);
}
} // namespace

Guid GetImporterImplementationID()
{
    return Importer::kClassID;
}

// The mutex is held by a shared pointer, so it can be shared with other objects and outlive the
// importer. Only the station is registered here; listening to it starts in Init.
Importer::Importer()
    : mMutex(std::make_shared<noxcore::threads::RecursiveMutex>()),
      mStation(ZEP::StationRegistry::RegisterUniqueStation())
{
}

Importer::~Importer()
{
    // Kept to the end: the instances' plug-in calls need the module's library mapped while they close their files.
    const ZEP::InterfaceRef<IPluginModule> module = mModule;
    // Quieting comes first, while the lists are still whole and the module is still held by the
    // local reference above.
    QuietInstances();
    // The streams go before the instances: each holds its group's instance, whose last release closes the file.
    ImporterContents contents;
    {
        // The lists are only swapped out under the lock. Their elements are released after it,
        // because a last release can call into the plug-in, and that must not happen with
        // mListMutex held.
        std::lock_guard lock(mListMutex);
        contents.mAudioStreams.swap(mAudioStreams);
        contents.mVideoStreams.swap(mVideoStreams);
        contents.mInstances.swap(mInstances);
        mStreamGroups.clear();
        mMediaFiles.clear();
    }
    mStreamGroupCount.store(0, std::memory_order_release);
    mAudioCount.store(0, std::memory_order_release);
    mVideoCount.store(0, std::memory_order_release);
    // Cleared one by one, so that the release order is fixed here and does not depend on the
    // member order of ImporterContents.
    contents.mAudioStreams.clear();
    contents.mVideoStreams.clear();
    contents.mInstances.clear();
    StopListeningToOwnStation();
    ZEP::StationRegistry::DisposeStation(mStation);
    // Zero means that Init never registered an ID, so there is nothing to take back.
    if (mCallbackInstanceID != 0)
        RemoveIDFromInstanceIDMap(mCallbackInstanceID);
}

void Importer::Init(const ZEP::InterfaceRef<IPluginModule>& inModule, std::uint32_t inFileType,
                    noxmediatypes::FrameRate inVideoRate, noxmediatypes::FrameRate inAudioRate,
                    const ParamRect& inBounds, const noxmediatypes::PixelAspectRatio& inPixelAspectRatio)
{
    {
        // Everything that depends on the module is stored before the callback ID exists, so
        // whoever reaches the importer through that ID finds these fields filled.
        noxcore::threads::RecursiveMutexLock lock(*mMutex, "Importer::Init");
        mModule = inModule;
        mFileType = inFileType;
        mInitFrameRate = inVideoRate;
        mInitSecondFrameRate = inAudioRate;
        mInitBounds = inBounds;
        mInitPixelAspectRatio = inPixelAspectRatio;
    }
    // Made between the two locked sections, so mMutex is not held while the importer is handed to
    // the callback map.
    const std::uint32_t callbackID = CreateUniqueCallbackInstanceID(ZEP::InterfaceRef<ZEP::ZEPUnknown>(AsUnknown()));
    noxcore::threads::RecursiveMutexLock lock(*mMutex, "Importer::Init");
    // A second Init gives up the earlier ID first; otherwise the old entry would stay in the map
    // with nobody left to remove it.
    if (mCallbackInstanceID != 0)
        RemoveIDFromInstanceIDMap(mCallbackInstanceID);
    mCallbackInstanceID = callbackID;
    // Here and not in the constructor: the listener's weak reference needs an importer that a reference holds.
    ListenToOwnStation();
}

// Lock-free, so the answer may be out of date by the time a stream is asked for. A caller that
// loops up to this count must still expect a null reference from GetStreams. Media types other
// than video and audio count as zero.
std::uint64_t Importer::GetStreamCount(const Guid& inMediaType)
{
    if (inMediaType == MF::kMediaType_Video)
        return mVideoCount.load(std::memory_order_acquire);
    if (inMediaType == MF::kMediaType_Audio)
        return mAudioCount.load(std::memory_order_acquire);
    return 0;
}

std::uint64_t Importer::GetStreamGroupCount()
{
    return mStreamGroupCount.load(std::memory_order_acquire);
}

// outFirst receives the audio index and outSecond the video index. For a group out of range both
// are left untouched, so the caller has to set them beforehand.
void Importer::GetStreamGroupIndices(std::uint64_t inGroup, std::uint64_t& outFirst, std::uint64_t& outSecond)
{
    std::lock_guard lock(mListMutex);
    if (inGroup >= mStreamGroups.size())
        return;
    outFirst = mStreamGroups[inGroup].mAudioIndex;
    outSecond = mStreamGroups[inGroup].mVideoIndex;
}

// Gives an empty name while no module is set.
UTF16String Importer::GetImporterDisplayName()
{
    const ZEP::InterfaceRef<IMediaModule> module(GetModule());
    return module ? module->GetDisplayName() : UTF16String();
}

ZEP::StationID Importer::GetStationID()
{
    return mStation;
}

// Expects Init to have supplied the module that is asked here.
bool Importer::HasSetup()
{
    return ZEP::InterfaceRef<IMediaModule>(GetModule())->HasSetup();
}

bool Importer::CanValidatePrefs()
{
    return ZEP::InterfaceRef<IMediaModule>(GetModule())->CanValidatePrefs();
}

bool Importer::CanSetupOnDoubleClick()
{
    // This reference keeps the module alive while the raw pointer taken from it is used.
    const ZEP::InterfaceRef<IPluginModule> module = GetModule();
    ImporterModule* importerModule = AsImporterModule(module);
    if (importerModule == nullptr)
        throw ZEP::NullInterfaceException();
    // Headless runs answer false whatever the plug-in's capabilities say.
    return importerModule->GetCapabilities().canSetupOnDoubleClick != 0 && !CFM::GetIsHeadless();
}

bool Importer::GetIsPending()
{
    noxcore::threads::RecursiveMutexLock lock(*mMutex, "Importer::GetIsPending");
    return mPending;
}

bool Importer::IsMediaInfoUsable()
{
    return true;
}

// The index counts entries of the list given to SetMediaFiles, not streams of one media type. An
// index past the end gives an empty name.
UTF16String Importer::GetFilenameForStream(std::uint64_t inIndex)
{
    std::lock_guard lock(mListMutex);
    return inIndex < mMediaFiles.size() ? mMediaFiles[inIndex] : UTF16String();
}

bool Importer::IsNotGrowing()
{
    return mGrowing.load(std::memory_order_acquire) == 0;
}

bool Importer::IsStillSequence()
{
    return false;
}

// The reference is taken under the lock, so the caller's stream stays valid even if the lists are
// emptied right afterwards. An index past the end and an unknown media type both give null.
ZEP::InterfaceRef<MF::ISource> Importer::GetStreams(const Guid& inMediaType, std::uint64_t inIndex)
{
    std::lock_guard lock(mListMutex);
    if (inMediaType == MF::kMediaType_Video)
        return inIndex < mVideoStreams.size() ? ZEP::InterfaceRef<MF::ISource>(mVideoStreams[inIndex])
                                              : ZEP::InterfaceRef<MF::ISource>();
    if (inMediaType == MF::kMediaType_Audio)
        return inIndex < mAudioStreams.size() ? ZEP::InterfaceRef<MF::ISource>(mAudioStreams[inIndex])
                                              : ZEP::InterfaceRef<MF::ISource>();
    return {};
}

bool Importer::IsStill()
{
    // Only the first video stream decides. It is held by its own reference and asked after the
    // lock is released, so the stream's code never runs under mListMutex.
    ZEP::InterfaceRef<VideoImporterStream> first;
    {
        std::lock_guard lock(mListMutex);
        if (mVideoStreams.empty())
            return false;
        first = mVideoStreams.front();
    }
    // Starts as fixed, so that a call which leaves the value alone does not read an uninitialised
    // variable.
    std::uint32_t durationType = MF::kDurationType_Fixed;
    first->GetDurationType(durationType);
    return durationType == kVideoDurationType_Still;
}

ZEP::InterfaceRef<Importer> Importer::CreateDeferredImporter(const noxcore::utility::ImmutableString& /*inStation*/)
{
    return {};
}

// Each flag is loaded on its own. A SetFlags running at the same time can therefore yield a mix of
// old and new values.
ImporterFlags Importer::GetFlags() const
{
    return ImporterFlags{.mAlwaysUnquiet = mAlwaysUnquiet.load(std::memory_order_acquire),
                         .mHasDataRate = mHasDataRate.load(std::memory_order_acquire),
                         .mSupportsGetMetadata = mSupportsGetMetadata.load(std::memory_order_acquire),
                         .mCanProvidePeakAudio = mCanProvidePeakAudio.load(std::memory_order_acquire)};
}

void Importer::SetFlags(const ImporterFlags& inFlags)
{
    mAlwaysUnquiet.store(inFlags.mAlwaysUnquiet, std::memory_order_release);
    mHasDataRate.store(inFlags.mHasDataRate, std::memory_order_release);
    mSupportsGetMetadata.store(inFlags.mSupportsGetMetadata, std::memory_order_release);
    mCanProvidePeakAudio.store(inFlags.mCanProvidePeakAudio, std::memory_order_release);
}

// Changes this flag alone; going through GetFlags and SetFlags could overwrite another thread's
// change to the other three.
void Importer::SetSupportsGetMetadata(bool inSupports)
{
    mSupportsGetMetadata.store(inSupports, std::memory_order_release);
}

bool Importer::IsDeferredImporter() const
{
    return mDeferredImporter.load(std::memory_order_acquire);
}

void Importer::SetDeferredImporter(bool inDeferred, const noxcore::utility::ImmutableString& inStation)
{
    noxcore::threads::RecursiveMutexLock lock(*mMutex, "Importer::SetDeferredImporter");
    // The station is stored before the flag is published, so a thread that sees the flag set does
    // not meet the station of an earlier call.
    mDeferredStation = inStation;
    mDeferredImporter.store(inDeferred, std::memory_order_release);
}

// Reports the same flag that SetAlwaysUnquiet stores.
bool Importer::GetPluginInfoFlag()
{
    return mAlwaysUnquiet.load(std::memory_order_acquire);
}

// Returns a reference of its own, so the module stays alive for the caller even if another Init
// replaces it meanwhile.
ZEP::InterfaceRef<IPluginModule> Importer::GetModule() const
{
    noxcore::threads::RecursiveMutexLock lock(*mMutex, "Importer::GetModule");
    return mModule;
}

std::uint32_t Importer::GetFileType() const
{
    noxcore::threads::RecursiveMutexLock lock(*mMutex, "Importer::GetFileType");
    return mFileType;
}

std::uint32_t Importer::GetCallbackInstanceID() const
{
    noxcore::threads::RecursiveMutexLock lock(*mMutex, "Importer::GetCallbackInstanceID");
    return mCallbackInstanceID;
}

noxmediatypes::FrameRate Importer::GetInitFrameRate() const
{
    noxcore::threads::RecursiveMutexLock lock(*mMutex, "Importer::GetInitFrameRate");
    return mInitFrameRate;
}

// This is the value that Init received as inAudioRate.
noxmediatypes::FrameRate Importer::GetInitSecondFrameRate() const
{
    noxcore::threads::RecursiveMutexLock lock(*mMutex, "Importer::GetInitSecondFrameRate");
    return mInitSecondFrameRate;
}

ParamRect Importer::GetInitBounds() const
{
    noxcore::threads::RecursiveMutexLock lock(*mMutex, "Importer::GetInitBounds");
    return mInitBounds;
}

noxmediatypes::PixelAspectRatio Importer::GetInitPixelAspectRatio() const
{
    noxcore::threads::RecursiveMutexLock lock(*mMutex, "Importer::GetInitPixelAspectRatio");
    return mInitPixelAspectRatio;
}

std::int32_t Importer::GetUniqueID() const
{
    noxcore::threads::RecursiveMutexLock lock(*mMutex, "Importer::GetUniqueID");
    return mUniqueID;
}

void Importer::SetUniqueID(std::int32_t inUniqueID)
{
    noxcore::threads::RecursiveMutexLock lock(*mMutex, "Importer::SetUniqueID");
    mUniqueID = inUniqueID;
}

void Importer::SetIsPending(bool inPending)
{
    bool becamePending = false;
    {
        noxcore::threads::RecursiveMutexLock lock(*mMutex, "Importer::SetIsPending");
        // Only the change from not pending to pending counts: setting true twice posts one
        // message, and setting false posts none. Test and store share one lock, so two threads
        // setting true together cannot both see the change.
        becamePending = inPending && !mPending;
        mPending = inPending;
    }
    // Posted after mMutex is released, so the message code does not run under it.
    if (becamePending)
        ZEP::StationUtils::PostMessageToUIThread(mStation, BE::MediaInfoChangedMessage(), true);
}

void Importer::SetStreamGroups(std::vector<StreamGroup> inGroups)
{
    std::lock_guard lock(mListMutex);
    mStreamGroups = std::move(inGroups);
    // Stored while the lock is still held, so that with two concurrent calls the count left behind
    // belongs to the list left behind.
    mStreamGroupCount.store(mStreamGroups.size(), std::memory_order_release);
}

void Importer::SetMediaFiles(std::vector<UTF16String> inFiles)
{
    std::lock_guard lock(mListMutex);
    mMediaFiles = std::move(inFiles);
}

void Importer::SetAlwaysUnquiet(bool inAlwaysUnquiet)
{
    mAlwaysUnquiet.store(inAlwaysUnquiet, std::memory_order_release);
}

void Importer::SetGrowing(bool inGrowing)
{
    mGrowing.store(inGrowing ? 1 : 0, std::memory_order_release);
}

void Importer::RemoveFromPool(const UTF16String& inKey)
{
    // A pool already released at shutdown is not built again for this.
    if (const ZEP::InterfaceRef<ImporterPool> pool = ImporterPool::Existing())
        pool->RemoveImporter(inKey, GetWeakReference().Get());
}

// Looks for an exactly equal rate. For example, kFrameRate_VideoNTSC gives VideoNTSCDropFrame with
// inDropFrame true and VideoNTSC with false, while kFrameRate_VideoPAL gives VideoPAL for both.
std::int32_t Importer::FrameRateToTimebaseCode(noxmediatypes::FrameRate inRate, bool inDropFrame)
{
    for (const TimebaseEntry& entry : kTimebaseCodes)
        if (entry.mRate == inRate)
            return static_cast<std::int32_t>(inDropFrame ? entry.mDropFrame : entry.mNonDropFrame);
    return static_cast<std::int32_t>(kTimebaseCodeOfOtherRates);
}

double Importer::FrameRateToFramesPerSecond(noxmediatypes::FrameRate inRate)
{
    return inRate.GetFramesPerSecond();
}
} // namespace ML
