#include "StressRun.h"

#include "AudioRenderer/AudioBuffer.h"
#include "AudioRenderer/AudioSource.h"
#include "AudioRenderer/AudioSourceFile.h"
#include "AudioRenderer/AudioWaveform.h"
#include "BackEnd/Backend.h"
#include "BackEnd/FileCache.h"
#include "BackEnd/MediaInfo.h"
#include "BackEnd/VideoSource.h"
#include "Core/DebugDatabase.h"
#include "Core/GeneralResults.h"
#include "Core/Text.h"
#include "Foundation/ClassFactory.h"
#include "IntakeHub/IntakeHub.h"
#include "ML/Inc/Importer/AudioPeakFile.h"
#include "ML/Inc/Importer/AudioSourceFileImpl.h"
#include "ML/Inc/Importer/AudioSourceImpl.h"
#include "ML/Inc/Importer/FileImporter.h"
#include "ML/Inc/Importer/ImporterFactory.h"
#include "ML/Inc/Importer/ImporterInstance.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "ML/Inc/Importer/PauseWorkerThreads.h"
#include "MediaFramework/FileManager.h"
#include "MediaFramework/MediaType.h"
#include "MediaTypes/FrameRate.h"
#include "MediaTypes/TickTime.h"
#include "Messaging/StationUtils.h"
#include "Support/Shell.h"
#include "VideoFrame/VideoFrame.h"
#include "XMP/XMPMeta.h"
#include "XMP/XMPNamespaces.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string_view>
#include <thread>

namespace StressTest
{
namespace
{
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using MediaRef = ZEP::InterfaceRef<BE::IMediaInfo>;
using noxmediatypes::FrameRate;
using noxmediatypes::TickTime;

constexpr FrameRate kConformRate = noxmediatypes::kFrameRate_Audio48000;
/// Sample frames of one audio read: across packet edges, short enough to be many.
constexpr std::uint32_t kAudioReadFrames = 2048;
/// Points of a waveform over a whole clip: several peak-file entries a point.
constexpr std::int64_t kWaveformPoints = 60;
constexpr std::int64_t kFramesPerPeakEntry = ML::AudioPeakFile::kFramesPerPeak;
/// The longest that one request of the run may take (a waveform, a write's outcome, a refresh) before it is a fault.
constexpr std::chrono::seconds kLongestWait{30};
constexpr std::int32_t kLongestWaitMs = 30000;
/// How often the main thread pumps the queue that the completions of writes run on.
constexpr auto kPumpInterval = 2ms;
/// Faults kept in words; the rest are counted.
constexpr std::size_t kFaultsKept = 20;

UTF16String Text(const fs::path& inPath)
{
    return noxcore::utility::UTF8to16(inPath.string());
}

// ---------------------------------------------------------------------------------------------------------------
// What the workers share

/// The faults of the run, in words, from any thread.
class Faults
{
public:
    void Add(std::string inFault)
    {
        const std::lock_guard lock(mMutex);
        if (mKept.size() < kFaultsKept)
            mKept.push_back(std::move(inFault));
        ++mCount;
    }
    std::vector<std::string> Kept() const
    {
        const std::lock_guard lock(mMutex);
        return mKept;
    }
    std::uint64_t Count() const
    {
        const std::lock_guard lock(mMutex);
        return mCount;
    }

private:
    mutable std::mutex mMutex;
    std::vector<std::string> mKept; // guarded by mMutex
    std::uint64_t mCount = 0;       // guarded by mMutex
};

/// What one thread is doing, for the watchdog's report: its step is a text of static storage.
struct ThreadState
{
    std::string mName;
    std::atomic<const char*> mStep{"starting"};
    std::atomic<const Clip*> mClip{nullptr};
    std::atomic<std::uint64_t> mOperations{0};
    std::atomic<bool> mFinished{false};
};

/// The values that this process wrote into each copy, so that a packet read back can be told from a torn one.
class WrittenValues
{
public:
    explicit WrittenValues(std::size_t inCopies) : mValues(inCopies) {}
    void Note(std::size_t inCopy, const std::string& inValue)
    {
        const std::lock_guard lock(mMutex);
        mValues[inCopy].insert(inValue);
    }
    bool Contains(std::size_t inCopy, const std::string& inValue) const
    {
        const std::lock_guard lock(mMutex);
        return mValues[inCopy].count(inValue) != 0;
    }

private:
    mutable std::mutex mMutex;
    std::vector<std::set<std::string>> mValues; // guarded by mMutex
};

/// The outcomes of this process's writes into one copy, which arrive on the main thread. A write replaced by a
/// later one for the same path before it was tried never hears of its own; the later one's outcome ends it too.
class WriteOutcomes
{
public:
    /// Queues a write through inQueue, which is given the write's sequence number; its result. Numbering and
    /// queueing are one step, so that a later number is always the later write of the path.
    template <class QueueFunction>
    int Queue(std::uint64_t& outSequence, QueueFunction inQueue)
    {
        const std::lock_guard lock(mQueueMutex);
        outSequence = ++mQueued;
        return inQueue(outSequence);
    }
    void Complete(std::uint64_t inSequence, int inResult)
    {
        const std::lock_guard lock(mMutex);
        mOutcomes[inSequence] = inResult;
        mCompletedUpTo = std::max(mCompletedUpTo, inSequence);
        mChanged.notify_all();
    }
    /// The write's own result, or kSuperseded once a later one has ended; nothing when the wait ran out.
    std::optional<int> WaitFor(std::uint64_t inSequence, Clock::time_point inUntil)
    {
        std::unique_lock lock(mMutex);
        mChanged.wait_until(lock, inUntil,
                            [&] { return mOutcomes.count(inSequence) != 0 || mCompletedUpTo > inSequence; });
        if (const auto found = mOutcomes.find(inSequence); found != mOutcomes.end())
            return found->second;
        if (mCompletedUpTo > inSequence)
            return kSuperseded;
        return std::nullopt;
    }

