/*
 * Opens a media file, finds its format and passes packet reads and writes to the handler for that
 * format. OpenFile builds an OpenedFile, which holds descriptor, handler and cached packet
 * together until CloseFile; GetXMP and PutXMP work on it. A handler that renames a new file over
 * the old one leaves the descriptor behind, so PutXMP marks this and reopens before its next
 * write. The static queries keep no state: they find the format anew at each call and look at the
 * file system directly.
 */
#include "XMP/Files/XMPFiles.h"

#include "XMP/Files/XMPFileIO.h"
#include "XMP/Files/XMPFormatHandler.h"

#include <ctime>
#include <optional>

using namespace XMPFileHandlers;

namespace
{
// Any bit outside this set makes OpenFile raise kXMPErr_BadOptions.
constexpr XMP_OptionBits kKnownOpenFlags = kXMPFiles_OpenForRead | kXMPFiles_OpenForUpdate | kXMPFiles_OpenOnlyXMP |
                                           kXMPFiles_OpenUseSmartHandler | kXMPFiles_OpenLimitedScanning;

/// Handlers that replace the file by a rename: after a write the open descriptor names the old file.
bool ReplacesWholeFile(const FormatInfo& inFormat)
{
    // Sidecar formats are not among them: their rename replaces the sidecar, while the open
    // descriptor belongs to the media file, which stays.
    return inFormat.mHandler == HandlerKind::JPEG || inFormat.mHandler == HandlerKind::PNG;
}

std::unique_ptr<FormatHandler> MakeHandler(const FormatInfo& inFormat, XMPFileIO::File& inFile,
                                           const std::string& inPath)
{
    // The handlers that write in place need only the open file. JPEG and PNG also get the path
    // they rename over, and the sidecar handler works from the path alone.
    switch (inFormat.mHandler)
    {
    case HandlerKind::ISOBaseMedia:
        return MakeISOBaseMediaHandler(inFile);
    case HandlerKind::RIFFWave:
        return MakeRIFFWaveHandler(inFile);
    case HandlerKind::JPEG:
        return MakeJPEGHandler(inFile, inPath);
    case HandlerKind::PNG:
        return MakePNGHandler(inFile, inPath);
    case HandlerKind::Sidecar:
        return MakeSidecarHandler(inPath);
    }
    throw XMP_Error(kXMPErr_UnsupportedFormat, "no handler for the format");
}

/// The format of a path for the static queries: the given one when the caller forces it, else the file's own.
const FormatInfo* ResolveFormat(const std::string& inPath, XMP_FileFormat inFormat, XMP_OptionBits inOptions)
{
    // Without the force flag the given format is ignored here, unlike in OpenFile, which takes any
    // given format it knows. A forced format is looked up without opening the file. Null means an
    // unknown format in both cases.
    if ((inOptions & kXMPFiles_ForceGivenHandler) != 0 && inFormat != kXMP_UnknownFile)
        return FindFormat(inFormat);
    XMPFileIO::File file = XMPFileIO::File::Open(inPath, XMPFileIO::Access::Read);
    return FindFormat(DetectFormat(file, inPath));
}

bool IsRegularFile(const std::string& inPath)
{
    const std::optional<XMPFileIO::PathStatus> status = XMPFileIO::StatPath(inPath);
    // False for a folder and for a path with nothing there; other stat errors are raised by
    // StatPath.
    return status && status->mIsRegular;
}

/// Whether a write of the format's XMP could replace what it must: by the mode bits as well as by access(), so
/// that a read-only file stays unwritten for a privileged process too.
bool CanWriteXMP(const std::string& inPath, const FormatInfo& inFormat)
{
    const std::string folder = XMPFileIO::FolderOf(inPath);
    if (PlacementOf(inFormat) == Placement::Sidecar)
    {
        const std::string sidecar = SidecarPathFor(inPath);
        // The rename needs a writable folder, and a sidecar that doesn't exist yet is no obstacle.
        // Only the path that WritePacket writes is checked, not an older sidecar that is merely
        // read.
        return XMPFileIO::IsWritable(folder) && (!IsRegularFile(sidecar) || XMPFileIO::IsWritable(sidecar));
    }
    // Writing in place needs the file alone; JPEG and PNG also need the folder, because a new file
    // is made there and renamed.
    return XMPFileIO::IsWritable(inPath) && (!ReplacesWholeFile(inFormat) || XMPFileIO::IsWritable(folder));
}

bool IsNewer(const timespec& inLeft, const timespec& inRight)
{
    // Nanoseconds count only when the seconds are equal: 10 s and 5 ns is newer than 9 s and 900
    // ns. Equal times are not newer.
    return inLeft.tv_sec != inRight.tv_sec ? inLeft.tv_sec > inRight.tv_sec : inLeft.tv_nsec > inRight.tv_nsec;
}

XMP_DateTime ToUTCDate(const timespec& inTime)
{
    std::tm fields{};
    const std::time_t seconds = inTime.tv_sec;
    // gmtime_r fills the caller's own struct, so the static queries can run on several threads,
    // which the shared buffer of gmtime would not allow.
    gmtime_r(&seconds, &fields);
    // tm counts years from 1900 and months from 0, so the start of 1970 arrives as 70 and 0 and
    // leaves as 1970 and 1.
    return XMP_DateTime{.year = fields.tm_year + 1900,
                        .month = fields.tm_mon + 1,
                        .day = fields.tm_mday,
                        .hour = fields.tm_hour,
                        .minute = fields.tm_min,
                        .second = fields.tm_sec,
                        .hasDate = 1,
                        .hasTime = 1,
                        .hasTimeZone = 1,
                        .tzSign = kXMP_TimeIsUTC,
                        .tzHour = 0,
                        .tzMinute = 0,
                        .nanoSecond = static_cast<std::int32_t>(inTime.tv_nsec)};
}
} // namespace

