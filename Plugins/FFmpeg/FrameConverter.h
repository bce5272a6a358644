#pragma once
// Decoded pictures into the host's frames: the pixel formats of the plug-in interface ("BGRA", "BGRf", and planar
// YUV 4:2:0 in video range, "I420" under BT.601 and "H420" under BT.709), at any size.
//
// A picture that already is planar 4:2:0 in video range goes into a YUV frame of its size as it is, byte for byte.
// Everything else goes through libswscale, with the picture's own colour matrix and range (the stream's, where the
// picture does not say), as FFmpeg's own tools convert.
//
// Threads: one converter serves one opened file, whose calls the host serializes.
#include "MediaFile.h"

#include "Plugin/ImporterPlugin.h"

#include <cstdint>
#include <vector>

struct AVFrame;
struct SwsContext;

namespace FFmpegImporter
{
constexpr std::uint32_t kPixelCodeBGRA = kImpPixelFormatBGRA;
constexpr std::uint32_t kPixelCodeBGRAFloat = kImpPixelFormatBGRAFloat;
constexpr std::uint32_t kPixelCodeYUV601 = kImpPixelFormatYUV420;
constexpr std::uint32_t kPixelCodeYUV709 = kImpPixelFormatYUV420HD;

/// The formats in which the stream's frames are delivered, the stream's own first: YUV for video coded as YUV,
/// BGRA for video coded as RGB.
std::vector<std::uint32_t> DeliveredPixelCodes(const VideoFacts& inVideo);

class FrameConverter
{
public:
    FrameConverter() = default;
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    /// Writes inPicture, scaled to the target's size, into the planes of inTarget in its pixel format.
    /// kImpErrNone; kImpErrUnsupported for a pixel format of no delivered kind; kImpErrOutOfMemory.
    std::int32_t Convert(const AVFrame& inPicture, const VideoFacts& inVideo, const ImpCPix& inTarget);

private:
    std::int32_t Scale(const AVFrame& inPicture, const VideoFacts& inVideo, int inFormat, bool inIsBT709,
                       std::uint8_t* const inPlanes[3], const int inRowBytes[3], std::int32_t inWidth,
                       std::int32_t inHeight);

    SwsContext* mContext = nullptr;
    int mDetails[4] = {-1, -1, -1, -1}; // the colour details mContext was given: source matrix and range, target's
    std::vector<std::uint8_t> mScratch; // 8-bit BGRA rows on the way to float
};
} // namespace FFmpegImporter
