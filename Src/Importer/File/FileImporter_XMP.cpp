// The XMP of an opened file: loaded once into the importer, the values that the members keep derived from it, the
// change states of its parts, and the document ID and content state of any path with a process-wide cache.
#include "ML/Inc/Importer/FileImporter.h"

#include "BackEnd/Backend.h"
#include "Core/GeneralResults.h"
#include "Foundation/MixHash.h"
#include "Foundation/PathUtils.h"
#include "Importer/Metadata/CoreProperties.h"
#include "IntakeHub/IntakeHub.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "ML/Inc/Importer/MetadataManager.h"
#include "XMP/XMPDocOps.h"
#include "XMP/XMPNamespaces.h"
#include "XMP/XMPUtils.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace ML
{
namespace
{
using noxcore::threads::RecursiveMutex;
using noxcore::threads::RecursiveMutexLock;
using noxcore::utility::Guid;
using Members = ZEP::SharedObject<FileImporterMembers>;

constexpr char kDocumentIDProperty[] = "DocumentID";
constexpr char kPixelAspectRatioProperty[] = "videoPixelAspectRatio";
constexpr char kVideoFieldOrderProperty[] = "videoFieldOrder";
constexpr char kPreviewRenderOriginalHadNoAlphaProperty[] = "previewRenderOriginalHadNoAlpha";

/// The parts whose change states are kept when the XMP is loaded, besides those that GetMetadataState adds.
constexpr char kWholeDocumentPart[] = "/";
constexpr char kTracksPart[] = "/metadata/xmpDM/Tracks";

/// The texts of xmpDM:videoFieldOrder, compared case by case.
constexpr std::array<std::pair<std::string_view, noxmediatypes::FieldType>, 3> kFieldOrderTexts{{
    {"Progressive", noxmediatypes::kFieldType_Progressive},
    {"Upper", noxmediatypes::kFieldType_UpperFirst},
    {"Lower", noxmediatypes::kFieldType_LowerFirst},
}};

struct DocumentIDCacheEntry
{
    XMPDate mFileDate; // all zero when the file's date was unknown: such an entry never answers
    Guid mDocumentID;
    Guid mContentStateID;
};

/// The IDs of paths computed so far, by normalized path. Lives for the process and is emptied by shutdown.
struct DocumentIDCache
{
    RecursiveMutex mMutex;
    std::map<UTF16String, DocumentIDCacheEntry> mEntries; // guarded by mMutex
};

/// Never destroyed: a thread may still ask for IDs while the process ends.
DocumentIDCache& TheDocumentIDCache()
{
    static DocumentIDCache& sCache = *new DocumentIDCache;
    return sCache;
}

/// The IDs cached for the path while the file still has the date they were computed for.
bool LookUpDocumentIDs(const UTF16String& inPath, const XMPDate& inFileDate, Guid& outDocumentID, Guid& outContentState)
{
    DocumentIDCache& cache = TheDocumentIDCache();
    const RecursiveMutexLock lock(cache.mMutex);
    const auto entry = cache.mEntries.find(inPath);
    if (entry == cache.mEntries.end() || !FileImporter::XMPDatesEqual(entry->second.mFileDate, inFileDate))
        return false;
    outDocumentID = entry->second.mDocumentID;
    outContentState = entry->second.mContentStateID;
    return true;
}

/// A newer computation replaces what the path had: an entry of an older date would never answer again.
void StoreDocumentIDs(const UTF16String& inPath, const DocumentIDCacheEntry& inEntry)
{
    DocumentIDCache& cache = TheDocumentIDCache();
    const RecursiveMutexLock lock(cache.mMutex);
    cache.mEntries.insert_or_assign(inPath, inEntry);
}

/// A packet as an XMP object; empty when it does not parse, which counts as a failed read.
std::optional<SXMPMeta> ParsePacket(const MF::BinaryData& inPacket)
{
    try
    {
        const std::string text = inPacket.AsText();
        return SXMPMeta(text.data(), text.size());
    }
    catch (const XMP_Error&)
    {
        return std::nullopt;
    }
}

/// The leading decimal number of a piece, as a C reading of an integer takes it: spaces, a sign, digits, and
/// whatever follows ignored. 0 when there are no digits or the number does not fit in 32 bits.
std::int64_t LeadingNumber(std::string_view inText)
{
    std::size_t at = inText.find_first_not_of(" \t");
    if (at == std::string_view::npos)
        return 0;
    bool negative = false;
    if (inText[at] == '+' || inText[at] == '-')
        negative = inText[at++] == '-';
    std::int64_t value = 0;
    for (; at < inText.size() && inText[at] >= '0' && inText[at] <= '9'; ++at)
    {
        value = value * 10 + (inText[at] - '0');
        if (value > std::numeric_limits<std::int32_t>::max())
            return 0;
    }
    return negative ? -value : value;
}

/// "16/15": the pieces between runs of '/', up to the first empty piece, so that "/16" has none.
std::vector<std::string_view> SlashPieces(std::string_view inText)
{
    std::vector<std::string_view> pieces;
    while (!inText.empty())
    {
        const std::size_t end = inText.find('/');
        const std::string_view piece = inText.substr(0, end);
        if (piece.empty())
            break;
        pieces.push_back(piece);
        if (end == std::string_view::npos)
            break;
        inText.remove_prefix(end);
        inText.remove_prefix(std::min(inText.find_first_not_of('/'), inText.size()));
    }
    return pieces;
}

/// Two pieces give a ratio, square when either is not a positive number; any other text says nothing.
noxmediatypes::PixelAspectRatio PixelAspectRatioFromText(std::string_view inText)
{
    const std::vector<std::string_view> pieces = SlashPieces(inText);
    if (pieces.size() != 2)
        return noxmediatypes::kPixelAspectRatio_Unknown;
    const std::int64_t numerator = LeadingNumber(pieces[0]);
    const std::int64_t denominator = LeadingNumber(pieces[1]);
    if (numerator < 1 || denominator < 1)
        return noxmediatypes::kPixelAspectRatio_Square;
    return {static_cast<std::int32_t>(numerator), static_cast<std::int32_t>(denominator)};
}

noxmediatypes::FieldType FieldTypeFromText(std::string_view inText)
{
    for (const auto& [text, fieldType] : kFieldOrderTexts)
        if (inText == text)
            return fieldType;
    return noxmediatypes::kFieldType_Unknown;
}

/// What the members keep of the XMP itself.
struct XMPDerivedValues
{
    noxmediatypes::PixelAspectRatio mPixelAspectRatio = noxmediatypes::kPixelAspectRatio_Unknown;
    noxmediatypes::FieldType mFieldType = noxmediatypes::kFieldType_Unknown;
    bool mPreviewRenderOriginalHadNoAlpha = false;
};

/// A property that is absent, or that is not a value of its kind (a structure, a flag that reads as no flag),
/// leaves its default: a file's odd metadata must not keep it from opening.
XMPDerivedValues DeriveValues(const SXMPMeta& inXMP)
{
    XMPDerivedValues values;
    try
    {
        std::string text;
        if (inXMP.GetProperty(kXMP_NS_DM, kPixelAspectRatioProperty, &text, nullptr))
            values.mPixelAspectRatio = PixelAspectRatioFromText(text);
        if (inXMP.GetProperty(kXMP_NS_DM, kVideoFieldOrderProperty, &text, nullptr))
            values.mFieldType = FieldTypeFromText(text);
    }
    catch (const XMP_Error&)
    {
    }
    try
    {
        bool noAlpha = false;
        if (inXMP.GetProperty_Bool(kXMP_NS_DM, kPreviewRenderOriginalHadNoAlphaProperty, &noAlpha, nullptr))
            values.mPreviewRenderOriginalHadNoAlpha = noAlpha;
    }
    catch (const XMP_Error&)
    {
    }
    return values;
}

/// The change ID of a part, hashed; false when the part has none.
bool ReadPartState(const SXMPMeta& inXMP, std::string_view inPartName, Guid& outState)
{
    SXMPMeta tree(inXMP); // another handle of the same tree: the document operations only read it
    SXMPDocOps document;
    document.OpenXMP(&tree, "");
    std::string changeID;
    if (!document.GetPartChangeID(inPartName, &changeID) || changeID.empty())
        return false;
    outState = FileImporter::HashPartChangeID(changeID);
    return true;
}

const char* PartOrDefault(const std::string& inPartName)
{
    return inPartName.empty() ? FileImporter::kXMPPartID_Metadata : inPartName.c_str();
}
} // namespace

bool FileImporter::ReadsMayWriteIDs()
{
    const ZEP::InterfaceRef<BE::IBackend> backend = BE::GetBackend();
    const ZEP::InterfaceRef<BE::IPreferences> preferences = backend->GetPreferences();
    BE::SerializeableValue<bool> mayWrite(false);
    BE::ReadPreference(*preferences, BE::kPrefsWriteIDsOnRead, mayWrite);
    return mayWrite.Get();
}

void FileImporter::ReadXMPData()
{
    const bool allowIDWrite = ReadsMayWriteIDs();

    UTF16String path;
    bool readSucceeded = false;
    bool canWrite = false;
    XMPDerivedValues derived;
    Guid wholeDocumentState;
    Guid tracksState;
    {
        // Held through the read: every XMP operation of this importer waits for the file.
        const RecursiveMutexLock lock(*GetMutex(), "FileImporter::ReadXMPData");
        {
            const Members::WritePtr members(mMembers, "SharedObject/FileImporter::ReadXMPData");
            if (members->mXMPDataRead)
                return;
            // Set before the read: a failed read is not tried again until the file is refreshed.
            members->mXMPDataRead = true;
            path = members->mNormalizedPath;
        }

        MF::BinaryData packet;
        bool noContentState = false;
        readSucceeded =
            noxcore::Succeeded(IntakeHub::ReadMetadataFromPath(path, allowIDWrite, packet, canWrite, noContentState));
        std::optional<SXMPMeta> xmp;
        if (readSucceeded)
            xmp = ParsePacket(packet);
        readSucceeded = xmp.has_value();
        // After a failed load the object no longer stands for the file: nothing is written from it.
        mXMPHoldsFilePacket = readSucceeded;
        if (readSucceeded)
        {
            mXMPMeta = std::make_unique<SXMPMeta>(std::move(*xmp));
            mXMPNoContentState = noContentState;
            derived = DeriveValues(*mXMPMeta);
            ReadMetadataState(kWholeDocumentPart, wholeDocumentState);
            ReadMetadataState(kTracksPart, tracksState);
        }
    }

    Guid documentID;
    Guid contentState;
    ReadXMPStateID(documentID, contentState, path, readSucceeded);

    const Members::WritePtr members(mMembers);
    if (readSucceeded)
    {
        members->mFormatSupportsXMPWrite = canWrite;
        members->mFieldType = derived.mFieldType;
        members->mPixelAspectRatio = derived.mPixelAspectRatio;
        members->mPreviewRenderOriginalHadNoAlpha = derived.mPreviewRenderOriginalHadNoAlpha;
    }
    members->mDocumentID = documentID;
    members->mContentStateID = contentState;
    members->mMetadataStateMap.clear();
    if (!wholeDocumentState.IsNull())
        members->mMetadataStateMap.emplace(kWholeDocumentPart, wholeDocumentState);
    if (!tracksState.IsNull())
        members->mMetadataStateMap.emplace(kTracksPart, tracksState);
}

void FileImporter::ReadXMPStateID(Guid& ioDocumentID, Guid& ioContentState, const UTF16String& inPath,
                                  bool inReadSucceeded)
{
    std::int32_t result = kResultNoXMPState;
    {
        const RecursiveMutexLock lock(*GetMutex(), "FileImporter::ReadXMPStateID");
        ReadXMPData();
        if (!mXMPNoContentState && inReadSucceeded)
            result = GetDocumentIDAndContentState(mXMPMeta.get(), ioDocumentID, ioContentState);
    }
    if (noxcore::Succeeded(result))
    {
        CacheDocumentIDAndContentState(inPath, ioDocumentID, ioContentState);
        return;
    }

    // IDs from the file's name, creation, size and date, the same on every open of the unchanged file. They are
    // not cached: the next read by path may find real ones.
    UTF16String normalizedPath;
    {
        const Members::ReadPtr members(mMembers);
        normalizedPath = members->mNormalizedPath;
    }
    const XMPDate fileDate = MetadataManager::GetFileModificationDate(normalizedPath);
    MetadataManager::ComputeXMPDocumentAndStateIDs(normalizedPath, &fileDate, &ioDocumentID, &ioContentState);
}

std::int32_t FileImporter::GetDocumentIDAndContentState(const SXMPMeta* inXMP, Guid& outDocumentID,
                                                        Guid& outContentState)
{
    outDocumentID = {};
    outContentState = {};
    if (inXMP == nullptr)
        return kResultNoXMPState;
    try
    {
        std::string documentID;
        // An empty ID is no ID: its hash would be the all-zero Guid.
        if (!inXMP->GetProperty(kXMP_NS_XMP_MM, kDocumentIDProperty, &documentID, nullptr) || documentID.empty())
            return kResultNoXMPState;
        Guid contentState;
        if (ReadPartState(*inXMP, kXMPPartID_Content, contentState))
        {
            // The identifier text is hashed, not parsed: IDs of other programs need not be Guids.
            outDocumentID = HashPartChangeID(documentID);
            outContentState = contentState;
            return noxcore::kResultSuccess;
        }
    }
    catch (...)
    {
    }
    outDocumentID = {};
    outContentState = {};
    return kResultNoXMPState;
}

Guid FileImporter::HashPartChangeID(const std::string& inText)
{
    if (inText.empty())
        return {};
    ZEP::MixHash hash;
    hash.MixInText(inText);
    return ZEP::MixHashToGuid(hash);
}

bool FileImporter::XMPDatesEqual(const XMPDate& inLeft, const XMPDate& inRight)
{
    const XMPDate unknown{};
    return !(inLeft == unknown) && !(inRight == unknown) && SXMPUtils::CompareDateTime(inLeft, inRight) == 0;
}

std::int32_t FileImporter::ReadMetadataState(const std::string& inPartName, Guid& outState)
{
    const RecursiveMutexLock lock(*GetMutex(), "FileImporter::ReadMetadataState");
    if (!mXMPMeta)
        return kResultNoXMPState;
    try
    {
        if (ReadPartState(*mXMPMeta, PartOrDefault(inPartName), outState))
            return noxcore::kResultSuccess;
    }
    catch (...)
    {
    }
    return kResultNoXMPState;
}

noxcore::Result FileImporter::GetMetadataState(Guid& outState, const std::string& inPartName)
{
    const std::string part = PartOrDefault(inPartName);
    {
        const Members::ReadPtr members(mMembers, "SharedObject/FileImporter::GetMetadataState1");
        if (!members->mFormatSupportsXMPWrite)
            return kResultUnsupported;
        const auto known = members->mMetadataStateMap.find(part);
        if (known != members->mMetadataStateMap.end())
        {
            outState = known->second;
            return noxcore::kResultSuccess;
        }
    }

    // The members are checked in before the importer's mutex is taken: the two are never held the other way round.
    std::int32_t result = kResultNoXMPState;
    {
        const RecursiveMutexLock lock(*GetMutex(), "FileImporter::GetMetadataState2");
        ReadXMPData();
        result = ReadMetadataState(part, outState);
    }
    if (noxcore::Failed(result))
        return result;

    const Members::WritePtr members(mMembers, "SharedObject/FileImporter::GetMetadataState3");
    members->mMetadataStateMap.try_emplace(part, outState);
    return noxcore::kResultSuccess;
}

std::int32_t FileImporter::ReadXMPBinary(MF::BinaryData& outPacket)
{
    std::string packet;
    {
        const RecursiveMutexLock lock(*GetMutex(), "FileImporter::ReadXMPBinary");
        ReadXMPData();
        try
        {
            if (mXMPMeta)
                mXMPMeta->SerializeToBuffer(&packet, kXMP_NoOptions, 0);
        }
        catch (...)
        {
            packet.clear();
        }
    }
    outPacket = MF::BinaryData::FromText(packet);
    return outPacket.IsEmpty() ? noxcore::kResultBusy : noxcore::kResultSuccess;
}

bool FileImporter::CanWriteXMPToFile() const
{
    UTF16String path;
    bool formatTakesXMP = false;
    {
        const Members::ReadPtr members(mMembers, "SharedObject/FileImporter::CanWriteXMPToFile");
        path = members->mInstanceString;
        formatTakesXMP = members->mFormatSupportsXMPWrite;
    }
    return formatTakesXMP && !ZEP::PathUtils::IsReadOnly(path);
}

std::int32_t FileImporter::GetDocumentIDAndContentStateFromPath(const UTF16String& inPath, bool inAllowIDWrite,
                                                                Guid& outDocumentID, Guid& outContentState)
{
    // The media layer calls this for any path, and nothing may escape into it: a failure of its own is an answer
    // without IDs.
    try
    {
        const UTF16String path = ZEP::PathUtils::ToNormalizedPath(inPath);
        if (!ZEP::PathUtils::ExistsOnDisk(path))
            return noxcore::kResultFileNotFound;
        const XMPDate fileDate = MetadataManager::GetFileModificationDate(path);
        if (LookUpDocumentIDs(path, fileDate, outDocumentID, outContentState))
            return noxcore::kResultSuccess;

        // The file is read without the cache's mutex: two threads may compute the same path's IDs at once.
        MF::BinaryData packet;
        bool canWrite = false;
        bool noContentState = false;
        std::int32_t result = IntakeHub::ReadMetadataFromPath(path, inAllowIDWrite, packet, canWrite, noContentState);
        if (noxcore::Succeeded(result) && !noContentState)
        {
            const std::optional<SXMPMeta> xmp = ParsePacket(packet);
            result = GetDocumentIDAndContentState(xmp ? &*xmp : nullptr, outDocumentID, outContentState);
        }
        if (noxcore::Failed(result) || noContentState)
            result = MetadataManager::ComputeXMPDocumentAndStateIDs(path, &fileDate, &outDocumentID, &outContentState);
        if (noxcore::Succeeded(result))
            StoreDocumentIDs(path, {fileDate, outDocumentID, outContentState});
        return result;
    }
    catch (const std::bad_alloc&)
    {
        return noxcore::kResultOutOfMemory;
    }
    catch (...)
    {
        return kResultNoXMPState;
    }
}

void FileImporter::CacheDocumentIDAndContentState(const UTF16String& inPath, const Guid& inDocumentID,
                                                  const Guid& inContentState)
{
    // The date is read before the cache's mutex is taken, which is never held while a file is looked at.
    const XMPDate fileDate = MetadataManager::GetFileModificationDate(inPath);
    StoreDocumentIDs(inPath, {fileDate, inDocumentID, inContentState});
}

void FileImporter::ShutdownStatics()
{
    LegacyLocalizedValues::Destroy();
    DocumentIDCache& cache = TheDocumentIDCache();
    const RecursiveMutexLock lock(cache.mMutex);
    cache.mEntries.clear();
}
} // namespace ML
