// Copying a file importer's media: file by file for a still sequence, through the plug-in when it can copy, else
// with the file copier. Also the machinery that trimming, saving and sizing share: the progress slot, the progress
// functions handed to the plug-in and the copier, and the scope that keeps every instance open for a request.
#include "ML/Inc/Importer/FileImporter.h"

#include "Core/RecursiveMutex.h"
#include "Foundation/File.h"
#include "Foundation/PathUtils.h"
#include "Importer/File/MediaTransfer.h"
#include "Importer/Host/PluginFieldText.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "ML/Inc/Importer/NumberedStills.h"
#include "PluginSupport/PluginMemory.h"
#include "PluginSupport/SDKString.h"

#include <cmath>
#include <memory>
#include <vector>

namespace ML
{
namespace
{
/// The most files that a plug-in's copy list may name; a larger count is taken for a damaged answer.
constexpr std::int32_t kMaximumCopyListFiles = 1 << 20;
/// The copier's progress reaches the caller in whole thousandths.
constexpr float kCopyProgressSteps = 1000.0f;
/// The answer of ImporterProgressCallback when the caller's callback threw.
constexpr std::int32_t kProgressCallbackFailed = -1;

/// The importer that a progress context stands for; null when it is no file importer.
const FileImporter* ImporterOfContext(void* inContext)
{
    return dynamic_cast<const FileImporter*>(static_cast<const Importer*>(inContext));
}

/// Disposes a block of plug-in memory at the end of a scope.
struct PluginBlockDisposer
{
    void operator()(char* inBlock) const { CfDisposePtr(inBlock); }
};

/// The 8-bit text of a block that the plug-in allocated, read no further than the block reaches.
UTF16String ReadPluginBlockText(const char* inBlock)
{
    const std::int32_t size = CfGetPtrSize(inBlock);
    if (size <= 0)
        return {};
    const std::size_t length = PluginFieldText::BoundedLength(inBlock, static_cast<std::size_t>(size));
    return noxcore::utility::UTF8to16(std::string_view(inBlock, length));
}

/// Releases every SDK string of a plug-in's list that is still held, at the end of a scope.
class SDKStringListRelease
{
public:
    explicit SDKStringListRelease(std::vector<CfSDKString>& inStrings) : mStrings(inStrings) {}
    ~SDKStringListRelease()
    {
        for (CfSDKString& text : mStrings)
            SDKString::FindAndDeallocate(&text);
    }
    SDKStringListRelease(const SDKStringListRelease&) = delete;
    SDKStringListRelease& operator=(const SDKStringListRelease&) = delete;

private:
    std::vector<CfSDKString>& mStrings;
};

/// Releases the host's own SDK string at the end of a scope.
class SDKStringRelease
{
public:
    explicit SDKStringRelease(CfSDKString& inString) : mString(inString) {}
    ~SDKStringRelease() { SDKString::Deallocate(mString); }
    SDKStringRelease(const SDKStringRelease&) = delete;
    SDKStringRelease& operator=(const SDKStringRelease&) = delete;

private:
    CfSDKString& mString;
};
} // namespace

// The progress slot.

FileImporter::ProgressSlotScope::ProgressSlotScope(const FileImporter& inImporter, MediaProgressCallback inProgress,
                                                   void* inContext)
    : mImporter(inImporter)
{
    mImporter.mProgressContext.store(inContext, std::memory_order_release);
    mImporter.mProgressCallback.store(inProgress, std::memory_order_release);
}

FileImporter::ProgressSlotScope::~ProgressSlotScope()
{
    mImporter.mProgressCallback.store(nullptr, std::memory_order_release);
    mImporter.mProgressContext.store(nullptr, std::memory_order_release);
}

bool FileImporter::ReportProgress(float inFraction) const
{
    const MediaProgressCallback callback = mProgressCallback.load(std::memory_order_acquire);
    void* const context = mProgressContext.load(std::memory_order_acquire);
    if (callback == nullptr || context == nullptr)
        return true;
    return callback(inFraction, context);
}

bool FileImporter::TrimProgress(std::int32_t inDone, std::int32_t inTotal) const
{
    const float fraction =
        inDone != 0 && inTotal != 0 ? static_cast<float>(inDone) / static_cast<float>(inTotal) : 0.0f;
    return ReportProgress(fraction);
}

std::int32_t FileImporter::ImporterProgressCallback(std::int32_t inDone, std::int32_t inTotal, void* inContext)
{
    try
    {
        const FileImporter* importer = ImporterOfContext(inContext);
        if (importer == nullptr)
            return kImpProgressContinue;
        return importer->TrimProgress(inDone, inTotal) ? kImpProgressContinue : kImpProgressStop;
    }
    catch (...)
    {
        return kProgressCallbackFailed;
    }
}

bool FileImporter::FileCopyProgressCallback(float inFraction, void* inContext)
{
    try
    {
        const FileImporter* importer = ImporterOfContext(inContext);
        if (importer == nullptr)
            return true;
        const float thousandths = std::trunc(inFraction * kCopyProgressSteps);
        return importer->ReportProgress(thousandths != 0.0f ? thousandths / kCopyProgressSteps : 0.0f);
    }
    catch (...)
    {
        // An exception may not cross the copier: it stops the copy, which then leaves no file behind.
        return false;
    }
}

FileImporter::UnquietedInstances FileImporter::UnquietAllInstances()
{
    UnquietedInstances instances;
    for (const ZEP::InterfaceRef<IImporterInstance>& instance : CopyInstances())
    {
        if (!instance)
            continue;
        const ImporterInstanceUnquieter& period = instances.mUnquieters.emplace_back(instance, false, false, false);
        if (noxcore::Failed(period.GetResult()))
        {
            instances.mResult = period.GetResult();
            break;
        }
    }
    return instances;
}

// Copying.

std::int32_t FileImporter::CopyMediaFile(const MF::BinaryData& inSettings, UTF16String& ioDestination,
                                         MediaProgressCallback inProgress, void* inContext)
{
    const UTF16String source = GetInstanceString();
    if (!ZEP::PathUtils::ExistsOnDisk(source))
        return noxcore::kResultFileNotFound;

    const ProgressSlotScope slot(*this, inProgress, inContext);
    if (IsStillSequence())
        return CopyNumberedStills(ioDestination, inProgress, inContext);
    if (CanCopy())
        return CopyUsingImporter(inSettings, source, ioDestination);
    // The copier itself refuses a destination that is the source, whatever the spelling or link.
    return ZEP::File::CopyWithProgress(source, ioDestination, &FileCopyProgressCallback, static_cast<Importer*>(this));
}

std::int32_t FileImporter::CopyNumberedStills(const UTF16String& inDestination, MediaProgressCallback inProgress,
                                              void* inContext)
{
    // Names and count are the sequence's own: raising the number of the first name would miss the frames of an
    // alphabetical sequence, and could reach files that are not the sequence's.
    const std::int32_t count = mStillSequence->GetNumberOfFrames();
    if (count == 0)
        return kResultImporterSuccess;

    std::vector<UTF16String> sources;
    std::vector<UTF16String> destinations;
    sources.reserve(static_cast<std::size_t>(count));
    destinations.reserve(static_cast<std::size_t>(count));
    for (std::int32_t index = 0; index < count; ++index)
    {
        UTF16String source;
        UTF16String destination = inDestination;
        if (!mStillSequence->GenerateNthFileName(index, source) ||
            (index != 0 && !NumberedStills::IncrementFilePath(inDestination, destination, index)))
            return noxcore::kResultInvalidArgument;
        sources.push_back(std::move(source));
        destinations.push_back(std::move(destination));
    }

    // Copying frame 0 onto the name of frame 1 would destroy frame 1 before it is copied: every destination is
    // checked against every source before anything is written.
    const MediaFileIdentitySet sourceFiles(sources);
    for (const UTF16String& destination : destinations)
    {
        if (sourceFiles.Contains(destination))
            return noxcore::kResultFileCopyOntoItself;
        if (!ZEP::File::IsReplaceable(destination))
            return noxcore::kResultFileNotReplaceable;
    }

    std::int32_t result = kResultImporterSuccess;
    for (std::size_t index = 0; index < sources.size(); ++index)
    {
        result = ZEP::File::Copy(sources[index], destinations[index]);
        if (noxcore::Failed(result))
            return result;
        // Asked from the second file on; a stop before the last file is the caller's, and reported as such.
        if (index != 0 && inProgress != nullptr && inContext != nullptr &&
            !inProgress(static_cast<float>(index + 1) / static_cast<float>(sources.size()), inContext) &&
            index + 1 < sources.size())
            return noxcore::kResultCancelled;
    }
    return result;
}

std::int32_t FileImporter::CopyUsingImporter(const MF::BinaryData& inSettings, const UTF16String& inSource,
                                             UTF16String& ioDestination)
{
    const UnquietedInstances instances = UnquietAllInstances();
    if (noxcore::Failed(instances.mResult))
        return instances.mResult;

    const UTF16String source = ZEP::PathUtils::ToNormalizedPath(inSource);
    const UTF16String asked = ZEP::PathUtils::ToNormalizedPath(ioDestination);
    if (SameFileOnDisk(source, asked))
        return noxcore::kResultFileCopyOntoItself;
    if (!ZEP::File::IsReplaceable(asked))
        return noxcore::kResultFileNotReplaceable;

    // The host's buffer, which the plug-in may overwrite with a destination of its own; its last unit stays 0.
    std::vector<char16_t> buffer(std::max<std::size_t>(kImpCopyDestinationCapacity, asked.size() + 1), u'\0');
    std::copy(asked.begin(), asked.end(), buffer.begin());

    // Filled only now: the private data belongs to the instance as it was reopened.
    void* const privateData = GetInstance(0)->GetPrivateData();
    const void* const settings = PluginSettingsPointer(inSettings);
    ImporterCopyDestinationRecord destinationRecord{
        .privateData = privateData,
        .settings = settings,
        .sourcePath = source.c_str(),
        .destinationBuffer = buffer.data(),
        .pluginDestination = nullptr,
    };

    const ZEP::InterfaceRef<ImporterModule> module = GetImporterModule();
    UTF16String named;
    std::int32_t answer = kImpErrNone;
    {
        const noxcore::threads::RecursiveMutexLock lock(*GetMutex(), "FileImporter::CopyUsingImporter");
        const std::int32_t destinationAnswer =
            module->CallImportModuleInstance(kImpSelGetCopyDestination, &destinationRecord, nullptr);
        buffer.back() = u'\0';
        {
            const std::unique_ptr<char, PluginBlockDisposer> text(destinationRecord.pluginDestination);
            if (destinationAnswer == kImpErrNone && text)
            {
                const UTF16String pluginPath = ReadPluginBlockText(text.get());
                if (ZEP::PathUtils::IsValidPath(pluginPath))
                    named = ZEP::PathUtils::ToNormalizedPath(pluginPath);
            }
        }
        const UTF16String written = named.empty() ? PluginFieldText::ReadUTF16(buffer.data(), buffer.size()) : named;
        // A destination that the plug-in chose is held to the same rule as the caller's.
        if (SameFileOnDisk(source, written))
            return noxcore::kResultFileCopyOntoItself;
        if (!ZEP::File::IsReplaceable(written))
            return noxcore::kResultFileNotReplaceable;

        ImporterCopyRecord copyRecord{
            .privateData = privateData,
            .settings = settings,
            .sourcePath = source.c_str(),
            .destinationPath = named.empty() ? buffer.data() : named.c_str(),
            .progress = &ImporterProgressCallback,
            .progressContext = static_cast<Importer*>(this),
        };
        answer = module->CallImportModuleInstance(kImpSelCopyFile, &copyRecord, nullptr);
    }

    buffer.back() = u'\0';
    const UTF16String written = named.empty() ? PluginFieldText::ReadUTF16(buffer.data(), buffer.size()) : named;
    if (!written.empty() && ZEP::PathUtils::ExistsOnDisk(written))
        ioDestination = written;
    return ImporterResultTranslation::ImporterErrorToZEPResult(answer);
}

// The list of the media's files.

std::int32_t FileImporter::GetFilePathListForCopy(const MF::BinaryData& inSettings, std::vector<UTF16String>& outPaths)
{
    outPaths.clear();
    if (IsStillSequence())
    {
        const noxcore::threads::RecursiveMutexLock lock(*GetMutex(), "FileImporter::GetFilePathListForCopy");
        for (std::int32_t index = 0; index < mStillSequence->GetNumberOfFrames(); ++index)
        {
            UTF16String still;
            if (mStillSequence->GenerateNthFileName(index, still))
                outPaths.push_back(std::move(still));
        }
        return kResultImporterSuccess;
    }
    if (!CanProvideFileList())
    {
        outPaths.push_back(GetInstanceString());
        return kResultImporterSuccess;
    }
    std::vector<UTF16String> paths;
    const std::int32_t result = GetPluginFileList(inSettings, paths);
    if (noxcore::Succeeded(result))
        outPaths = std::move(paths);
    return result;
}

std::int32_t FileImporter::GetPluginFileList(const MF::BinaryData& inSettings, std::vector<UTF16String>& outPaths)
{
    const noxcore::threads::RecursiveMutexLock lock(*GetMutex(), "FileImporter::GetFilePathListForCopy");
    const UnquietedInstances instances = UnquietAllInstances();
    if (noxcore::Failed(instances.mResult))
        return instances.mResult;

    ImporterCopyFileListRecord record{};
    record.privateData = GetInstance(0)->GetPrivateData();
    record.settings = PluginSettingsPointer(inSettings);
    SDKString::Allocate(GetInstanceString(), record.path);
    const SDKStringRelease releasePath(record.path);

    const ZEP::InterfaceRef<ImporterModule> module = GetImporterModule();
    if (module->CallImportModuleInstance(kImpSelGetCopyFileList, &record, nullptr) != kImpErrNone ||
        record.fileCount < 1 || record.fileCount > kMaximumCopyListFiles)
        return kResultListUnavailable;

    // The plug-in fills as many entries as were allocated, whatever it writes into the count meanwhile.
    const auto count = static_cast<std::size_t>(record.fileCount);
    std::vector<CfSDKString> files(count, CfSDKString{});
    const SDKStringListRelease releaseFiles(files);
    record.files = files.data();
    if (module->CallImportModuleInstance(kImpSelGetCopyFileList, &record, nullptr) != kImpErrNone)
        return kResultListUnavailable;

    for (CfSDKString& file : files)
    {
        const std::optional<std::string> text = SDKString::FindAndDeallocate(&file);
        // A list with a hole would let the caller copy part of the media and believe it whole.
        if (!text)
            return kResultListUnavailable;
        outPaths.push_back(noxcore::utility::UTF8to16(*text));
    }
    return kResultImporterSuccess;
}
} // namespace ML
