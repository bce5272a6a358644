#pragma once
// Error numbers that the file handlers raise beside those of the object model (XMP/XMPError.h).
//
// Only kXMPErr_ExternalFailure means "try again later": callers retry it for as long as it lasts, so it is kept for
// conditions that pass by themselves (another writer holds the file, the file is busy). Every lasting failure gets
// one of the numbers below, or kXMPErr_BadFileFormat for a damaged file.
#include "XMP/XMPError.h"

enum : XMP_Int32
{
    /// A read, write or flush of the file failed (an I/O error, a full disk).
    kXMPErr_FileIOFailure = 12,
    /// The file cannot be opened as asked: no permission, a read-only file system.
    kXMPErr_FilePermission = 13,
    /// The path names no file, or names a folder.
    kXMPErr_NoFile = 14,
    /// The format, or this file's layout, has no place for a packet of this size: a JPEG segment holds at most
    /// 65,533 bytes, a RIFF file at most 4 GiB, a stream that runs to the end of the file can have nothing after it.
    kXMPErr_NoRoomForPacket = 110,
    /// The file handlers do not know the format asked for.
    kXMPErr_UnsupportedFormat = 111,
};
