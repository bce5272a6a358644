// The importer factory's road from a path (or an instance string) to an opened importer: which modules may open
// it, the importer pool before and after the path's open exclusion, each candidate in turn, and a unique ID for
// every importer opened here.
#include "ML/Inc/Importer/ImporterFactory.h"

#include "BackEnd/VideoSource.h"
#include "Core/Contract.h"
#include "Foundation/PathUtils.h"
#include "Importer/Host/ImporterFactory_StillSequence.h"
#include "Importer/Host/ImporterPool.h"
#include "IntakeHub/FileOpenExclusion.h"
#include "ML/Inc/Importer/FileImporter.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "ML/Inc/Importer/NumberedStills.h"
#include "MediaFramework/MediaType.h"

#include <boost/make_shared.hpp>

#include <optional>

namespace ML
{
namespace
{
using noxcore::Failed;
using noxcore::Succeeded;
using StillSequencePtr = boost::shared_ptr<MF::StillSequence>;

bool IsStillSequence(const StillSequencePtr& inStillSequence)
{
    return inStillSequence && inStillSequence->GetStillSequenceType() != MF::kStillSequenceType_None;
}

/// A pooled importer's own answer whether it plays a still sequence; only an ML::Importer is asked.
bool PlaysStillSequence(const ZEP::InterfaceRef<BE::IMediaInfo>& inPooled)
{
    const ZEP::InterfaceRef<Importer> importer(inPooled);
    return importer && importer->IsStillSequence();
}

/// Whether the pooled importer's first video stream runs at the rate that the request worked out.
bool StillSequenceRateMatches(const ZEP::InterfaceRef<BE::IMediaInfo>& inPooled, noxmediatypes::FrameRate inRate)
{
    if (inPooled->GetStreamCount(MF::kMediaType_Video) == 0)
        return false;
    const ZEP::InterfaceRef<BE::IVideoSource> video(inPooled->GetStreams(MF::kMediaType_Video, 0));
    if (!video)
        return false;
    noxmediatypes::FrameRate rate;
    video->GetFrameRate(rate);
    return rate == inRate;
}

using ReusePredicate = bool (*)(const ZEP::InterfaceRef<BE::IMediaInfo>&, bool, noxmediatypes::FrameRate);

/// Before the open: the same still-sequence state, and for a still sequence the same rate.
bool ReusableBeforeOpen(const ZEP::InterfaceRef<BE::IMediaInfo>& inPooled, bool inStillSequence,
                        noxmediatypes::FrameRate inRate)
{
    return PlaysStillSequence(inPooled) == inStillSequence &&
           (!inStillSequence || StillSequenceRateMatches(inPooled, inRate));
}

/// After an open that changed the settings: the rate was the new importer's to find, so the state alone counts.
bool ReusableAfterOpen(const ZEP::InterfaceRef<BE::IMediaInfo>& inPooled, bool inStillSequence,
                       noxmediatypes::FrameRate)
{
    return PlaysStillSequence(inPooled) == inStillSequence;
}

/// What a request asks of the pool and what a hit hands back to it.
struct PoolRequest
{
    const UTF16String& mPath;
    const StillSequencePtr& mStillSequence;
    MF::BinaryData& mSettings;
    BE::DependencyMap& mInformation;
    bool& mOneGroup;
};

/// Asks the pool for an importer of the request that the predicate accepts. Only a hit that is taken changes the
/// request's settings, information and flag; a refused one leaves them as the caller had them.
ZEP::InterfaceRef<BE::IMediaInfo> FindReusable(ImporterPool& inPool, const PoolRequest& inRequest,
                                               ReusePredicate inReusable, bool inStillSequence,
                                               noxmediatypes::FrameRate inRate)
{
    MF::BinaryData settings = inRequest.mSettings;
    BE::DependencyMap information = inRequest.mInformation;
    bool oneGroup = inRequest.mOneGroup;
    ZEP::InterfaceRef<BE::IMediaInfo> pooled;
    inPool.FindImporter(pooled, inRequest.mPath, inRequest.mStillSequence, settings, information, oneGroup);
    if (!pooled || !inReusable(pooled, inStillSequence, inRate))
        return {};
    inRequest.mSettings = std::move(settings);
    inRequest.mInformation = std::move(information);
    inRequest.mOneGroup = oneGroup;
    return pooled;
}

/// Opens one frame of a numbered still sequence as a file of its own; a frame missing on disk gives kResultBusy.
std::int32_t OpenStillSequenceFrame(ImporterFactory& inFactory, const UTF16String& inSequencePath, std::int32_t inIndex,
                                    const ImporterCreationValues& inValues, ZEP::InterfaceRef<FileImporter>& outFrame)
{
    UTF16String framePath;
    NumberedStills::IncrementFilePath(inSequencePath, framePath, inIndex);
    if (framePath.empty() || !ZEP::PathUtils::ExistsOnDisk(framePath))
        return noxcore::kResultBusy;

    bool oneGroup = false;
    ZEP::InterfaceRef<BE::IMediaInfo> frame;
    MF::BinaryData settings;
    BE::DependencyMap information;
    const std::int32_t result = inFactory.CreateMediaInfo(framePath, inValues.mFrameRate, inValues.mSecondFrameRate,
                                                          inValues.mBounds, inValues.mPixelAspectRatio, false, oneGroup,
                                                          frame, settings, information, true, true);
    outFrame = ZEP::InterfaceRef<FileImporter>(frame);
    if (Succeeded(result) && !outFrame)
        return kResultNoImporter;
    return result;
}

/// The rate of a numbered still sequence from the timecodes of its last and first frames, each opened on its own.
std::optional<noxmediatypes::FrameRate> DetermineStillSequenceFrameRate(ImporterFactory& inFactory,
                                                                        const UTF16String& inPath,
                                                                        std::int32_t inFrameCount,
                                                                        const ImporterCreationValues& inValues)
{
    if (inFrameCount <= 0)
        return std::nullopt;
    ZEP::InterfaceRef<FileImporter> last;
    if (Failed(OpenStillSequenceFrame(inFactory, inPath, inFrameCount - 1, inValues, last)))
        return std::nullopt;
    ZEP::InterfaceRef<FileImporter> first;
    if (Failed(OpenStillSequenceFrame(inFactory, inPath, 0, inValues, first)))
        return std::nullopt;

    RawTimecodeRec firstTimecode;
    noxmediatypes::FrameRate firstRate;
    first->GetRawTimecode(firstTimecode, firstRate);
    RawTimecodeRec lastTimecode;
    noxmediatypes::FrameRate lastRate;
    last->GetRawTimecode(lastTimecode, lastRate);

    noxmediatypes::FrameRate rate;
    if (!StillSequenceRateFromTimecodes(firstTimecode, firstRate, lastTimecode, inFrameCount, rate))
        return std::nullopt;
    return rate;
}
} // namespace

std::int32_t ImporterFactory::CreateMediaInfo(const UTF16String& inPath, noxmediatypes::FrameRate inFrameRate,
                                              noxmediatypes::FrameRate inSecondFrameRate, const ParamRect& inBounds,
                                              const noxmediatypes::PixelAspectRatio& inPixelAspectRatio, bool inStill,
                                              bool& outOneGroup, ZEP::InterfaceRef<BE::IMediaInfo>& outMediaInfo,
                                              MF::BinaryData& ioSettings, BE::DependencyMap& ioInformation,
                                              bool inNoPrompt, bool inLast)
{
    StillSequencePtr stillSequence;
    if (inStill)
        stillSequence = boost::make_shared<MF::StillSequence>(ZEP::PathUtils::GetDirectoryPart(inPath),
                                                              ZEP::PathUtils::GetFullFilePart(inPath));
    return OpenMediaInfo(inPath, {inFrameRate, inSecondFrameRate, inBounds, inPixelAspectRatio}, stillSequence,
                         outOneGroup, outMediaInfo, ioSettings, ioInformation, inNoPrompt, inLast);
}

std::int32_t ImporterFactory::CreateMediaInfo(const UTF16String& inPath, noxmediatypes::FrameRate inFrameRate,
                                              noxmediatypes::FrameRate inSecondFrameRate, const ParamRect& inBounds,
                                              const noxmediatypes::PixelAspectRatio& inPixelAspectRatio,
                                              const boost::shared_ptr<MF::StillSequence>& inStillSequence,
                                              bool& outOneGroup, ZEP::InterfaceRef<BE::IMediaInfo>& outMediaInfo,
                                              MF::BinaryData& ioSettings, BE::DependencyMap& ioInformation,
                                              bool inNoPrompt)
{
    return OpenMediaInfo(inPath, {inFrameRate, inSecondFrameRate, inBounds, inPixelAspectRatio}, inStillSequence,
                         outOneGroup, outMediaInfo, ioSettings, ioInformation, inNoPrompt, false);
}

std::int32_t ImporterFactory::OpenMediaInfo(const UTF16String& inPath, ImporterCreationValues inValues,
                                            const boost::shared_ptr<MF::StillSequence>& inStillSequence,
                                            bool& outOneGroup, ZEP::InterfaceRef<BE::IMediaInfo>& outMediaInfo,
                                            MF::BinaryData& ioSettings, BE::DependencyMap& ioInformation,
                                            bool inNoPrompt, bool inLast)
{
    UTF16String path = inPath;
    if (ZEP::PathUtils::IsNormalizedPath(path))
        path = ZEP::PathUtils::Win::StripUNC(path);

    // Worked out before any lock is taken: it opens the first and the last frame through this same road.
    const bool stillSequence = IsStillSequence(inStillSequence);
    if (stillSequence)
        if (const auto rate =
                DetermineStillSequenceFrameRate(*this, path, inStillSequence->GetNumberOfFrames(), inValues))
            inValues.mFrameRate = *rate;

    FileTypeServer::ModuleCandidateList candidates;
    {
        noxcore::threads::RecursiveMutexLock lock(mMutex);
        mFileTypeServer.GetPriorityOrderedModulesByFilePath(path, candidates);
    }
    if (candidates.empty())
        return kResultNoImporter;

    // Called outside the factory's lock: the application's check may take locks of its own, or open files.
    if (const OpenCallback callback = CopyOpenCallback())
        if (const std::int32_t answer = callback(path); Failed(answer))
            return answer;

    const ZEP::InterfaceRef<ImporterPool> pool = ImporterPool::Instance();
    const PoolRequest request{path, inStillSequence, ioSettings, ioInformation, outOneGroup};
    if ((outMediaInfo = FindReusable(*pool, request, ReusableBeforeOpen, stillSequence, inValues.mFrameRate)))
        return noxcore::kResultSuccess;

    // Another open of the path may be under way; once it is done, its importer is in the pool.
    const IntakeHub::FileOpenExclusion exclusion(path);
    if ((outMediaInfo = FindReusable(*pool, request, ReusableBeforeOpen, stillSequence, inValues.mFrameRate)))
        return noxcore::kResultSuccess;

    const MF::BinaryData requestedSettings = ioSettings;
    std::int32_t result = kResultNoImporter;
    for (const auto& [fileType, candidate] : candidates)
    {
        const ZEP::InterfaceRef<ImporterModule> module(candidate);
        if (!module)
            continue;
        UTF16String modulePath = path;
        MF::BinaryData settings = requestedSettings;
        result = module->CreateMediaInfo(
            outMediaInfo, modulePath, fileType, settings, ioInformation, inValues.mFrameRate, inValues.mSecondFrameRate,
            inValues.mBounds, inValues.mPixelAspectRatio, inStillSequence, outOneGroup, inNoPrompt, true, inLast);
        if (Succeeded(result) || result == kResultStopTryingImporters)
        {
            ioSettings = std::move(settings);
            break;
        }
    }

    // A setup that filled the settings may have made them those of an importer that is open already.
    if (ioSettings != requestedSettings)
        if (ZEP::InterfaceRef<BE::IMediaInfo> pooled =
                FindReusable(*pool, request, ReusableAfterOpen, stillSequence, inValues.mFrameRate))
        {
            outMediaInfo = std::move(pooled);
            return noxcore::kResultSuccess;
        }

    if (Failed(result))
        outMediaInfo.Reset();
    else if (outMediaInfo)
    {
        pool->AddImporter(outMediaInfo, path, inStillSequence, ioSettings, requestedSettings, ioInformation,
                          outOneGroup);
        GiveUniqueID(outMediaInfo);
    }
    return result;
}

std::int32_t ImporterFactory::CreateImporter(const UTF16String& inInstanceString, const UTF16String& inSyntheticPath,
                                             const ImporterCreationValues& inValues, MF::BinaryData& ioSettings,
                                             BE::DependencyMap& ioInformation,
                                             ZEP::InterfaceRef<BE::IMediaInfo>& outImporter, bool inStill,
                                             bool inNoPrompt, bool& outOneGroup, bool inLast)
{
    NOX_INPUT_CONTRACT(!inInstanceString.empty());

    const ZEP::InterfaceRef<IMediaModule> found = FindModuleByInstanceString(inInstanceString);
    if (!found)
        return CreateMediaInfo(inInstanceString, inValues.mFrameRate, inValues.mSecondFrameRate, inValues.mBounds,
                               inValues.mPixelAspectRatio, inStill, outOneGroup, outImporter, ioSettings, ioInformation,
                               inNoPrompt, inLast);
    if (ImporterIsSynthetic(inInstanceString))
        return CreateSyntheticImporter(found, inInstanceString, inSyntheticPath, inValues, ioSettings, ioInformation,
                                       outImporter, inNoPrompt);
    const ZEP::InterfaceRef<ImporterModule> module(found);
    if (!module)
        return kResultNoImporter;

    const StillSequencePtr noStillSequence;
    const ZEP::InterfaceRef<ImporterPool> pool = ImporterPool::Instance();
    ZEP::InterfaceRef<BE::IMediaInfo> importer;
    if (pool->FindImporter(importer, inInstanceString, noStillSequence, ioSettings, ioInformation, outOneGroup))
    {
        outImporter = std::move(importer);
        return noxcore::kResultSuccess;
    }

    const IntakeHub::FileOpenExclusion exclusion(inInstanceString);
    if (pool->FindImporter(importer, inInstanceString, noStillSequence, ioSettings, ioInformation, outOneGroup))
    {
        outImporter = std::move(importer);
        return noxcore::kResultSuccess;
    }
    UTF16String path = inInstanceString;
    const std::int32_t result =
        module->CreateMediaInfo(importer, path, static_cast<std::int32_t>(module->GetImporterID()), ioSettings,
                                ioInformation, inValues.mFrameRate, inValues.mSecondFrameRate, inValues.mBounds,
                                inValues.mPixelAspectRatio, noStillSequence, outOneGroup, inNoPrompt, false);
    if (Failed(result))
        return result;
    if (importer)
    {
        pool->AddImporter(importer, inInstanceString, noStillSequence, ioSettings, ioSettings, ioInformation,
                          outOneGroup);
        GiveUniqueID(importer);
    }
    outImporter = std::move(importer);
    return result;
}

void ImporterFactory::GiveUniqueID(const ZEP::InterfaceRef<BE::IMediaInfo>& inImporter)
{
    if (const ZEP::InterfaceRef<Importer> importer(inImporter); importer)
        importer->SetUniqueID(static_cast<std::int32_t>(mUniqueIDCounter.fetch_add(1) + 1));
}

ImporterFactory::OpenCallback ImporterFactory::CopyOpenCallback()
{
    noxcore::threads::RecursiveMutexLock lock(mMutex);
    return mOpenCallback;
}
} // namespace ML
