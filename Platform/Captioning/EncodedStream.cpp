/*
 * Walks the collected blocks in order, feeds their valid entries to the 608 or the 708 decoder,
 * and lets that decoder write the finished tracks. A 608 pair is passed without a time, so
 * EndBlock gives it after each block; 708 bytes are passed along with theirs. Tracks are filled
 * only by the decoder's closing Finish call, so a cancelled conversion has nothing half made to
 * hand back. ProgressReport wraps the callbacks and copes with their absence.
 */
#include "Captioning/EncodedStream.h"

#include "Captioning/CEA608Decoder.h"
#include "Captioning/CEA708Decoder.h"

namespace noxcaptioning
{
namespace
{
using noxmediatypes::TickTime;

/// Blocks between two reports to the progress callbacks.
constexpr std::size_t kBlocksPerProgressReport = 1024;

/// The cc_data entries of a block, one by one.
template <class Visit>
void ForEachEntry(const BinaryData& inBytes, Visit&& inVisit)
{
    const std::span<const std::uint8_t> bytes = inBytes.GetBytes();
    // Stops before a partial entry: 7 bytes give entries at 0 and 3, and byte 6 is left alone.
    for (std::size_t offset = 0; offset + sizeof(CCDataEntry) <= bytes.size(); offset += sizeof(CCDataEntry))
    {
        const CCDataEntry entry{.marker = bytes[offset], .data1 = bytes[offset + 1], .data2 = bytes[offset + 2]};
        // A marker of 0xFD is valid with type 1, a field 2 pair; 0xF9 has the valid bit clear and
        // is passed over.
        if (entry.marker & kCCDataValidBit)
            inVisit(static_cast<CCDataType>(entry.marker & kCCDataTypeMask), entry);
    }
}

/// Reports progress now and then; Finish on the way out, whatever the outcome.
class ProgressReport
{
public:
    ProgressReport(ProgressCallbacks* inProgress, std::size_t inTotal) : mProgress(inProgress), mTotal(inTotal) {}
    ~ProgressReport()
    {
        if (mProgress)
            mProgress->Finish();
    }
    ProgressReport(const ProgressReport&) = delete;
    ProgressReport& operator=(const ProgressReport&) = delete;

    void Start(const UTF16String& inStatus)
    {
        if (mProgress)
            mProgress->SetStatusText(inStatus);
    }
    /// False when the caller cancelled.
    bool Step(std::size_t inDone)
    {
        // Blocks 1024, 2048 and so on report; between them a cancel goes unnoticed until the next
        // report or Done.
        if (!mProgress || inDone % kBlocksPerProgressReport != 0)
            return true;
        mProgress->SetProgress(static_cast<std::uint32_t>(inDone), static_cast<std::uint32_t>(mTotal));
        return !mProgress->IsCanceled();
    }
    bool Done()
    {
        if (!mProgress)
            return true;
        mProgress->SetProgress(static_cast<std::uint32_t>(mTotal), static_cast<std::uint32_t>(mTotal));
        return !mProgress->IsCanceled();
    }

private:
    ProgressCallbacks* mProgress;
    std::size_t mTotal;
};
} // namespace

void EncodedStream::SetData(StreamFormat inFormat, DataChunkList inChunks)
{
    mFormat = inFormat;
    mChunks = std::move(inChunks);
}

CaptionTrackListRef EncodedStream::ConvertToCaptioningDataModel(ProgressCallbacks* inProgress) const
{
    auto tracks = std::make_shared<CaptionTrackList>();
    // Made before the format check, so Finish is heard even for a format that is not decoded.
    ProgressReport report(inProgress, mChunks.size());
    const bool is608 = mFormat == kStreamFormat_CEA608;
    if (!is608 && mFormat != kStreamFormat_CEA708)
        return tracks;
    report.Start(is608 ? u"Decoding CEA-608 captions" : u"Decoding CEA-708 captions");

    detail::CEA608Decoder decoder608;
    detail::CEA708Decoder decoder708;
    TickTime last = noxmediatypes::kTime_Invalid;
    std::size_t done = 0;
    for (const DataChunkRef& chunk : mChunks)
    {
        if (!chunk)
            continue;
        const TickTime time = chunk->GetTime();
        // Takes the greatest time rather than the latest block's. Without any block it stays
        // kTime_Invalid, and the end time below is then invalid too.
        last = std::max(last, time);
        ForEachEntry(chunk->GetBytes(), [&](CCDataType inType, const CCDataEntry& inEntry) {
            if (is608 && (inType == kCCData_608Field1 || inType == kCCData_608Field2))
                decoder608.DecodePair(inType == kCCData_608Field1 ? 0 : 1, inEntry.data1, inEntry.data2);
            else if (!is608 && (inType == kCCData_708PacketStart || inType == kCCData_708PacketData))
                decoder708.AddPacketBytes(inType == kCCData_708PacketStart, inEntry.data1, inEntry.data2, time);
        });
        if (is608)
            decoder608.EndBlock(time);
        if (!report.Step(++done))
            return std::make_shared<CaptionTrackList>();
    }
    // The track list is still empty here, since no decoder has written to it, so a cancel at the
    // last moment gives no captions.
    if (!report.Done())
        return tracks;

    // A block stamped near the end of time (damaged data) ends its captions at the last time there is.
    const TickTime end = last == noxmediatypes::kTime_Invalid                     ? last
                         : last > noxmediatypes::kTime_Max - kTrailingCaptionTime ? noxmediatypes::kTime_Max
                                                                                  : last + kTrailingCaptionTime;
    if (is608)
        decoder608.Finish(end, *tracks);
    else
        decoder708.Finish(end, *tracks);
    return tracks;
}
} // namespace noxcaptioning
