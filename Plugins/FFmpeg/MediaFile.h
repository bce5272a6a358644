#pragma once
// One file opened by the importer for one stream group: the private data that the host hands back with every call
// for that file.
//
// Opening learns what the file holds from its container header alone when the header is complete (stream
// durations, frame counts, sample rates), and decodes the start of the file only when the header lacks any of
// that; what it learnt is kept for the life of the object. Quieting closes the file's handles and keeps what was
// learnt; Reopen opens the handles again without learning anew.
//
// Frames: the video of the file's own stream group is decoded on demand (VideoDecoder.h); quieting drops the
// decoder with the demuxer, and the next frame read starts a new one.
//
// Audio: likewise decoded on demand (AudioDecoder.h), through a demuxer of the decoder's own; quieting drops it.
//
// Threads: the host serializes the calls of one opened file; different files may be used on different threads.
#include "Plugin/ImporterPlugin.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVIOContext;

namespace FFmpegImporter
{
class AudioDecoder;
class FrameConverter;
class VideoDecoder;
struct AudioIndex;
struct FrameIndex;

struct Rational
{
    std::int32_t mNumerator = 0;
    std::int32_t mDenominator = 0;
};

/// A video stream, as the container tells it.
struct VideoFacts
{
    std::int32_t mWidth = 0;
    std::int32_t mHeight = 0;
    bool mIsStill = false;
    Rational mFrameRate;                  // frames per second; not set for a still
    std::int64_t mFrameCount = 0;         // not set for a still
    std::optional<Rational> mPixelAspect; // nothing when the container does not say
    std::int8_t mFieldType = kImpFieldTypeUnknown;
    bool mHasAlpha = false;
    std::uint32_t mSubtype = 0; // four-character code of the coding; 0 when it has none
    std::string mCodecDescription;
    int mStreamIndex = -1;     // the container's index of the stream
    int mNativeFormat = -1;    // FFmpeg's pixel format of the decoded pictures; -1 when the header does not say
    bool mIsBT709 = false;     // the colour matrix, as the container says, else as HD video usually has it
    bool mIsFullRange = false; // the samples use 0 to 255 rather than video range
};

/// An audio stream, as the container tells it.
struct AudioFacts
{
    std::int32_t mChannels = 0;
    std::int32_t mSampleRate = 0;
    std::int64_t mSampleFrames = 0;
    std::uint32_t mSampleType = kImpSampleTypeCompressed;
    std::uint32_t mAccessModes = 0;            // kImpAudioAccess*
    int mStreamIndex = -1;                     // the container's index of the stream
    std::vector<std::uint32_t> mChannelLabels; // kImpChannelLabel*, one for each channel
};

/// What one stream group holds: at most one video and one audio stream.
struct StreamGroup
{
    std::optional<VideoFacts> mVideo;
    std::optional<AudioFacts> mAudio;
};

class MediaFile
{
public:
    /// Opens the local file at inPath and learns its stream groups; a plain file has one, its best video and best
    /// audio stream, and each further video or audio stream is a group of its own. kImpErrNone and the file, or
    /// the plug-in error that says what is wrong with the file.
    static std::int32_t Open(const std::string& inPath, std::unique_ptr<MediaFile>& outFile);

    ~MediaFile();
    MediaFile(const MediaFile&) = delete;
    MediaFile& operator=(const MediaFile&) = delete;

    /// Opens the handles again after Quiet; nothing to do while they are open. A file that was replaced meanwhile
    /// by media of another shape (its streams' kinds, sizes, codings, rates or channels) is refused with
    /// kImpErrReopenFailed and left closed: what was learnt would read it wrong. A file that only changed (its
    /// metadata rewritten, a growing file grown) reopens.
    std::int32_t Reopen();
    /// Closes the handles; what was learnt stays.
    void Quiet();
    bool IsOpen() const { return mFormat != nullptr; }

    const std::vector<StreamGroup>& Groups() const { return mGroups; }

    /// The stream group this file was opened for, and the host's ID of the importer that opened it (the key of
    /// its frame cache); both are set at every open.
    std::uint32_t Group() const { return mGroup; }
    std::uint32_t ImporterID() const { return mImporterID; }
    void SetOpener(std::uint32_t inGroup, std::uint32_t inImporterID)
    {
        mGroup = inGroup;
        mImporterID = inImporterID;
    }

