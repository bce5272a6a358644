/*
 * Copies what an opened media file knows about one stream group into the host's flat information
 * record. FillFileInfo picks the group, lets the video and audio helpers write their share when
 * the group has such a stream, then adds the path and the growing flag. Unknown facts are mostly
 * skipped rather than zeroed, so values the host set beforehand survive. The result also steers
 * the host's walk over the groups.
 */
#include "FileInfo.h"

#include <cstddef>
#include <limits>

namespace FFmpegImporter
{
namespace
{
constexpr std::int16_t kDepthWithAlpha = 32;
constexpr std::int16_t kDepthWithoutAlpha = 24;

/// The video length in units of the time scale, as long as it fits the record: a longer one is cut to the last
/// whole frame that does.
std::int32_t DurationInUnits(std::int64_t inFrames, std::int32_t inSampleSize)
{
    // Whole frames that fit 32 bits. With a sample size of 1001: 2147483647 / 1001 = 2145338
    // frames, so the duration stops at 2147483338 units. The sample size must not be zero.
    const std::int64_t mostFrames = std::numeric_limits<std::int32_t>::max() / inSampleSize;
    const std::int64_t frames = inFrames < 0 ? 0 : (inFrames > mostFrames ? mostFrames : inFrames);
    return static_cast<std::int32_t>(frames * inSampleSize);
}

void AllocateDescription(const ImporterCallRecord* inCallRecord, const std::string& inText, CfSDKString& outString)
{
    if (inText.empty() || inCallRecord == nullptr || inCallRecord->suites == nullptr)
        return;
    const PluginSuiteRecord& suites = *inCallRecord->suites;
    // Counts the table entries up to and including allocateSDKString: at byte offset 16 with
    // 8-byte pointers it would be 3. The count is compared before the member is read, because a
    // host with a shorter table has no such entry.
    constexpr std::uint32_t kEntriesNeeded = offsetof(PluginUtilityFuncs, allocateSDKString) / sizeof(void*) + 1;
    if (suites.utilityFuncs == nullptr || suites.utilityFuncCount < kEntriesNeeded ||
        suites.utilityFuncs->allocateSDKString == nullptr)
        return;
    CfSDKString text = {};
    if (suites.utilityFuncs->allocateSDKString(inText.c_str(), &text) == 0)
        outString = text;
}

void FillVideo(const VideoFacts& inVideo, const ImporterCallRecord* inCallRecord, imFileInfoRec8& ioInfo)
{
    ioInfo.hasVideo = 1;
    // Frames come in a format near the request, made by the importer (kImpSelGetSourceVideo).
    ioInfo.supportsGetSourceVideo = 1;
    ioInfo.width = inVideo.mWidth;
    ioInfo.height = inVideo.mHeight;
    ioInfo.depth = inVideo.mHasAlpha ? kDepthWithAlpha : kDepthWithoutAlpha;
    ioInfo.alphaType = inVideo.mHasAlpha ? kImpAlphaStraight : kImpAlphaNone;
    ioInfo.fieldType = inVideo.mFieldType;
    // A subtype of 0 means none is known, so the host's preset stays.
    if (inVideo.mSubtype != 0)
        ioInfo.subType = inVideo.mSubtype;
    if (inVideo.mPixelAspect)
    {
        ioInfo.pixelAspectNum = inVideo.mPixelAspect->mNumerator;
        ioInfo.pixelAspectDen = inVideo.mPixelAspect->mDenominator;
    }
    else
    {
        // Square pixels are the likely answer, but the host may know better.
        ioInfo.pixelAspectNum = 1;
        ioInfo.pixelAspectDen = 1;
        // Or-ed in, so uncertainty bits that are already set remain.
        ioInfo.uncertainty |= kImpUncertainPixelAspect;
    }
    if (inVideo.mIsStill)
        ioInfo.isStill = 1;
    else
    {
        // At 30000/1001 frames a second the scale is 30000 and one frame lasts 1001 units, so 10
        // frames give a duration of 10010.
        ioInfo.vidScale = inVideo.mFrameRate.mNumerator;
        ioInfo.vidSampleSize = inVideo.mFrameRate.mDenominator;
        ioInfo.vidDuration = DurationInUnits(inVideo.mFrameCount, inVideo.mFrameRate.mDenominator);
        // The packet table of kImpSelDataRateAnalysis (Analysis.h).
        ioInfo.hasDataRate = 1;
    }
    AllocateDescription(inCallRecord, inVideo.mCodecDescription, ioInfo.codecDescription);
}

void FillAudio(const AudioFacts& inAudio, imFileInfoRec8& ioInfo)
{
    ioInfo.hasAudio = 1;
    ioInfo.numChannels = inAudio.mChannels;
    ioInfo.sampleRate = static_cast<float>(inAudio.mSampleRate);
    ioInfo.sampleType = inAudio.mSampleType;
    ioInfo.audDuration = inAudio.mSampleFrames;
    ioInfo.accessModes = inAudio.mAccessModes;
}

/// The file's own path as the media file of the group, when it fits the field.
void FillMediaFileName(const ImpUTF16Char* inHostPath, imFileInfoRec8& ioInfo)
{
    if (inHostPath == nullptr)
        return;
    std::size_t length = 0;
    while (length < kImpFileInfoMediaFileNameUnits && inHostPath[length] != 0)
        ++length;
    // No terminator within the field's size: the path is left out whole, since a cut one would
    // name another file.
    if (length == kImpFileInfoMediaFileNameUnits)
        return;
    // The bound includes length itself, which copies the terminator.
    for (std::size_t index = 0; index <= length; ++index)
        ioInfo.mediaFileName[index] = inHostPath[index];
}
} // namespace

std::int32_t FillFileInfo(const MediaFile& inFile, std::uint32_t inGroup, const ImporterCallRecord* inCallRecord,
                          const ImpUTF16Char* inHostPath, imFileInfoRec8& ioInfo)
{
    const std::vector<StreamGroup>& groups = inFile.Groups();
    if (inGroup >= groups.size())
        return kImpErrNoMedia;
    const StreamGroup& group = groups[inGroup];
    if (group.mVideo)
        FillVideo(*group.mVideo, inCallRecord, ioInfo);
    if (group.mAudio)
        FillAudio(*group.mAudio, ioInfo);
    FillMediaFileName(inHostPath, ioInfo);
    ioInfo.isGrowing = inFile.IsGrowing() ? 1 : 0;
    // With two groups, index 0 answers kImpErrMoreStreamGroups, index 1 kImpErrNone, and index 2
    // was turned away above.
    return inGroup + 1 < groups.size() ? kImpErrMoreStreamGroups : kImpErrNone;
}
} // namespace FFmpegImporter
