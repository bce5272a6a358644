// The caption importer: ".scc" (CEA-608 byte pairs with timecodes) and ".ttml" (Timed Text Markup Language) files.
//
// What it answers: initialisation (it provides closed captions), the version probes, its two file types, the life
// of an opened file (open, file information, quiet, close) and the caption scan (initiate, next block, complete).
// A caption file has no picture and no sound of its own: its file information says so, with a frame size and rate
// that the host's caption stream draws at. Every other request is unsupported.
#include "CaptionFile.h"

#include "Plugin/ImporterPlugin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>

namespace
{
using CaptionsImporter::CaptionFile;

constexpr std::uint32_t FourCC(const char (&inCode)[5])
{
    return static_cast<std::uint32_t>(inCode[0]) << 24 | static_cast<std::uint32_t>(inCode[1]) << 16 |
           static_cast<std::uint32_t>(inCode[2]) << 8 | static_cast<std::uint32_t>(inCode[3]);
}

constexpr std::uint32_t kImporterID = FourCC("HLVN");
constexpr std::uint32_t kFileTypeScc = FourCC("SCC ");
constexpr std::uint32_t kFileTypeTtml = FourCC("TTML");
constexpr std::int64_t kNoFileReference = -1;
/// What kImpSelNextCaption answers after the last block: any failure is the normal end of a scan.
constexpr std::int32_t kEndOfCaptions = kImpErrOther;
/// Caption files are small; anything larger is no caption file.
constexpr long kMaximumFileBytes = 64L << 20;
/// The picture that the captions are drawn on when the host has asked for none: 1080-line video at 29.97.
constexpr std::int32_t kDefaultWidth = 1920;
constexpr std::int32_t kDefaultHeight = 1080;
constexpr std::int32_t kDefaultScale = 30000;
constexpr std::int32_t kDefaultSampleSize = 1001;

struct FileType
{
    std::uint32_t fileType;
    const char* shortName;
    const char* extension;
    CaptionFile::Kind kind;
};
constexpr FileType kFileTypes[] = {
    {kFileTypeScc, "Scenarist Closed Captions", "scc", CaptionFile::Kind::Scc},
    {kFileTypeTtml, "Timed Text Markup Language", "ttml", CaptionFile::Kind::Ttml},
};

/// A table of the plug-in's own blocks handed to the host, so that a pointer that is not one of them is refused
/// instead of followed. Built on first use and never destroyed: no plug-in code runs after main.
template <class T>
class Handles
{
public:
    static Handles& Instance()
    {
        static Handles* const sInstance = new Handles;
        return *sInstance;
    }
    void* Add(std::shared_ptr<T> inValue)
    {
        std::lock_guard lock(mMutex);
        void* const handle = inValue.get();
        mValues.emplace(handle, std::move(inValue));
        return handle;
    }
    std::shared_ptr<T> Find(const void* inHandle)
    {
        std::lock_guard lock(mMutex);
        const auto found = mValues.find(inHandle);
        return found == mValues.end() ? nullptr : found->second;
    }
    bool Remove(const void* inHandle)
    {
        std::shared_ptr<T> removed;
        std::lock_guard lock(mMutex);
        const auto found = mValues.find(inHandle);
        if (found == mValues.end())
            return false;
        removed = std::move(found->second);
        mValues.erase(found);
        return true;
    }

private:
    std::mutex mMutex;
    std::map<const void*, std::shared_ptr<T>> mValues; // guarded by mMutex
};

/// An opened file: the parsed content, shared with the scans of it.
struct OpenedFile
{
    std::shared_ptr<const CaptionFile> content;
};

/// A running scan: how far it has come through its file.
struct Scan
{
    std::shared_ptr<const CaptionFile> content;
    std::size_t next = 0; // the next block, or the next byte of the TTML text
};

using Files = Handles<OpenedFile>;
using Scans = Handles<Scan>;

/// The host's UTF-16 path as the file system's bytes: U+DC80..U+DCFF stand for bytes that were not UTF-8.
std::optional<std::string> LocalPath(const ImpUTF16Char* inPath)
{
    if (!inPath || !*inPath)
        return std::nullopt;
    std::string path;
    for (const ImpUTF16Char* unit = inPath; *unit; ++unit)
    {
        std::uint32_t code = *unit;
        if (code >= 0xDC80 && code <= 0xDCFF)
        {
            path.push_back(static_cast<char>(code - 0xDC00));
            continue;
        }
        if (code >= 0xD800 && code <= 0xDBFF)
        {
            if (unit[1] < 0xDC00 || unit[1] > 0xDFFF)
                return std::nullopt;
            code = 0x10000 + ((code - 0xD800) << 10) + (*++unit - 0xDC00);
        }
        else if (code >= 0xDC00 && code <= 0xDFFF)
            return std::nullopt;
        if (code < 0x80)
            path.push_back(static_cast<char>(code));
        else if (code < 0x800)
            path.append({static_cast<char>(0xC0 | code >> 6), static_cast<char>(0x80 | (code & 0x3F))});
        else if (code < 0x10000)
            path.append({static_cast<char>(0xE0 | code >> 12), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                         static_cast<char>(0x80 | (code & 0x3F))});
        else
            path.append({static_cast<char>(0xF0 | code >> 18), static_cast<char>(0x80 | ((code >> 12) & 0x3F)),
                         static_cast<char>(0x80 | ((code >> 6) & 0x3F)), static_cast<char>(0x80 | (code & 0x3F))});
    }
    return path;
}

const FileType* FileTypeOfPath(const std::string& inPath)
{
    const auto dot = inPath.find_last_of("./");
    if (dot == std::string::npos || inPath[dot] != '.')
        return nullptr;
    std::string extension = inPath.substr(dot + 1);
    for (char& character : extension)
        if (character >= 'A' && character <= 'Z')
            character = static_cast<char>(character - 'A' + 'a');
    for (const FileType& type : kFileTypes)
        if (extension == type.extension)
            return &type;
    return nullptr;
}

std::int32_t ReadWholeFile(const std::string& inPath, std::string& outText)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(inPath.c_str(), "rb"), &std::fclose);
    if (!file)
        return kImpErrFileReadFailed;
    if (std::fseek(file.get(), 0, SEEK_END) != 0)
        return kImpErrFileReadFailed;
    const long size = std::ftell(file.get());
    if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return kImpErrFileReadFailed;
    if (size == 0 || size > kMaximumFileBytes)
        return kImpErrBadHeader;
    outText.resize(static_cast<std::size_t>(size));
    if (std::fread(outText.data(), 1, outText.size(), file.get()) != outText.size())
        return kImpErrFileReadFailed;
    return kImpErrNone;
}

