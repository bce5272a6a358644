#pragma once
// Sample-exact decoding of one audio stream: the samples at any position, whatever order the reads come in, the
// same as one decode of the whole stream from its start gives them.
//
// The samples are numbered as that decode delivers them: the encoder's priming samples, which the container or the
// coding tells FFmpeg to drop at the start (and its padding at the end), are not part of the stream. Every sample is
// decoded to 32-bit float and converted the way FFmpeg's own tools convert it.
//
// Decoding from the start learns, packet by packet, where each packet lies and at which sample its output begins
// (AudioIndex). A read goes on from where the last one stopped when its position lies ahead within reach; otherwise
// it seeks to a packet some way before the one that holds the position, decodes from there without delivering
// (the coding's state, such as the overlap of its transforms and its bit reservoir, settles in those packets) and
// delivers from the position on. A landing packet is told apart by its byte position in the file; where a seek
// cannot be told apart, decoding starts again from the start of the stream. What a seek decodes is checked against
// a digest of each packet's output in the whole decode: a coding whose state never settles after a seek (AAC's
// noise substitution draws from one generator through the whole stream) is from then on read from its start when
// a read goes back, and on from where it stands otherwise. Positions beyond what was learnt are reached by decoding
// forward, learning on the way.
//
// Where the file's stream group has video too, the decoder has a demuxer of its own, which reads the audio stream
// alone, so that reads of frames and of audio never move each other's place in the file. Where it has no video,
// nothing else reads packets of the file's own demuxer, and the decoder reads through that one: a second demuxer
// would hold a second copy of the container's index, which grows with the length of the file.
//
// Ownership and threads: a decoder belongs to one opened file (MediaFile), whose calls the host serializes; its
// index outlives it (shared with the file), so that a file that was quieted reads on without learning again.
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct SwrContext;

namespace FFmpegImporter
{
class MediaFile;

/// What decoding the audio stream from its start has learnt of its packets.
struct AudioIndex
{
    struct Packet
    {
        std::int64_t mPosition = -1;   // byte position in the file; -1 when the demuxer does not say
        std::int64_t mFirstSample = 0; // where the output of the packet begins
        std::uint32_t mDigest = 0;     // of the samples of that output, to tell whether a seek gives them again
    };
    static constexpr std::int64_t kNoTimestamp = INT64_MIN;
    // A packet's time is not kept: it lies no earlier than the time of its first sample counted from the first
    // packet's, by as much as the priming that is dropped, so that a seek to that time lands at or before it.
    std::int64_t mFirstTimestamp = kNoTimestamp; // dts (pts without one) of the first packet, in the stream's base

    std::deque<Packet> mPackets;     // in the order they are read; a deque grows without copying what it holds
    std::int64_t mLearntSamples = 0; // the samples delivered up to and with the last learnt packet
    bool mIsComplete = false;        // the stream was decoded to its end: mLearntSamples is all of it
    std::int64_t mDrainStart = 0;    // once complete: where what the decoder gave after the last packet begins
    bool mSeeksDiverge = false;      // decoding from a seek gave other samples: reads go back to the start
    std::int64_t mReadEnd = 0;       // where the last read ended, where the next in-order read goes on

    /// The packet whose output holds inSample, for a sample below mLearntSamples.
    std::size_t PacketOf(std::int64_t inSample) const;
    /// Where the output of packet inPacket ends.
    std::int64_t EndOf(std::size_t inPacket) const;
};

class AudioDecoder
{
public:
    /// Decodes the audio of inFile's own stream group; inFile must have one.
    AudioDecoder(MediaFile& inFile, std::shared_ptr<AudioIndex> inIndex);
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    /// Fills inFrames samples of each of inChannels planes from sample inPosition on; kContinue goes on where the
    /// last read ended. Samples past the end of the decoded stream or past the length that the file information
    /// reports are silence, so that a read never delivers more than that length; planes beyond the stream's
    /// channels are silence. kImpErrNone; kImpErrBadCompression when no decoder reads the coding;
    /// kImpErrFileReadFailed when the file cannot be read; kImpErrOutOfMemory. A failed read leaves the planes
    /// silent.
    std::int32_t Read(std::int64_t inPosition, std::uint32_t inFrames, float* const* inPlanes,
                      std::uint32_t inChannels);

