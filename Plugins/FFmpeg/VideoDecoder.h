#pragma once
// Frame-exact decoding of one video stream: the picture showing at a time, whatever order the times come in.
//
// The first read walks the stream's packets once, without decoding (it reads the stream's bytes once, passing over
// the other streams' where the container allows), and learns where every frame lies: its presentation time, the
// packet that carries it and the keyframes (FrameIndex). A read then goes on decoding from
// where the last one stopped when the frame lies ahead within reach, and otherwise seeks to the latest keyframe from
// which the frame decodes whole (in an open group of pictures that is never one whose own pictures come later), and
// decodes up to the frame. Pictures are told apart by their presentation times, never by counting, so frames that a
// decoder drops or reorders cannot shift the answer. A stream whose packets do not all carry presentation times
// (an MPEG program stream) is told apart by counting from its start instead, and so decodes from there whenever a
// read goes back.
//
// FFmpeg decodes on several threads (frame and slice threads, as many as the machine has cores).
//
// Ownership and threads: a decoder belongs to one opened file (MediaFile), whose calls the host serializes; its
// index outlives it (shared with the file), so that a file that was quieted reads on without walking again.
#include "Plugin/ImporterPlugin.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace FFmpegImporter
{
class MediaFile;

/// Ticks of the host's time: 254016000000 a second.
constexpr std::int64_t kTicksPerSecond = 254016000000;

/// Where the frames of a video stream lie. Frames are numbered in presentation order.
struct FrameIndex
{
    struct Packet
    {
        std::int64_t mKey = 0;          // what tells the packet apart when it is read again (dts, or pts without one)
        std::int64_t mPresentation = 0; // pts; meaningless unless mTimesAreComplete
        bool mIsKeyframe = false;
    };

    std::vector<Packet> mPackets;             // in decode order
    std::vector<std::int64_t> mTimes;         // each frame's pts, in presentation order
    std::vector<std::int64_t> mTicks;         // each frame's start relative to the first, in ticks
    std::vector<std::int32_t> mPacketOfFrame; // each frame's packet (its decode position)
    std::unordered_map<std::int64_t, std::int32_t> mPacketOfKey;
    bool mTimesAreComplete = true; // every packet has a pts
    std::int64_t mTolerance = 1;   // ticks by which a time may fall short of its frame's start

    /// The frame showing at inTicks; the first or last frame outside the stream.
    std::int32_t FrameAt(std::int64_t inTicks) const;
    /// The packet from which decoding gives inFrame whole: the latest keyframe at or before the frame's packet whose
    /// own picture does not come after the frame.
    std::int32_t StartPacketOf(std::int32_t inFrame) const;
    /// The frame of a decoded picture by its presentation time; -1 when no frame has it.
    std::int32_t FrameOfTime(std::int64_t inPresentation) const;
};

class VideoDecoder
{
public:
    explicit VideoDecoder(MediaFile& inFile, std::shared_ptr<FrameIndex> inIndex);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    /// The picture showing at inTicks (from the start of the stream) in outFrame, which stays valid until the next
    /// call. kImpErrNone; kImpErrUnreadableFile when the stream is damaged where the frame lies and the frame cannot
    /// be decoded whole; kImpErrBadCompression when no decoder reads the coding; kImpErrOutOfMemory.
    std::int32_t ReadFrameAt(std::int64_t inTicks, const AVFrame*& outFrame);

    /// The frame number (presentation order) of the last picture delivered.
    std::int32_t LastFrame() const { return mLastFrame; }
    const FrameIndex& Index() const { return *mIndex; }

private:
    std::int32_t Open();
    std::int32_t Learn();
    std::int32_t ReadFrame(std::int32_t inFrame);
    std::int32_t SeekToPacket(std::int32_t inPacket);
    /// Reads the next packet of the stream into mPacket; false at the end of the file.
    bool ReadPacket();
    std::int32_t FrameOfPicture(const AVFrame& inPicture) const;

    MediaFile& mFile;
    std::shared_ptr<FrameIndex> mIndex;
    int mStreamIndex = -1;
    AVCodecContext* mCodec = nullptr;
    AVPacket* mPacket = nullptr;
    AVFrame* mPicture = nullptr;  // the last picture received: the frame mLastFrame
    std::int32_t mLastFrame = -1; // -1: none since the decoder started or was flushed
    std::int32_t mNextPacket = 0; // the decode position of the next packet read; -1 when not known
    std::int32_t mSkipBelow = 0;  // packets before this one are read but not decoded (after a seek)
    bool mHasPicture = false;     // mPicture holds mLastFrame
    bool mDrained = false;        // the end of the stream was sent to the decoder
};
} // namespace FFmpegImporter