    static constexpr int kSuperseded = 1;

private:
    std::mutex mQueueMutex;
    std::uint64_t mQueued = 0; // guarded by mQueueMutex
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::map<std::uint64_t, int> mOutcomes; // guarded by mMutex
    std::uint64_t mCompletedUpTo = 0;       // guarded by mMutex
};

/// Everything that the workers of one process share over the run.
struct Shared
{
    Shared(const ClipSet& inClips, const RunSettings& inSettings)
        : mClips(inClips), mSettings(inSettings), mWritten(inClips.mCopies.size())
    {
        for (std::size_t copy = 0; copy < inClips.mCopies.size(); ++copy)
            mOutcomes.push_back(std::make_unique<WriteOutcomes>());
    }

    const ClipSet& mClips;
    const RunSettings& mSettings;
    Faults mFaults;
    WrittenValues mWritten;
    std::vector<std::unique_ptr<WriteOutcomes>> mOutcomes; // one for each copy
    std::atomic<std::uint64_t> mTolerated{0};
    /// Raised at the end of a lifetime: each worker ends its operation and returns.
    std::atomic<bool> mStop{false};
    /// When the current lifetime's workers were told to stop; a wait for a write's outcome ends a while later.
    std::atomic<Clock::rep> mStoppedAt{0};
};

/// The fault, with the thread and the clip it concerns.
void Fault(Shared& ioShared, const ThreadState& inThread, const Clip& inClip, const std::string& inWhat)
{
    ioShared.mFaults.Add(ioShared.mSettings.mRole + " process, " + inThread.mName + ", " + inClip.mName + ": " +
                         inWhat);
}

std::string Hex(noxcore::Result inResult)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(inResult));
    return text;
}

// ---------------------------------------------------------------------------------------------------------------
// The library, as an application uses it

/// Opens the clip through the importer factory as the application does (its record kept, no dialog).
noxcore::Result Open(const Clip& inClip, MediaRef& outMedia)
{
    const auto factory = ZEP::CreateClassInstanceRef<ML::IMediaInfoFactory>(ML::kImporterFactoryClassID);
    if (!factory)
        return ML::kResultNoImporter;
    bool oneGroup = false;
    MF::BinaryData settings;
    BE::DependencyMap information;
    return factory->CreateMediaInfo(Text(inClip.mPath), noxmediatypes::kFrameRate_Zero, noxmediatypes::kFrameRate_Zero,
                                    ML::ParamRect(), noxmediatypes::kPixelAspectRatio_Unknown, false, oneGroup,
                                    outMedia, settings, information, true, false);
}

ZEP::InterfaceRef<BE::IVideoSource> VideoOf(const MediaRef& inMedia)
{
    return ZEP::InterfaceRef<BE::IVideoSource>(inMedia->GetStreams(MF::kMediaType_Video, 0));
}

ZEP::InterfaceRef<AR::IAudioSource> AudioOf(const MediaRef& inMedia)
{
    return ZEP::InterfaceRef<AR::IAudioSource>(inMedia->GetStreams(MF::kMediaType_Audio, 0));
}

/// The picture at frame inFrame in the stream's own planar 4:2:0, or a still in BGRA.
noxcore::Result ReadFrame(BE::IVideoSource& inSource, std::int64_t inFrame, bool inStill,
                          ZEP::InterfaceRef<MF::IVideoFrame>& outFrame)
{
    namespace Property = noxmediatypes::PixelProperty;
    FrameRate rate;
    inSource.GetFrameRate(rate);
    const TickTime time = inStill ? noxmediatypes::kTime_Zero : TickTime::FromFrames(inFrame, rate);
    BE::FrameFormat format{.mPixelFormat =
                               inStill ? MF::kPixelFormat_BGRA_4444_8u
                                       : noxmediatypes::PixelFormat{noxmediatypes::kFourCC_Any,
                                                                    Property::kDepth8u | Property::kLayoutYUV420Planar |
                                                                        Property::kAnyColor},
                           .mPixelAspectRatio = noxmediatypes::kPixelAspectRatio_Any,
                           .mRenderQuality = noxmediatypes::kRenderQuality_High};
    if (const noxcore::Result chosen = inSource.SelectBestFrameFormat(time, format, {}); noxcore::Failed(chosen))
        return chosen;
    if (const noxcore::Result read = inSource.GetSourceVideo(time, format, {}, false, outFrame); noxcore::Failed(read))
        return read;
    return outFrame ? noxcore::kResultSuccess : ML::kResultFrameNotCached;
}

/// The frame's planes without the padding at the ends of their rows, as ffmpeg writes raw frames.
std::string RawBytes(const ZEP::InterfaceRef<MF::IVideoFrame>& inFrame, std::int32_t inBytesPerPixel)
{
    const ZEP::InterfaceRef<VF::IVideoFramePlanes> planes(inFrame);
    std::string bytes;
    for (std::uint32_t plane = 0; plane < planes->GetPlaneCount(); ++plane)
    {
        const std::byte* row = planes->GetPlaneAddress(plane);
        const auto width = static_cast<std::size_t>(planes->GetPlaneWidth(plane) * inBytesPerPixel);
        for (std::int32_t line = 0; line < planes->GetPlaneHeight(plane); ++line, row += planes->GetRowBytes(plane))
            bytes.append(reinterpret_cast<const char*>(row), width);
    }
    return bytes;
}

bool IsPlanar420(const noxmediatypes::PixelFormat& inFormat)
{
    return inFormat == MF::kPixelFormat_YUV_420_Planar_8u_601 || inFormat == MF::kPixelFormat_YUV_420_Planar_8u_709;
}

