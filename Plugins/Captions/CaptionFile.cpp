/*
 * Parses a caption file's whole text into an immutable, shared CaptionFile. TTML only gets a quick
 * look and is kept whole, while SCC must open with its header line and is then cut at newlines,
 * each line passing through ReadSccLine, which appends timed blocks. A bad header fails the parse
 * and leaves the caller's pointer as it was; a bad line merely adds nothing.
 */
#include "CaptionFile.h"

#include <charconv>
#include <optional>

namespace CaptionsImporter
{
namespace
{
constexpr std::string_view kSccHeader = "Scenarist_SCC V1.0";
constexpr std::uint8_t kField1Entry = 0xFC; // cc_valid, cc_type 0
constexpr std::size_t kEntryBytes = 3;
// Rounds down to whole entries, so that a three-byte entry is never split between two blocks.
constexpr std::size_t kEntriesPerBlock = kImpCaptionDataBufferSize / kEntryBytes;
constexpr int kFramesPerSecond = 30;

std::string_view TrimBlanks(std::string_view inText)
{
    const auto first = inText.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return inText.substr(first, inText.find_last_not_of(" \t\r") - first + 1);
}

// Takes exactly two characters, both used up by the number: "5", "005" and "1x" all give nothing.
// inLimit itself is already too large.
std::optional<int> Number(std::string_view inDigits, int inLimit)
{
    int value = 0;
    const auto [end, error] = std::from_chars(inDigits.data(), inDigits.data() + inDigits.size(), value);
    if (error != std::errc() || end != inDigits.data() + inDigits.size() || inDigits.size() != 2 || value >= inLimit)
        return std::nullopt;
    return value;
}

/// "HH:MM:SS:FF" or "HH:MM:SS;FF" as frames of the 30-a-second clock.
std::optional<std::int64_t> ReadTimecode(std::string_view inText)
{
    if (inText.size() != 11 || inText[2] != ':' || inText[5] != ':' || (inText[8] != ':' && inText[8] != ';'))
        return std::nullopt;
    const auto hours = Number(inText.substr(0, 2), 100);
    const auto minutes = Number(inText.substr(3, 2), 60);
    const auto seconds = Number(inText.substr(6, 2), 60);
    const auto frames = Number(inText.substr(9, 2), kFramesPerSecond);
    if (!hours || !minutes || !seconds || !frames)
        return std::nullopt;
    // Both separators give the same count, with no drop-frame correction: "00:01:00;02" is 60 * 30
    // + 2 = 1802. The 60LL makes the sum 64-bit.
    return ((*hours * 60LL + *minutes) * 60 + *seconds) * kFramesPerSecond + *frames;
}

// The length is tested because std::from_chars would also take fewer digits, such as "94".
std::optional<std::uint16_t> ReadPair(std::string_view inWord)
{
    std::uint16_t value = 0;
    const auto [end, error] = std::from_chars(inWord.data(), inWord.data() + inWord.size(), value, 16);
    if (inWord.size() != 4 || error != std::errc() || end != inWord.data() + inWord.size())
        return std::nullopt;
    return value;
}

/// The blocks of one line; nothing for a line that is not a caption line.
void ReadSccLine(std::string_view inLine, std::vector<CaptionBlock>& ioBlocks)
{
    const auto tab = inLine.find_first_of(" \t");
    if (tab == std::string_view::npos)
        return;
    const auto time = ReadTimecode(inLine.substr(0, tab));
    if (!time)
        return;
    // The pairs are gathered before any block is made, so that a line dropped halfway leaves
    // ioBlocks untouched.
    std::vector<std::uint16_t> pairs;
    // Trimming on every round keeps a blank from standing first in rest, so runs of blanks never
    // yield an empty word.
    for (std::string_view rest = TrimBlanks(inLine.substr(tab)); !rest.empty();)
    {
        const auto blank = rest.find_first_of(" \t");
        const auto pair = ReadPair(rest.substr(0, blank));
        if (!pair)
            return; // a damaged line would put wrong codes on the screen: drop all of it
        pairs.push_back(*pair);
        rest = blank == std::string_view::npos ? std::string_view() : TrimBlanks(rest.substr(blank));
    }
    // One block per kEntriesPerBlock pairs, the last taking the remainder; all carry the line's
    // time, so their order in ioBlocks is what keeps the codes in sequence.
    for (std::size_t first = 0; first < pairs.size(); first += kEntriesPerBlock)
    {
        CaptionBlock& block = ioBlocks.emplace_back(CaptionBlock{.samplePosition = *time});
        // The high byte goes first: the pair 9420 is stored as FC 94 20.
        for (std::size_t i = first; i < pairs.size() && i < first + kEntriesPerBlock; ++i)
            block.bytes.insert(block.bytes.end(), {kField1Entry, static_cast<std::uint8_t>(pairs[i] >> 8),
                                                   static_cast<std::uint8_t>(pairs[i] & 0xFF)});
    }
}

// A light test, not an XML parse: "<tt" may stand anywhere, since a declaration or comments can
// precede the root element. The byte order mark is dropped from this view only, so the stored
// document keeps it.
bool LooksLikeTtml(std::string_view inText)
{
    if (inText.starts_with("\xEF\xBB\xBF"))
        inText.remove_prefix(3);
    inText = TrimBlanks(inText);
    return inText.starts_with("<") && inText.find("<tt") != std::string_view::npos;
}
} // namespace

std::int32_t CaptionFile::Parse(Kind inKind, std::string inText, std::shared_ptr<const CaptionFile>& outFile)
{
    auto file = std::make_shared<CaptionFile>();
    file->mKind = inKind;
    if (inKind == Kind::Ttml)
    {
        if (!LooksLikeTtml(inText))
            return kImpErrBadHeader;
        file->mText = std::move(inText);
    }
    else
    {
        // A view into inText, which outlives the loop; the blocks copy their bytes, so nothing
        // refers to the text afterwards.
        std::string_view text = inText;
        if (text.starts_with("\xEF\xBB\xBF"))
            text.remove_prefix(3);
        const auto firstLineEnd = text.find('\n');
        if (TrimBlanks(text.substr(0, firstLineEnd)) != kSccHeader)
            return kImpErrBadHeader;
        // Starts again at the header line, which ReadSccLine skips because "Scenarist_SCC" is no
        // timecode. A file of the header alone, without a newline, succeeds with no blocks.
        while (firstLineEnd != std::string_view::npos && !text.empty())
        {
            const auto end = text.find('\n');
            // The trim also removes the carriage return that CRLF files leave before each newline.
            ReadSccLine(TrimBlanks(text.substr(0, end)), file->mBlocks);
            text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        }
    }
    // Assigned last, and as a pointer to const: callers only ever see a finished file.
    outFile = std::move(file);
    return kImpErrNone;
}
} // namespace CaptionsImporter