    static constexpr std::int64_t kContinue = -1;

private:
    std::int32_t Open();
    /// Opens the demuxer at the start of the file: its own, or the file's own opened anew (see above).
    std::int32_t OpenDemuxer();
    /// Closes its own demuxer; the file's own is only let go.
    void CloseDemuxer();
    /// A fresh decoder: nothing of an earlier place in the stream carries over.
    std::int32_t OpenCodec();
    std::int32_t Fill(std::int64_t inPosition, std::uint32_t inFrames, float* const* inPlanes,
                      std::uint32_t inChannels);
    /// Makes the next decoded output hold inSample or lie before it, seeking when that is quicker or needed;
    /// outSought tells whether it did.
    std::int32_t MoveTowards(std::int64_t inSample, bool& outSought);
    std::int32_t SeekToPacket(std::size_t inPacket);
    std::int32_t SeekByByte();
    /// A time in the stream's base at or before packet inPacket; kNoTimestamp when there is none.
    std::int64_t SeekTimeOf(std::size_t inPacket) const;
    /// Opens the demuxer and the decoder anew at the start of the stream.
    std::int32_t Rewind();
    /// Reads the next packet, tells it apart after a seek and decodes it into the held output; outMore is false
    /// once the stream has ended.
    std::int32_t DecodeNext(bool& outMore);
    std::int32_t DecodeEnd(bool& outMore);
    std::int32_t ReadStreamPacket(bool& outRead);
    /// Which learnt packet the first packet after a seek is; -1 when it cannot be told.
    std::int64_t IdentifyLanding(const AVPacket& inPacket) const;
    /// Receives everything the decoder has ready as the held output, which begins at inFirstSample.
    std::int32_t Drain(std::int64_t inFirstSample);
    std::int32_t Append(const AVFrame& inFrame);
    std::uint32_t HeldDigest() const;
    std::int32_t Convert(const AVFrame& inFrame, float* const* inPlanes);

    MediaFile& mFile;
    std::shared_ptr<AudioIndex> mIndex;
    std::int64_t mLength = 0;
    int mStreamIndex = -1;
    std::uint32_t mChannels = 0;
    int mSampleRate = 0;

    AVFormatContext* mFormat = nullptr; // the demuxer read: the decoder's own, or the file's (mReadsFileDemuxer)
    AVIOContext* mInput = nullptr;      // the input of its own, when opened apart from it
    bool mReadsFileDemuxer = false;     // mFormat is the file's own demuxer, which the file closes
    AVCodecContext* mCodec = nullptr;
    AVPacket* mPacket = nullptr;
    AVFrame* mFrame = nullptr;
    SwrContext* mConverter = nullptr; // to float planes, as FFmpeg's tools convert
    int mConverterFormat = -1;        // the sample format mConverter was set up for
    bool mIsOpen = false;             // the demuxer and the decoder stand at a known place

    // The place in the stream.
    std::int64_t mNextPacket = 0;  // the number of the next packet read; -1 until a seek's landing is told apart
    std::size_t mSeekTarget = 0;   // after a seek: packets before this one are read but not decoded
    std::size_t mSeekGoal = 0;     // after a seek: the packet that holds the sought sample
    std::uint32_t mMatchedRun = 0; // after a seek: packets in a row that decoded as in the whole decode
    bool mTriedByteSeek = false;   // the seek under way went by byte position, after its timestamp failed
    bool mIsFromStart = true;      // decoding went from the start of the stream, not from a seek
    bool mIsAtEnd = false;         // the decoder was drained at the end of the stream

    // The output of the last packet decoded: mHeldLength samples from mHeldStart on, in planes of mHeldCapacity.
    std::vector<float> mHeld;
    std::int64_t mHeldStart = 0;
    std::int64_t mHeldLength = 0;
    std::int64_t mHeldCapacity = 0;
};
} // namespace FFmpegImporter
