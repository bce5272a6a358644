#pragma once
// Frame descriptions between the back end's BE::FrameFormat and the plug-in records' ImporterClipFrameDescriptor,
// and render qualities between the library's scale and the plug-ins'. Pure functions; any thread.
#include "BackEnd/VideoSource.h"
#include "Core/Export.h"
#include "Plugin/ImporterPlugin.h"

namespace ML
{
/// A request as plug-ins see it: size, code (kImpPixelFormatAny for any, and for a format without a code), ratio,
/// field type in the plug-in coding (kImpFieldTypeUnspecified for the stream's own) and quality.
NOX_PLATFORM_API ImporterClipFrameDescriptor BEFrameFormatToSDKClipFrameDescriptor(const BE::FrameFormat& inFormat);
/// The format of a plug-in's descriptor, at (0, 0, width, height).
NOX_PLATFORM_API BE::FrameFormat SDKClipFrameDescriptorToBEFrameFormat(const ImporterClipFrameDescriptor& inDescriptor);

/// Unspecified stays unspecified; low to maximum shift down by one; every other quality is draft.
NOX_PLATFORM_API std::int32_t BEToSDKRenderQuality(noxmediatypes::RenderQuality inQuality);
/// The reverse; an unknown plug-in quality is draft.
NOX_PLATFORM_API noxmediatypes::RenderQuality SDKToBERenderQuality(std::int32_t inQuality);

/// The code of a requested pixel format: kImpPixelFormatAny for kPixelFormat_Any and for a format without a code.
NOX_PLATFORM_API std::uint32_t RequestedSDKPixelFormat(const noxmediatypes::PixelFormat& inFormat);
} // namespace ML