/// What is wrong with a delivered frame, in words; empty when it is the truth's.
std::string CompareFrame(const ZEP::InterfaceRef<MF::IVideoFrame>& inFrame, const VideoTruth& inTruth,
                         std::int64_t inFrame64)
{
    const MF::VideoFrameRect bounds = inFrame->GetBounds();
    if (bounds.Width() != inTruth.mWidth || bounds.Height() != inTruth.mHeight)
        return "frame " + std::to_string(inFrame64) + " is " + std::to_string(bounds.Width()) + " x " +
               std::to_string(bounds.Height());
    if (inTruth.mStill)
    {
        if (inFrame->GetPixelFormat() != MF::kPixelFormat_BGRA_4444_8u)
            return "the still is not in BGRA";
        if (RawBytes(inFrame, 4) != inTruth.mFrames[0])
            return "the still differs from ffmpeg's decode";
        return {};
    }
    if (!IsPlanar420(inFrame->GetPixelFormat()))
        return "frame " + std::to_string(inFrame64) + " is not in the stream's planar 4:2:0";
    if (RawBytes(inFrame, 1) != inTruth.mFrames[static_cast<std::size_t>(inFrame64)])
        return "frame " + std::to_string(inFrame64) + " differs from ffmpeg's decode";
    return {};
}

/// Frames of the source at the rate.
std::int64_t FramesOf(MF::ISource& inSource, FrameRate inRate)
{
    TickTime duration;
    inSource.GetDuration(duration);
    return TickTime::ToFrame64(duration, inRate);
}

/// Sample frames of the audio source at its own rate.
std::int64_t LengthOf(const ZEP::InterfaceRef<AR::IAudioSource>& inSource)
{
    FrameRate rate;
    inSource->GetFrameRate(rate);
    return FramesOf(*ZEP::InterfaceRef<MF::ISource>(inSource), rate);
}

/// What is wrong with inFrames frames read from inFirst on, in words. Past the end of the stream (inLength) or of
/// the decode the truth is silence: the decode of compressed audio may run on over the encoder's padding.
std::string CompareAudio(const AR::AudioBuffer& inBuffer, const AudioTruth& inTruth, std::int64_t inLength,
                         std::int64_t inFirst, std::uint32_t inFrames)
{
    const std::int64_t end = std::min(inLength, inTruth.Frames());
    if (inBuffer.GetNumChannels() != inTruth.mChannels.size())
        return std::to_string(inBuffer.GetNumChannels()) + " channels";
    for (std::uint32_t channel = 0; channel < inBuffer.GetNumChannels(); ++channel)
        for (std::uint32_t frame = 0; frame < inFrames; ++frame)
        {
            const std::int64_t at = inFirst + frame;
            const float expected = at < end ? inTruth.mChannels[channel][static_cast<std::size_t>(at)] : 0.0f;
            if (inBuffer[channel][frame] != expected)
                return "sample " + std::to_string(at) + " of channel " + std::to_string(channel) + " is " +
                       std::to_string(inBuffer[channel][frame]) + ", ffmpeg's decode has " + std::to_string(expected);
        }
    return {};
}

/// Reads inFrames sample frames from inFirst on.
noxcore::Result ReadAudio(AR::IAudioSource& inSource, std::int64_t inFirst, std::uint32_t inFrames,
                          AR::AudioBuffer& outBuffer)
{
    FrameRate rate;
    inSource.GetFrameRate(rate);
    outBuffer.Init(static_cast<std::uint32_t>(inSource.GetNumChannels()), inFrames);
    return inSource.GetAudio({}, outBuffer, TickTime::FromFrames(inFirst, rate), true);
}

/// The peak value of a sample as a waveform stores it: full scale 32767, rounded half away from zero.
std::int16_t PeakValue(float inSample)
{
    const float clamped = std::clamp(inSample, -1.0f, 1.0f);
    return static_cast<std::int16_t>(std::lround(static_cast<double>(clamped * 32767.0f)));
}

/// What is wrong with a waveform of kWaveformPoints over a whole stream of inFrames frames, in words. Point g
/// stands for the peak-file entries that the frames [g x F / n, (g + 1) x F / n) touch.
std::string CompareWaveform(AR::IAudioWaveformBuffer& inBuffer, const AudioTruth& inTruth, std::int64_t inFrames)
{
    if (inBuffer.GetValidPeakCount() != kWaveformPoints)
        return "the waveform has " + std::to_string(inBuffer.GetValidPeakCount()) + " of " +
               std::to_string(kWaveformPoints) + " points";
    const std::vector<AR::AudioChannelPeaks>& channels = inBuffer.GetChannelPeaks();
    if (channels.size() != inTruth.mChannels.size())
        return "the waveform has " + std::to_string(channels.size()) + " channels";
    const std::int64_t per = kWaveformPoints * kFramesPerPeakEntry;
    for (std::size_t channel = 0; channel < channels.size(); ++channel)
        for (std::int64_t point = 0; point < kWaveformPoints; ++point)
        {
            const std::int64_t start = point * inFrames;
            const std::int64_t first = start / per * kFramesPerPeakEntry;
            const std::int64_t lastEntry = std::max(start / per, (start + inFrames + per - 1) / per - 1);
            const std::int64_t last = std::min(inFrames - 1, (lastEntry + 1) * kFramesPerPeakEntry - 1);
            float highest = -1.0f;
            float lowest = 1.0f;
            for (std::int64_t at = first; at <= last; ++at)
            {
                const float sample =
                    at < inTruth.Frames() ? inTruth.mChannels[channel][static_cast<std::size_t>(at)] : 0.0f;
                highest = std::max(highest, sample);
                lowest = std::min(lowest, sample);
            }
            const AR::AudioPeak got = channels[channel][static_cast<std::size_t>(point)];
            if (got.mMaximum != PeakValue(highest) || got.mMinimum != PeakValue(lowest))
                return "waveform point " + std::to_string(point) + " of channel " + std::to_string(channel) + " is {" +
                       std::to_string(got.mMaximum) + ", " + std::to_string(got.mMinimum) +
                       "}, ffmpeg's decode says {" + std::to_string(PeakValue(highest)) + ", " +
                       std::to_string(PeakValue(lowest)) + "}";
        }
    return {};
}

/// A packet whose Dublin Core source is inValue.
MF::BinaryData PacketWith(const std::string& inValue)
{
    SXMPMeta xmp;
    xmp.SetProperty(kXMP_NS_DC, "source", inValue);
    std::string packet;
    xmp.SerializeToBuffer(&packet);
    return MF::BinaryData::FromText(packet);
}

