// The plug-in's setup of a medium's settings: sized first when the caller has none, then shown to the user with
// the players stopped. A no-file medium is read again after its settings changed. The application opens the
// setup for a clip in a sequence; the plug-in then reaches that timeline through the setup record.
#include "ML/Inc/Importer/Importer.h"

#include "Core/GeneralResults.h"
#include "Foundation/ThreadManager.h"
#include "Importer/Core/AutoSessionID.h"
#include "ML/Inc/Importer/ImporterModule.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "ML/Inc/Importer/QuietablePlayerList.h"
#include "MainModule/MainModule.h"
#include "PluginSupport/CallbackInstanceID.h"
#include "PluginSupport/PluginConversions.h"
#include "PluginSupport/TimelineSuiteObject.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace ML
{
namespace
{
using noxcore::Failed;
using noxcore::Succeeded;
using noxmediatypes::FrameRate;
using noxmediatypes::TickTime;

/// A timeline's duration as whole frames of the creation rate (NTSC without one) in the record's time units.
TDB_TimeRecord TimelineDuration(FrameRate inVideoRate, TickTime inDuration)
{
    const FrameRate rate = inVideoRate.IsZero() ? noxmediatypes::kFrameRate_VideoNTSC : inVideoRate;
    TDB_TimeRecord duration = ConvertFrameRateToTDB(rate);
    const std::int64_t frames = TickTime::ToFrame64(inDuration, rate);
    const std::int64_t value = frames * duration.sampleSize;
    duration.value = static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                                        std::numeric_limits<std::int32_t>::max()));
    return duration;
}

/// The timeline of a setup, reachable by plug-ins through its callback instance ID while this lives.
class TimelineForSetup
{
public:
    TimelineForSetup(ZEP::InterfaceRef<BE::ISequence> inSequence, std::uint64_t inImporterTrackIndex)
        : mTimeline(ZEP::MakeObject<TimelineSuiteObject>())
    {
        mTimeline->SetSequence(std::move(inSequence));
        mTimeline->SetCallingContext(TimelineCallingContext::OpenPreferences);
        mTimeline->SetImporterTrackIndex(inImporterTrackIndex);
        mID = CreateUniqueCallbackInstanceID(mTimeline);
    }
    ~TimelineForSetup() { RemoveIDFromInstanceIDMap(mID); }
    TimelineForSetup(const TimelineForSetup&) = delete;
    TimelineForSetup& operator=(const TimelineForSetup&) = delete;

    std::uint32_t GetID() const { return mID; }

private:
    ZEP::InterfaceRef<TimelineSuiteObject> mTimeline;
    std::uint32_t mID = 0;
};
} // namespace

noxcore::Result Importer::OpenPreferences(MF::BinaryData& ioSettings, BE::DependencyMap& ioDependencies,
                                          std::uint64_t inInstanceIndex,
                                          const ZEP::InterfaceRef<BE::ISequence>& inSequence, TickTime inDuration,
                                          std::uint64_t inImporterTrackIndex, UTF16String& outPath)
{
    // The setup may show a dialog: only where there is a user to answer it.
    if (!HasSetup() || CFM::GetIsHeadless() || !ZEP::ThreadManager::CurrentThreadIsMainThread())
        return noxcore::kResultBusy;

    const noxcore::threads::RecursiveMutexLock lock(*mMutex, "Importer::OpenPreferences");
    const TimelineForSetup timeline(inSequence, inImporterTrackIndex);
    return ReadPrefs(ioSettings, ioDependencies, inInstanceIndex, timeline.GetID(), inDuration, outPath);
}

std::int32_t Importer::ReadPrefs(MF::BinaryData& ioSettings, BE::DependencyMap& ioDependencies,
                                 std::uint64_t inInstanceIndex, std::uint32_t inTimelineID, TickTime inDuration,
                                 UTF16String& outPath)
{
    ZEP::InterfaceRef<IImporterInstance> instance;
    if (!GetInstanceSlot(inInstanceIndex, instance))
        return kResultStreamNotFound;
    if (!instance)
        throw ZEP::NullInterfaceException();

    const noxcore::threads::RecursiveMutexLock lock(*mMutex, "Importer::ReadPrefs");
    const ZEP::InterfaceRef<IPluginModule> module = GetModule();
    const FrameRate videoRate = GetInitFrameRate();
    const TickTime sampleDuration(GetInitSecondFrameRate().GetTicksPerFrame());
    const ParamRect bounds = GetInitBounds();
    const noxmediatypes::PixelAspectRatio pixelAspectRatio = GetInitPixelAspectRatio();

    AutoSessionID session(ioDependencies);
    ImporterSyntheticMediaRecord record{};
    record.sessionID = session.GetID();
    const auto callPlugin = [&] {
        return instance->CreateSyntheticMedia(record, videoRate, sampleDuration, bounds, pixelAspectRatio);
    };

    noxcore::Result result = kResultImporterSuccess;
    const bool firstSetup = ioSettings.IsEmpty();
    std::vector<std::uint8_t> buffer;
    if (!firstSetup)
    {
        const std::uint8_t* data = MF::BinaryData::GetData(ioSettings);
        buffer.assign(data, data + MF::BinaryData::GetSize(ioSettings));
    }
    else
    {
        record.firstSetup = 1;
        result = callPlugin();
        const std::int32_t size = record.settingsSize;
        // A negative size is no size, and would be taken for an enormous one.
        if (Succeeded(result) && size < 0)
            result = kResultPluginError;
        else if (Succeeded(result))
            buffer.assign(static_cast<std::size_t>(size), 0);
    }

    if (Succeeded(result))
    {
        if (buffer.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            return kResultBadSettings;
        record.settings = buffer.empty() ? nullptr : buffer.data();
        record.settingsSize = static_cast<std::int32_t>(buffer.size());
        record.timelineID = inTimelineID;
        record.duration = inTimelineID != 0 ? TimelineDuration(videoRate, inDuration) : TDB_TimeRecord{0, 0, 0};
        StopAllPlayers();
        result = callPlugin();
    }

    if (result == noxcore::kResultCancelled)
    {
        if (firstSetup)
            return result;
    }
    else if (Failed(result))
        ioSettings = MF::BinaryData();
    else if (!buffer.empty())
        ioSettings = MF::BinaryData(buffer.data(), buffer.size());

    const ZEP::InterfaceRef<IMediaModule> mediaModule(module);
    const bool noFile = mediaModule && mediaModule->IsNoFile();
    if (Succeeded(result) && !firstSetup && noFile)
        Refresh();
    if (noFile)
    {
        // The setup may have given the instance a new path.
        const ZEP::InterfaceRef<ImporterModule> importerModule(module);
        const bool canCreate = importerModule && importerModule->GetCapabilities().canCreate != 0;
        if (result == kResultSetupCancelled)
            outPath = instance->GetPath();
        else if (instance->GetPath() != instance->GetTitle() && !canCreate)
            instance->SetTitle(instance->GetPath());
    }
    return result;
}
} // namespace ML
