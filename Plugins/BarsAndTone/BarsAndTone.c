/* Bars and tone: a synthetic importer that opens no file. It makes colour bars as video and a 1 kHz tone as
 * stereo audio, ten seconds of each, at the frame size and rates that the host asks for (1920 x 1080, 25 frames
 * and 48,000 samples a second when it asks for none).
 *
 * The host knows it by its instance string: its importer ID in decimal. It is written against the plug-in
 * interface header alone, in C, and is the worked example of Docs/WritingAPlugin.md.
 */
#include "Plugin/ImporterPlugin.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

/* "BARS": the importer ID, and the one file type of the importer. */
#define kBarsAndToneID 0x42415253u

enum
{
    kDefaultWidth = 1920,
    kDefaultHeight = 1080,
    kDefaultFrameRate = 25,
    kDefaultSampleRate = 48000,
    kDurationSeconds = 10,
    kChannelCount = 2
};

/* The tone: 1 kHz at -20 dBFS, the same in both channels. */
static const double kToneHz = 1000.0;
static const double kToneAmplitude = 0.1;
static const double kTwoPi = 6.283185307179586;

/* What the importer keeps for one synthetic medium: its private data, made at the first file-information read and
 * freed when the host closes the medium. */
typedef struct Medium
{
    int32_t width;
    int32_t height;
    double sampleRate;
} Medium;

/* The bars, left to right, at 75%: white, yellow, cyan, green, magenta, red, blue. Bytes in BGRA order. */
static const uint8_t kBars[7][4] = {{191, 191, 191, 255}, {0, 191, 191, 255}, {191, 191, 0, 255}, {0, 191, 0, 255},
                                    {191, 0, 191, 255},   {0, 0, 191, 255},   {191, 0, 0, 255}};

IMP_DECLARE_IMPORTER_ID(kBarsAndToneID)

static int32_t Initialize(ImporterCapabilities* ioCapabilities)
{
    ioCapabilities->importerID = kBarsAndToneID;
    ioCapabilities->noFile = 1;
    ioCapabilities->canProvidePeakAudio = 1;
    /* Nothing that it reports depends on the machine, so the host may keep it in its registry cache. */
    return kImpInitCacheable;
}

static int32_t DescribeFileType(uint32_t inIndex, ImporterFileTypeRecord* ioRecord)
{
    if (inIndex > 0)
        return kImpNoMoreFileTypes;
    ioRecord->fileType = kBarsAndToneID;
    ioRecord->flags = kImpFileTypeFlagAudioVideo;
    strcpy(ioRecord->shortName, "Bars and Tone");
    /* No extensions: no path ever names this importer's media. */
    return kImpErrNone;
}

static int32_t GetFileInfo(imFileInfoRec8* ioInfo)
{
    Medium* medium = (Medium*)ioInfo->privateData;
    if (medium == NULL)
    {
        medium = (Medium*)calloc(1, sizeof *medium);
        if (medium == NULL)
            return kImpErrOutOfMemory;
        ioInfo->privateData = medium;
    }

    /* The host presets the size and the rates that it was asked for; zero means it was asked for none. */
    if (ioInfo->width <= 0 || ioInfo->height <= 0)
    {
        ioInfo->width = kDefaultWidth;
        ioInfo->height = kDefaultHeight;
    }
    if (ioInfo->vidScale <= 0 || ioInfo->vidSampleSize <= 0)
    {
        ioInfo->vidScale = kDefaultFrameRate;
        ioInfo->vidSampleSize = 1;
    }
    if (!(ioInfo->sampleRate > 0.0f))
        ioInfo->sampleRate = kDefaultSampleRate;
    medium->width = ioInfo->width;
    medium->height = ioInfo->height;
    medium->sampleRate = ioInfo->sampleRate;

    ioInfo->hasVideo = 1;
    ioInfo->depth = 32;
    ioInfo->fieldType = kImpFieldTypeProgressive;
    ioInfo->pixelAspectNum = 1;
    ioInfo->pixelAspectDen = 1;
    ioInfo->vidDuration = kDurationSeconds * ioInfo->vidScale;
    ioInfo->supportsGetSourceVideo = 1; /* frames are made here and handed over, see GetSourceVideo */

    ioInfo->hasAudio = 1;
    ioInfo->numChannels = kChannelCount;
    ioInfo->sampleType = kImpSampleType32BitFloat;
    ioInfo->audDuration = (int64_t)(kDurationSeconds * (double)ioInfo->sampleRate);
    return kImpErrNone;
}

static int32_t ListPixelFormat(uint32_t inIndex, ImporterPixelFormatRecord* ioRecord)
{
    if (inIndex > 0)
        return kImpErrUnsupported;
    ioRecord->pixelFormat = kImpPixelFormatBGRA;
    return kImpErrNone;
}

/* Paints the bars side by side, each a seventh of the width, over the whole frame. */
static void PaintBars(const ImpCPix* inFrame)
{
    for (int32_t row = 0; row < inFrame->height; ++row)
    {
        uint8_t* pixel = (uint8_t*)(uintptr_t)inFrame->planeAddress[0] + (int64_t)row * inFrame->planeRowBytes[0];
        for (int32_t column = 0; column < inFrame->width; ++column, pixel += 4)
            /* A pixel's four bytes; glibc has no bounds-checked copy to offer instead. */
            /* NOLINTNEXTLINE(clang-analyzer-security.insecureAPI.DeprecatedOrUnsafeBufferHandling) */
            memcpy(pixel, kBars[(int64_t)column * 7 / inFrame->width], 4);
    }
}

/* Every frame is the same picture, made at the size asked for (the medium's own when none is asked for) through the
 * host's frame-handle suite, and handed over to the host. */
