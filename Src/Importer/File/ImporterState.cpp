/*
 * Turns an ImporterState into JSON text and back, and moves that text to and from its record file.
 * Saving goes from the state to a tree of variants, then to text, then to a partial file that is
 * renamed to the final name; loading runs the same way backwards. Write and read helpers come in
 * pairs that must agree on key names, so a key renamed on one side alone is no longer found on the
 * other. The version and the open result decide how much of a record is read. The one piece of
 * changing shared state is the counter behind the partial files' names.
 */
#include "Importer/File/ImporterState.h"

#include "Foundation/DirectoryRegistry.h"
#include "Foundation/File.h"
#include "Foundation/PathUtils.h"
#include "Importer/File/StreamInfoAdapters.h"
#include "ML/Inc/Importer/AudioImporterStream.h"
#include "ML/Inc/Importer/CaptioningImporterStream.h"
#include "ML/Inc/Importer/VideoImporterStream.h"

#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

namespace ML
{
namespace serialization = noxcore::serialization;
using noxcore::utility::Guid;

namespace
{
/// An outer object that some writers put around the record.
constexpr const char* kWrappedRecordKey = "SerializerWrappedObject";

// Whatever outObject held is replaced by a new object. The keys are repeated as literals in
// ReadFileImporterMembers, so a new member needs a line in both.
void WriteFileImporterMembers(const FileImporterMembers& inMembers, Variant& outObject)
{
    outObject = serialization::NewObject();
    AddValueToObject(outObject, "mDocumentID", inMembers.mDocumentID);
    AddValueToObject(outObject, "mContentStateID", inMembers.mContentStateID);
    AddValueToObject(outObject, "mUseAlternateStart", inMembers.mUseAlternateStart);
    AddValueToObject(outObject, "mOrigTime", inMembers.mOrigTime);
    AddValueToObject(outObject, "mAltTime", inMembers.mAltTime);
    AddValueToObject(outObject, "mOrigReel", inMembers.mOrigReel);
    AddValueToObject(outObject, "mAltReel", inMembers.mAltReel);
    AddValueToObject(outObject, "mLogComment", inMembers.mLogComment);
    AddValueToObject(outObject, "mDropFrame", inMembers.mDropFrame);
    AddValueToObject(outObject, "mRawTimecode", inMembers.mRawTimecode);
    // Stored as a 32-bit integer, which makes the numeric values of the field type part of the
    // record format.
    AddValueToObject(outObject, "mFieldType", static_cast<std::int32_t>(inMembers.mFieldType));
    AddValueToObject(outObject, "mPixelAspectRatio", inMembers.mPixelAspectRatio);
    serialization::AddToObject(outObject, "mScenes", MakeSceneArray(inMembers.mScenes));
    AddValueToObject(outObject, "mPreviewRenderOriginalHadNoAlpha", inMembers.mPreviewRenderOriginalHadNoAlpha);
    AddValueToObject(outObject, "mFormatSupportsXMPWrite", inMembers.mFormatSupportsXMPWrite);
    AddValueToObject(outObject, "mDropnessIndeterminate", inMembers.mDropnessIndeterminate);
    serialization::AddToObject(outObject, "mMetadataStateMap", MakeMetadataStateMapObject(inMembers.mMetadataStateMap));
}

// Starts from default members and overwrites them key by key. Keys read through the optional call
// may be absent from a record, so a default changed in FileImporterMembers also changes what such
// a record restores to.
FileImporterMembers ReadFileImporterMembers(const Variant& inObject)
{
    FileImporterMembers members;
    GetValueInObject(inObject, "mDocumentID", members.mDocumentID);
    GetValueInObject(inObject, "mContentStateID", members.mContentStateID);
    GetValueInObject(inObject, "mUseAlternateStart", members.mUseAlternateStart);
    GetValueInObject(inObject, "mOrigTime", members.mOrigTime);
    GetValueInObject(inObject, "mAltTime", members.mAltTime);
    GetValueInObject(inObject, "mOrigReel", members.mOrigReel);
    GetOptionalValueInObject(inObject, "mAltReel", members.mAltReel);
    GetValueInObject(inObject, "mLogComment", members.mLogComment);
    GetValueInObject(inObject, "mDropFrame", members.mDropFrame);
    GetValueInObject(inObject, "mRawTimecode", members.mRawTimecode);
    // Absent keys keep the values of a new record, not the adapters' zeros.
    GetOptionalValueInObject(inObject, "mFieldType", members.mFieldType);
    GetOptionalValueInObject(inObject, "mPixelAspectRatio", members.mPixelAspectRatio);
    // A null lookup result skips the read, so the scenes stay as a new record has them; the
    // metadata map below is treated the same way.
    if (const serialization::VariantPtr scenes = serialization::GetVariantInObject(inObject, "mScenes"))
        ReadSceneArray(*scenes, members.mScenes);
    GetValueInObject(inObject, "mPreviewRenderOriginalHadNoAlpha", members.mPreviewRenderOriginalHadNoAlpha);
    GetValueInObject(inObject, "mFormatSupportsXMPWrite", members.mFormatSupportsXMPWrite);
    GetOptionalValueInObject(inObject, "mDropnessIndeterminate", members.mDropnessIndeterminate);
    if (const serialization::VariantPtr map = serialization::GetVariantInObject(inObject, "mMetadataStateMap"))
        ReadMetadataStateMap(*map, members.mMetadataStateMap);
    return members;
}

// The label is held as UTF-16 and stored as UTF-8; ReadInstanceEntry converts it back.
Variant WriteInstanceEntry(const ZEP::InterfaceRef<IImporterInstance>& inInstance)
{
    Variant object = serialization::NewObject();
    AddValueToObject(object, "mTitle", inInstance->GetTitle());
    AddValueToObject(object, "mStreamLabel", noxcore::utility::UTF16to8(inInstance->GetLabel().View()));
    return object;
}

/// A new instance with its title and label; the restore gives it its module, index and path.
ZEP::InterfaceRef<IImporterInstance> ReadInstanceEntry(const Variant& inObject)
{
    const UTF16String title = GetValueInObject<UTF16String>(inObject, "mTitle");
    // The key's presence is tested, not the text: a stored "" is set as an empty label, while an
    // entry without the key leaves the new instance's label alone.
    const bool hasLabel = serialization::ObjectHasProperty(inObject, "mStreamLabel");
    const std::string label = hasLabel ? GetValueInObject<std::string>(inObject, "mStreamLabel") : std::string();
    ZEP::InterfaceRef<IImporterInstance> instance = Importer::NewImporterInstance();
    instance->SetTitle(title);
    if (hasLabel)
        instance->SetLabel(noxcore::utility::ImmutableString(noxcore::utility::UTF8to16(label)));
    return instance;
}

Variant WriteAudioEntry(const ZEP::InterfaceRef<AudioImporterStream>& inStream)
{
    Variant object;
    WriteAudioStreamInfo(*inStream, object);
    return object;
}

// Makes a new stream for each entry, so a restored state shares no audio stream object with the
// importer that was saved.
ZEP::InterfaceRef<AudioImporterStream> ReadAudioEntry(const Variant& inObject)
{
    auto stream = ZEP::MakeObject<AudioImporterStream>();
    ReadAudioStreamInfo(*stream, inObject);
    return stream;
}

Variant WriteVideoEntry(const ZEP::InterfaceRef<VideoImporterStream>& inStream)
{
    Variant object;
    inStream->WriteStreamInfo(object);
    return object;
}

/// The entry's "classID" names the class that reads it: a caption stream, or (any other value, or none) a video
/// stream.
ZEP::InterfaceRef<VideoImporterStream> ReadVideoEntry(const Variant& inObject)
{
    // The presence test comes first, so an entry without "classID" becomes a video stream without
    // a Guid being read. The class must be settled before ReadStreamInfo, because the object is
    // created as that class and then fills itself.
    const bool captions = serialization::ObjectHasProperty(inObject, "classID") &&
                          GetValueInObject<Guid>(inObject, "classID") == kCaptioningImporterStreamClassID;
    ZEP::InterfaceRef<VideoImporterStream> stream =
        captions ? ZEP::MakeObject<CaptioningImporterStream>()->GetRef() : ZEP::MakeObject<VideoImporterStream>();
    stream->ReadStreamInfo(inObject);
    return stream;
}

// Holds the keys that a record carries whether or not the open succeeded. WriteImporterStateRecord
// builds on it, so the short and the full form cannot drift apart.
Variant WriteImporterStateHeader(const ImporterState& inState)
{
    Variant record = serialization::NewObject();
    AddValueToObject(record, "mVersion", inState.mVersion);
    AddValueToObject(record, "mFileInfoVersion", inState.mFileInfoVersion);
    AddValueToObject(record, "mMediaState", inState.mMediaState);
    AddValueToObject(record, "mXMPFormat", inState.mXMPFormat);
    AddValueToObject(record, "mOpenResult", inState.mOpenResult);
    return record;
}

// Adds the members, flags and contents to the header. An exception from an entry writer passes
// through, and no partial record is returned.
Variant WriteImporterStateRecord(const ImporterState& inState)
{
    Variant record = WriteImporterStateHeader(inState);
    Variant members;
    WriteFileImporterMembers(inState.mMembers, members);
    serialization::AddToObject(record, "mMembers", std::move(members));
    AddValueToObject(record, "mAlwaysUnquiet", inState.mFlags.mAlwaysUnquiet);
    AddValueToObject(record, "mHasDataRate", inState.mFlags.mHasDataRate);
    AddValueToObject(record, "mSupportsGetMetadata", inState.mFlags.mSupportsGetMetadata);
    AddValueToObject(record, "mCanProvidePeakAudio", inState.mFlags.mCanProvidePeakAudio);
    const ImporterContents& contents = inState.mContents;
    serialization::AddToObject(record, "mMediaFiles", MakeStringArray(contents.mMediaFiles));
    // Groups refer to audio and video streams by position, so the arrays below must keep their
    // order: with a stream left out, a stored index of 1 would name a different stream or none.
    serialization::AddToObject(record, "mStreamGroups", MakeStreamGroupArray(contents.mStreamGroups));
    serialization::AddToObject(record, "mInstances", MakeRecordArray(contents.mInstances, WriteInstanceEntry));
    serialization::AddToObject(record, "mAudioStreams", MakeRecordArray(contents.mAudioStreams, WriteAudioEntry));
    serialization::AddToObject(record, "mVideoStreams", MakeRecordArray(contents.mVideoStreams, WriteVideoEntry));
    return record;
}

// Reads in stages and stops at the first one that rules out the rest: version, header, then
// members, flags and contents. What was not reached keeps its default.
ImporterState ReadImporterStateRecord(const Variant& inRecord)
{
    ImporterState state;
    state.mVersion = GetValueInObject<std::uint32_t>(inRecord, "mVersion");
    // A record of version 9 returns with mVersion 9 and mOpenResult still at its default 0, so a
    // caller has to compare the version before it looks at the open result.
    if (state.mVersion != kImporterStateVersion)
        return state;
    state.mFileInfoVersion = GetValueInObject<Guid>(inRecord, "mFileInfoVersion");
    state.mMediaState = GetValueInObject<Guid>(inRecord, "mMediaState");
    state.mXMPFormat = GetValueInObject<std::uint32_t>(inRecord, "mXMPFormat");
    state.mOpenResult = GetValueInObject<std::int32_t>(inRecord, "mOpenResult");
    // A failed open's record ends with the header, so the keys below are not there to be read.
    if (noxcore::Failed(state.mOpenResult))
        return state;

    if (const serialization::VariantPtr members = serialization::GetVariantInObject(inRecord, "mMembers"))
        state.mMembers = ReadFileImporterMembers(*members);
    state.mFlags.mAlwaysUnquiet = GetValueInObject<bool>(inRecord, "mAlwaysUnquiet");
    state.mFlags.mHasDataRate = GetValueInObject<bool>(inRecord, "mHasDataRate");
    state.mFlags.mSupportsGetMetadata = GetValueInObject<bool>(inRecord, "mSupportsGetMetadata");
    state.mFlags.mCanProvidePeakAudio = GetValueInObject<bool>(inRecord, "mCanProvidePeakAudio");

    ImporterContents& contents = state.mContents;
    // Runs the reader just when the lookup finds the key; otherwise the vector stays empty. A
    // missing array is therefore not an error at this point.
    const auto readArray = [&](std::string_view inKey, auto&& inRead) {
        if (const serialization::VariantPtr array = serialization::GetVariantInObject(inRecord, inKey))
            inRead(*array);
    };
    readArray("mMediaFiles", [&](const Variant& inArray) { ReadStringArray(inArray, contents.mMediaFiles); });
    readArray("mStreamGroups", [&](const Variant& inArray) { ReadStreamGroupArray(inArray, contents.mStreamGroups); });
    readArray("mInstances",
              [&](const Variant& inArray) { ReadRecordArray(inArray, contents.mInstances, ReadInstanceEntry); });
    readArray("mAudioStreams",
              [&](const Variant& inArray) { ReadRecordArray(inArray, contents.mAudioStreams, ReadAudioEntry); });
    readArray("mVideoStreams",
              [&](const Variant& inArray) { ReadRecordArray(inArray, contents.mVideoStreams, ReadVideoEntry); });
    // The arrays have not been compared with one another yet; StoredStreamsAreConsistent takes the
    // groups and the three counts for that.
    return state;
}

/// Deletes a temporary file unless it was kept.
class TemporaryRecordFile
{
public:
    // Stores the path without touching the disk, so the guard can be set up before the file is
    // created.
    explicit TemporaryRecordFile(UTF16String inPath) : mPath(std::move(inPath)) {}
    // Covers the early returns and exceptions of WriteImporterStateFile, so that failed writes do
    // not pile up partial files in the cache folder.
    ~TemporaryRecordFile()
    {
        if (!mKept)
            ZEP::File::Delete(mPath);
    }
    // A copy would delete the same path on its own account, and Keep on one object would not reach
    // the other.
    TemporaryRecordFile(const TemporaryRecordFile&) = delete;
    TemporaryRecordFile& operator=(const TemporaryRecordFile&) = delete;