std::int32_t Initialize(ImporterCapabilities* ioCapabilities)
{
    if (!ioCapabilities)
        return kImpErrOther;
    ioCapabilities->importerID = kImporterID;
    ioCapabilities->canProvideClosedCaptions = 1;
    return kImpInitCacheable;
}

std::int32_t GetFileTypeByIndex(std::intptr_t inIndex, ImporterFileTypeRecord* outRecord)
{
    if (inIndex < 0 || static_cast<std::size_t>(inIndex) >= std::size(kFileTypes))
        return kImpNoMoreFileTypes;
    if (!outRecord)
        return kImpErrOther;
    const FileType& type = kFileTypes[inIndex];
    outRecord->fileType = type.fileType;
    outRecord->flags = kImpFileTypeFlagAudioVideo;
    std::snprintf(outRecord->shortName, sizeof outRecord->shortName, "%s", type.shortName);
    // Zero-terminated extensions ended by an empty one: the record is zeroed, so the second zero is there.
    std::snprintf(outRecord->extensions, sizeof outRecord->extensions - 1, "%s", type.extension);
    return kImpErrNone;
}

std::int32_t OpenFile(std::int64_t* ioFileReference, ImporterOpenRecord* ioRecord)
{
    if (!ioFileReference || !ioRecord)
        return kImpErrOther;
    if (ioRecord->privateData)
    {
        // A reopen after quiet: the content was kept.
        if (!Files::Instance().Find(ioRecord->privateData))
            return kImpErrFileNotOpen;
        *ioFileReference = 0;
        return kImpErrNone;
    }
    if (ioRecord->instanceIndex != 0)
        return kImpErrNoMedia;
    const auto path = LocalPath(ioRecord->path);
    if (!path)
        return kImpErrUnsupported;
    const FileType* type = FileTypeOfPath(*path);
    if (!type)
        return kImpErrUnsupported;
    std::string text;
    if (const std::int32_t result = ReadWholeFile(*path, text); result != kImpErrNone)
        return result;
    auto opened = std::make_shared<OpenedFile>();
    if (const std::int32_t result = CaptionFile::Parse(type->kind, std::move(text), opened->content);
        result != kImpErrNone)
        return result;
    ioRecord->privateData = Files::Instance().Add(std::move(opened));
    ioRecord->extraMemory = 0;
    *ioFileReference = 0;
    return kImpErrNone;
}

