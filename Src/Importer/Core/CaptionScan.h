#pragma once
// The data side of a closed-caption scan: pulling a plug-in's caption blocks (kImpSelNextCaption) into timed
// chunks and TTML text, and converting what was collected into caption tracks with the captioning library.
//
//     CaptionProgressReporter reporter(title);
//     reporter.ReportScanStarted();
//     CollectedCaptions data = CollectCaptionData(scanRecord, nextBlock, reporter);
//     ... kImpSelCompleteCaptionScan ...
//     reporter.ReportScanFinished();
//     const ScannedCaptions captions = ConvertCaptionData(std::move(data), &reporter);
//
// The host's bytes are its own: each block is read from the collector's buffer and limited to that buffer and to
// the text area, whatever the plug-in writes into the record. A 608 or 708 block with no bytes or without a time
// scale has no meaning and is dropped; blocks of other formats are dropped too. The cost is linear in the data.
//
// Threads: plain functions, run on the scan task's thread; nothing is shared.
#include "Captioning/CaptionList.h"
#include "Captioning/EncodedData.h"
#include "Captioning/ProgressCallbacks.h"
#include "IntakeHub/Export.h"
#include "MediaTypes/TickTime.h"
#include "Plugin/ImporterPlugin.h"

#include <cstdint>
#include <functional>
#include <string>

namespace ML
{
class CaptionProgressReporter;

/// What one scan collected, in arrival order.
struct CollectedCaptions
{
    noxcaptioning::DataChunkList chunks608;
    noxcaptioning::DataChunkList chunks708;
    std::string ttmlText; // the TTML pieces, joined
};

/// The tracks of one scan and the time they span; both times kTime_Invalid when unknown.
struct ScannedCaptions
{
    noxcaptioning::CaptionTrackListRef tracks; // never null; empty without captions
    noxmediatypes::TickTime start = noxmediatypes::kTime_Invalid;
    noxmediatypes::TickTime end = noxmediatypes::kTime_Invalid;
};

/// One kImpSelNextCaption call with the record; the plug-in's result (negative ends the collection).
using NextCaptionBlockCall = std::function<std::int32_t(ImporterNextCaptionRecord& ioRecord)>;

/// sampleCount x sampleDuration / timeScale of a scan record; kTime_Invalid unless all three are above 0 (or when
/// the product does not fit).
INTAKEHUB_INSIDE_API noxmediatypes::TickTime EstimateCaptionDuration(const imInitiateAsyncClosedCaptionScanRec& inScan);

/// samplePosition x sampleDuration / timeScale seconds; kTime_Invalid for a time scale of 0 or a product that
/// does not fit.
INTAKEHUB_INSIDE_API noxmediatypes::TickTime CaptionBlockTime(std::int64_t inSamplePosition,
                                                              std::int64_t inSampleDuration, std::int64_t inTimeScale);

/// Calls inNext until it fails, with a record that carries the scan record's private data, settings and scan
/// data; hands every block's progress to ioReporter. An exception of inNext passes through.
INTAKEHUB_INSIDE_API CollectedCaptions CollectCaptionData(const imInitiateAsyncClosedCaptionScanRec& inScan,
                                                          const NextCaptionBlockCall& inNext,
                                                          CaptionProgressReporter& ioReporter);

/// Converts the data of one format: 708 data wins over 608 data, and both over TTML text; the rest is dropped.
/// Blocks give the time from their first to their last block; a TTML document the span of its captions.
/// inProgress (may be null) hears the conversion.
INTAKEHUB_INSIDE_API ScannedCaptions ConvertCaptionData(CollectedCaptions inData,
                                                        noxcaptioning::ProgressCallbacks* inProgress);
} // namespace ML
