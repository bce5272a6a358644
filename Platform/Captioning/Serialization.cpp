/*
 * Writes caption tracks as lines of plain text and reads them back, or reads TTML instead when the
 * text looks like XML. Writing nests caption, block, line and span records under a track line,
 * through the same AppendCaptionRecords that hashing uses. Reading goes from RecordReader, which
 * cuts lines, through Fields, which cuts a line into fields, to WrittenTextReader, which hangs
 * each record under the latest parent. One fault refuses the whole text. Results reach the
 * caller's arguments only after everything was read and no cancel was asked.
 */
#include "Captioning/Serialization.h"

#include "Captioning/CaptionRecords.h"
#include "Captioning/TtmlReader.h"

#include <charconv>
#include <cstdio>
#include <optional>

namespace noxcaptioning
{
namespace
{
using noxmediatypes::TickTime;

constexpr std::string_view kHeader = "noxcaptions 1";
constexpr std::uint32_t kItalicFlag = 1;
constexpr std::uint32_t kUnderlineFlag = 2;
// ReadSpan refuses bits outside this mask, so a new style flag has to be added here as well as in
// AppendCaptionRecords.
constexpr std::uint32_t kKnownFlags = kItalicFlag | kUnderlineFlag;
/// Lines between two looks at the progress callbacks.
constexpr std::size_t kLinesPerProgressReport = 4096;

// Decides for both directions: the writer escapes these bytes, and the reader refuses them bare
// and refuses escapes of others. Taking unsigned char matters, as a signed one would put UTF-8
// bytes from 0x80 up below 0x20.
bool NeedsEscape(unsigned char inByte)
{
    return inByte < 0x20 || inByte == 0x7F || inByte == '%';
}

void AppendEscaped(std::string_view inText, std::string& ioText)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : inText)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (!NeedsEscape(byte))
        {
            ioText += c;
            continue;
        }
        // A newline, 0x0A, becomes %0A and a percent sign, 0x25, becomes %25.
        ioText += '%';
        ioText += kHex[byte >> 4];
        ioText += kHex[byte & 0xF];
    }
}

template <class T>
void AppendNumber(T inValue, std::string& ioText)
{
    // The longest 64-bit value, the lowest signed one, takes 20 characters, so the conversion has
    // room for it.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, inValue).ptr;
    ioText.append(digits, end);
}

void AppendColor(std::uint32_t inColor, std::string& ioText)
{
    // Eight digits and the terminating zero; 0xFF00 is written 0000FF00, so the width stays fixed.
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08X", inColor);
    ioText.append(digits, 8);
}

/// Reads the text line by line and field by field; any fault makes the whole text unreadable.
class RecordReader
{
public:
    explicit RecordReader(std::string_view inText) : mRest(inText) {}

    /// The next line, without its "\n"; none at the end or when the last line is not ended.
    std::optional<std::string_view> NextLine()
    {
        const std::size_t end = mRest.find('\n');
        // An unended line counts as no line, so a text cut off inside its "end" line is refused.
        if (end == std::string_view::npos)
            return std::nullopt;
        std::string_view line = mRest.substr(0, end);
        mRest.remove_prefix(end + 1);
        ++mLineCount;
        return line;
    }
    bool AtEnd() const { return mRest.empty(); }
    std::size_t GetLineCount() const { return mLineCount; }

private:
    std::string_view mRest;
    std::size_t mLineCount = 0;
};

/// The fields of one line: a keyword, then numbers, then perhaps the rest of the line as text.
class Fields
{
public:
    explicit Fields(std::string_view inLine) : mRest(inLine) {}

    // Takes what stands before the next space. mEnded turns true only when no space followed, so a
    // trailing space still leaves one empty field: "end " is not ended, and two spaces in a row
    // give an empty word.
    std::string_view Word()
    {
        const std::size_t end = mRest.find(' ');
        const std::string_view word = mRest.substr(0, end);
        mRest = end == std::string_view::npos ? std::string_view() : mRest.substr(end + 1);
        mEnded = end == std::string_view::npos;
        return word;
    }

    template <class T>
    bool Number(T& outValue, int inBase = 10)
    {
        if (mEnded)
            return false;
        const std::string_view word = Word();
        // from_chars would accept leading zeros, so 007 is refused here while a lone 0 passes;
        // base 16 allows them because colours are padded.
        if (word.empty() || (word.size() > 1 && word[0] == '0' && inBase == 10) || word[0] == '+')
            return false;
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), outValue, inBase);
        // Both tests are needed: the first catches 300 for an 8-bit field, the second catches 12x,
        // where only 12 was read.
        return error == std::errc() && end == word.data() + word.size();
    }

    /// The rest of the line, unescaped.
    bool Text(std::string& outText)
    {
        // Empty text is still a field: a span line without text must keep the space after its
        // colour.
        if (mEnded)
            return false;
        outText.clear();
        for (std::size_t i = 0; i < mRest.size(); ++i)
        {
            const auto byte = static_cast<unsigned char>(mRest[i]);
            if (byte != '%')
            {
                if (NeedsEscape(byte))
                    return false;
                outText += mRest[i];
                continue;
            }
            unsigned value = 0;
            if (i + 2 >= mRest.size())
                return false;
            const auto [end, error] = std::from_chars(mRest.data() + i + 1, mRest.data() + i + 3, value, 16);
            // %41 is refused, since the letter A is written bare.
            if (error != std::errc() || end != mRest.data() + i + 3 || !NeedsEscape(static_cast<unsigned char>(value)))
                return false;
            outText += static_cast<char>(value);
            i += 2;
        }
        mRest = {};
        mEnded = true;
        return true;
    }

    bool Ended() const { return mEnded; }

