// Opening a file: from its state record when one still describes it, else through the plug-in, one stream group
// after the other.
#include "ML/Inc/Importer/FileImporter.h"

#include "Core/DebugDatabase.h"
#include "Core/Localizer.h"
#include "Foundation/File.h"
#include "Foundation/PathUtils.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "ML/Inc/Importer/MetadataManager.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace ML
{
using noxcore::utility::Guid;
using Members = ZEP::SharedObject<FileImporterMembers>;

namespace
{
/// The text that stands before each extension of a file type's filter ("*.MOV;*.QT"); each of its characters
/// separates extensions.
constexpr const char* kExtensionPrefixText = "$$$/Stratum/MediaLayer/Importer/ExtensionPrefix=*.";

/// Metadata writes to the path wait while a plug-in has the file open for reading its information.
class MetadataUnquietPeriod
{
public:
    explicit MetadataUnquietPeriod(UTF16String inPath) : mPath(std::move(inPath))
    {
        MetadataManager::UnquietPeriodBegin(mPath);
    }
    ~MetadataUnquietPeriod() { MetadataManager::UnquietPeriodEnd(mPath); }
    MetadataUnquietPeriod(const MetadataUnquietPeriod&) = delete;
    MetadataUnquietPeriod& operator=(const MetadataUnquietPeriod&) = delete;

private:
    const UTF16String mPath;
};

/// Whether a filter lists the extension (folded, with its dot). The filter is cut at every separator character;
/// each piece counts up to its first ';'.
bool FilterListsExtension(std::u16string_view inFilter, std::u16string_view inSeparators,
                          const UTF16String& inFoldedExtension)
{
    std::size_t start = 0;
    while (start < inFilter.size())
    {
        std::size_t end = inFilter.find_first_of(inSeparators, start);
        if (end == std::u16string_view::npos)
            end = inFilter.size();
        std::u16string_view token = inFilter.substr(start, end - start);
        token = token.substr(0, token.find(u';'));
        if (!token.empty() && noxcore::utility::FoldCase(u"." + UTF16String(token)) == inFoldedExtension)
            return true;
        start = end + 1;
    }
    return false;
}

/// The module opens the path: one of its file types lists the path's extension, whatever its case, or the
/// system's file type of the path is one of them.
bool ModuleClaimsFile(const ImporterModule& inModule, const UTF16String& inPath)
{
    FileDescList fileTypes;
    inModule.GetSupportedFileTypes(fileTypes);

    const UTF16String separators = noxcore::config::Localizer::Get().Lookup(kExtensionPrefixText);
    const UTF16String extension = noxcore::utility::FoldCase(ZEP::PathUtils::GetExtensionPart(inPath));
    if (std::any_of(fileTypes.begin(), fileTypes.end(), [&](const FileDesc& inType) {
            return FilterListsExtension(inType.mExtensionFilter, separators, extension);
        }))
        return true;

    const std::uint32_t systemType = ZEP::File::GetOSFileType(inPath);
    return systemType != 0 && std::any_of(fileTypes.begin(), fileTypes.end(),
                                          [&](const FileDesc& inType) { return inType.mFileType == systemType; });
}
} // namespace

std::int32_t FileImporter::Open(const UTF16String& inFilePath, bool& outOneGroup, MF::BinaryData& ioSettings,
                                BE::DependencyMap& ioInformation, bool inNoPrompt)
{
    NOX_INPUT_CONTRACT(!inFilePath.empty());
    const ZEP::InterfaceRef<ImporterModule> module = GetImporterModule();
    if (!ModuleClaimsFile(*module, inFilePath))
        return kResultUnreadableFile;

    const UTF16String normalizedPath = ZEP::PathUtils::ToNormalizedPath(inFilePath);
    const UTF16String modulePath = module->GetPath();
    const noxmediatypes::FrameRate frameRate = GetInitFrameRate();

    Guid mediaState;
    std::int32_t result = noxcore::kResultSuccess;
    if (RestoreImporterStateFromMediaAcceleratorDatabase(
            inFilePath, normalizedPath, ioSettings,
            GetImporterStateBaseHash2(normalizedPath, ioSettings, frameRate, modulePath), mediaState, result))
    {
        if (noxcore::Succeeded(result))
            MakeKnownToFileCache(inFilePath, ioSettings);
        return result;
    }
    if (mediaState.IsNull())
        mediaState = ComputeMediaState(normalizedPath);

    result =
        OpenThroughPlugin(inFilePath, normalizedPath, outOneGroup, ioSettings, ioInformation, inNoPrompt, mediaState,
                          GetImporterStateBaseHash2(normalizedPath, ioSettings, frameRate, modulePath));
    // The plug-in may have changed the settings while it read them, and the settings are part of the key.
    if (noxcore::Succeeded(result))
    {
        SaveImporterStateToMediaAcceleratorDatabase(
            normalizedPath, GetImporterStateBaseHash2(normalizedPath, ioSettings, frameRate, modulePath), mediaState,
            result);
        MakeKnownToFileCache(inFilePath, ioSettings);
    }
    return result;
}

std::int32_t FileImporter::OpenThroughPlugin(const UTF16String& inFilePath, const UTF16String& inNormalizedPath,
                                             bool& outOneGroup, MF::BinaryData& ioSettings,
                                             BE::DependencyMap& ioInformation, bool inNoPrompt,
                                             const Guid& inMediaState, const Guid& inStateKey)
{
    const MetadataUnquietPeriod period(inNormalizedPath);
    const noxcore::threads::RecursiveMutexLock lock(*GetMutex(), "FileImporter::Open");
    {
        const Members::WritePtr members(mMembers, "SharedObject/FileImporter::Open2");
        members->mInstanceString = inFilePath;
        members->mNormalizedPath = inNormalizedPath;
        members->mMediaState = inMediaState;
    }

    const UTF16String title = ZEP::PathUtils::GetFullFilePart(inFilePath);
    const ZEP::InterfaceRef<IImporterInstance> first = GetInstance(0);
    first->SetTitle(title);
    first->SetPath(inFilePath);

    ReadXMPData();

    // A failure is remembered (when it says something lasting about the file), and the counts are published so
    // that they agree with whatever the lists hold.
    const auto fail = [&](std::int32_t inResult, bool inDisable) {
        SaveImporterStateToMediaAcceleratorDatabase(inNormalizedPath, inStateKey, inMediaState, inResult);
        if (inDisable)
            DisableInstances();
        PublishCounts();
        return inResult;
    };

    std::int32_t result = first->Open();
    if (noxcore::Failed(result))
        return fail(result, false);

    ClearStreamsAndFiles();
    const ZEP::InterfaceRef<IPluginModule> module = GetModule();
    bool moreFiles = true;
    while (moreFiles)
    {
        bool oneGroup = false;
        UTF16String unusedText;
        result =
            ReadInfo(ioSettings, ioInformation, GetInitFrameRate(), GetInitSecondFrameRate(), GetInitBounds(),
                     GetInitPixelAspectRatio(), StreamGroupListSize(), moreFiles, oneGroup, inNoPrompt, unusedText);
        if (StreamGroupListSize() == 1)
            outOneGroup = oneGroup;
        if (noxcore::Failed(result))
            return fail(result, true);
        if (!moreFiles)
            break;

        // The next group's own plug-in file, with a mutex of its own: only instance 0 locks with the importer.
        const std::uint64_t groupIndex = StreamGroupListSize();
        const ZEP::InterfaceRef<IImporterInstance> next = NewImporterInstance();
        AddInstance(next);
        ZEP::InterfaceRef<ImporterInstance>(next)->Init(module, GetFileType(), false, GetCallbackInstanceID(),
                                                        static_cast<std::uint32_t>(groupIndex), {}, nullptr);
        next->SetPath(inFilePath);
        next->SetTitle(title);
        result = next->Open();
        if (noxcore::Failed(result))
            return fail(result, true);
    }

    PublishCounts();
    {
        const Members::WritePtr members(mMembers, "SharedObject/FileImporter::Open3");
        members->mSettingsData = ioSettings;
        members->mMediaState = inMediaState;
    }
    return result;
}

void FileImporter::OnClosedCaptionScanComplete(bool inStreamsAdded)
{
    // Every scan changes what the record holds: the captions of its streams (in their cache files), or their count.
    // The record is written before the notices go out, so that whoever acts on them finds it in place. The
    // importer's mutex comes first, then the shared members, as on every other road; the notices go out after both.
    {
        const noxcore::threads::RecursiveMutexLock lock(*GetMutex(), "FileImporter::OnClosedCaptionScanComplete");
        const UTF16String modulePath = GetImporterModule()->GetPath();
        UTF16String normalizedPath;
        Guid stateKey;
        {
            const Members::ReadPtr members(mMembers);
            normalizedPath = members->mNormalizedPath;
            stateKey =
                GetImporterStateBaseHash2(normalizedPath, members->mSettingsData, GetInitFrameRate(), modulePath);
        }
        SaveImporterStateToMediaAcceleratorDatabase(normalizedPath, stateKey, ComputeMediaState(normalizedPath),
                                                    noxcore::kResultSuccess);
    }
    Importer::OnClosedCaptionScanComplete(inStreamsAdded);
}

Guid FileImporter::ComputeMediaState(const UTF16String& inNormalizedPath)
{
    if (noxcore::debug::DebugDatabase::Instance().GetFlag(u"ML.SimulateGrowingFiles") || mUniqueMediaState)
        return Guid::CreateUnique();
    Guid state;
    GetContentStateFromPlugin(inNormalizedPath, state);
    if (!state.IsNull())
        return state;
    return MakeFileDateContentState(inNormalizedPath);
}

void FileImporter::DisableInstances()
{
    for (const ZEP::InterfaceRef<IImporterInstance>& instance : CopyInstances())
        if (instance)
            instance->Disable();
}

std::size_t FileImporter::StreamGroupListSize() const
{
    return CopyContents().mStreamGroups.size();
}
} // namespace ML