// Everything that belongs to one open file. The handler is made on mFile and is declared after it,
// so it is destroyed first and never outlives the descriptor. The object stays at one heap
// address, so mFile does not move when OpenFile hands over ownership.
struct SXMPFiles::OpenedFile
{
    std::string mPath;
    XMP_OptionBits mOpenFlags = 0;
    const FormatInfo* mFormat = nullptr;
    XMPFileIO::File mFile; // for a sidecar format, the media file
    std::unique_ptr<FormatHandler> mHandler;
    // The outer optional tells whether the packet was read, the inner one whether there is any. A
    // file without a packet is therefore read only once.
    mutable std::optional<std::optional<std::string>> mPacket; // read on first use; kept in step with writes
    // Set when the last write put a new file at mPath, while mFile and mHandler still belong to
    // the old one.
    bool mMustReopen = false;

    bool ForUpdate() const { return (mOpenFlags & kXMPFiles_OpenForUpdate) != 0; }

    /// Opens the file again after a write replaced it, and takes the lock on the new one.
    void Reopen()
    {
        // The new file is opened and locked before any member changes. If either step raises, the
        // object stays as it was with mMustReopen set, and the next PutXMP tries again.
        XMPFileIO::File file = XMPFileIO::File::Open(mPath, XMPFileIO::Access::Update);
        file.LockExclusive();
        // The old handler goes before the file it was made on is replaced.
        mHandler.reset();
        mFile = std::move(file);
        mHandler = MakeHandler(*mFormat, mFile, mPath);
        mMustReopen = false;
    }

    const std::optional<std::string>& Packet() const
    {
        // If the read raises, mPacket stays unset and the next call reads again. The reference
        // answered holds until PutXMP resets the cache.
        if (!mPacket)
            mPacket = mHandler->ReadPacket();
        return *mPacket;
    }
};

SXMPFiles::SXMPFiles() = default;
// Defined here because destroying the unique_ptr needs the complete OpenedFile, which the header
// only declares.
SXMPFiles::~SXMPFiles() = default;