private:
    std::string_view mRest;
    bool mEnded = false;
};

bool ReadTimeDisplay(std::string_view inLine, noxmediatypes::TimeDisplay& outDisplay)
{
    Fields fields(inLine);
    std::int32_t value = 0;
    if (fields.Word() != "timedisplay" || !fields.Number(value) || !fields.Ended())
        return false;
    outDisplay = static_cast<noxmediatypes::TimeDisplay>(value);
    return true;
}

/// Reads the records after the header; false for any fault.
class WrittenTextReader
{
public:
    WrittenTextReader(RecordReader& inReader, ProgressCallbacks* inProgress) : mReader(inReader), mProgress(inProgress)
    {
    }

    bool Read(CaptionTrackList& outTracks)
    {
        while (const auto line = mReader.NextLine())
        {
            if (mProgress && mReader.GetLineCount() % kLinesPerProgressReport == 0 && mProgress->IsCanceled())
                return false;
            Fields fields(*line);
            const std::string_view keyword = fields.Word();
            // Only "end" can succeed; running out of lines first returns false below, so a
            // shortened text is not taken for a whole one.
            if (keyword == "end")
                return fields.Ended() && mReader.AtEnd() && FinishTrack(outTracks);
            const bool read = keyword == "track"     ? ReadTrack(fields, outTracks)
                              : keyword == "caption" ? ReadCaption(fields)
                              : keyword == "block"   ? ReadBlock(fields)
                              : keyword == "line"    ? ReadLine(fields)
                              : keyword == "span"    ? ReadSpan(fields)
                                                     : false;
            if (!read || !fields.Ended())
                return false;
        }
        return false;
    }

private:
    bool ReadTrack(Fields& inFields, CaptionTrackList& ioTracks)
    {
        std::uint32_t format = 0;
        // The running track is stored first, so that the look-up also finds a second track line of
        // the same format and refuses it. A track without captions is stored as an empty list, not
        // a null reference, so its repetition is found too.
        if (!FinishTrack(ioTracks) || !inFields.Number(format) || ioTracks.GetCaptionList(StreamFormat(format)))
            return false;
        mFormat = static_cast<StreamFormat>(format);
        mInTrack = true;
        return true;
    }
    bool ReadCaption(Fields& inFields)
    {
        std::int64_t begin = 0, end = 0;
        // Equal times are refused here, as the CaptionList constructor would silently drop such a
        // caption.
        if (!mInTrack || !inFields.Number(begin) || !inFields.Number(end) || !(begin < end))
            return false;
        mCaptions.push_back(Caption{.begin = TickTime(begin), .end = TickTime(end)});
        return true;
    }
    bool ReadBlock(Fields& inFields)
    {
        std::uint16_t x = 0, y = 0;
        std::uint8_t anchor = 0;
        // FinishTrack empties mCaptions, so a block right after a track line has no parent and is
        // refused. The limits are tested last because the numbers must have been read by then.
        if (mCaptions.empty() || !inFields.Number(x) || !inFields.Number(y) || !inFields.Number(anchor) ||
            x > kPositionScale || y > kPositionScale || anchor >= kAnchorPointCount)
            return false;
        mCaptions.back().blocks.push_back(CaptionBlock{.x = x, .y = y, .anchor = AnchorPoint(anchor)});
        return true;
    }
    bool ReadLine(Fields& inFields)
    {
        std::uint8_t indent = 0;
        if (mCaptions.empty() || mCaptions.back().blocks.empty() || !inFields.Number(indent))
            return false;
        mCaptions.back().blocks.back().lines.push_back(CaptionLine{.indent = indent});
        return true;
    }
    bool ReadSpan(Fields& inFields)
    {
        std::uint32_t flags = 0, color = 0;
        // Checks the parents from the outside in, since back() on an empty vector is undefined.
        if (mCaptions.empty() || mCaptions.back().blocks.empty() || mCaptions.back().blocks.back().lines.empty() ||
            !inFields.Number(flags) || (flags & ~kKnownFlags) != 0 || !inFields.Number(color, 16) ||
            !inFields.Text(mText))
            return false;
        mCaptions.back().blocks.back().lines.back().spans.push_back(CaptionSpan{
            .text = noxcore::utility::UTF8to16(mText),
            .style = {.italic = (flags & kItalicFlag) != 0, .underline = (flags & kUnderlineFlag) != 0, .color = color},
        });
        return true;
    }
    bool FinishTrack(CaptionTrackList& ioTracks)
    {
        if (mInTrack)
            ioTracks.SetCaptionList(mFormat, std::make_shared<const CaptionList>(std::move(mCaptions)));
        // A moved-from vector has no promised content, so it is cleared before the next track.
        mCaptions.clear();
        return true;
    }