    const UTF16String& Path() const { return mPath; }
    // To be called once the rename has succeeded, when nothing is left under the partial name for
    // the destructor to remove.
    void Keep() { mKept = true; }

private:
    const UTF16String mPath;
    bool mKept = false;
};

/// A name beside the record that no other writer uses, short enough for any record name: a record is a cache,
/// so it is not synced to disk; the rename alone keeps readers from seeing half of it.
UTF16String TemporaryPathBeside(const UTF16String& inPath)
{
    // The process id separates processes and the counter separates calls within one: the first
    // call in process 4321 gives ".ims-4321-1.partial". The counter is atomic, so two threads
    // writing at once get different numbers.
    static std::atomic<std::uint64_t> sCounter{0};
    const std::string name = ".ims-" + std::to_string(::getpid()) + "-" + std::to_string(++sCounter) + ".partial";
    // The partial file goes into the target's own folder because a rename replaces a name in one
    // step only within a file system.
    return ZEP::PathUtils::GetFullDirectoryPart(inPath) + noxcore::utility::AsciiToUTF16(name);
}
} // namespace

// The open result alone picks the form, so members and contents that a failed state still holds
// are left out of the text.
UTF8String ImporterStateToJSON(const ImporterState& inState)
{
    const Variant record =
        noxcore::Failed(inState.mOpenResult) ? WriteImporterStateHeader(inState) : WriteImporterStateRecord(inState);
    return serialization::GetJSONUTF8String(record);
}

// Unwraps one level at most before reading the record. The length is tested before the last
// character, so a length of 0 does not index in front of the buffer. Exceptions from parsing and
// reading go to the caller.
ImporterState ImporterStateFromJSON(const char* inText, std::size_t inLength)
{
    // Text that ends in a terminator is read up to it.
    const Variant top = inLength > 0 && inText[inLength - 1] == '\0' ? serialization::JSONParse(inText)
                                                                     : serialization::JSONParse(inText, inLength);
    if (serialization::IsObject(top))
        if (const serialization::VariantPtr wrapped = serialization::GetVariantInObject(top, kWrappedRecordKey))
            return ReadImporterStateRecord(*wrapped);
    return ReadImporterStateRecord(top);
}

// Not a pure name lookup: it also prepares the cache folder for writing, even when the caller just
// wants to read. The same media path and key give the same name, which is how a later open finds
// the record.
UTF16String GetMediaCacheStatePath(const UTF16String& inMediaPath, const Guid& inStateKey)
{
    const UTF16String documents = ZEP::DirectoryRegistry::FindDirectory(ZEP::kDirectorySharedDocuments);
    if (documents.empty())
        return {};
    // The parts are joined by plain concatenation, so the folder must end in a slash before a file
    // name is added.
    const UTF16String folder =
        ZEP::PathUtils::AddTrailingSlash(ZEP::PathUtils::AddTrailingSlash(documents) + kMediaCacheFolderName);
    if (noxcore::Failed(ZEP::PathUtils::PreparePathForWrite(folder)))
        return {};

    const UTF16String tail = noxcore::utility::AsciiToUTF16(inStateKey.AsString() + kImporterStateExtension);
    const UTF16String prefix = ZEP::PathUtils::GetFilePart(ZEP::PathUtils::Win::StripUNC(inMediaPath));
    // The file system's limit is in bytes, so the name is measured as it will be stored.
    const std::size_t prefixBytes = noxcore::utility::UTF16to8(prefix).size();
    // The 1 is the dash. The tail is ASCII, so its length is also its byte count. "clip.mov" with
    // a tail of 42 characters needs 8 + 1 + 42 = 51 bytes, whereas a precomposed "é.mov" counts as
    // 6 bytes although it has 5 UTF-16 units. A sum equal to the limit already takes the short
    // form.
    if (!prefix.empty() && prefixBytes + 1 + tail.size() < ZEP::PathUtils::kMaximumNameLength)
        return folder + prefix + u"-" + tail;
    // The key in the tail tells records apart by itself, so a record without the prefix is still
    // found.
    return folder + tail;
}

// Returns the first failing result of create, write, close and move. The final name is not touched
// before the move.
noxcore::Result WriteImporterStateFile(const UTF16String& inPath, std::string_view inText)
{
    // Declared outside the inner block so that it outlives the file object: on an early return the
    // file is destroyed first, then its name is deleted.
    TemporaryRecordFile temporary(TemporaryPathBeside(inPath));
    {
        ZEP::File file;
        noxcore::Result result =
            file.Create(temporary.Path(), ZEP::FileAccessFlags::kWrite, ZEP::FileShareModeFlags::kExclusive,
                        ZEP::FileCreateDispositionFlags::kCreateNew, ZEP::FileAttributesFlags::kNormal);
        if (noxcore::Failed(result))
            return result;
        std::uint64_t written = 0;
        result = file.Write(inText.data(), inText.size(), written);
        // Close is checked like the write, since a file system may report a failed write as late
        // as that.
        if (noxcore::Succeeded(result))
            result = file.Close();
        if (noxcore::Failed(result))
            return result;
    }
    // The inner block has ended, so the file is closed and its text complete before it appears
    // under the final name.
    const noxcore::Result moved = ZEP::File::Move(temporary.Path(), inPath);
    if (noxcore::Succeeded(moved))
        temporary.Keep();
    return moved;
}

// True means that the text could be read, not that the record is usable: a record of another
// version or of a failed open also gives true, so the caller still has to check mVersion and
// mOpenResult.
bool ReadImporterStateFile(const UTF16String& inPath, ImporterState& outState)
{
    try
    {
        std::vector<std::uint8_t> bytes;
        if (noxcore::Failed(ZEP::File::ReadWholeFile(inPath, bytes)) || bytes.empty())
            return false;
        // The assignment happens after the whole record has been read, so an exception halfway
        // leaves outState as it was.
        outState = ImporterStateFromJSON(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return true;
    }
    catch (...)
    {
        // Whatever is wrong with the record, the file opens through its plug-in and the record is written anew.
        return false;
    }
}
} // namespace ML