bool SXMPFiles::OpenFile(std::string_view inFilePath, XMP_FileFormat inFormat, XMP_OptionBits inOpenFlags)
{
    if (mOpened)
        throw XMP_Error(kXMPErr_BadObject, "a file is open already");
    // Unknown bits are refused, and so are read and update together. With neither of the two the
    // file is opened for reading.
    if ((inOpenFlags & ~kKnownOpenFlags) != 0 || (inOpenFlags & (kXMPFiles_OpenForRead | kXMPFiles_OpenForUpdate)) ==
                                                     (kXMPFiles_OpenForRead | kXMPFiles_OpenForUpdate))
        throw XMP_Error(kXMPErr_BadOptions, "open flags that do not go together");
    if (inFilePath.empty())
        throw XMP_Error(kXMPErr_BadParam, "an empty path");

    // Built aside and moved to mOpened as the last step, so an error or a false answer leaves
    // nothing open and OpenFile can be called again.
    auto opened = std::make_unique<OpenedFile>();
    opened->mPath = std::string(inFilePath);
    opened->mOpenFlags = inOpenFlags;
    if (inFormat != kXMP_UnknownFile && !FindFormat(inFormat))
        return false;

    // Opened for reading first, even for update: the format must be known before it is clear
    // whether the media file itself will be written.
    opened->mFile = XMPFileIO::File::Open(opened->mPath, XMPFileIO::Access::Read);
    opened->mFormat = FindFormat(inFormat != kXMP_UnknownFile ? inFormat : DetectFormat(opened->mFile, opened->mPath));
    if (!opened->mFormat)
        return false;
    if (opened->ForUpdate())
    {
        if (!CanWriteXMP(opened->mPath, *opened->mFormat))
            throw XMP_Error(kXMPErr_FilePermission, "the XMP of the file cannot be written: " + opened->mPath);
        // A sidecar format keeps its read descriptor, since its media file is never written. flock
        // works on that too, so writers of one sidecar exclude each other through the lock on the
        // media file.
        if (PlacementOf(*opened->mFormat) == Placement::Embedded)
            opened->mFile = XMPFileIO::File::Open(opened->mPath, XMPFileIO::Access::Update);
        opened->mFile.LockExclusive();
    }
    // Made after the lock, so that in update mode whatever the handler reads is read while other
    // writers are kept out.
    opened->mHandler = MakeHandler(*opened->mFormat, opened->mFile, opened->mPath);
    mOpened = std::move(opened);
    return true;
}

void SXMPFiles::CloseFile(XMP_OptionBits inCloseFlags)
{
    if (inCloseFlags != kXMPFiles_NoOptions)
        throw XMP_Error(kXMPErr_BadOptions, "CloseFile takes no options");
    // Nothing is left to write, as PutXMP has written already. Closing the descriptor releases the
    // lock; with no file open this does nothing.
    mOpened.reset();
}

bool SXMPFiles::GetFileInfo(std::string* outFilePath, XMP_OptionBits* outOpenFlags, XMP_FileFormat* outFormat,
                            XMP_OptionBits* outHandlerFlags) const
{
    if (!mOpened)
        return false;
    if (outFilePath)
        *outFilePath = mOpened->mPath;
    if (outOpenFlags)
        *outOpenFlags = mOpened->mOpenFlags;
    if (outFormat)
        *outFormat = mOpened->mFormat->mFormat;
    if (outHandlerFlags)
        *outHandlerFlags = HandlerFlagsOf(*mOpened->mFormat);
    return true;
}

bool SXMPFiles::GetXMP(SXMPMeta* outXMP, std::string* outPacket) const
{
    if (!mOpened)
        throw XMP_Error(kXMPErr_BadObject, "no file is open");
    const std::optional<std::string>& packet = mOpened->Packet();
    std::vector<NativeProperty> native;
    // After JPEG or PNG was replaced, the handler still looks at the old file, so native values
    // are left out until the next PutXMP has reopened it.
    if (outXMP && (mOpened->mOpenFlags & kXMPFiles_OpenOnlyXMP) == 0 && !mOpened->mMustReopen)
        native = mOpened->mHandler->NativeProperties();
    if (!packet && native.empty())
        return false;
    if (outXMP)
    {
        if (packet)
            outXMP->ParseFromBuffer(packet->data(), packet->size());
        else
            outXMP->ParseFromBuffer(nullptr, 0);
        // The format's own structure is the authority: it describes the media, while a packet may have been
        // copied from elsewhere.
        for (const NativeProperty& property : native)
            outXMP->SetProperty(property.mNamespace, property.mName, property.mValue);
    }
    // With native values but no packet the answer is true and outPacket keeps its old content.
    if (outPacket && packet)
        *outPacket = *packet;
    return true;
}

