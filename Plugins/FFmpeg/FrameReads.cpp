/*
 * Answers the host's requests for frames by decoding the picture at a time and converting it with
 * the file's own converter. GetSourceVideo creates the frame through the host's suite, offers it
 * to the host's cache and hands over the handle; GetFrame writes into a frame that the host
 * supplies. Suites and new handles are held by scope objects, so early returns release them, and
 * the order in which those objects are declared decides the order of release.
 */
#include "FrameReads.h"

#include "FrameConverter.h"
#include "VideoDecoder.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <utility>
#include <vector>

namespace FFmpegImporter
{
namespace
{
/// A suite of the host's, acquired for the scope and released with it; null when the host does not offer it.
template <class Suite>
class SuiteScope
{
public:
    SuiteScope(const ImporterCallRecord* inCallRecord, const char* inName, std::int32_t inVersion)
        : mName(inName), mVersion(inVersion)
    {
        if (inCallRecord && inCallRecord->suites && inCallRecord->suites->acquireSuite)
        {
            // mSuite is set just when the host reports success and also delivers a pointer. The
            // destructor tests it, so a failed acquisition is not followed by a release.
            const void* suite = nullptr;
            if (inCallRecord->suites->acquireSuite(inName, inVersion, &suite) == 0 && suite)
            {
                mSuites = inCallRecord->suites;
                mSuite = static_cast<const Suite*>(suite);
            }
        }
    }
    ~SuiteScope()
    {
        if (mSuite && mSuites->releaseSuite)
            mSuites->releaseSuite(mName, mVersion);
    }
    SuiteScope(const SuiteScope&) = delete;
    SuiteScope& operator=(const SuiteScope&) = delete;

    const Suite* operator->() const { return mSuite; }
    explicit operator bool() const { return mSuite != nullptr; }

private:
    const char* mName;
    std::int32_t mVersion;
    const PluginSuiteRecord* mSuites = nullptr;
    const Suite* mSuite = nullptr;
};

/// Disposes a frame handle of the plug-in's unless it is handed on.
class HandleScope
{
public:
    // Keeps a reference to the suite and no copy, so the suite must stay acquired until this
    // object is gone.
    HandleScope(const CPixSuite& inSuite, ImpCPixHandle inHandle) : mSuite(inSuite), mHandle(inHandle) {}
    ~HandleScope()
    {
        if (mHandle)
            mSuite.DisposeCPix(mHandle);
    }
    HandleScope(const HandleScope&) = delete;
    HandleScope& operator=(const HandleScope&) = delete;

