/*
 * Builds a set of small media clips with ffmpeg and, beside each, the raw pictures and float
 * samples that ffmpeg itself decodes from the finished file, as the truth to compare against.
 * MakeClips drives it: a clip goes through MakeOnce, then through DecodeVideo, DecodeAudio or both
 * by way of a scratch folder. Clips already in the folder are reused, while the scratch folder and
 * the replaceable file carry the caller's role in their names. New files reach their final names
 * by a rename. A failed ffmpeg run or an empty decode throws.
 */
#include "StressClips.h"

#include "Support/Shell.h"

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace StressTest
{
namespace
{
namespace fs = std::filesystem;

// Small and short, so that a round stays quick under the thread sanitizer.
constexpr std::int32_t kWidth = 160;
constexpr std::int32_t kHeight = 120;
constexpr std::int32_t kOtherWidth = 96;
constexpr std::int32_t kOtherHeight = 64;
constexpr std::int32_t kStillWidth = 64;
constexpr std::int32_t kStillHeight = 48;
constexpr const char* kStillColour = "0x336699";

// Wraps a path in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again, so it's becomes 'it'\''s'.
std::string Quoted(const fs::path& inPath)
{
    std::string quoted = "'";
    for (const char letter : inPath.string())
        quoted += letter == '\'' ? std::string("'\\''") : std::string(1, letter);
    return quoted + "'";
}

// A file that cannot be opened gives an empty string, which the decoders then report as no picture
// or no audio.
std::string ReadBytes(const fs::path& inPath)
{
    std::ifstream file(inPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

/// Runs ffmpeg quietly; throws when it fails.
void FFmpeg(const std::string& inArguments, const std::string& inWhat)
{
    if (!TestSupport::RunQuietly("ffmpeg -nostdin -v error -y " + inArguments))
        throw std::runtime_error("ffmpeg could not make or decode " + inWhat);
}

/// Makes inPath from the ffmpeg arguments unless it is there, written beside it and renamed into place, so that a
/// second process never sees half a clip.
void MakeOnce(const fs::path& inPath, const std::string& inArguments)
{
    // Presence alone decides: the arguments are not compared, so a change to them shows only in a
    // folder that lacks the clip.
    if (fs::exists(inPath))
        return;
    // The process id keeps the partial files of two processes apart. The extension is repeated at
    // the end because ffmpeg picks the container from it: clip.mp4 is written as
    // clip.mp4.partial-42.mp4.
    const fs::path partial = inPath.string() + ".partial-" + std::to_string(::getpid()) + inPath.extension().string();
    FFmpeg(inArguments + " " + Quoted(partial), inPath.filename().string());
    fs::rename(partial, inPath);
}

/// Every picture of the clip, or the still's one picture in BGRA.
VideoTruth DecodeVideo(const fs::path& inClip, std::int32_t inWidth, std::int32_t inHeight, const fs::path& inScratch,
                       bool inStill = false)
{
    const fs::path raw = inScratch / (inClip.filename().string() + ".raw");
    // With passthrough ffmpeg neither repeats nor drops pictures to even out the timing, so the
    // truth has one entry for each picture decoded.
    FFmpeg("-i " + Quoted(inClip) + " -fps_mode passthrough -f rawvideo -pix_fmt " + (inStill ? "bgra " : "yuv420p ") +
               Quoted(raw),
           inClip.filename().string());
    const std::string bytes = ReadBytes(raw);
    fs::remove(raw);
    const std::size_t luma = static_cast<std::size_t>(inWidth) * static_cast<std::size_t>(inHeight);
    // The two chroma planes of yuv420p are halved both ways, rounding up for odd sizes. At 160x120
    // a frame is 19200 + 2 * 4800 = 28800 bytes; a 64x48 still in BGRA is 12288.
    const std::size_t chroma =
        static_cast<std::size_t>((inWidth + 1) / 2) * static_cast<std::size_t>((inHeight + 1) / 2);
    const std::size_t frameBytes = inStill ? luma * 4 : luma + 2 * chroma;
    VideoTruth truth{.mWidth = inWidth, .mHeight = inHeight, .mStill = inStill};
    for (std::size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes)
        truth.mFrames.push_back(bytes.substr(at, frameBytes));
    if (truth.mFrames.empty())
        throw std::runtime_error("ffmpeg decoded no picture of " + inClip.filename().string());
    return truth;
}

// Splits the first audio stream into one vector per channel. inChannels must be the clip's own
// count, as ffmpeg is not asked to remix and a wrong count would mix the channels up.
AudioTruth DecodeAudio(const fs::path& inClip, std::size_t inChannels, const fs::path& inScratch)
{
    const fs::path raw = inScratch / (inClip.filename().string() + ".f32");
    FFmpeg("-i " + Quoted(inClip) + " -map 0:a:0 -f f32le -c:a pcm_f32le " + Quoted(raw), inClip.filename().string());
    const std::string bytes = ReadBytes(raw);
    fs::remove(raw);
    std::vector<float> interleaved(bytes.size() / sizeof(float));
    std::memcpy(interleaved.data(), bytes.data(), interleaved.size() * sizeof(float));
    AudioTruth truth;
    truth.mChannels.assign(inChannels, {});
    for (std::size_t at = 0; at + inChannels <= interleaved.size(); at += inChannels)
        for (std::size_t channel = 0; channel < inChannels; ++channel)
            truth.mChannels[channel].push_back(interleaved[at + channel]);
    if (truth.Frames() == 0)
        throw std::runtime_error("ffmpeg decoded no audio of " + inClip.filename().string());
    return truth;
}

// One second at 25 pictures a second, so 25 pictures a clip.
std::string Picture(const std::string& inSource, std::int32_t inWidth, std::int32_t inHeight)
{
    return "-f lavfi -i " + inSource + "=size=" + std::to_string(inWidth) + "x" + std::to_string(inHeight) +
           ":rate=25:duration=1";
}
} // namespace

// Callers that share inFolder at the same time need different roles, since each removes its
// scratch folder at the end and puts its own replaceable file in place.
ClipSet MakeClips(const fs::path& inFolder, const std::string& inRole, std::size_t inCopies)
{
    const fs::path scratch = inFolder / ("decode-" + inRole);
    fs::create_directories(scratch);
    const auto at = [&](const std::string& inName) { return inFolder / inName; };
    ClipSet clips;

    clips.mMP4 = {"the MP4", at("clip.mp4")};
    // Up to two B-frames in a row and a key frame at least every 10 pictures make decoding order
    // differ from display order and leave most pictures dependent on others.
    MakeOnce(clips.mMP4.mPath,
             Picture("testsrc", kWidth, kHeight) +
                 " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 -c:v libx264 -pix_fmt yuv420p -bf 2 "
                 "-g 10 -c:a aac -ac 1");
    clips.mMP4.mVideo = DecodeVideo(clips.mMP4.mPath, kWidth, kHeight, scratch);
    clips.mMP4.mAudio = DecodeAudio(clips.mMP4.mPath, 1, scratch);

    clips.mWAV = {"the WAV", at("tone.wav")};
    // The bar separates the expressions of the two channels. The truth is decoded from the 16-bit
    // file, so it already includes the rounding to 16 bits.
    MakeOnce(clips.mWAV.mPath,
             "-f lavfi -i \"aevalsrc=0.7*sin(2*PI*1000*t)|0.4*sin(2*PI*250*t)+0.1:s=48000:d=1.5\" -c:a pcm_s16le");
    clips.mWAV.mAudio = DecodeAudio(clips.mWAV.mPath, 2, scratch);

    clips.mMOV = {"the MOV", at("clip.mov")};
    MakeOnce(clips.mMOV.mPath, Picture("testsrc2", kWidth, kHeight) +
                                   " -f lavfi -i sine=frequency=660:sample_rate=48000:duration=1 -c:v mpeg4 -q:v 3 "
                                   "-pix_fmt yuv420p -c:a pcm_s16le -ac 1");
    clips.mMOV.mVideo = DecodeVideo(clips.mMOV.mPath, kWidth, kHeight, scratch);
    clips.mMOV.mAudio = DecodeAudio(clips.mMOV.mPath, 1, scratch);

    clips.mOther = {"the replacing content", at("other.mov")};
    MakeOnce(clips.mOther.mPath, Picture("rgbtestsrc", kOtherWidth, kOtherHeight) +
                                     " -f lavfi -i sine=frequency=880:sample_rate=48000:duration=1 -c:v mpeg4 -q:v 3 "
                                     "-pix_fmt yuv420p -c:a pcm_s16le -ac 1");
    clips.mOther.mVideo = DecodeVideo(clips.mOther.mPath, kOtherWidth, kOtherHeight, scratch);
    clips.mOther.mAudio = DecodeAudio(clips.mOther.mPath, 1, scratch);

    clips.mStill = {"the PNG", at("still.png")};
    // The colour source has no end of its own; the limit of one frame ends the run.
    MakeOnce(clips.mStill.mPath, "-f lavfi -i color=c=" + std::string(kStillColour) +
                                     ":size=" + std::to_string(kStillWidth) + "x" + std::to_string(kStillHeight) +
                                     " -frames:v 1 -pix_fmt rgb24");
    clips.mStill.mVideo = DecodeVideo(clips.mStill.mPath, kStillWidth, kStillHeight, scratch, true);

    for (std::size_t copy = 0; copy < inCopies; ++copy)
    {
        // A copy has the same bytes as the MP4, so it takes over the decoded truth and only its
        // name and path change.
        Clip clip = clips.mMP4;
        clip.mName = "copy " + std::to_string(copy) + " of the MP4";
        clip.mPath = at("copy-" + std::to_string(copy) + ".mp4");
        if (!fs::exists(clip.mPath))
            ReplaceFile(clip.mPath, clips.mMP4.mPath);
        clips.mCopies.push_back(std::move(clip));
    }

    clips.mReplaceable = clips.mMOV;
    clips.mReplaceable.mName = "the replaced file of the " + inRole;
    clips.mReplaceable.mPath = at("replaced-" + inRole + ".mov");
    // Done on every call, even when the file exists, so that its content matches the MOV truth
    // copied above whatever an earlier run left there.
    ReplaceFile(clips.mReplaceable.mPath, clips.mMOV.mPath);
    fs::remove_all(scratch);
    return clips;
}

// Copies beside the target first, because a rename within one folder swaps the file in a single
// step: a reader finds the old content or the new, and one that has the old file open keeps it.
// Calls for the same target within one process must not overlap, as they share the temporary name.
void ReplaceFile(const fs::path& inTarget, const fs::path& inContent)
{
    const fs::path beside = inTarget.string() + ".new-" + std::to_string(::getpid());
    fs::copy_file(inContent, beside, fs::copy_options::overwrite_existing);
    fs::rename(beside, inTarget);
}
} // namespace StressTest
