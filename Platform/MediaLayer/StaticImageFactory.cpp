#include "MediaLayer/StaticImageFactory.h"

#include "VideoFrame/VideoFrameManipulators.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace ML::StaticImageFactory
{
namespace
{
constexpr int kComponentsRGBA = 4;
/// The largest file read: images beyond it are not stills of a sequence.
constexpr std::streamoff kMaximumFileBytes = std::streamoff(1) << 30;

struct ImageDelete
{
    void operator()(stbi_uc* inPixels) const { stbi_image_free(inPixels); }
};

bool ReadFile(const UTF16String& inPath, std::vector<std::uint8_t>& outBytes)
{
    std::ifstream file(noxcore::utility::UTF16to8(inPath), std::ios::binary | std::ios::ate);
    if (!file)
        return false;
    const std::streamoff size = file.tellg();
    if (size <= 0 || size > kMaximumFileBytes)
        return false;
    outBytes.resize(static_cast<std::size_t>(size));
    file.seekg(0);
    return static_cast<bool>(file.read(reinterpret_cast<char*>(outBytes.data()), size));
}

/// The decoded image as an 8-bit BGRA frame of its own size.
ZEP::InterfaceRef<MF::IVideoFrame> Decode(const std::vector<std::uint8_t>& inBytes, bool inForceOpaque)
{
    int width = 0;
    int height = 0;
    int components = 0;
    const std::unique_ptr<stbi_uc, ImageDelete> pixels(stbi_load_from_memory(
        inBytes.data(), static_cast<int>(inBytes.size()), &width, &height, &components, kComponentsRGBA));
    if (!pixels)
        return {};
    const bool hasAlpha = !inForceOpaque && (components == 2 || components == 4);
    ZEP::InterfaceRef<MF::IVideoFrame> frame;
    if (noxcore::Failed(VF::CreateVideoFrame(MF::kPixelFormat_BGRA_4444_8u, width, height,
                                             noxmediatypes::kPixelAspectRatio_Square, false, hasAlpha, frame)))
        return {};
    const ZEP::InterfaceRef<VF::IVideoFramePlanes> planes(frame);
    for (int y = 0; y < height; ++y)
    {
        const stbi_uc* in = pixels.get() + static_cast<std::size_t>(y) * width * kComponentsRGBA;
        auto* out = reinterpret_cast<std::uint8_t*>(planes->GetPlaneAddress(0) + y * planes->GetRowBytes(0));
        for (int x = 0; x < width; ++x, in += kComponentsRGBA, out += kComponentsRGBA)
        {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = hasAlpha ? in[3] : 255;
        }
    }
    return frame;
}
} // namespace

ZEP::InterfaceRef<MF::IVideoFrame> LoadImage(const UTF16String& inPath, std::int32_t inBitsPerComponent,
                                             std::int32_t inWidth, std::int32_t inHeight,
                                             const noxmediatypes::PixelFormat& inFormat,
                                             const noxmediatypes::PixelAspectRatio& inRatio,
                                             noxmediatypes::RenderQuality inQuality, bool inForceOpaque)
{
    constexpr std::int32_t kBitsRead = 8;
    std::vector<std::uint8_t> bytes;
    if (inBitsPerComponent != kBitsRead || !ReadFile(inPath, bytes))
        return {};
    ZEP::InterfaceRef<MF::IVideoFrame> image = Decode(bytes, inForceOpaque);
    if (!image)
        return {};
    const MF::VideoFrameRect imageBounds = image->GetBounds();
    const std::int32_t width = inWidth > 0 && inHeight > 0 ? inWidth : imageBounds.Width();
    const std::int32_t height = inWidth > 0 && inHeight > 0 ? inHeight : imageBounds.Height();
    const noxmediatypes::PixelFormat format =
        inFormat == noxmediatypes::kPixelFormat_Any ? MF::kPixelFormat_BGRA_4444_8u : inFormat;
    const noxmediatypes::PixelAspectRatio ratio = inRatio.IsValid() ? inRatio : noxmediatypes::kPixelAspectRatio_Square;
    if (format == MF::kPixelFormat_BGRA_4444_8u && width == imageBounds.Width() && height == imageBounds.Height())
    {
        image->SetPixelAspectRatio(ratio);
        return image;
    }
    ZEP::InterfaceRef<MF::IVideoFrame> frame;
    if (noxcore::Failed(VF::CreateVideoFrame(format, width, height, ratio, false, image->HasAlpha(), frame)) ||
        noxcore::Failed(VF::VideoFrameManipulators::CopyFrame(image, frame, inQuality)))
        return {};
    return frame;
}
} // namespace ML::StaticImageFactory