/// The Dublin Core source of the path's packet as the library reads it; nothing when it has none or cannot be read.
std::optional<std::string> ReadSourceValue(const fs::path& inPath)
{
    MF::BinaryData packet;
    bool writable = false;
    bool noContentState = false;
    if (noxcore::Failed(IntakeHub::ReadMetadataFromPath(Text(inPath), false, packet, writable, noContentState)))
        return std::nullopt;
    const std::string text = packet.AsText();
    SXMPMeta xmp;
    try
    {
        xmp.ParseFromBuffer(text.data(), text.size());
    }
    catch (const XMP_Error&)
    {
        return std::nullopt;
    }
    std::string value;
    if (!xmp.GetProperty(kXMP_NS_DC, "source", &value, nullptr))
        return std::nullopt;
    return value;
}

/// The conformed source of the media's first audio stream at kConformRate; nothing when it cannot be made.
ZEP::InterfaceRef<ML::AudioSourceImpl> ConformedSourceOf(const MediaRef& inMedia, noxcore::Result& outResult)
{
    const ZEP::InterfaceRef<ML::FileImporter> importer(inMedia);
    ZEP::InterfaceRef<MF::ISource> stream;
    outResult = importer ? importer->CreateSourceForStream(MF::kMediaType_Audio, 0, {}, kConformRate, {}, stream)
                         : ML::kResultNoMedia;
    return ZEP::InterfaceRef<ML::AudioSourceImpl>(stream);
}

/// The whole stream's waveform, asked for as a display asks; waits until the waveform queue has ended the request.
ZEP::InterfaceRef<AR::IAudioWaveformBuffer> WaveformOf(ML::AudioSourceImpl& inSource, std::int64_t inFrames)
{
    ZEP::InterfaceRef<AR::IAudioWaveform> waveform;
    inSource.GetAudioWaveform(waveform);
    const ZEP::InterfaceRef<AR::IAudioWaveformGenerator> generator(waveform);
    if (!generator)
        return {};
    const auto buffer = generator->CreateBuffer(kWaveformPoints, {});
    const auto done = AR::CreateAudioWaveformGateHolder();
    generator->RequestWaveformWithGate(noxmediatypes::kTime_Zero, TickTime::FromFrames(inFrames, kConformRate), buffer,
                                       done, false);
    if (!done->GetGate().PassThrough(kLongestWaitMs))
        return {};
    return buffer;
}

/// Conforms the media's audio (or finds it conformed), reads it back at two places and draws its waveform; the
/// first thing wrong, in words.
std::string ConformAndCheck(const MediaRef& inMedia, const AudioTruth& inTruth, std::mt19937& ioRandom,
                            bool inExpectComplete = false)
{
    noxcore::Result made = noxcore::kResultSuccess;
    const auto source = ConformedSourceOf(inMedia, made);
    const ZEP::InterfaceRef<AR::IAudioSourceFile> file(source);
    if (!source || !file)
        return "no conformed source " + Hex(made);
    if (inExpectComplete && !file->IsProcessingComplete(false))
        return "the conform of an earlier process is not found complete";
    if (const noxcore::Result processed = file->ProcessNow({}, {}); noxcore::Failed(processed))
        return "the conform failed " + Hex(processed);
    if (!file->IsProcessingComplete(false))
        return "the conform ended incomplete";
    const std::int64_t frames = FramesOf(*ZEP::InterfaceRef<MF::ISource>(source), kConformRate);
    AR::AudioBuffer buffer;
    for (const std::int64_t first : {std::int64_t{0}, std::uniform_int_distribution<std::int64_t>(0, frames)(ioRandom)})
    {
        if (const noxcore::Result read =
                ReadAudio(*ZEP::InterfaceRef<AR::IAudioSource>(source), first, kAudioReadFrames, buffer);
            noxcore::Failed(read))
            return "the conformed audio cannot be read " + Hex(read);
        if (std::string wrong = CompareAudio(buffer, inTruth, frames, first, kAudioReadFrames); !wrong.empty())
            return "conformed " + wrong;
    }
    const auto waveform = WaveformOf(*source, frames);
    if (!waveform)
        return "the waveform request did not end";
    return CompareWaveform(*waveform, inTruth, frames);
}

// ---------------------------------------------------------------------------------------------------------------
// The workers

/// A thread of the run: repeats its operation until told to stop, and lets go of everything it holds before it
/// returns, so that the library can be shut down.
class Worker
{
public:
    Worker(Shared& ioShared, std::string inName, unsigned inSeed) : mShared(ioShared), mRandom(inSeed)
    {
        mState.mName = std::move(inName);
    }
    virtual ~Worker() = default;
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    ThreadState& State() { return mState; }

    void Run()
    {
        while (!mShared.mStop.load())
        {
            Operate();
            ++mState.mOperations;
        }
        mState.mStep = "letting go";
        LetGo();
        mState.mStep = "finished";
        mState.mFinished = true;
    }

protected:
    virtual void Operate() = 0;
    virtual void LetGo() {}

    void Step(const char* inStep, const Clip* inClip = nullptr)
    {
        mState.mStep = inStep;
        mState.mClip = inClip;
    }
    void Fault(const Clip& inClip, const std::string& inWhat) { StressTest::Fault(mShared, mState, inClip, inWhat); }
    bool OneIn(int inCount) { return std::uniform_int_distribution<int>(1, inCount)(mRandom) == 1; }
    template <class T>
    const T& Pick(const std::vector<T>& inFrom)
    {
        return inFrom[std::uniform_int_distribution<std::size_t>(0, inFrom.size() - 1)(mRandom)];
    }
    bool IsReplaceable(const Clip& inClip) const { return &inClip == &mShared.mClips.mReplaceable; }

    /// The clip's importer: one this thread holds, or now and then a new open (the pool may give the same).
    MediaRef Media(const Clip& inClip)
    {
        MediaRef& held = mHeld[&inClip];
        if (!held || OneIn(4))
        {
            Step("opening", &inClip);
            held.Reset();
            if (const noxcore::Result opened = Open(inClip, held); noxcore::Failed(opened) || !held)
            {
                Fault(inClip, "cannot be opened " + Hex(opened));
                held.Reset();
            }
        }
        return held;
    }
    /// Now and then lets go of every importer, as a project that closes does.
    void MaybeReleaseAll()
    {
        if (OneIn(16))
        {
            Step("releasing");
            mHeld.clear();
        }
    }
    void ReleaseAll() { mHeld.clear(); }

