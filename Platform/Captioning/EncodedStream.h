#pragma once
// The caption data that a scan collected, and its conversion into caption tracks.
//
//     noxcaptioning::EncodedStream stream;
//     stream.SetData(noxcaptioning::kStreamFormat_CEA608, chunks);
//     const noxcaptioning::CaptionTrackListRef tracks = stream.ConvertToCaptioningDataModel(&progress);
//
// 608 data gives a track for each channel that shows captions, 708 data one for each service; the layout of a
// block's bytes is in EncodedData.h. Damaged data decodes as far as it makes sense and never fails: bytes that
// mean nothing are skipped. The cost is linear in the number of bytes.
//
// One thread at a time.
#include "Captioning/CaptionList.h"
#include "Captioning/EncodedData.h"
#include "Captioning/ProgressCallbacks.h"
#include "Captioning/StreamFormat.h"
#include "Core/Export.h"

namespace noxcaptioning
{
/// A caption still on the screen when the data ends stays this much longer than the last block.
constexpr noxmediatypes::TickTime kTrailingCaptionTime = noxmediatypes::kTime_OneSecond;

class NOX_PLATFORM_API EncodedStream
{
public:
    /// The data to convert: kStreamFormat_CEA608 or kStreamFormat_CEA708 blocks, in the order of their times.
    void SetData(StreamFormat inFormat, DataChunkList inChunks);

    /// Decodes the data. inProgress (may be null) hears the status, the progress in blocks and the end, and may
    /// cancel, which gives an empty track list. Another data format gives an empty track list.
    CaptionTrackListRef ConvertToCaptioningDataModel(ProgressCallbacks* inProgress) const;

private:
    StreamFormat mFormat = kStreamFormat_None;
    DataChunkList mChunks;
};
} // namespace noxcaptioning
