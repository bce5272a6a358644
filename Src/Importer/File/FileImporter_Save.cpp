// Saving a file importer's media to another file through its plug-in, after which the importer stands for the new
// file, and the first name of a numbered still sequence beside a medium's file.
#include "ML/Inc/Importer/FileImporter.h"

#include "BackEnd/VideoSource.h"
#include "Core/RecursiveMutex.h"
#include "Foundation/Exceptions.h"
#include "Foundation/File.h"
#include "Foundation/PathUtils.h"
#include "Importer/File/MediaTransfer.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "ML/Inc/Importer/NumberedStills.h"
#include "MediaFramework/MediaType.h"

#include <optional>

namespace ML
{
namespace
{
using Members = ZEP::SharedObject<FileImporterMembers>;

/// The plug-in's answer that stands for a plug-in too old to save.
constexpr std::int32_t kSaveNotSupported = kImpErrBadHeader;
} // namespace

std::int32_t FileImporter::SaveMediaFile(const MF::BinaryData& inSettings, const UTF16String& inSource,
                                         const UTF16String& inDestination, bool inFlag,
                                         MediaProgressCallback inProgress, void* inContext)
{
    const ProgressSlotScope slot(*this, inProgress, inContext);
    const ZEP::InterfaceRef<ImporterModule> module = GetImporterModule();
    if (!module->GetSupportsVersion8())
        return ImporterResultTranslation::ImporterErrorToZEPResult(kSaveNotSupported);

    const UTF16String source = ZEP::PathUtils::ToNormalizedPath(inSource);
    const UTF16String destination = ZEP::PathUtils::ToNormalizedPath(inDestination);
    std::int32_t answer = kImpErrNone;
    {
        const UnquietedInstances instances = UnquietAllInstances();
        if (noxcore::Failed(instances.mResult))
            return instances.mResult;
        // The plug-in would write over the footage it reads.
        if (SameFileOnDisk(source, destination) || SameFileOnDisk(GetInstanceString(), destination))
            return noxcore::kResultFileCopyOntoItself;
        if (!ZEP::File::IsReplaceable(destination))
            return noxcore::kResultFileNotReplaceable;

        // Filled only now: the private data belongs to the instance as it was reopened.
        ImporterSaveRecord record{
            .privateData = GetInstance(0)->GetPrivateData(),
            .settings = PluginSettingsPointer(inSettings),
            .sourcePath = source.c_str(),
            .destinationPath = destination.c_str(),
            .flag = static_cast<std::uint8_t>(inFlag ? 1 : 0),
            .progress = &ImporterProgressCallback,
            .progressContext = static_cast<Importer*>(this),
        };
        const noxcore::threads::RecursiveMutexLock lock(*GetMutex(), "FileImporter::SaveMediaFile");
        answer = module->CallImportModuleInstance(kImpSelSaveFile, &record, nullptr);
    }

    if (answer == kImpErrNone)
    {
        // Only the path moves: instances, streams, identity and state record stay those of the opened file.
        const Members::WritePtr members(mMembers);
        members->mInstanceString = inDestination;
        members->mNormalizedPath = destination;
    }
    return ImporterResultTranslation::ImporterErrorToZEPResult(answer);
}

UTF16String FileImporter::MakeNumberedStillsBaseFileName(ZEP::InterfaceRef<BE::IMedia> inMedia,
                                                         const UTF16String& inName,
                                                         const noxmediatypes::TickTime& inDuration)
{
    if (!inMedia)
        throw ZEP::NullInterfaceException();
    const ZEP::InterfaceRef<BE::IMediaInfo> information = inMedia->GetMediaInfo();
    if (!information)
        throw ZEP::NullInterfaceException();
    const ZEP::InterfaceRef<BE::IVideoSource> video(information->GetStreams(MF::kMediaType_Video, 0));
    if (!video)
        throw ZEP::NullInterfaceException();

    const UTF16String base = ZEP::PathUtils::GetFullDirectoryPart(information->GetInstanceString()) + inName;
    noxmediatypes::FrameRate rate;
    video->GetFrameRate(rate);
    constexpr std::int32_t kFirstNumber = 1;
    UTF16String name;
    NumberedStills::GenerateNumberedFileName(base, kFirstNumber, noxmediatypes::TickTime::ToFrame32(inDuration, rate),
                                             name);
    return name;
}
} // namespace ML