std::int32_t QuietFile(std::int64_t* ioFileReference, void* inPrivateData)
{
    // Nothing is held open: the content is in memory.
    if (!Files::Instance().Find(inPrivateData))
        return kImpErrFileNotOpen;
    if (ioFileReference)
        *ioFileReference = kNoFileReference;
    return kImpErrNone;
}

std::int32_t CloseFile(std::int64_t* ioFileReference, void* inPrivateData)
{
    if (!Files::Instance().Remove(inPrivateData))
        return kImpErrFileNotOpen;
    if (ioFileReference)
        *ioFileReference = kNoFileReference;
    return kImpErrNone;
}

std::int32_t GetFileInfo(imFileInfoRec8* ioInfo)
{
    if (!ioInfo)
        return kImpErrOther;
    const auto opened = Files::Instance().Find(ioInfo->privateData);
    if (!opened)
        return kImpErrFileNotOpen;
    if (ioInfo->instanceIndex != 0)
        return kImpErrNoMedia;
    ioInfo->hasVideo = 0;
    ioInfo->hasAudio = 0;
    if (ioInfo->width <= 0 || ioInfo->height <= 0)
    {
        ioInfo->width = kDefaultWidth;
        ioInfo->height = kDefaultHeight;
    }
    if (ioInfo->vidScale <= 0 || ioInfo->vidSampleSize <= 0)
    {
        ioInfo->vidScale = kDefaultScale;
        ioInfo->vidSampleSize = kDefaultSampleSize;
    }
    ioInfo->durationKind = kImpDurationFixed;
    return kImpErrNone;
}

std::int32_t InitiateCaptionScan(imInitiateAsyncClosedCaptionScanRec* ioRecord)
{
    if (!ioRecord)
        return kImpErrOther;
    const auto opened = Files::Instance().Find(ioRecord->privateData);
    if (!opened)
        return kImpErrFileNotOpen;
    const CaptionFile& content = *opened->content;
    if (content.GetKind() == CaptionFile::Kind::Scc)
    {
        ioRecord->timeScale = CaptionsImporter::kSccTimeScale;
        ioRecord->sampleDuration = 1;
        ioRecord->sampleCount = content.GetSampleCount();
    }
    ioRecord->scanData = Scans::Instance().Add(std::make_shared<Scan>(Scan{.content = opened->content}));
    return kImpErrNone;
}