    // Leaves null behind, which turns the destructor's disposal into a no-op: the caller owns the
    // handle from here on.
    ImpCPixHandle Release() { return std::exchange(mHandle, nullptr); }

private:
    const CPixSuite& mSuite;
    ImpCPixHandle mHandle;
};

/// The decoded picture showing at inTicks.
std::int32_t DecodeAt(MediaFile& inFile, std::int64_t inTicks, const AVFrame*& outPicture)
{
    VideoDecoder* decoder = inFile.Decoder();
    // Without a decoder the answer tells two cases apart: the file has video but cannot decode at
    // the moment, or it has no video at all.
    if (!decoder)
        return inFile.Video() ? kImpErrFileNotOpen : kImpErrUnsupported;
    // Times before the start are raised to 0, so they show the picture at the start.
    return decoder->ReadFrameAt(std::max<std::int64_t>(inTicks, 0), outPicture);
}

/// The host's number of the frame at inTicks, at the rate the file information gave it.
std::int32_t HostFrameOf(const VideoFacts& inVideo, std::int64_t inTicks)
{
    // Stills have a single frame, number 0. The rate check keeps zero or negative values out of
    // the rescaling, whose divisor must be positive.
    if (inVideo.mIsStill || inVideo.mFrameRate.mNumerator <= 0 || inVideo.mFrameRate.mDenominator <= 0)
        return 0;
    // Rounds down because a frame shows until the next one starts: half a second at 30000/1001 is
    // 14.98 frames, which is frame 14. av_rescale_rnd computes the product in wider arithmetic, so
    // large tick counts do not overflow on the way.
    return static_cast<std::int32_t>(av_rescale_rnd(inTicks, inVideo.mFrameRate.mNumerator,
                                                    kTicksPerSecond * inVideo.mFrameRate.mDenominator, AV_ROUND_DOWN));
}

/// The requested code when the importer delivers it, else the stream's own.
std::uint32_t ChooseCode(const VideoFacts& inVideo, std::uint32_t inRequested)
{
    const std::vector<std::uint32_t> codes = DeliveredPixelCodes(inVideo);
    // DeliveredPixelCodes returns three codes in either case, so front() has an element to return.
    return std::find(codes.begin(), codes.end(), inRequested) != codes.end() ? inRequested : codes.front();
}

void KeepInCache(const MediaFile& inFile, const ImporterCallRecord* inCallRecord, std::int32_t inStreamIndex,
                 ImpCPixHandle inFrame, std::int32_t inFrameNumber)
{
    const SuiteScope<CPixCacheSuite> cache(inCallRecord, kCPixCacheSuiteName, kCPixCacheSuiteVersion);
    // Caching is optional: without the suite, or with an importer ID of 0, the frame is still
    // delivered.
    if (!cache || inFile.ImporterID() == 0)
        return;
    // A frame the cache does not take is only read again the next time.
    cache->AddFrameToCacheWithQuality(inFile.ImporterID(), inStreamIndex, inFrame, inFrameNumber,
                                      kImpRenderQualityUnspecified, nullptr, 0, nullptr, nullptr, 0);
}
} // namespace

std::int32_t GetPixelFormatByIndex(const MediaFile& inFile, std::intptr_t inIndex, ImporterPixelFormatRecord& ioRecord)
{
    const VideoFacts* video = inFile.Video();
    if (!video)
        return kImpErrUnsupported;
    const std::vector<std::uint32_t> codes = DeliveredPixelCodes(*video);
    // The host can count upwards from 0 until this refusal ends the list. The sign is tested
    // first, as the cast would turn a negative index into a huge one.
    if (inIndex < 0 || static_cast<std::size_t>(inIndex) >= codes.size())
        return kImpErrUnsupported;
    ioRecord.pixelFormat = codes[static_cast<std::size_t>(inIndex)];
    return kImpErrNone;
}

std::int32_t GetSourceVideo(MediaFile& inFile, const ImporterCallRecord* inCallRecord,
                            ImporterSourceVideoRecord& ioRecord)
{
    const VideoFacts* video = inFile.Video();
    if (!video)
        return kImpErrUnsupported;
    // At least one format is required because formats[0] is read next; further entries are not
    // looked at.
    if (!ioRecord.outFrame || !ioRecord.formats || ioRecord.formatCount < 1)
        return kImpErrOther;
    const ImporterFrameFormatRequest request = ioRecord.formats[0];
    // Width and height fall back separately: a request of 640 x 0 gives 640 by the stream's
    // height, without keeping the proportions.
    const std::int32_t width = request.width > 0 ? request.width : video->mWidth;
    const std::int32_t height = request.height > 0 ? request.height : video->mHeight;
    const std::int64_t time = ioRecord.time;

    const AVFrame* picture = nullptr;
    // Decoding comes before the frame is made, so a failed read leaves no handle to dispose of.
    if (const std::int32_t result = DecodeAt(inFile, time, picture); result != kImpErrNone)
        return result;

    // Declared before the HandleScope below and therefore destroyed after it: the handle is
    // disposed of while the suite is still acquired.
    const SuiteScope<CPixSuite> frames(inCallRecord, kCPixSuiteName, kCPixSuiteVersion);
    if (!frames)
        return kImpErrOther;
    ImpCPixHandle made = nullptr;
    const std::int32_t madeResult = frames->NewCPix(ChooseCode(*video, request.pixelFormat), width, height, &made);
    // Tested ahead of the general failure, which would otherwise report a refused size as lack of
    // memory.
    if (madeResult == kSuiteErrBadParameter)
        return kImpErrBadFrameSize;
    if (madeResult != 0 || !made)
        return kImpErrOutOfMemory;
    // From here on, a return without Release() disposes of the frame.
    HandleScope handle(*frames.operator->(), made);
    // A handle points to a pointer to the frame, hence the double dereference.
    if (const std::int32_t result = inFile.Converter().Convert(*picture, *video, **made); result != kImpErrNone)
        return result;
    // Cached after the conversion, so a frame whose conversion failed does not reach the cache,
    // and before Release(), while the handle is still held here.
    KeepInCache(inFile, inCallRecord, static_cast<std::int32_t>(ioRecord.streamIndex), made, HostFrameOf(*video, time));
    *ioRecord.outFrame = handle.Release();
    return kImpErrNone;
}

std::int32_t GetFrame(MediaFile& inFile, const ImporterFrameRecord& inRecord)
{
    const VideoFacts* video = inFile.Video();
    if (!video)
        return kImpErrUnsupported;
    // Both levels of the handle are checked, since the conversion below dereferences both.
    if (!inRecord.destination || !*inRecord.destination)
        return kImpErrOther;
    // The record's time is in the stream's units: scale of them a second.
    const std::int64_t ticks = inRecord.scale > 0 ? av_rescale(inRecord.time, kTicksPerSecond, inRecord.scale) : 0;
    const AVFrame* picture = nullptr;
    if (const std::int32_t result = DecodeAt(inFile, ticks, picture); result != kImpErrNone)
        return result;
    // The destination's own size and pixel format decide the conversion. The frame remains the
    // host's, so nothing is released here, and this route does not use the frame cache.
    return inFile.Converter().Convert(*picture, *video, **inRecord.destination);
}
} // namespace FFmpegImporter