void SXMPFiles::PutXMP(const SXMPMeta& inXMP)
{
    std::string packet;
    inXMP.SerializeToBuffer(&packet);
    // The file is touched only after serializing has succeeded.
    PutXMP(std::string_view(packet));
}

void SXMPFiles::PutXMP(std::string_view inPacket)
{
    if (!mOpened || !mOpened->ForUpdate())
        throw XMP_Error(kXMPErr_BadObject, "the file is not open for update");
    if (mOpened->mMustReopen)
        mOpened->Reopen();
    // The cache is dropped before the write. If the write raises, the next GetXMP asks the handler
    // again and does not trust either packet.
    mOpened->mPacket.reset();
    mOpened->mHandler->WritePacket(inPacket);
    // GetXMP now answers from the bytes just written, which matters after a rename, when the
    // handler could only read the old file.
    mOpened->mPacket = std::string(inPacket);
    mOpened->mMustReopen = ReplacesWholeFile(*mOpened->mFormat);
}

bool SXMPFiles::GetFormatInfo(XMP_FileFormat inFormat, XMP_OptionBits* outHandlerFlags)
{
    const FormatInfo* format = FindFormat(inFormat);
    if (!format)
        return false;
    if (outHandlerFlags)
        *outHandlerFlags = HandlerFlagsOf(*format);
    return true;
}

bool SXMPFiles::IsMetadataWritable(std::string_view inFilePath, bool* outWritable, XMP_FileFormat inFormat,
                                   XMP_OptionBits inOptions)
{
    // Set first, so every early return and every caught error leaves false behind.
    if (outWritable)
        *outWritable = false;
    try
    {
        const std::string path(inFilePath);
        if (!IsRegularFile(path))
            return false;
        const FormatInfo* format = ResolveFormat(path, inFormat, inOptions);
        if (!format)
            return false;
        if (outWritable)
            *outWritable = CanWriteXMP(path, *format);
        // True says that the format is known; whether the file can be written stands only in
        // outWritable.
        return true;
    }
    catch (const XMP_Error&)
    {
        return false;
    }
}

bool SXMPFiles::GetFileModDate(std::string_view inFilePath, XMP_DateTime* outModDate, XMP_FileFormat inFormat,
                               XMP_OptionBits inOptions)
{
    const std::string path(inFilePath);
    const std::optional<XMPFileIO::PathStatus> status = XMPFileIO::StatPath(path);
    if (!status || !status->mIsRegular)
        return false;
    const FormatInfo* format = ResolveFormat(path, inFormat, inOptions);
    if (!format)
        return false;
    timespec newest = status->mModified;
    // With the media file at 100 s and the sidecar at 250 s the answer is 250 s; an older sidecar
    // changes nothing. If the sidecar vanishes between the two calls, its status is empty and the
    // media file's time stands.
    if (PlacementOf(*format) == Placement::Sidecar)
        if (const std::optional<std::string> sidecar = ExistingSidecarFor(path))
            if (const std::optional<XMPFileIO::PathStatus> sidecarStatus = XMPFileIO::StatPath(*sidecar))
                if (IsNewer(sidecarStatus->mModified, newest))
                    newest = sidecarStatus->mModified;
    if (outModDate)
        *outModDate = ToUTCDate(newest);
    return true;
}

bool SXMPFiles::GetAssociatedResources(std::string_view inFilePath, std::vector<std::string>* outResourceList,
                                       XMP_FileFormat inFormat, XMP_OptionBits inOptions)
{
    const std::string path(inFilePath);
    if (!IsRegularFile(path))
        return false;
    const FormatInfo* format = ResolveFormat(path, inFormat, inOptions);
    if (!format)
        return false;
    if (outResourceList)
    {
        // Entries already in the caller's list are kept. The media file comes first, then the
        // sidecar that a read would use, which may be one with the older name.
        outResourceList->push_back(path);
        if (PlacementOf(*format) == Placement::Sidecar)
            if (std::optional<std::string> sidecar = ExistingSidecarFor(path))
                outResourceList->push_back(std::move(*sidecar));
    }
    return true;
}
