#pragma once
// Frames as plug-ins see them. A plug-in holds a frame through a handle: a pointer to a pointer to the C header's
// ImpCPix record, which describes the pixels in the plug-in SDK's terms (an SDK pixel-format code, the size, the
// planes). Behind every handle the library keeps a counted reference to the object that owns the pixels, so the
// memory a plug-in writes into lives until the handle is disposed.
//
// SDK pixel-format codes are the four-character codes of the library's formats; the library's property words do
// not cross to plug-ins. A code the library does not know is sent as kSDKPixelFormat_Invalid ("badf").
//
// Threads: handles may be made, looked up and disposed on any thread; a mutex guards the table of live handles.
// A handle that is not in the table (disposed, or never made here) finds nothing and is disposed as a no-op.
#include "Core/Export.h"
#include "Plugin/ImporterPlugin.h"
#include "VideoFrame/VideoFrame.h"

#include <cstddef>
#include <cstdint>

namespace VF
{
/// SDK pixel-format code.
using CfPixelFormat = std::uint32_t;
constexpr CfPixelFormat kSDKPixelFormat_Any = kImpPixelFormatAny;
constexpr CfPixelFormat kSDKPixelFormat_Invalid = noxmediatypes::MakeFourCC('b', 'a', 'd', 'f');
static_assert(kSDKPixelFormat_Invalid == kImpPixelFormatBad, "the plug-ins' code of no format");

constexpr std::uint32_t kCPixMaximumPlanes = 3;

/// The record a handle points to. Filled by the library; a plug-in reads it and writes only the pixels.
using CPix = ::ImpCPix;
using CPixHand = ::ImpCPixHandle;
static_assert(sizeof(CPix::planeAddress) / sizeof(CPix::planeAddress[0]) == kCPixMaximumPlanes, "CPix planes");

/// The code of a library format; kSDKPixelFormat_Invalid for kPixelFormat_Any, kPixelFormat_Invalid and any
/// other format that is neither standard nor custom.
NOX_PLATFORM_API CfPixelFormat BEToSDKPixelFormat(const noxmediatypes::PixelFormat& inFormat);
/// The library format of a code: a standard format, a custom one (with open colour properties), kPixelFormat_Any
/// for kSDKPixelFormat_Any, else kPixelFormat_Invalid.
NOX_PLATFORM_API noxmediatypes::PixelFormat SDKToBEPixelFormat(CfPixelFormat inFormat);
NOX_PLATFORM_API bool IsStandardBEPixelFormat(const noxmediatypes::PixelFormat& inFormat);
NOX_PLATFORM_API bool IsCustomBEPixelFormat(const noxmediatypes::PixelFormat& inFormat);

/// A new handle on the frame; null for an empty frame or one whose memory the library cannot reach.
NOX_PLATFORM_API CPixHand NewCPixFromVideoFrame(const ZEP::InterfaceRef<MF::IVideoFrame>& inFrame);
/// A new handle on the frame behind a memory-access view; null when the view is empty.
NOX_PLATFORM_API CPixHand NewCPixFromVideoMemoryAccess(const ZEP::InterfaceRef<IVideoFrameMemoryAccess>& inMemory);

/// The object behind a handle; empty for a null or unknown handle.
NOX_PLATFORM_API ZEP::InterfaceRef<ZEP::ZEPUnknown> GetCPixHandFrameMapping(CPixHand inHandle);
/// The frame behind a handle; empty for a null or unknown handle.
NOX_PLATFORM_API ZEP::InterfaceRef<MF::IVideoFrame> GetVideoFrameFromCPix(CPixHand inHandle);

/// Releases the handle and its reference; the frame lives on while others hold it. False for an unknown handle.
NOX_PLATFORM_API bool DisposeCPix(CPixHand inHandle);

/// Handles that are not yet disposed (for diagnostics and tests).
NOX_PLATFORM_API std::size_t GetLiveCPixCount();

/// The frame-handle suite ("Cinefold CPix Suite"), through which a plug-in makes and frees frames. Results: 0
/// success, kSuiteErrBadParameter for a null out pointer, an unknown handle, a size outside 1 to
/// kMaximumFrameDimension or a code without pixel access, kSuiteErrInternal when the frame cannot be made.
using CPixSuite = ::CPixSuite;

/// The suite's one table.
NOX_PLATFORM_API const CPixSuite& GetCPixSuite();
} // namespace VF
