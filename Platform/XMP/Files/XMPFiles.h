#pragma once
// The file handlers: the XMP packet of a media file, read from and written to wherever its format keeps it.
#include "Core/Export.h"
#include "XMP/Files/XMPFileFormat.h"
#include "XMP/Files/XMPFilesError.h"
#include "XMP/Files/XMPFilesOptions.h"
#include "XMP/XMPDateTime.h"
#include "XMP/XMPMeta.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

/// One media file opened for its XMP.
///
/// MPEG-4 and QuickTime movies, MPEG-4 audio, RIFF wave, JPEG and PNG files hold their packet inside; the other
/// formats that the handlers know (XMPFileFormat.h) keep it in a sidecar, the media path plus ".xmp". Reads seek
/// through the file's structure and never scan it. A write puts the packet in place at once (PutXMP): into a movie
/// or a wave file at the cost of the packet, without moving media; into other files by a copy that is renamed over
/// them. Whatever fails, or wherever the process stops, the file holds its old packet or the new one, its media
/// untouched, and it keeps its permissions.
///
/// Failures raise XMP_Error. kXMPErr_ExternalFailure means only that the file is busy for now (another writer holds
/// it); a damaged file is kXMPErr_BadFileFormat; the other numbers are in XMPFilesError.h.
///
/// Threads: one object is used by one thread at a time; objects on different files, and the static queries, may
/// run on any threads at once. Two writers of one file exclude each other: the second gets kXMPErr_ExternalFailure.
class NOX_PLATFORM_API SXMPFiles
{
public:
    SXMPFiles();
    /// Closes the file; never throws.
    ~SXMPFiles();
    SXMPFiles(const SXMPFiles&) = delete;
    SXMPFiles& operator=(const SXMPFiles&) = delete;

    /// Opens the file at the UTF-8 path with kXMPFiles_OpenForRead or kXMPFiles_OpenForUpdate and the other open
    /// flags. With kXMP_UnknownFile the format is found from the file's first bytes, or for formats without a sure
    /// signature from the extension. Answers false for a format that the handlers do not know; raises for a file
    /// that cannot be opened or whose structure is damaged. Opening never changes the file.
    bool OpenFile(std::string_view inFilePath, XMP_FileFormat inFormat = kXMP_UnknownFile,
                  XMP_OptionBits inOpenFlags = kXMPFiles_OpenForRead);
    /// Releases the file and its lock. Takes no options.
    void CloseFile(XMP_OptionBits inCloseFlags = kXMPFiles_NoOptions);

    /// What was opened; false when nothing is. Every out-pointer may be null.
    bool GetFileInfo(std::string* outFilePath, XMP_OptionBits* outOpenFlags, XMP_FileFormat* outFormat,
                     XMP_OptionBits* outHandlerFlags) const;

    /// The file's XMP: the packet parsed into outXMP (its content replaced), and with outPacket the packet as it
    /// is stored. Unless the file was opened with kXMPFiles_OpenOnlyXMP, values that the format keeps outside the
    /// packet are added to outXMP (a wave file's bext time reference as bext:timeReference). Answers false, and
    /// leaves both untouched, when the file holds no XMP at all.
    bool GetXMP(SXMPMeta* outXMP = nullptr, std::string* outPacket = nullptr) const;

    /// Writes the XMP into the file now. The file must be open for update.
    void PutXMP(const SXMPMeta& inXMP);
    void PutXMP(std::string_view inPacket);

    /// Whether the handlers know the format, and what its handler can do (kXMPFiles_CanInjectXMP, ...).
    static bool GetFormatInfo(XMP_FileFormat inFormat, XMP_OptionBits* outHandlerFlags);

    /// Whether PutXMP could write the file's XMP: the media file, or for a sidecar format the sidecar and its
    /// folder. Answers false (and outWritable false) when the path is no file or its format is unknown. Does not
    /// raise for a file that is not there or not readable.
    static bool IsMetadataWritable(std::string_view inFilePath, bool* outWritable,
                                   XMP_FileFormat inFormat = kXMP_UnknownFile,
                                   XMP_OptionBits inOptions = kXMPFiles_NoOptions);

    /// The time the file's content or metadata last changed, in UTC to the nanosecond: for a sidecar format the
    /// newer of the media file's and the sidecar's. False when the path is no file or its format is unknown.
    static bool GetFileModDate(std::string_view inFilePath, XMP_DateTime* outModDate,
                               XMP_FileFormat inFormat = kXMP_UnknownFile,
                               XMP_OptionBits inOptions = kXMPFiles_NoOptions);

    /// Appends the files that make up the media's XMP: the media file, and its sidecar when it has one. False when
    /// the path is no file or its format is unknown.
    static bool GetAssociatedResources(std::string_view inFilePath, std::vector<std::string>* outResourceList,
                                       XMP_FileFormat inFormat = kXMP_UnknownFile,
                                       XMP_OptionBits inOptions = kXMPFiles_NoOptions);

private:
    struct OpenedFile;
    std::unique_ptr<OpenedFile> mOpened;
};

using TXMPFiles = SXMPFiles;