    RecordReader& mReader;
    ProgressCallbacks* mProgress;
    bool mInTrack = false;
    StreamFormat mFormat = kStreamFormat_None;
    std::vector<Caption> mCaptions;
    std::string mText;
};

bool LooksLikeXML(std::string_view inText)
{
    // Strips the byte order mark from this function's own view only; ReadTtml gets the text with
    // it.
    if (inText.starts_with("\xEF\xBB\xBF"))
        inText.remove_prefix(3);
    const std::size_t first = inText.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && inText[first] == '<';
}

/// Calls Finish on the way out, whatever the outcome.
class FinishGuard
{
public:
    explicit FinishGuard(ProgressCallbacks* inProgress) : mProgress(inProgress) {}
    ~FinishGuard()
    {
        if (mProgress)
            mProgress->Finish();
    }
    FinishGuard(const FinishGuard&) = delete;
    FinishGuard& operator=(const FinishGuard&) = delete;

private:
    ProgressCallbacks* mProgress;
};
} // namespace

namespace detail
{
// The bytes written here also feed the CalculateHash methods of lists and models, so changing them
// changes those hashes as well as the written format.
void AppendCaptionRecords(const Caption& inCaption, bool inTextOnly, std::string& ioText)
{
    ioText += "caption ";
    AppendNumber(inCaption.begin.GetTicks(), ioText);
    ioText += ' ';
    AppendNumber(inCaption.end.GetTicks(), ioText);
    ioText += '\n';
    if (inTextOnly)
    {
        // Line breaks in the text come out as %0A, keeping it to one line. WrittenTextReader has
        // no keyword for this bare line, so the form suits hashing, not storing.
        AppendEscaped(noxcore::utility::UTF16to8(GetCaptionText(inCaption)), ioText);
        ioText += '\n';
        return;
    }
    for (const CaptionBlock& block : inCaption.blocks)
    {
        ioText += "block ";
        AppendNumber(block.x, ioText);
        ioText += ' ';
        AppendNumber(block.y, ioText);
        ioText += ' ';
        AppendNumber(static_cast<unsigned>(block.anchor), ioText);
        ioText += '\n';
        for (const CaptionLine& line : block.lines)
        {
            ioText += "line ";
            AppendNumber(static_cast<unsigned>(line.indent), ioText);
            ioText += '\n';
            for (const CaptionSpan& span : line.spans)
            {
                ioText += "span ";
                AppendNumber((span.style.italic ? kItalicFlag : 0) | (span.style.underline ? kUnderlineFlag : 0),
                             ioText);
                ioText += ' ';
                AppendColor(span.style.color, ioText);
                ioText += ' ';
                AppendEscaped(noxcore::utility::UTF16to8(span.text), ioText);
                ioText += '\n';
            }
        }
    }
}
} // namespace detail

UTF8String SerializeOutToString(const CaptionTrackList& inTracks, noxmediatypes::TimeDisplay inTimeDisplay)
{
    std::string text(kHeader);
    text += "\ntimedisplay ";
    AppendNumber(static_cast<std::int32_t>(inTimeDisplay), text);
    text += '\n';
    // The list is not null, as SetCaptionList erases a format rather than store an empty
    // reference.
    for (const auto& [format, list] : inTracks.GetCaptionTracks())
    {
        text += "track ";
        AppendNumber(static_cast<std::uint32_t>(format), text);
        text += '\n';
        for (const Caption& caption : list->GetCaptions())
            detail::AppendCaptionRecords(caption, false, text);
    }
    text += "end\n";
    return text;
}

bool SerializeInFromString(std::string_view inText, CaptionTrackList& ioTracks,
                           noxmediatypes::TimeDisplay& ioTimeDisplay, ProgressCallbacks* inProgress)
{
    // Declared first so that it is destroyed last and each return below reports the end.
    const FinishGuard finish(inProgress);
    if (inProgress)
        inProgress->SetStatusText(u"Reading captions");

    CaptionTrackList tracks;
    noxmediatypes::TimeDisplay display = ioTimeDisplay;
    if (LooksLikeXML(inText))
    {
        if (!detail::ReadTtml(inText, tracks, display, inProgress))
            return false;
    }
    else
    {
        RecordReader reader(inText);
        const auto header = reader.NextLine();
        const auto displayLine = header && *header == kHeader ? reader.NextLine() : std::nullopt;
        if (!displayLine || !ReadTimeDisplay(*displayLine, display) ||
            !WrittenTextReader(reader, inProgress).Read(tracks))
            return false;
    }
    // Written text under 4096 lines passes Read without a look at the callbacks, so this is its
    // one chance to be cancelled.
    if (inProgress && inProgress->IsCanceled())
        return false;

    // Merges: formats that were read replace the caller's, other formats stay.
    for (const auto& [format, list] : tracks.GetCaptionTracks())
        ioTracks.SetCaptionList(format, list);
    ioTimeDisplay = display;
    return true;
}
} // namespace noxcaptioning