    /// The video of the file's own group; null when the group has none.
    const VideoFacts* Video() const;
    /// The decoder of that video, made on first use; null when the group has none or the file is quiet.
    VideoDecoder* Decoder();
    /// What turns its pictures into the host's frames, made on first use.
    FrameConverter& Converter();

    /// The audio of the file's own group; null when the group has none.
    const AudioFacts* Audio() const;
    /// The decoder of that audio, made on first use; null when the group has none or the file is quiet.
    AudioDecoder* AudioReader();

    /// Opens another demuxer of the file, as the file's own is opened; the caller closes it with CloseDemuxer.
    /// kImpErrNone or the failure.
    std::int32_t OpenDemuxer(AVFormatContext*& outFormat, AVIOContext*& outInput) const;
    static void CloseDemuxer(AVFormatContext*& ioFormat, AVIOContext*& ioInput);

    /// The demuxer, null while quiet. Where the group has no video, the audio decoder reads its packets (and opens
    /// it anew to go back to the start); nothing else does (AudioDecoder.h).
    AVFormatContext* Demuxer() const { return mFormat; }
    /// Opens the demuxer anew, so that it reads from the start of the file again. kImpErrNone or the failure.
    std::int32_t RewindDemuxer();
    /// The container's creation time text (ISO 8601), when it has one.
    const std::optional<std::string>& CreationTime() const { return mCreationTime; }
    /// Whether learning the groups needed the start of the file decoded.
    bool WasProbed() const { return mWasProbed; }
    /// Whether the file is still being written, as far as can be told now: a transport stream written to within
    /// the last few seconds (Growth.h). What was learnt is the length it had when it was opened.
    bool IsGrowing() const;

private:
    explicit MediaFile(std::string inPath);
    std::int32_t OpenHandles();
    void CloseHandles();
    std::int32_t Learn();

    /// What every stream of the file's header is, as far as reading it needs: what a reopen compares.
    enum class StreamKind : std::uint8_t
    {
        Neither,
        Video,
        Audio,
        Unsaid // video or audio that the header leaves out some of
    };
    struct StreamShape
    {
        StreamKind mKind = StreamKind::Neither;
        std::int32_t mWidth = 0;
        std::int32_t mHeight = 0;
        std::uint32_t mSubtype = 0;
        std::int32_t mChannels = 0;
        std::int32_t mSampleRate = 0;
        std::uint32_t mSampleType = 0;
        bool operator==(const StreamShape&) const = default;
    };
    /// The file at the path as the system identifies it: device, inode, size and modification time.
    struct FileIdentity
    {
        std::uint64_t mDevice = 0;
        std::uint64_t mInode = 0;
        std::int64_t mSize = 0;
        std::int64_t mModifiedNanoseconds = 0;
        bool operator==(const FileIdentity&) const = default;
    };
    std::optional<FileIdentity> IdentityNow() const;
    std::vector<StreamShape> ShapeOfHeader() const;

    std::string mPath;                  // as the system takes it
    AVFormatContext* mFormat = nullptr; // null while quiet
    AVIOContext* mInput = nullptr;      // the input opened apart from mFormat, when the guess needed it
    std::vector<StreamGroup> mGroups;
    std::optional<std::string> mCreationTime;
    bool mWasProbed = false;
    bool mIsTransportStream = false;
    bool mIsStill = false;
    std::optional<FileIdentity> mLearntIdentity; // of the file that was learnt
    std::vector<StreamShape> mLearntShape;       // of its header, before any probing
    std::uint32_t mGroup = 0;
    std::uint32_t mImporterID = 0;
    std::unique_ptr<VideoDecoder> mDecoder;      // of the group's video; dropped while quiet
    std::unique_ptr<FrameConverter> mConverter;  // dropped while quiet
    std::shared_ptr<FrameIndex> mFrameIndex;     // what the decoder learnt of the stream's frames; kept across quiet
    std::unique_ptr<AudioDecoder> mAudioDecoder; // of the group's audio; dropped while quiet
    std::shared_ptr<AudioIndex> mAudioIndex;     // what it learnt of the stream's packets; kept across quiet
};
} // namespace FFmpegImporter