    Shared& mShared;
    ThreadState mState;
    std::mt19937 mRandom;

private:
    std::map<const Clip*, MediaRef> mHeld;
};

/// Reads pictures of every clip with video at random frames and checks each.
class FrameReader final : public Worker
{
public:
    FrameReader(Shared& ioShared, std::string inName, unsigned inSeed) : Worker(ioShared, std::move(inName), inSeed)
    {
        const ClipSet& clips = ioShared.mClips;
        mClips = {&clips.mMP4, &clips.mMOV, &clips.mStill, &clips.mReplaceable};
        for (const Clip& copy : clips.mCopies)
            mClips.push_back(&copy);
    }

protected:
    void Operate() override
    {
        const Clip& clip = *Pick(mClips);
        const MediaRef media = Media(clip);
        if (!media)
            return;
        Step("reading a frame", &clip);
        const auto video = VideoOf(media);
        if (!video)
            return Tolerate(clip, "has no video stream");
        const VideoTruth* truth = &*clip.mVideo;
        const std::int64_t frame = truth->mStill
                                       ? 0
                                       : std::uniform_int_distribution<std::int64_t>(
                                             0, static_cast<std::int64_t>(truth->mFrames.size()) - 1)(mRandom);
        ZEP::InterfaceRef<MF::IVideoFrame> picture;
        if (const noxcore::Result read = ReadFrame(*video, frame, truth->mStill, picture); noxcore::Failed(read))
            return Tolerate(clip, "frame " + std::to_string(frame) + " cannot be read " + Hex(read));
        // The replaced file holds either content; its size tells which.
        if (IsReplaceable(clip) && picture->GetBounds().Width() == mShared.mClips.mOther.mVideo->mWidth)
            truth = &*mShared.mClips.mOther.mVideo;
        if (std::string wrong = CompareFrame(picture, *truth, frame); !wrong.empty())
        {
            // A stream taken just before a refresh replaced the streams still reads, at its old size, from the
            // file's new content: a picture of neither content, and no fault. Any other wrong picture is one.
            const std::string which = Identify(picture);
            if (IsReplaceable(clip) && which == std::string_view(kNoFrameOfAnyClip))
                ++mShared.mTolerated;
            else
                Fault(clip, wrong + which);
        }
        MaybeReleaseAll();
    }
    void LetGo() override { ReleaseAll(); }

private:
    static constexpr const char* kNoFrameOfAnyClip = ": it is no frame of any clip";

    /// Which picture of the run a wrong frame is, so that a fault says where it came from.
    std::string Identify(const ZEP::InterfaceRef<MF::IVideoFrame>& inPicture) const
    {
        if (!IsPlanar420(inPicture->GetPixelFormat()))
            return {};
        const std::string bytes = RawBytes(inPicture, 1);
        const ClipSet& clips = mShared.mClips;
        for (const Clip* clip : {&clips.mMP4, &clips.mMOV, &clips.mOther})
            for (std::size_t frame = 0; frame < clip->mVideo->mFrames.size(); ++frame)
                if (clip->mVideo->mFrames[frame] == bytes)
                    return ": it is frame " + std::to_string(frame) + " of " + clip->mName;
        return kNoFrameOfAnyClip;
    }

    /// A read that failed: expected now and then of the file being replaced, a fault of any other.
    void Tolerate(const Clip& inClip, const std::string& inWhat)
    {
        if (IsReplaceable(inClip))
            ++mShared.mTolerated;
        else
            Fault(inClip, inWhat);
    }

    std::vector<const Clip*> mClips;
};

/// Reads audio of every clip with audio at random places and checks each block.
class AudioReader final : public Worker
{
public:
    AudioReader(Shared& ioShared, std::string inName, unsigned inSeed)
        : Worker(ioShared, std::move(inName), inSeed), mClips{&ioShared.mClips.mWAV, &ioShared.mClips.mMP4,
                                                              &ioShared.mClips.mMOV, &ioShared.mClips.mReplaceable}
    {
    }

protected:
    void Operate() override
    {
        const Clip& clip = *Pick(mClips);
        const MediaRef media = Media(clip);
        if (!media)
            return;
        Step("reading audio", &clip);
        const auto audio = AudioOf(media);
        const std::int64_t first =
            std::uniform_int_distribution<std::int64_t>(0, clip.mAudio->Frames() + kAudioReadFrames / 2)(mRandom);
        AR::AudioBuffer buffer;
        const noxcore::Result read = audio ? ReadAudio(*audio, first, kAudioReadFrames, buffer) : ML::kResultNoMedia;
        if (noxcore::Failed(read))
        {
            if (IsReplaceable(clip))
                ++mShared.mTolerated;
            else
                Fault(clip, "audio cannot be read at " + std::to_string(first) + " " + Hex(read));
            return;
        }
        const std::int64_t length = LengthOf(audio);
        std::string wrong = CompareAudio(buffer, *clip.mAudio, length, first, kAudioReadFrames);
        // The replaced file holds either content; a read through a stream taken just before a refresh may meet
        // the new content in the middle of its block, like the pictures.
        if (!wrong.empty() && IsReplaceable(clip))
        {
            ++mShared.mTolerated;
            wrong.clear();
        }
        if (!wrong.empty())
            Fault(clip, wrong);
        MaybeReleaseAll();
    }
    void LetGo() override { ReleaseAll(); }

private:
    std::vector<const Clip*> mClips;
};

