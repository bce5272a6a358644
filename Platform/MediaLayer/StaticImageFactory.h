#pragma once
// Still images read straight from a file, for a numbered still that no importer opens: PNG, JPEG, BMP, GIF (its
// first picture), TGA, PSD, HDR and PNM. The picture is converted and scaled into the format asked for.
//
// Threads: any thread; nothing is kept between calls.
#include "Core/Export.h"
#include "Core/Text.h"
#include "MediaFramework/VideoFrame.h"

#include <cstdint>

namespace ML::StaticImageFactory
{
/// The image at inPath as a new frame of inWidth x inHeight (the image's own size when either is 0 or less) in
/// inFormat (BGRA 8-bit for kPixelFormat_Any), with inRatio, straight alpha when the image has an alpha channel.
/// inBitsPerComponent and inForceOpaque say how to read it: 8 is the only depth read, and inForceOpaque drops the
/// alpha channel. Empty when the file cannot be read or decoded, or the format or size cannot be made.
NOX_PLATFORM_API ZEP::InterfaceRef<MF::IVideoFrame> LoadImage(
    const UTF16String& inPath, std::int32_t inBitsPerComponent, std::int32_t inWidth, std::int32_t inHeight,
    const noxmediatypes::PixelFormat& inFormat, const noxmediatypes::PixelAspectRatio& inRatio,
    noxmediatypes::RenderQuality inQuality, bool inForceOpaque);
} // namespace ML::StaticImageFactory
