#pragma once
// What the application asks of an opened medium for its clip report: the report's lines, and the samples of a
// data-rate graph of a stream group's video. The library's importers implement it; the application holds it by
// counted reference. Any thread; each call runs on the caller's thread and may call into the plug-in.
#include "Core/Result.h"
#include "Core/Text.h"
#include "Foundation/Object.h"
#include "MediaFramework/BinaryData.h"
#include "MediaTypes/FrameRate.h"
#include "MediaTypes/PixelAspectRatio.h"
#include "MediaTypes/TickTime.h"
#include "MediaTypes/TimeDisplay.h"

#include <cstdint>
#include <vector>

namespace BE
{
/// What a report is asked for.
struct AnalysisRequest
{
    MF::BinaryData mSettings;
    std::uint64_t mStreamGroup = 0;
    /// Where the application's playhead stands in the clip; the library's lines do not use it.
    noxmediatypes::TickTime mTime = noxmediatypes::kTime_Zero;
    /// The project's audio rate, shown beside the source's.
    noxmediatypes::FrameRate mProjectAudioRate = noxmediatypes::kFrameRate_Audio48000;
    /// Shows the clip's interpreted pixel aspect ratio beside the stream's own.
    bool mShowPixelAspectRatio = false;
    noxmediatypes::PixelAspectRatio mPixelAspectRatio = noxmediatypes::kPixelAspectRatio_Square;
    noxmediatypes::TimeDisplay mVideoTimeDisplay = noxmediatypes::kTimeDisplay_25Timecode;
    noxmediatypes::TimeDisplay mAudioTimeDisplay = noxmediatypes::kTimeDisplay_AudioSamplesTimecode;
    /// The clip is interpreted with pulldown removed.
    bool mHasPulldown = false;
};

/// One sample of the data-rate graph.
struct DataRateSample
{
    noxmediatypes::TickTime mStart = noxmediatypes::kTime_Zero;
    noxmediatypes::TickTime mDuration = noxmediatypes::kTime_Zero;
    std::uint32_t mSize = 0; // bytes
    bool mFlag = false;      // the plug-in's mark, a key frame for most
    bool operator==(const DataRateSample&) const = default;
};

struct IMediaAnalysis : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IMediaAnalysis, ZEP::ZEPUnknown, "{b3f1e0a4-6c2d-4e7b-9a15-2d8c4f6e1a37}")

    /// Replaces outLines with the report: the library's lines about the group's streams, then the plug-in's own.
    virtual noxcore::Result DoAnalysis(const AnalysisRequest& inRequest, std::vector<UTF16String>& outLines) = 0;
    /// The plug-in offers a data-rate table and the medium has video.
    virtual bool CanDoDataRateAnalysis() = 0;
    /// Appends a sample for each entry of the plug-in's table of the group's video, and gives the plug-in's base
    /// rate.
    virtual noxcore::Result DoDataRateAnalysis(const MF::BinaryData& inSettings, std::uint64_t inStreamGroup,
                                               std::vector<DataRateSample>& outSamples, std::uint32_t& outBaseRate) = 0;
    /// Appends one text that describes the importer for testers.
    virtual void WriteImporterTestingInfo(std::vector<UTF16String>& ioTexts) = 0;
};
} // namespace BE