/// Conforms the audio of a clip (two of these run, so that one media is conformed by two threads at once and by
/// the other process), reads the conformed audio back and draws its waveform.
class Conformer final : public Worker
{
public:
    Conformer(Shared& ioShared, std::string inName, unsigned inSeed)
        : Worker(ioShared, std::move(inName), inSeed), mClips{&ioShared.mClips.mWAV, &ioShared.mClips.mMP4,
                                                              &ioShared.mClips.mMOV}
    {
    }

protected:
    void Operate() override
    {
        const Clip& clip = *Pick(mClips);
        const MediaRef media = Media(clip);
        if (!media)
            return;
        Step("conforming and drawing", &clip);
        if (std::string wrong = ConformAndCheck(media, *clip.mAudio, mRandom); !wrong.empty())
            Fault(clip, wrong);
        MaybeReleaseAll();
    }
    void LetGo() override { ReleaseAll(); }

private:
    std::vector<const Clip*> mClips;
};

/// Writes packets into the copies, waits for each outcome and reads the packet back.
class XMPWriter final : public Worker
{
public:
    using Worker::Worker;

protected:
    void Operate() override
    {
        const std::size_t copy =
            std::uniform_int_distribution<std::size_t>(0, mShared.mClips.mCopies.size() - 1)(mRandom);
        const Clip& clip = mShared.mClips.mCopies[copy];
        WriteOutcomes& outcomes = *mShared.mOutcomes[copy];
        const std::string value =
            "stress " + mShared.mSettings.mRole + " " + mState.mName + " " + std::to_string(mState.mOperations.load());
        mShared.mWritten.Note(copy, value);
        Step("queueing a write", &clip);
        std::uint64_t sequence = 0;
        const int queued = outcomes.Queue(sequence, [&](std::uint64_t inSequence) {
            WriteOutcomes* const target = &outcomes;
            return IntakeHub::WriteMetadataToPath(
                Text(clip.mPath), PacketWith(value),
                [target, inSequence](const UTF16String&, int inResult, int) { target->Complete(inSequence, inResult); },
                nullptr, nullptr);
        });
        // A file that the handlers could not read just then (at the descriptor limit) is refused as busy; the next
        // write finds it again.
        if (queued == noxcore::kResultBusy)
        {
            ++mShared.mTolerated;
            return;
        }
        if (noxcore::Failed(queued))
            return Fault(clip, "the write was refused " + Hex(queued));

        Step("waiting for a write", &clip);
        std::optional<int> outcome;
        while (!outcome)
        {
            // The readers keep the file busy while they run; once they stop, the write must get through soon.
            const Clock::rep stoppedAt = mShared.mStoppedAt.load();
            if (stoppedAt != 0 && Clock::now() - Clock::time_point(Clock::duration(stoppedAt)) > kLongestWait)
                return Fault(clip, "a write had no outcome " + std::to_string(kLongestWait.count()) +
                                       " s after the readers stopped");
            outcome = outcomes.WaitFor(sequence, Clock::now() + 50ms);
        }
        if (*outcome == WriteOutcomes::kSuperseded || *outcome == noxcore::kResultBusy ||
            *outcome == noxcore::kResultChangedOnDisk)
        {
            ++mShared.mTolerated;
            return;
        }
        if (noxcore::Failed(*outcome))
            return Fault(clip, "the write failed " + Hex(*outcome));

        Step("reading a packet back", &clip);
        const std::optional<std::string> read = ReadSourceValue(clip.mPath);
        if (!read)
            return Fault(clip, "the written packet cannot be read back");
        // Another thread's later write, or the other process's, may be there already; a value that nobody wrote
        // is a torn or lost packet.
        const bool ours = read->rfind("stress " + mShared.mSettings.mRole + " ", 0) == 0;
        if (ours ? !mShared.mWritten.Contains(copy, *read) : read->rfind("stress ", 0) != 0)
            Fault(clip, "the packet read back holds \"" + *read + "\", which was never written");
    }
};

/// Replaces this process's replaceable file by the other content while it is open, refreshes it as the
/// application does, and checks that the importer then gives the new content.
class Replacer final : public Worker
{
public:
    using Worker::Worker;

protected:
    void Operate() override
    {
        const Clip& clip = mShared.mClips.mReplaceable;
        if (!mMedia)
        {
            Step("opening", &clip);
            if (const noxcore::Result opened = Open(clip, mMedia); noxcore::Failed(opened) || !mMedia)
                return Fault(clip, "cannot be opened " + Hex(opened));
        }
        mShowsOther = !mShowsOther;
        const Clip& content = mShowsOther ? mShared.mClips.mOther : mShared.mClips.mMOV;
        Step("replacing", &clip);
        ReplaceFile(clip.mPath, content.mPath);
        BE::GetBackend()->GetFileCache()->RefreshFile(Text(clip.mPath));

        // A refresh that meets the file busy is made again a little later: the new content must arrive soon.
        Step("waiting for the new content", &clip);
        const auto until = Clock::now() + kLongestWait;
        std::string wrong = "no frame";
        while (!wrong.empty() && Clock::now() < until && !mShared.mStop.load())
        {
            wrong = NewContentWrong(content);
            if (!wrong.empty())
                std::this_thread::sleep_for(5ms);
        }
        if (!wrong.empty() && !mShared.mStop.load())
            Fault(clip, "after a refresh, " + wrong + " of " + content.mName);
        // The next replacement starts from a known content only when this one arrived.
        if (!wrong.empty())
            mMedia.Reset();
    }
    void LetGo() override { mMedia.Reset(); }

private:
    /// What the held importer still gets wrong of the new content; empty once it gives it.
    std::string NewContentWrong(const Clip& inContent)
    {
        const auto video = VideoOf(mMedia);
        if (!video)
            return "no video";
        MF::VideoFrameRect rect;
        video->GetFrameRect(rect);
        if (rect.Width() != inContent.mVideo->mWidth || rect.Height() != inContent.mVideo->mHeight)
            return "the old frame size";
        const auto frame = std::uniform_int_distribution<std::int64_t>(
            0, static_cast<std::int64_t>(inContent.mVideo->mFrames.size()) - 1)(mRandom);
        ZEP::InterfaceRef<MF::IVideoFrame> picture;
        if (const noxcore::Result read = ReadFrame(*video, frame, false, picture); noxcore::Failed(read))
            return "no frame " + Hex(read);
        if (std::string wrong = CompareFrame(picture, *inContent.mVideo, frame); !wrong.empty())
            return wrong;
        const auto audio = AudioOf(mMedia);
        AR::AudioBuffer buffer;
        if (!audio || noxcore::Failed(ReadAudio(*audio, 1000, kAudioReadFrames, buffer)))
            return "no audio";
        return CompareAudio(buffer, *inContent.mAudio, LengthOf(audio), 1000, kAudioReadFrames);
    }