/// The next block of an ".scc" file into the host's buffer, or the next piece of a TTML document.
std::int32_t NextCaption(ImporterNextCaptionRecord* ioRecord)
{
    if (!ioRecord)
        return kImpErrOther;
    const auto scan = Scans::Instance().Find(ioRecord->scanData);
    if (!scan)
        return kImpErrOther;
    const CaptionFile& content = *scan->content;
    ioRecord->captionFormat = content.GetCaptionFormat();
    ioRecord->timeScale = content.GetKind() == CaptionFile::Kind::Scc ? CaptionsImporter::kSccTimeScale : 1;
    ioRecord->sampleDuration = 1;
    if (content.GetKind() == CaptionFile::Kind::Scc)
    {
        const auto& blocks = content.GetBlocks();
        if (scan->next >= blocks.size() || !ioRecord->data)
            return kEndOfCaptions;
        const auto& block = blocks[scan->next++];
        const std::size_t size = std::min<std::size_t>(
            {block.bytes.size(), static_cast<std::size_t>(ioRecord->byteCount), kImpCaptionDataBufferSize});
        std::memcpy(ioRecord->data, block.bytes.data(), size);
        ioRecord->byteCount = size;
        ioRecord->samplePosition = block.samplePosition;
        ioRecord->progress = static_cast<float>(scan->next) / static_cast<float>(blocks.size());
        return kImpErrNone;
    }
    const std::string_view text = content.GetText();
    if (scan->next >= text.size())
        return kEndOfCaptions;
    const std::size_t size = std::min<std::size_t>(text.size() - scan->next, sizeof ioRecord->text);
    std::memcpy(ioRecord->text, text.data() + scan->next, size);
    scan->next += size;
    ioRecord->byteCount = size;
    ioRecord->samplePosition = 0;
    ioRecord->progress = static_cast<float>(scan->next) / static_cast<float>(text.size());
    return kImpErrNone;
}

std::int32_t CompleteCaptionScan(ImporterCompleteCaptionScanRecord* ioRecord)
{
    if (!ioRecord || !Scans::Instance().Remove(ioRecord->scanData))
        return kImpErrOther;
    ioRecord->scanData = nullptr;
    return kImpErrNone;
}

std::int32_t Dispatch(std::int32_t inSelector, void* inParam1, void* inParam2)
{
    switch (inSelector)
    {
    case kImpSelInit:
        return Initialize(static_cast<ImporterCapabilities*>(inParam1));
    case kImpSelShutdown:
        return kImpErrNone;
    case kImpSelProbeVersion7:
        return kImpSupportsVersion7;
    case kImpSelProbeVersion8:
        return kImpSupportsVersion8;
    case kImpSelSubtypeNameList:
        return kImpErrNone; // no subtypes: the block pointer stays null
    case kImpSelFileTypeByIndex:
        return GetFileTypeByIndex(reinterpret_cast<std::intptr_t>(inParam1),
                                  static_cast<ImporterFileTypeRecord*>(inParam2));
    case kImpSelOpenFile:
        return OpenFile(static_cast<std::int64_t*>(inParam1), static_cast<ImporterOpenRecord*>(inParam2));
    case kImpSelQuietFile:
        return QuietFile(static_cast<std::int64_t*>(inParam1), inParam2);
    case kImpSelCloseFile:
        return CloseFile(static_cast<std::int64_t*>(inParam1), inParam2);
    case kImpSelGetFileInfo:
        return GetFileInfo(static_cast<imFileInfoRec8*>(inParam2));
    case kImpSelInitiateCaptionScan:
        return InitiateCaptionScan(static_cast<imInitiateAsyncClosedCaptionScanRec*>(inParam1));
    case kImpSelNextCaption:
        return NextCaption(static_cast<ImporterNextCaptionRecord*>(inParam1));
    case kImpSelCompleteCaptionScan:
        return CompleteCaptionScan(static_cast<ImporterCompleteCaptionScanRecord*>(inParam1));
    default:
        return kImpErrUnsupported;
    }
}
} // namespace

IMP_DECLARE_IMPORTER_ID(kImporterID)

IMP_ENTRY_POINT xImportEntry(int32_t inSelector, ImporterCallRecord*, void* inParam1, void* inParam2)
{
    // Nothing may unwind into the host: an exception (memory running out, most likely) becomes a result.
    try
    {
        return Dispatch(inSelector, inParam1, inParam2);
    }
    catch (const std::bad_alloc&)
    {
        return kImpErrOutOfMemory;
    }
    catch (...)
    {
        return kImpErrOther;
    }
}
