#pragma once
// Option bits of the file handlers: how a file is opened, what a format's handler can do, and the options of the
// queries that take a path.
#include "XMP/XMPOptions.h"

inline constexpr XMP_OptionBits kXMPFiles_NoOptions = 0;

// Open flags. Exactly one of OpenForRead and OpenForUpdate.
inline constexpr XMP_OptionBits kXMPFiles_OpenForRead = 0x00000001;
/// Open to write the XMP back; the file is locked against other writers until it is closed.
inline constexpr XMP_OptionBits kXMPFiles_OpenForUpdate = 0x00000002;
/// Only the packet is wanted: values that the format keeps outside the packet are not added to it.
inline constexpr XMP_OptionBits kXMPFiles_OpenOnlyXMP = 0x00000004;
/// Accepted for callers that ask for it; every format has its own handler.
inline constexpr XMP_OptionBits kXMPFiles_OpenUseSmartHandler = 0x00000020;
/// Accepted for callers that ask for it; the handlers never scan a file for a packet.
inline constexpr XMP_OptionBits kXMPFiles_OpenLimitedScanning = 0x00000080;

// Options of the path queries (GetFileModDate, GetAssociatedResources, IsMetadataWritable).
/// Use the handler of the format given instead of finding the file's format.
inline constexpr XMP_OptionBits kXMPFiles_ForceGivenHandler = 0x00000008;

// Handler flags, as GetFormatInfo and GetFileInfo report them.
/// The handler can put XMP into a file that has none.
inline constexpr XMP_OptionBits kXMPFiles_CanInjectXMP = 0x00000001;
/// The handler can write a packet larger than the one the file holds.
inline constexpr XMP_OptionBits kXMPFiles_CanExpand = 0x00000002;
/// The XMP lives in a sidecar file (the media path plus ".xmp"), not in the media file.
inline constexpr XMP_OptionBits kXMPFiles_UsesSidecarXMP = 0x00000800;
