#include "MediaFile.h"

#include "AudioDecoder.h"
#include "AudioReads.h"
#include "FileErrors.h"
#include "FileTypes.h"
#include "FrameConverter.h"
#include "Growth.h"
#include "VideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/pixdesc.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

namespace FFmpegImporter
{
namespace
{
/// The demuxers of the importer's file types, as FFmpeg's option text. Nothing else may read a file: no demuxer
/// that follows names inside a file to other files or to the network, nor one that expands patterns in its name.
const std::string& DemuxerWhitelist()
{
    static const std::string sWhitelist = [] {
        std::string list;
        for (const FileType& type : AllFileTypes())
        {
            if (!list.empty())
                list += ',';
            list += type.mDemuxer;
        }
        return list;
    }();
    return sWhitelist;
}

/// The importer's file type of the demuxer that opened the file; every demuxer that may open one is of the list.
const FileType* FileTypeOf(const AVFormatContext* inFormat)
{
    return FileTypeOfDemuxer(inFormat->iformat);
}

bool IsValid(AVRational inValue)
{
    return inValue.num > 0 && inValue.den > 0;
}

struct FieldOrderCoding
{
    AVFieldOrder mFieldOrder;
    std::int8_t mFieldType;
};

constexpr std::array kFieldOrders{
    FieldOrderCoding{AV_FIELD_PROGRESSIVE, kImpFieldTypeProgressive},
    FieldOrderCoding{AV_FIELD_TT, kImpFieldTypeUpperFirst},
    FieldOrderCoding{AV_FIELD_TB, kImpFieldTypeUpperFirst},
    FieldOrderCoding{AV_FIELD_BB, kImpFieldTypeLowerFirst},
    FieldOrderCoding{AV_FIELD_BT, kImpFieldTypeLowerFirst},
};

std::int8_t FieldTypeOf(AVFieldOrder inFieldOrder)
{
    for (const FieldOrderCoding& coding : kFieldOrders)
        if (coding.mFieldOrder == inFieldOrder)
            return coding.mFieldType;
    return kImpFieldTypeUnknown;
}

/// Uncompressed audio: its sample type, and reads at any position are exact, so the host may play it directly.
struct PCMCoding
{
    AVCodecID mCodec;
    std::uint32_t mSampleType;
};

constexpr std::array kPCMCodings{
    PCMCoding{AV_CODEC_ID_PCM_U8, kImpSampleType8Bit},
    PCMCoding{AV_CODEC_ID_PCM_S8, kImpSampleType8Bit},
    PCMCoding{AV_CODEC_ID_PCM_S16LE, kImpSampleType16Bit},
    PCMCoding{AV_CODEC_ID_PCM_S16BE, kImpSampleType16Bit},
    PCMCoding{AV_CODEC_ID_PCM_S24LE, kImpSampleType24Bit},
    PCMCoding{AV_CODEC_ID_PCM_S24BE, kImpSampleType24Bit},
    PCMCoding{AV_CODEC_ID_PCM_S32LE, kImpSampleType32Bit},
    PCMCoding{AV_CODEC_ID_PCM_S32BE, kImpSampleType32Bit},
    PCMCoding{AV_CODEC_ID_PCM_F32LE, kImpSampleType32BitFloat},
    PCMCoding{AV_CODEC_ID_PCM_F32BE, kImpSampleType32BitFloat},
};

/// The coding's four-character code as the interface writes it ('avc1' is 0x61766331), from FFmpeg's tables of
/// QuickTime and then AVI codes; 0 when neither names the coding.
std::uint32_t SubtypeOf(AVCodecID inCodec)
{
    const AVCodecTag* const tables[] = {avformat_get_mov_video_tags(), avformat_get_riff_video_tags(), nullptr};
    const unsigned int tag = av_codec_get_tag(tables, inCodec);
    // FFmpeg keeps the first character in the lowest byte.
    return (tag & 0xFF) << 24 | ((tag >> 8) & 0xFF) << 16 | ((tag >> 16) & 0xFF) << 8 | (tag >> 24);
}

std::string DescriptionOf(AVCodecID inCodec)
{
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(inCodec);
    if (descriptor == nullptr)
        return {};
    return descriptor->long_name ? descriptor->long_name : descriptor->name;
}

/// The length of a stream in units of inUnit: from the stream's own duration, else from the container's.
std::optional<std::int64_t> LengthOf(const AVFormatContext* inFormat, const AVStream* inStream, AVRational inUnit)
{
    if (inStream->duration != AV_NOPTS_VALUE && inStream->duration > 0)
        return av_rescale_q_rnd(inStream->duration, inStream->time_base, inUnit, AV_ROUND_NEAR_INF);
    if (inFormat->duration != AV_NOPTS_VALUE && inFormat->duration > 0)
        return av_rescale_q_rnd(inFormat->duration, AV_TIME_BASE_Q, inUnit, AV_ROUND_NEAR_INF);
    return std::nullopt;
}

bool IsVideo(const AVStream* inStream)
{
    return inStream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
           (inStream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0; // cover art is no video
}

bool IsAudio(const AVStream* inStream)
{
    return inStream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
}

/// The colour matrix as the container (or the coding's header, when probed) says; where neither says, the matrix
/// that video of its size usually has: BT.709 from 720 lines up.
bool IsBT709(const AVCodecParameters& inCodec)
{
    constexpr int kFirstHDHeight = 720;
    switch (inCodec.color_space)
    {
    case AVCOL_SPC_BT709:
        return true;
    case AVCOL_SPC_UNSPECIFIED:
    case AVCOL_SPC_RESERVED:
        return inCodec.height >= kFirstHDHeight;
    default:
        return false;
    }
}

bool IsFullRange(const AVCodecParameters& inCodec)
{
    if (inCodec.color_range == AVCOL_RANGE_JPEG)
        return true;
    const AVPixFmtDescriptor* pixels = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(inCodec.format));
    return pixels != nullptr && (pixels->flags & AV_PIX_FMT_FLAG_RGB) != 0;
}

/// What the header tells of a video stream; nothing while any of it is missing.
std::optional<VideoFacts> ReadVideo(AVFormatContext* inFormat, AVStream* inStream, bool inIsStill)
{
    const AVCodecParameters& codec = *inStream->codecpar;
    if (codec.codec_id == AV_CODEC_ID_NONE || codec.width <= 0 || codec.height <= 0)
        return std::nullopt;

    VideoFacts facts;
    facts.mWidth = codec.width;
    facts.mHeight = codec.height;
    facts.mIsStill = inIsStill;
    if (!inIsStill)
    {
        AVRational rate = av_guess_frame_rate(inFormat, inStream, nullptr);
        // A stream that counts as many frames as time-base units (AVI's header) has a frame per unit.
        if (!IsValid(rate) && inStream->nb_frames > 0 && inStream->duration == inStream->nb_frames &&
            IsValid(inStream->time_base))
            rate = av_inv_q(inStream->time_base);
        if (!IsValid(rate))
            return std::nullopt;
        facts.mFrameRate = {rate.num, rate.den};
        if (inStream->nb_frames > 0)
            facts.mFrameCount = inStream->nb_frames;
        else if (const auto frames = LengthOf(inFormat, inStream, av_inv_q(rate)))
            facts.mFrameCount = *frames;
        else
            return std::nullopt;
    }
    if (IsValid(inStream->sample_aspect_ratio))
        facts.mPixelAspect = Rational{inStream->sample_aspect_ratio.num, inStream->sample_aspect_ratio.den};
    else if (IsValid(codec.sample_aspect_ratio))
        facts.mPixelAspect = Rational{codec.sample_aspect_ratio.num, codec.sample_aspect_ratio.den};
    facts.mFieldType = FieldTypeOf(codec.field_order);
    if (const AVPixFmtDescriptor* pixels = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(codec.format)))
        facts.mHasAlpha = (pixels->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
    facts.mSubtype = SubtypeOf(codec.codec_id);
    facts.mCodecDescription = DescriptionOf(codec.codec_id);
    facts.mStreamIndex = inStream->index;
    facts.mNativeFormat = codec.format;
    facts.mIsBT709 = IsBT709(codec);
    facts.mIsFullRange = IsFullRange(codec);
    return facts;
}

/// What the header tells of an audio stream; nothing while any of it is missing.
std::optional<AudioFacts> ReadAudio(const AVFormatContext* inFormat, const AVStream* inStream)
{
    const AVCodecParameters& codec = *inStream->codecpar;
    if (codec.codec_id == AV_CODEC_ID_NONE || codec.sample_rate <= 0 || codec.ch_layout.nb_channels <= 0)
        return std::nullopt;
    const auto pcm = std::find_if(kPCMCodings.begin(), kPCMCodings.end(),
                                  [&](const PCMCoding& inCoding) { return inCoding.mCodec == codec.codec_id; });
    const AVRational sample{1, codec.sample_rate};
    auto samples = LengthOf(inFormat, inStream, sample);
    // Uncompressed audio whose time base is one sample counts its length in samples (AVI's header gives no
    // duration, only this count).
    if (!samples && pcm != kPCMCodings.end() && inStream->nb_frames > 0 && av_cmp_q(inStream->time_base, sample) == 0)
        samples = inStream->nb_frames;
    if (!samples)
        return std::nullopt;

    AudioFacts facts;
    facts.mChannels = codec.ch_layout.nb_channels;
    facts.mSampleRate = codec.sample_rate;
    facts.mSampleFrames = *samples;
    facts.mStreamIndex = inStream->index;
    facts.mChannelLabels = ChannelLabelsOf(codec.ch_layout);
    if (pcm != kPCMCodings.end())
        facts.mSampleType = pcm->mSampleType;
    else
        // Compressed audio decodes well front to back only: the host reads it in order and conforms it.
        facts.mAccessModes = kImpAudioAccessInOrder;
    return facts;
}

/// What the header tells of each stream; a stream that is neither usable video nor usable audio has neither.
struct StreamFacts
{
    std::optional<VideoFacts> mVideo;
    std::optional<AudioFacts> mAudio;
    bool mIsIncomplete = false; // video or audio, but the header leaves out some of what it needs
};

std::vector<StreamFacts> ReadStreams(AVFormatContext* inFormat, bool inIsStill)
{
    std::vector<StreamFacts> streams(inFormat->nb_streams);
    for (unsigned int index = 0; index < inFormat->nb_streams; ++index)
    {
        AVStream* stream = inFormat->streams[index];
        StreamFacts& facts = streams[index];
        if (IsVideo(stream))
        {
            facts.mVideo = ReadVideo(inFormat, stream, inIsStill);
            facts.mIsIncomplete = !facts.mVideo;
        }
        else if (IsAudio(stream) && !inIsStill)
        {
            facts.mAudio = ReadAudio(inFormat, stream);
            facts.mIsIncomplete = !facts.mAudio;
        }
    }
    return streams;
}

/// Whether the header leaves out anything that the stream groups need, so that the start of the file has to be
/// decoded. A container without a header always needs it: its streams are found only by reading. So does video in
/// a container whose header gives only the stored frame size.
bool HeaderIsIncomplete(const AVFormatContext* inFormat, const FileType* inType,
                        const std::vector<StreamFacts>& inStreams)
{
    if (inStreams.empty() || (inFormat->ctx_flags & AVFMTCTX_NOHEADER) != 0)
        return true;
    const bool sizeIsStored = inType != nullptr && inType->mHeaderTrust == HeaderTrust::StoredFrameSize;
    return std::any_of(inStreams.begin(), inStreams.end(), [&](const StreamFacts& inFacts) {
        return inFacts.mIsIncomplete || (sizeIsStored && inFacts.mVideo);
    });
}

/// The stream FFmpeg finds best of a kind, when it is one that the predicate accepts, else the first accepted.
template <class Accepts>
int BestStream(AVFormatContext* inFormat, AVMediaType inType, int inRelatedStream, Accepts&& inAccepts)
{
    const int best = av_find_best_stream(inFormat, inType, -1, inRelatedStream, nullptr, 0);
    if (best >= 0 && inAccepts(static_cast<unsigned int>(best)))
        return best;
    for (unsigned int index = 0; index < inFormat->nb_streams; ++index)
        if (inAccepts(index))
            return static_cast<int>(index);
    return -1;
}

/// Whether an index of the container puts media beyond the end of the file: the file was cut short.
bool IndexRunsPastEnd(AVStream* inStream, std::int64_t inFileSize)
{
    const int count = avformat_index_get_entries_count(inStream);
    if (count <= 0)
        return false;
    const AVIndexEntry* last = avformat_index_get_entry(inStream, count - 1);
    return last != nullptr && last->pos + last->size > inFileSize;
}

/// Whether uncompressed audio whose header gives its length needs more bytes than the whole file holds: the file
/// was cut short (an AIFF header keeps the length it had before).
bool PCMRunsPastEnd(const AVStream* inStream, const std::optional<AudioFacts>& inAudio, std::int64_t inFileSize)
{
    const int blockSize = inStream->codecpar->block_align;
    if (!inAudio || inAudio->mSampleType == kImpSampleTypeCompressed || blockSize <= 0)
        return false;
    return inAudio->mSampleFrames > inFileSize / blockSize;
}

std::int64_t FileSizeOf(const AVFormatContext* inFormat)
{
    return inFormat->pb ? avio_size(inFormat->pb) : -1;
}

/// Opens the container at inURL, or in inInput when that is given (its name then plays no part in the guess),
/// with only the demuxers of the list and only local files. A negative FFmpeg error, or 0 and the context.
int OpenInput(const std::string& inURL, AVIOContext* inInput, AVFormatContext*& outFormat)
{
    AVFormatContext* format = avformat_alloc_context();
    if (format == nullptr)
        return AVERROR(ENOMEM);
    // An input of the caller's own stays open when the context goes: the caller closes it.
    format->pb = inInput;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", DemuxerWhitelist().c_str(), 0);
    const int opened = avformat_open_input(&format, inURL.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        return opened; // avformat_open_input has freed the context
    outFormat = format;
    return 0;
}
} // namespace

MediaFile::MediaFile(std::string inPath) : mPath(std::move(inPath)) {}

MediaFile::~MediaFile()
{
    Quiet();
}

const VideoFacts* MediaFile::Video() const
{
    if (mGroup >= mGroups.size() || !mGroups[mGroup].mVideo)
        return nullptr;
    return &*mGroups[mGroup].mVideo;
}

VideoDecoder* MediaFile::Decoder()
{
    if (!mDecoder && mFormat && Video())
    {
        if (!mFrameIndex)
            mFrameIndex = std::make_shared<FrameIndex>();
        mDecoder = std::make_unique<VideoDecoder>(*this, mFrameIndex);
    }
    return mDecoder.get();
}

const AudioFacts* MediaFile::Audio() const
{
    if (mGroup >= mGroups.size() || !mGroups[mGroup].mAudio)
        return nullptr;
    return &*mGroups[mGroup].mAudio;
}

AudioDecoder* MediaFile::AudioReader()
{
    if (!mAudioDecoder && mFormat && Audio())
    {
        if (!mAudioIndex)
            mAudioIndex = std::make_shared<AudioIndex>();
        mAudioDecoder = std::make_unique<AudioDecoder>(*this, mAudioIndex);
    }
    return mAudioDecoder.get();
}

FrameConverter& MediaFile::Converter()
{
    if (!mConverter)
        mConverter = std::make_unique<FrameConverter>();
    return *mConverter;
}

bool MediaFile::IsGrowing() const
{
    return mIsTransportStream && IsGrowingNow(mPath.c_str());
}

std::int32_t MediaFile::RewindDemuxer()
{
    // The new demuxer is opened before the old one is closed. Closed first, the old one's index, which grows with
    // the length of the file, would go back to the allocator and the new one's be cut from it piece by piece, and
    // the allocator keeps what is left over: an hour of audio was seen to hold about 2 MB more.
    AVFormatContext* format = nullptr;
    AVIOContext* input = nullptr;
    const std::int32_t result = OpenDemuxer(format, input);
    CloseHandles();
    mFormat = format;
    mInput = input;
    return result;
}

std::int32_t MediaFile::Open(const std::string& inPath, std::unique_ptr<MediaFile>& outFile)
{
    std::unique_ptr<MediaFile> file(new MediaFile(inPath));
    if (const std::int32_t result = file->OpenHandles(); result != kImpErrNone)
        return result;
    if (const std::int32_t result = file->Learn(); result != kImpErrNone)
        return result;
    outFile = std::move(file);
    return kImpErrNone;
}

std::int32_t MediaFile::Reopen()
{
    if (mFormat)
        return kImpErrNone;
    if (const std::int32_t result = OpenHandles(); result != kImpErrNone)
        return result;
    if (IdentityNow() != mLearntIdentity && ShapeOfHeader() != mLearntShape)
    {
        CloseHandles();
        return kImpErrReopenFailed;
    }
    return kImpErrNone;
}

std::optional<MediaFile::FileIdentity> MediaFile::IdentityNow() const
{
    struct stat status = {};
    if (stat(mPath.c_str(), &status) != 0)
        return std::nullopt;
    constexpr std::int64_t kNanosecondsPerSecond = 1000000000;
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                        static_cast<std::int64_t>(status.st_size),
                        static_cast<std::int64_t>(status.st_mtim.tv_sec) * kNanosecondsPerSecond +
                            status.st_mtim.tv_nsec};
}

std::vector<MediaFile::StreamShape> MediaFile::ShapeOfHeader() const
{
    std::vector<StreamShape> shape;
    for (const StreamFacts& facts : ReadStreams(mFormat, mIsStill))
    {
        StreamShape stream;
        if (facts.mVideo)
            stream = {.mKind = StreamKind::Video,
                      .mWidth = facts.mVideo->mWidth,
                      .mHeight = facts.mVideo->mHeight,
                      .mSubtype = facts.mVideo->mSubtype};
        else if (facts.mAudio)
            stream = {.mKind = StreamKind::Audio,
                      .mChannels = facts.mAudio->mChannels,
                      .mSampleRate = facts.mAudio->mSampleRate,
                      .mSampleType = facts.mAudio->mSampleType};
        else if (facts.mIsIncomplete)
            stream.mKind = StreamKind::Unsaid;
        shape.push_back(stream);
    }
    return shape;
}

void MediaFile::Quiet()
{
    // The decoder goes with the demuxer; what it learnt of the stream's frames stays.
    mDecoder.reset();
    mConverter.reset();
    mAudioDecoder.reset();
    CloseHandles();
}

void MediaFile::CloseHandles()
{
    CloseDemuxer(mFormat, mInput);
}

void MediaFile::CloseDemuxer(AVFormatContext*& ioFormat, AVIOContext*& ioInput)
{
    if (ioFormat)
        avformat_close_input(&ioFormat);
    if (ioInput)
        avio_closep(&ioInput);
}

std::int32_t MediaFile::OpenHandles()
{
    return OpenDemuxer(mFormat, mInput);
}

std::int32_t MediaFile::OpenDemuxer(AVFormatContext*& outFormat, AVIOContext*& outInput) const
{
    // Only a regular file: a folder has nothing to read, and a pipe or a device could block the open forever.
    struct stat status = {};
    if (stat(mPath.c_str(), &status) != 0)
        return ErrorOfSystemError(errno);
    if (!S_ISREG(status.st_mode))
        return kImpErrFileReadFailed;
    if (status.st_size == 0)
        return kImpErrBadHeader;

    // The "file:" prefix keeps FFmpeg from reading the name as a URL of another protocol.
    const std::string url = "file:" + mPath;
    int opened = OpenInput(url, nullptr, outFormat);
    // FFmpeg weighs the name's extension when it guesses the container, and refuses, rather than passes over, a
    // demuxer that is not on the list: a JPEG photo larger than the first probe is taken for the image-sequence
    // demuxer by its ".jpg". Guessed again from the content alone, it is the one-picture demuxer of the list.
    if (opened == AVERROR(EINVAL))
    {
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        opened = avio_open2(&outInput, url.c_str(), AVIO_FLAG_READ, nullptr, &options);
        av_dict_free(&options);
        if (opened >= 0)
            opened = OpenInput("", outInput, outFormat);
        if (opened < 0)
            avio_closep(&outInput);
    }
    return opened < 0 ? ErrorOfOpenFailure(opened) : kImpErrNone;
}

std::int32_t MediaFile::Learn()
{
    const FileType* const type = FileTypeOf(mFormat);
    const bool isStill = type != nullptr && (type->mFlags & kImpFileTypeFlagStill) != 0;
    mIsStill = isStill;
    mIsTransportStream = type != nullptr && type->mFileType == kTransportStreamFileType;
    // What a reopen compares: this file, and its header before anything was decoded of it.
    mLearntIdentity = IdentityNow();
    mLearntShape = ShapeOfHeader();
    std::vector<StreamFacts> streams = ReadStreams(mFormat, isStill);
    if (HeaderIsIncomplete(mFormat, type, streams))
    {
        mWasProbed = true;
        // A failure here is not final: what the header gave may still be enough.
        avformat_find_stream_info(mFormat, nullptr);
        streams = ReadStreams(mFormat, isStill);
    }

    const int video = BestStream(mFormat, AVMEDIA_TYPE_VIDEO, -1,
                                 [&](unsigned int inIndex) { return streams[inIndex].mVideo.has_value(); });
    const int audio = BestStream(mFormat, AVMEDIA_TYPE_AUDIO, video,
                                 [&](unsigned int inIndex) { return streams[inIndex].mAudio.has_value(); });
    if (video < 0 && audio < 0)
        return kImpErrNoMedia;

    // The main group holds the best of each kind; every further stream is a group of its own.
    std::vector<int> chosen;
    StreamGroup main;
    if (video >= 0)
    {
        main.mVideo = streams[video].mVideo;
        chosen.push_back(video);
    }
    if (audio >= 0)
    {
        main.mAudio = streams[audio].mAudio;
        chosen.push_back(audio);
    }
    mGroups.push_back(std::move(main));
    for (unsigned int index = 0; index < streams.size(); ++index)
    {
        if (static_cast<int>(index) == video || static_cast<int>(index) == audio ||
            (!streams[index].mVideo && !streams[index].mAudio))
            continue;
        mGroups.push_back(StreamGroup{streams[index].mVideo, streams[index].mAudio});
        chosen.push_back(static_cast<int>(index));
    }

    if (const std::int64_t fileSize = FileSizeOf(mFormat); fileSize > 0)
        for (const int index : chosen)
            if (IndexRunsPastEnd(mFormat->streams[index], fileSize) ||
                PCMRunsPastEnd(mFormat->streams[index], streams[index].mAudio, fileSize))
                return kImpErrUnreadableFile;

    if (const AVDictionaryEntry* created = av_dict_get(mFormat->metadata, "creation_time", nullptr, 0))
        mCreationTime = created->value;
    return kImpErrNone;
}
} // namespace FFmpegImporter
