/*
 * Collects caption blocks from a plug-in, sorts them by format and converts one format into
 * caption tracks. CollectCaptionData reuses a single record and buffer for all calls and appends
 * each usable block to the list or text of its format. ConvertCaptionData then picks a format and
 * hands it to ConvertBlocks for timed chunks or to ConvertDocument for TTML. Times are computed as
 * exact ratios, and a numerator that overflows 64 bits yields kTime_Invalid instead of a wrapped
 * value.
 */
#include "Importer/Core/CaptionScan.h"

#include "Captioning/EncodedStream.h"
#include "Captioning/Serialization.h"
#include "Importer/Core/CaptionProgressReporter.h"
#include "MediaTypes/TimeDisplay.h"

#include <boost/rational.hpp>

#include <algorithm>
#include <array>
#include <memory>

namespace ML
{
namespace
{
using noxmediatypes::TickTime;

/// The time display that a TTML read starts from; the document's frame rate replaces it.
constexpr auto kInitialTimeDisplay = static_cast<noxmediatypes::TimeDisplay>(999);

/// inCount x inNumerator / inDenominator seconds, reduced before it is multiplied; kTime_Invalid when it overflows.
TickTime ScaledRatioTime(std::int64_t inCount, std::int64_t inNumerator, std::int64_t inDenominator)
{
    // Reducing first keeps the product small: 300 samples of 1000/30000 become 300 x 1/30, which
    // is 10 seconds. The denominator must not be 0, or boost::rational throws; the caller checks
    // that.
    const boost::rational<std::int64_t> ratio(inNumerator, inDenominator);
    std::int64_t numerator = 0;
    if (__builtin_mul_overflow(ratio.numerator(), inCount, &numerator))
        return noxmediatypes::kTime_Invalid;
    return noxmediatypes::RatioTimeToTime(boost::rational<std::int64_t>(numerator, ratio.denominator()));
}

void AppendChunk(noxcaptioning::DataChunkList& ioList, const ImporterNextCaptionRecord& inRecord,
                 const std::uint8_t* inBytes)
{
    // The plug-in sets byteCount, so it is capped at the size of the buffer that inBytes points
    // to.
    const std::size_t size = std::min<std::uint64_t>(inRecord.byteCount, kImpCaptionDataBufferSize);
    if (size == 0 || inRecord.timeScale == 0)
        return;
    const TickTime time = CaptionBlockTime(inRecord.samplePosition, inRecord.sampleDuration, inRecord.timeScale);
    // A block whose time cannot be expressed is left out, so it can never become the first or last
    // time of the scan.
    if (time == noxmediatypes::kTime_Invalid)
        return;
    ioList.push_back(std::make_shared<const noxcaptioning::DataChunk>(time, noxcaptioning::BinaryData(inBytes, size)));
}

ScannedCaptions ConvertBlocks(noxcaptioning::StreamFormat inFormat, noxcaptioning::DataChunkList inChunks,
                              noxcaptioning::ProgressCallbacks* inProgress)
{
    ScannedCaptions result;
    // inChunks must not be empty, and both times have to be read before the list is moved away
    // below. The end is the time of the last block itself, without that block's duration.
    result.start = inChunks.front()->GetTime();
    result.end = inChunks.back()->GetTime();
    noxcaptioning::EncodedStream stream;
    stream.SetData(inFormat, std::move(inChunks));
    result.tracks = stream.ConvertToCaptioningDataModel(inProgress);
    if (!result.tracks)
        result.tracks = std::make_shared<noxcaptioning::CaptionTrackList>();
    return result;
}

ScannedCaptions ConvertDocument(const std::string& inText, noxcaptioning::ProgressCallbacks* inProgress)
{
    ScannedCaptions result;
    result.tracks = std::make_shared<noxcaptioning::CaptionTrackList>();
    noxmediatypes::TimeDisplay display = kInitialTimeDisplay;
    noxcaptioning::SerializeInFromString(inText, *result.tracks, display, inProgress);

    // Both start at the far extremes, so the first track with captions replaces them. If there is
    // none they stay as they are and become kTime_Invalid below.
    TickTime start = noxmediatypes::kTime_Max;
    TickTime end = noxmediatypes::kTime_Min;
    for (const auto& [format, list] : result.tracks->GetCaptionTracks())
    {
        // An empty track has no times (kTime_Invalid, the lowest value of all): it must not decide the start.
        if (!list || list->IsEmpty())
            continue;
        start = std::min(start, list->GetBeginTime());
        end = std::max(end, list->GetEndTime());
    }
    result.start = start == noxmediatypes::kTime_Max ? noxmediatypes::kTime_Invalid : start;
    // An end below zero counts as unknown, which covers the untouched kTime_Min.
    result.end = end < noxmediatypes::kTime_Zero ? noxmediatypes::kTime_Invalid : end;
    return result;
}
} // namespace

TickTime EstimateCaptionDuration(const imInitiateAsyncClosedCaptionScanRec& inScan)
{
    if (inScan.timeScale <= 0 || inScan.sampleDuration <= 0 || inScan.sampleCount <= 0)
        return noxmediatypes::kTime_Invalid;
    // For example, 1800 samples of 1001 at a time scale of 30000 give 60.06 seconds.
    return ScaledRatioTime(inScan.sampleCount, inScan.sampleDuration, inScan.timeScale);
}

TickTime CaptionBlockTime(std::int64_t inSamplePosition, std::int64_t inSampleDuration, std::int64_t inTimeScale)
{
    // Tested here because boost::rational throws on a zero denominator. Position 90 with duration
    // 1001 and scale 30000 gives 90090/30000, or 3.003 seconds.
    if (inTimeScale == 0)
        return noxmediatypes::kTime_Invalid;
    std::int64_t numerator = 0;
    // The product is checked before any reduction, so it can overflow where ScaledRatioTime would
    // still fit.
    if (__builtin_mul_overflow(inSamplePosition, inSampleDuration, &numerator))
        return noxmediatypes::kTime_Invalid;
    return noxmediatypes::RatioTimeToTime(boost::rational<std::int64_t>(numerator, inTimeScale));
}

CollectedCaptions CollectCaptionData(const imInitiateAsyncClosedCaptionScanRec& inScan,
                                     const NextCaptionBlockCall& inNext, CaptionProgressReporter& ioReporter)
{
    CollectedCaptions data;
    std::array<std::uint8_t, kImpCaptionDataBufferSize> buffer{};
    ImporterNextCaptionRecord record{};
    // Set once only: the same record goes to each call, so a field that the plug-in does not
    // rewrite keeps its value from the block before.
    record.privateData = inScan.privateData;
    record.settings = inScan.settings;
    record.scanData = inScan.scanData;
    for (;;)
    {
        // The plug-in may have written over the address; the host reads its own buffer alone.
        record.data = buffer.data();
        // Reset for each call, since the previous block left its own count here.
        record.byteCount = kImpCaptionDataBufferSize;
        // Any negative result ends the loop, whether it means the end or an error; what was
        // collected so far is still returned.
        if (inNext(record) < 0)
            break;
        switch (record.captionFormat)
        {
        case kImpCaptionFormat608:
            AppendChunk(data.chunks608, record, buffer.data());
            break;
        case kImpCaptionFormat708:
            AppendChunk(data.chunks708, record, buffer.data());
            break;
        case kImpCaptionFormatTTML:
            // Appended by length, so the piece needs no terminator; the length is capped at the
            // record's text area.
            data.ttmlText.append(record.text, std::min<std::uint64_t>(record.byteCount, sizeof record.text));
            break;
        default:
            break;
        }
        // Reported for dropped blocks and unknown formats too, so progress moves on regardless of
        // what was kept.
        ioReporter.ReportScanProgress(record.progress);
    }
    return data;
}

ScannedCaptions ConvertCaptionData(CollectedCaptions inData, noxcaptioning::ProgressCallbacks* inProgress)
{
    // Only the first format with data is converted. A scan with one 708 chunk and many 608 chunks
    // yields the 708 tracks alone.
    if (!inData.chunks708.empty())
        return ConvertBlocks(noxcaptioning::kStreamFormat_CEA708, std::move(inData.chunks708), inProgress);
    if (!inData.chunks608.empty())
        return ConvertBlocks(noxcaptioning::kStreamFormat_CEA608, std::move(inData.chunks608), inProgress);
    if (!inData.ttmlText.empty())
        return ConvertDocument(inData.ttmlText, inProgress);
    // Without data the times keep their kTime_Invalid defaults, and the list is created so that
    // callers can use tracks without a null test.
    ScannedCaptions none;
    none.tracks = std::make_shared<noxcaptioning::CaptionTrackList>();
    return none;
}
} // namespace ML
