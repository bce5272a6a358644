#pragma once
// The real files of the stress run and what each must give, taken from ffmpeg's own decode of it: the planar
// 4:2:0 bytes of every picture, the colour of a still, and every float sample of the first audio stream. Made
// once, by the first process, in a folder that every process of the run then shares.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace StressTest
{
/// What a clip's video must deliver: every picture, ffmpeg's decode front to back, as planar 4:2:0 bytes (Y, then
/// Cb, then Cr, rows back to back), or for a still its one picture as BGRA bytes.
struct VideoTruth
{
    std::int32_t mWidth = 0;
    std::int32_t mHeight = 0;
    bool mStill = false;
    std::vector<std::string> mFrames;
};

/// What a clip's first audio stream must deliver: ffmpeg's float decode, a vector per channel.
struct AudioTruth
{
    std::vector<std::vector<float>> mChannels;
    std::int64_t Frames() const { return mChannels.empty() ? 0 : static_cast<std::int64_t>(mChannels[0].size()); }
};

/// One clip of the run. The truth is of the clip's content: copies of a clip share it.
struct Clip
{
    std::string mName;           // for messages
    std::filesystem::path mPath; // absolute
    std::optional<VideoTruth> mVideo;
    std::optional<AudioTruth> mAudio;
};

/// The clips of one run, by role.
struct ClipSet
{
    Clip mMP4;   // H.264 with B-frames and AAC
    Clip mWAV;   // two channels of different tones
    Clip mMOV;   // MPEG-4 part 2 and 16-bit PCM
    Clip mStill; // a PNG of one colour
    /// Copies of the MP4 into which several threads (and the other process) write XMP.
    std::vector<Clip> mCopies;
    /// The two contents that a replaced file takes in turn: the MOV's, and another of its own size and tone.
    Clip mOther;
    /// The file of this process that is replaced while it is open (its content is the MOV's at the start).
    Clip mReplaceable;
};

/// Makes every clip in inFolder with ffmpeg (nothing is made when the files are there already, as for the second
/// process) and reads the truth of each from ffmpeg's decode. inRole names this process's replaceable file.
/// Throws std::runtime_error when ffmpeg cannot make or decode one.
ClipSet MakeClips(const std::filesystem::path& inFolder, const std::string& inRole, std::size_t inCopies);

/// Puts inContent's file in place of inTarget as an application saving over it does: written beside it, then
/// renamed over it, so that whoever holds the old file open keeps reading the old one.
void ReplaceFile(const std::filesystem::path& inTarget, const std::filesystem::path& inContent);
} // namespace StressTest