    MediaRef mMedia;
    bool mShowsOther = false; // what the file holds: the MOV's content, or the other
};

/// Runs the idle sweep over and over, beside the sweeps that every use requests.
class Sweeper final : public Worker
{
public:
    using Worker::Worker;

protected:
    void Operate() override
    {
        Step("sweeping");
        ML::SweepIdleInstances();
        std::this_thread::sleep_for(1ms);
    }
};

/// Pauses all background work for a moment, resumes it, and so on; resumes for good when it stops.
class Pauser final : public Worker
{
public:
    using Worker::Worker;

protected:
    void Operate() override
    {
        Step("pausing");
        ML::PauseWorkerThreads(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(1, 15)(mRandom)));
        Step("resuming");
        ML::PauseWorkerThreads(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(10, 60)(mRandom)));
    }
};

// ---------------------------------------------------------------------------------------------------------------
// The watchdog

/// Aborts the process, after printing what every thread was doing, unless it is dismissed before its deadline.
class Watchdog
{
public:
    Watchdog(std::string inRole, Clock::time_point inDeadline) : mRole(std::move(inRole)), mDeadline(inDeadline)
    {
        mThread = std::thread([this] { Watch(); });
    }
    ~Watchdog()
    {
        {
            const std::lock_guard lock(mMutex);
            mDismissed = true;
        }
        mWake.notify_all();
        mThread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    /// The threads of the lifetime now running (the main thread's step is in inMain); empty between lifetimes.
    void Follow(std::vector<ThreadState*> inThreads, std::atomic<const char*>* inMain)
    {
        const std::lock_guard lock(mMutex);
        mThreads = std::move(inThreads);
        mMain = inMain;
    }

private:
    void Watch()
    {
        std::unique_lock lock(mMutex);
        if (mWake.wait_until(lock, mDeadline, [this] { return mDismissed; }))
            return;
        std::fprintf(stderr, "stress run (%s process): the run overstayed its time; the threads are doing:\n",
                     mRole.c_str());
        if (mMain)
            std::fprintf(stderr, "  main thread: %s\n", mMain->load());
        for (const ThreadState* thread : mThreads)
        {
            const Clip* clip = thread->mClip.load();
            std::fprintf(stderr, "  %s: %s%s%s, after %llu operations%s\n", thread->mName.c_str(), thread->mStep.load(),
                         clip ? " " : "", clip ? clip->mName.c_str() : "",
                         static_cast<unsigned long long>(thread->mOperations.load()),
                         thread->mFinished.load() ? " (finished)" : "");
        }
        PrintStacks();
        std::fflush(stderr);
        std::abort();
    }

    /// Every thread's stack, by the debugger when there is one, which this process lets attach to it.
    static void PrintStacks()
    {
        if (!TestSupport::RunQuietly("command -v gdb"))
            return;
        ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        const std::string command = "gdb -p " + std::to_string(::getpid()) +
                                    " -batch -nx -ex 'set pagination off' -ex 'thread apply all bt' 1>&2 2>/dev/null";
        std::fflush(stderr);
        (void)std::system(command.c_str());
    }

    const std::string mRole;
    const Clock::time_point mDeadline;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mDismissed = false;                   // guarded by mMutex
    std::vector<ThreadState*> mThreads;        // guarded by mMutex
    std::atomic<const char*>* mMain = nullptr; // guarded by mMutex
    std::thread mThread;
};

/// The workers of one lifetime, by kind.
std::vector<std::unique_ptr<Worker>> MakeWorkers(Shared& ioShared, unsigned inSeed)
{
    std::vector<std::unique_ptr<Worker>> workers;
    unsigned seed = inSeed;
    for (int reader = 0; reader < 3; ++reader)
        workers.push_back(std::make_unique<FrameReader>(ioShared, "frame reader " + std::to_string(reader), ++seed));
    for (int reader = 0; reader < 2; ++reader)
        workers.push_back(std::make_unique<AudioReader>(ioShared, "audio reader " + std::to_string(reader), ++seed));
    for (int conformer = 0; conformer < 2; ++conformer)
        workers.push_back(std::make_unique<Conformer>(ioShared, "conformer " + std::to_string(conformer), ++seed));
    for (int writer = 0; writer < 2; ++writer)
        workers.push_back(std::make_unique<XMPWriter>(ioShared, "writer " + std::to_string(writer), ++seed));
    workers.push_back(std::make_unique<Replacer>(ioShared, "replacer", ++seed));
    workers.push_back(std::make_unique<Sweeper>(ioShared, "sweeper", ++seed));
    workers.push_back(std::make_unique<Pauser>(ioShared, "pauser", ++seed));
    return workers;
}

/// Makes every use of an importer close the files of all idle ones: the sweep runs after each use, at once, and
/// closes whatever is not in use this moment. Read by the first importer of the process.
void ForceTheSweep()
{
    auto& settings = noxcore::debug::DebugDatabase::Instance();
    settings.SetFromAssignment("CloseAlwaysTimeoutInSeconds=0");
    settings.SetFromAssignment("CloseIfContentionTimeoutInSeconds=0");
    settings.SetFromAssignment("MinimumDelayBetweenFlushesInSeconds=0");
}
} // namespace

