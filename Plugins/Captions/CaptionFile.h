#pragma once
// A caption file as the caption importer reads it: the whole file at open, turned into the blocks that a caption
// scan hands to the host. Immutable once read, so that a scan may run on the host's background thread while the
// host uses the file otherwise; a scan keeps the file alive even when the host closes it meanwhile.
//
// ".scc": lines "HH:MM:SS:FF" (";" before the frames for drop-frame timecode), a tab, then CEA-608 byte pairs as
// four hexadecimal digits, apart by blanks. A line's pairs take effect at the line's time, read as a clock time
// with 30 frames to the second; each pair becomes a field-1 cc_data entry (0xFC, byte 1, byte 2), and a line of more
// pairs than one block carries goes into several blocks of the same time.
// ".ttml": the document is handed over as it stands, in pieces of the host's text area; the host reads it.
#include "Plugin/ImporterPlugin.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace CaptionsImporter
{
/// The units of an ".scc" block's sample position: frames of the 30-a-second clock.
constexpr std::int64_t kSccTimeScale = 30;

/// One kImpSelNextCaption block.
struct CaptionBlock
{
    std::int64_t samplePosition = 0; // in units of the file's time scale
    std::vector<std::uint8_t> bytes; // cc_data entries, at most kImpCaptionDataBufferSize
};

class CaptionFile
{
public:
    enum class Kind
    {
        Scc,
        Ttml
    };

    /// kImpErrBadHeader for text that is not a file of the kind; a damaged ".scc" line is skipped.
    static std::int32_t Parse(Kind inKind, std::string inText, std::shared_ptr<const CaptionFile>& outFile);

    Kind GetKind() const { return mKind; }
    std::uint32_t GetCaptionFormat() const { return mKind == Kind::Scc ? kImpCaptionFormat608 : kImpCaptionFormatTTML; }
    /// The blocks of an ".scc" file in file order; empty for TTML.
    const std::vector<CaptionBlock>& GetBlocks() const { return mBlocks; }
    /// The document of a ".ttml" file; empty for ".scc".
    std::string_view GetText() const { return mText; }
    /// One past the last block's position (".scc"), 0 when unknown.
    std::int64_t GetSampleCount() const { return mBlocks.empty() ? 0 : mBlocks.back().samplePosition + 1; }

private:
    Kind mKind = Kind::Scc;
    std::vector<CaptionBlock> mBlocks;
    std::string mText;
};
} // namespace CaptionsImporter