static int32_t GetSourceVideo(const ImporterCallRecord* inCallRecord, ImporterSourceVideoRecord* ioRecord)
{
    const Medium* medium = (const Medium*)ioRecord->privateData;
    if (medium == NULL || ioRecord->outFrame == NULL || ioRecord->formats == NULL || ioRecord->formatCount < 1)
        return kImpErrOther;
    const ImporterFrameFormatRequest* format = &ioRecord->formats[0];
    if (format->pixelFormat != kImpPixelFormatAny && format->pixelFormat != kImpPixelFormatBGRA)
        return kImpErrUnsupported;
    const int32_t width = format->width > 0 ? format->width : medium->width;
    const int32_t height = format->height > 0 ? format->height : medium->height;

    const PluginSuiteRecord* suites = inCallRecord->suites;
    const CPixSuite* frames = NULL;
    if (suites->acquireSuite(kCPixSuiteName, kCPixSuiteVersion, (const void**)&frames) != 0)
        return kImpErrOther;
    ImpCPixHandle frame = NULL;
    int32_t result = kImpErrOutOfMemory;
    if (frames->NewCPix(kImpPixelFormatBGRA, width, height, &frame) == 0)
    {
        PaintBars(*frame);
        *ioRecord->outFrame = frame; /* the handle is the host's now */
        result = kImpErrNone;
    }
    suites->releaseSuite(kCPixSuiteName, kCPixSuiteVersion);
    return result;
}

/* Sample frame inFrame of the tone. The phase is taken modulo one cycle before it grows large, so that an hour in
 * it is as clean as the start. */
static float ToneAt(const Medium* inMedium, int64_t inFrame)
{
    const double cycles = fmod((double)inFrame * kToneHz, inMedium->sampleRate);
    return (float)(kToneAmplitude * sin(kTwoPi * cycles / inMedium->sampleRate));
}

/* frameCount samples of the tone into each channel's plane, from sample frame position on. */
static int32_t ReadAudio(const ImporterAudioReadRecord* inRecord)
{
    const Medium* medium = (const Medium*)inRecord->privateData;
    if (medium == NULL || inRecord->buffers == NULL || inRecord->position < 0)
        return kImpErrOther;
    for (uint32_t frame = 0; frame < inRecord->frameCount; ++frame)
    {
        const float sample = ToneAt(medium, inRecord->position + frame);
        for (uint32_t channel = 0; channel < kChannelCount; ++channel)
            inRecord->buffers[channel][frame] = sample;
    }
    return kImpErrNone;
}

/* The largest and the smallest sample of each span of 1 / peakRate seconds, from sample frame position on: what a
 * waveform of the medium draws, without the host reading every sample. */
static int32_t GetPeakAudio(const ImporterPeakAudioRecord* inRecord)
{
    const Medium* medium = (const Medium*)inRecord->privateData;
    if (medium == NULL || inRecord->maxima == NULL || inRecord->minima == NULL || inRecord->position < 0 ||
        !(inRecord->peakRate > 0.0f))
        return kImpErrOther;
    const double framesPerPeak = medium->sampleRate / inRecord->peakRate;
    for (uint32_t peak = 0; peak < inRecord->peakCount; ++peak)
    {
        const int64_t first = inRecord->position + (int64_t)(peak * framesPerPeak);
        const int64_t last = inRecord->position + (int64_t)((peak + 1) * framesPerPeak);
        float most = ToneAt(medium, first);
        float least = most;
        for (int64_t frame = first + 1; frame < last; ++frame)
        {
            const float sample = ToneAt(medium, frame);
            most = sample > most ? sample : most;
            least = sample < least ? sample : least;
        }
        for (uint32_t channel = 0; channel < kChannelCount; ++channel)
        {
            inRecord->maxima[channel][peak] = most;
            inRecord->minima[channel][peak] = least;
        }
    }
    return kImpErrNone;
}

static int32_t GetChannelLabels(ImporterChannelLabelRecord* ioRecord)
{
    ioRecord->labels[0] = kImpChannelLabelLeft;
    ioRecord->labels[1] = kImpChannelLabelRight;
    return kImpErrNone;
}

IMP_ENTRY_POINT xImportEntry(int32_t inSelector, ImporterCallRecord* inRecord, void* inParam1, void* inParam2)
{
    switch (inSelector)
    {
    case kImpSelInit:
        return Initialize((ImporterCapabilities*)inParam1);
    case kImpSelShutdown:
        return kImpErrNone;
    case kImpSelProbeVersion7:
        return kImpSupportsVersion7;
    case kImpSelProbeVersion8:
        return kImpSupportsVersion8;
    case kImpSelFileTypeByIndex:
        return DescribeFileType((uint32_t)(uintptr_t)inParam1, (ImporterFileTypeRecord*)inParam2);
    case kImpSelSubtypeNameList:
        return kImpErrNone; /* no subtypes: the block pointer stays null */
    case kImpSelGetFileInfo:
        return GetFileInfo((imFileInfoRec8*)inParam2);
    case kImpSelCloseFile:
        free(inParam2); /* the medium's private data */
        return kImpErrNone;
    case kImpSelPixelFormatByIndex:
        return ListPixelFormat((uint32_t)(uintptr_t)inParam1, (ImporterPixelFormatRecord*)inParam2);
    case kImpSelGetSourceVideo:
        return GetSourceVideo(inRecord, (ImporterSourceVideoRecord*)inParam2);
    case kImpSelReadAudio:
        return ReadAudio((const ImporterAudioReadRecord*)inParam2);
    case kImpSelGetPeakAudio:
        return GetPeakAudio((const ImporterPeakAudioRecord*)inParam2);
    case kImpSelGetChannelLabels:
        return GetChannelLabels((ImporterChannelLabelRecord*)inParam2);
    default:
        return kImpErrUnsupported;
    }
}