RunFigures RunStress(const ClipSet& inClips, const RunSettings& inSettings)
{
    ForceTheSweep();
    Shared shared(inClips, inSettings);
    RunFigures figures;
    const Clock::time_point start = Clock::now();
    Watchdog watchdog(inSettings.mRole, start + inSettings.mBudget + inSettings.mWatchdogGrace);
    std::atomic<const char*> mainStep{"starting"};
    const auto lifetime = inSettings.mBudget / std::max(inSettings.mLifetimes, 1);
    const unsigned seed = inSettings.mRole == "first" ? 1000u : 2000u;

    for (int life = 0; life < inSettings.mLifetimes; ++life)
    {
        mainStep = "starting the library";
        if (IntakeHub::Initialize() != 0)
        {
            shared.mFaults.Add("the library did not start");
            break;
        }
        shared.mStop = false;
        shared.mStoppedAt = 0;
        std::vector<std::unique_ptr<Worker>> workers = MakeWorkers(shared, seed + 100u * static_cast<unsigned>(life));
        std::vector<ThreadState*> states;
        for (const auto& worker : workers)
            states.push_back(&worker->State());
        watchdog.Follow(states, &mainStep);
        std::vector<std::thread> threads;
        for (const auto& worker : workers)
            threads.emplace_back([&worker] { worker->Run(); });

        // The main thread is the application's: it pumps the queue that the outcomes of writes arrive on.
        mainStep = "pumping";
        const Clock::time_point end = Clock::now() + lifetime;
        const auto pump = [&] {
            ZEP::StationUtils::FlushPostedMessagesOnUIThread();
            figures.mMostOpenFiles = std::max(figures.mMostOpenFiles, MF::FileManager::GetOpenFileCount());
            std::this_thread::sleep_for(kPumpInterval);
        };
        while (Clock::now() < end)
            pump();
        mainStep = "stopping the workers";
        shared.mStoppedAt = Clock::now().time_since_epoch().count();
        shared.mStop = true;
        while (!std::all_of(states.begin(), states.end(),
                            [](const ThreadState* inState) { return inState->mFinished.load(); }))
            pump();
        for (std::thread& thread : threads)
            thread.join();
        for (std::size_t index = 0; index < workers.size(); ++index)
        {
            if (figures.mWorkers.size() <= index)
                figures.mWorkers.push_back({workers[index]->State().mName, 0});
            figures.mWorkers[index].mOperations += workers[index]->State().mOperations.load();
        }
        watchdog.Follow({}, &mainStep);
        workers.clear();

        mainStep = "shutting the library down";
        ZEP::StationUtils::FlushPostedMessagesOnUIThread();
        IntakeHub::Shutdown();
        ZEP::StationUtils::FlushPostedMessagesOnUIThread();
    }
    mainStep = "finished";
    figures.mOpenFileLimit = MF::FileManager::GetOpenFileLimit();
    figures.mTolerated = shared.mTolerated.load();
    figures.mElapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    figures.mFaults = shared.mFaults.Kept();
    figures.mFaultCount = shared.mFaults.Count();
    return figures;
}

std::vector<std::string> CheckWhatTheRunLeft(const ClipSet& inClips)
{
    std::vector<std::string> faults;
    if (IntakeHub::Initialize() != 0)
        return {"the library did not start"};
    std::mt19937 random(7);
    for (const Clip* clip : {&inClips.mWAV, &inClips.mMP4, &inClips.mMOV})
    {
        MediaRef media;
        if (const noxcore::Result opened = Open(*clip, media); noxcore::Failed(opened) || !media)
        {
            faults.push_back(clip->mName + " cannot be opened " + Hex(opened));
            continue;
        }
        if (std::string wrong = ConformAndCheck(media, *clip->mAudio, random, true); !wrong.empty())
            faults.push_back(clip->mName + ": " + wrong);
    }
    // Alone now, each copy takes one more packet, reads it back exactly and still gives its pictures.
    for (const Clip& copy : inClips.mCopies)
    {
        const std::string value = "stress last look";
        std::optional<int> outcome;
        const int queued = IntakeHub::WriteMetadataToPath(
            Text(copy.mPath), PacketWith(value),
            [&outcome](const UTF16String&, int inResult, int) { outcome = inResult; }, nullptr, nullptr);
        const auto until = Clock::now() + kLongestWait;
        while (noxcore::Succeeded(queued) && !outcome && Clock::now() < until)
        {
            ZEP::StationUtils::FlushPostedMessagesOnUIThread();
            std::this_thread::sleep_for(kPumpInterval);
        }
        if (noxcore::Failed(queued) || !outcome || noxcore::Failed(*outcome))
            faults.push_back(copy.mName + ": the last write failed " + Hex(outcome.value_or(queued)));
        else if (ReadSourceValue(copy.mPath) != value)
            faults.push_back(copy.mName + ": the last packet does not read back");
        MediaRef media;
        ZEP::InterfaceRef<MF::IVideoFrame> picture;
        if (noxcore::Failed(Open(copy, media)) || !media || !VideoOf(media) ||
            noxcore::Failed(ReadFrame(*VideoOf(media), 7, false, picture)))
            faults.push_back(copy.mName + ": frame 7 cannot be read after the writes");
        else if (std::string wrong = CompareFrame(picture, *copy.mVideo, 7); !wrong.empty())
            faults.push_back(copy.mName + " after the writes: " + wrong);
    }
    IntakeHub::Shutdown();
    ZEP::StationUtils::FlushPostedMessagesOnUIThread();
    return faults;
}

std::vector<std::string> CheckCacheFolder(const fs::path& inHome, std::size_t& outConformed)
{
    std::vector<std::string> faults;
    outConformed = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(inHome))
    {
        const std::string name = entry.path().filename().string();
        if (name.find(".tmp-") != std::string::npos)
            faults.push_back(name + ": a conform's temporary file was left");
        if (entry.path().extension() != ".cfa")
            continue;
        ++outConformed;
        const UTF16String peaks = ML::PeakPathFromFilePath(Text(entry.path()));
        ML::PeakFileHeaderInfo header;
        if (!ML::AudioPeakFile::ReadPeakHeaderFromPath(peaks, header) || !header.complete)
        {
            faults.push_back(name + ": its peak file is missing or incomplete");
            continue;
        }
        const std::uint64_t size = entry.file_size();
        const std::uint64_t block = ML::ConformedFileSize(1, header.channelCount);
        if (size == 0 || size % block != 0)
            faults.push_back(name + ": " + std::to_string(size) + " bytes is not a whole number of blocks");
    }
    return faults;
}
} // namespace StressTest
