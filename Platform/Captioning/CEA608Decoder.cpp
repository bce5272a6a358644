/*
 * Turns CEA-608 byte pairs into caption lists for up to four channels, two in each of the two
 * fields. Control codes choose a channel and its mode, and the mode decides whether text lands on
 * the displayed grid, on the hidden loading grid or nowhere. Changes to the displayed grid only
 * raise a flag. EndBlock then compares the grid with the open caption and closes or opens captions
 * at the given time. So callers feed the pairs of one moment, call EndBlock with its time, and
 * call Finish once at the end.
 */
#include "Captioning/CEA608Decoder.h"

#include <algorithm>
#include <bit>

namespace noxcaptioning::detail
{
namespace
{
using noxmediatypes::TickTime;

constexpr std::uint8_t kParityBit = 0x80;
constexpr std::uint8_t kChannelBit = 0x08; // in the first byte of a control code: the field's second channel
constexpr char16_t kSolidBlock = u'\u2588';

// The miscellaneous control codes (second byte, first byte 0x14 or 0x15 with the channel bit).
enum MiscellaneousCode : std::uint8_t
{
    kResumeCaptionLoading = 0x20,
    kBackspace = 0x21,
    kAlarmOff = 0x22,
    kAlarmOn = 0x23,
    kDeleteToEndOfRow = 0x24,
    // The three roll-up codes must stay consecutive, since the row count is worked out from the
    // distance to this one.
    kRollUp2 = 0x25,
    kRollUp3 = 0x26,
    kRollUp4 = 0x27,
    kFlashOn = 0x28,
    kResumeDirectCaptioning = 0x29,
    kTextRestart = 0x2A,
    kResumeTextDisplay = 0x2B,
    kEraseDisplayedMemory = 0x2C,
    kCarriageReturn = 0x2D,
    kEraseNonDisplayedMemory = 0x2E,
    kEndOfCaption = 0x2F,
};

/// The colours of preamble address and mid-row codes, by their attribute number.
constexpr std::array<std::uint32_t, 7> kColors = {
    0xFFFFFFFF, // white
    0xFF00FF00, // green
    0xFF0000FF, // blue
    0xFF00FFFF, // cyan
    0xFFFF0000, // red
    0xFFFFFF00, // yellow
    0xFFFF00FF, // magenta
};
// One past the last entry of kColors, so an attribute has to be tested for italics or against the
// table size before it is used as an index.
constexpr std::uint32_t kItalicAttribute = 7;
// Attributes 8 to 15 stand for indents of 0 to 28 columns in steps of four.
constexpr std::uint32_t kFirstIndentAttribute = 8;
constexpr std::uint32_t kColumnsPerIndent = 4;

/// The first grid row (0-based) of a preamble address code, by the low three bits of its first byte; the second
/// byte's 0x20 bit selects the row below. Row 11 has no row below it.
constexpr std::array<std::uint32_t, 8> kPreambleRows = {10, 0, 2, 11, 13, 4, 6, 8};

// Counts all eight bits, parity bit included: 0x14 has two bits set and fails, while 0x94, the
// same code with its parity bit, has three and passes.
bool HasOddParity(std::uint8_t inByte)
{
    return std::popcount(inByte) % 2 == 1;
}

/// The standard characters that differ from ASCII.
char16_t StandardCharacter(std::uint8_t inCode)
{
    // Expects a code without its parity bit. 0x7F yields the solid block, which is also how
    // DecodePair shows a damaged first byte.
    switch (inCode)
    {
    case 0x2A:
        return u'\u00E1'; // á
    case 0x5C:
        return u'\u00E9'; // é
    case 0x5E:
        return u'\u00ED'; // í
    case 0x5F:
        return u'\u00F3'; // ó
    case 0x60:
        return u'\u00FA'; // ú
    case 0x7B:
        return u'\u00E7'; // ç
    case 0x7C:
        return u'\u00F7'; // ÷
    case 0x7D:
        return u'\u00D1'; // Ñ
    case 0x7E:
        return u'\u00F1'; // ñ
    case 0x7F:
        return kSolidBlock;
    default:
        return static_cast<char16_t>(inCode);
    }
}

/// Second bytes 0x30 to 0x3F after 0x11.
constexpr std::array<char16_t, 16> kSpecialCharacters = {
    u'\u00AE', u'\u00B0', u'\u00BD', u'\u00BF', u'\u2122', u'\u00A2', u'\u00A3', u'\u266A',
    u'\u00E0', u'\u00A0', u'\u00E8', u'\u00E2', u'\u00EA', u'\u00EE', u'\u00F4', u'\u00FB',
};

/// Second bytes 0x20 to 0x3F after 0x12 (Spanish, French, miscellaneous) and after 0x13 (Portuguese, German,
/// Danish).
constexpr std::array<char16_t, 32> kExtendedCharacters12 = {
    u'\u00C1', u'\u00C9', u'\u00D3', u'\u00DA', u'\u00DC', u'\u00FC', u'\u2018', u'\u00A1',
    u'*',      u'\u2019', u'\u2014', u'\u00A9', u'\u2120', u'\u2022', u'\u201C', u'\u201D',
    u'\u00C0', u'\u00C2', u'\u00C7', u'\u00C8', u'\u00CA', u'\u00CB', u'\u00EB', u'\u00CE',
    u'\u00CF', u'\u00EF', u'\u00D4', u'\u00D9', u'\u00F9', u'\u00DB', u'\u00AB', u'\u00BB',
};
constexpr std::array<char16_t, 32> kExtendedCharacters13 = {
    u'\u00C3', u'\u00E3', u'\u00CD', u'\u00CC', u'\u00EC', u'\u00D2', u'\u00F2', u'\u00D5',
    u'\u00F5', u'{',      u'}',      u'\\',     u'^',      u'_',      u'|',      u'~',
    u'\u00C4', u'\u00E4', u'\u00D6', u'\u00F6', u'\u00DF', u'\u00A5', u'\u00A4', u'\u00A6',
    u'\u00C5', u'\u00E5', u'\u00D8', u'\u00F8', u'\u250C', u'\u2510', u'\u2514', u'\u2518',
};
} // namespace

CEA608Decoder::CEA608Decoder() = default;

// Entry point for one byte pair; inField is 0 or 1. A second byte with bad parity discards the
// whole pair, because a control code or its position could not be relied on.
void CEA608Decoder::DecodePair(std::uint32_t inField, std::uint8_t inByte1, std::uint8_t inByte2)
{
    if (inField > 1 || !HasOddParity(inByte2))
        return;
    // A damaged first byte is shown rather than guessed at.
    const std::uint8_t byte1 = HasOddParity(inByte1) ? inByte1 & ~kParityBit : 0x7F;
    const std::uint8_t byte2 = inByte2 & ~kParityBit;
    Field& field = mFields[inField];
    // Returns before the remembered control code is cleared, so padding between the two copies of
    // a control code does not make the second one act.
    if (byte1 == 0 && byte2 == 0)
        return; // padding
    if (byte1 >= 0x10 && byte1 <= 0x1F)
    {
        field.inXDS = false;
        DecodeControl(field, inField, byte1, byte2);
        return;
    }
    // Text or XDS data between two equal control codes makes the later one a new command, not a
    // repeat.
    field.lastControl1 = field.lastControl2 = 0;
    if (byte1 < 0x10)
    {
        // XDS packets run on field 2 from a start code (0x01 to 0x0E) to their end code (0x0F).
        field.inXDS = inField == 1 && byte1 != 0x0F;
        return;
    }
    if (field.inXDS)
        return;
    // Characters carry no channel of their own; they go to the one named by the field's last
    // control code. Field 1 with data channel 1 gives index 3.
    Channel& channel = mChannels[2 * inField + field.dataChannel];
    WriteCharacter(channel, StandardCharacter(byte1));
    // A lone character is sent with a filler below 0x20 as its second byte, which must not take up
    // a cell.
    if (byte2 >= 0x20)
        WriteCharacter(channel, StandardCharacter(byte2));
}

// Selects the channel, then sorts the code by its first byte without the channel bit and by the
// range of the second. Tab offsets (0x17 with 0x21 to 0x23) move the cursor one to three columns
// without erasing, and stop at the last column.
void CEA608Decoder::DecodeControl(Field& ioField, std::uint32_t inFieldIndex, std::uint8_t inByte1,
                                  std::uint8_t inByte2)
{
    // Control codes are sent twice in a row so that one of them gets through; the second is not acted on.
    if (inByte1 == ioField.lastControl1 && inByte2 == ioField.lastControl2)
    {
        // Forgetting the code after one repeat lets a third copy act again: of three carriage
        // returns in a row, the first and third roll the window.
        ioField.lastControl1 = ioField.lastControl2 = 0;
        return;
    }
    ioField.lastControl1 = inByte1;
    ioField.lastControl2 = inByte2;

    ioField.dataChannel = (inByte1 & kChannelBit) ? 1 : 0;
    Channel& channel = mChannels[2 * inFieldIndex + ioField.dataChannel];
    // Without the channel bit both channels share the tests below: 0x1C 0x2D becomes 0x14 0x2D, a
    // carriage return on the second channel.
    const std::uint8_t code = inByte1 & ~kChannelBit;
    if (inByte2 >= 0x40 && inByte2 <= 0x7F)
        DecodePreamble(channel, code, inByte2);
    else if (code == 0x11 && inByte2 >= 0x20 && inByte2 <= 0x2F)
        DecodeMidRow(channel, inByte2);
    else if (code == 0x11 && inByte2 >= 0x30 && inByte2 <= 0x3F)
        WriteCharacter(channel, kSpecialCharacters[inByte2 - 0x30]);
    else if ((code == 0x12 || code == 0x13) && inByte2 >= 0x20 && inByte2 <= 0x3F)
    {
        // An extended character replaces the standard character sent before it for older decoders.
        Backspace(channel);
        WriteCharacter(channel, (code == 0x12 ? kExtendedCharacters12 : kExtendedCharacters13)[inByte2 - 0x20]);
    }
    else if ((code == 0x14 || code == 0x15) && inByte2 >= 0x20 && inByte2 <= 0x2F)
        DecodeMiscellaneous(channel, inByte2);
    else if (code == 0x17 && inByte2 >= 0x21 && inByte2 <= 0x23)
        channel.column = std::min<std::uint32_t>(channel.column + (inByte2 - 0x20), kGridColumns - 1);
    // Background and other optional attributes are not drawn.
}

void CEA608Decoder::DecodeMiscellaneous(Channel& ioChannel, std::uint8_t inCode)
{
    switch (inCode)
    {
    case kResumeCaptionLoading:
        ioChannel.mode = Mode::PopOn;
        break;
    case kBackspace:
        Backspace(ioChannel);
        break;
    case kDeleteToEndOfRow:
        // Erases from the cursor on. After a full row the cursor stands one past the last column,
        // and the range is empty.
        if (Screen* screen = WritableScreen(ioChannel))
            std::fill((*screen)[ioChannel.row].begin() + std::min(ioChannel.column, kGridColumns),
                      (*screen)[ioChannel.row].end(), Cell{});
        break;
    case kRollUp2:
    case kRollUp3:
    case kRollUp4:
        if (ioChannel.mode != Mode::RollUp)
        {
            // Entering roll-up from another mode starts from a clear screen.
            Clear(ioChannel.displayed);
            Clear(ioChannel.loading);
            ioChannel.displayChanged = true;
            ioChannel.mode = Mode::RollUp;
        }
        // 0x25 gives 2 rows and 0x27 gives 4.
        ioChannel.rollUpRows = inCode - kRollUp2 + 2;
        ioChannel.column = 0;
        // The base row is kept low enough on the screen for the whole window to fit: with 4 rows
        // it is at least row 3.
        MoveRollUpWindow(ioChannel, std::max(ioChannel.row, ioChannel.rollUpRows - 1));
        break;
    case kResumeDirectCaptioning:
        ioChannel.mode = Mode::PaintOn;
        break;
    case kTextRestart:
    case kResumeTextDisplay:
        ioChannel.mode = Mode::Text;
        break;
    case kEraseDisplayedMemory:
        Clear(ioChannel.displayed);
        ioChannel.displayChanged = true;
        break;
    case kCarriageReturn:
        if (ioChannel.mode == Mode::RollUp)
            RollUp(ioChannel);
        break;
    case kEraseNonDisplayedMemory:
        Clear(ioChannel.loading);
        break;
    case kEndOfCaption:
        // The finished caption appears in one step, and the one that was on display becomes the
        // loading grid. Pop-on mode follows, so later text goes to the hidden grid.
        std::swap(ioChannel.displayed, ioChannel.loading);
        ioChannel.displayChanged = true;
        ioChannel.mode = Mode::PopOn;
        break;
    case kAlarmOff:
    case kAlarmOn:
    case kFlashOn:
    default:
        break;
    }
}

// Sets row, column and style together. For 0x14 0x70 the table gives row 13, the 0x20 bit moves it
// to 14, and attribute 8 means white at column 0. For 0x11 0x5E the row is 0 and attribute 15
// indents to column 28.
void CEA608Decoder::DecodePreamble(Channel& ioChannel, std::uint8_t inByte1, std::uint8_t inByte2)
{
    if (inByte1 > 0x17)
        return;
    const std::uint32_t first = kPreambleRows[inByte1 & 0x07];
    const std::uint32_t row = first + ((inByte2 & 0x20) && (inByte1 & 0x07) != 0 ? 1 : 0);
    const std::uint32_t attribute = (inByte2 & 0x1E) >> 1;
    ioChannel.style = CaptionStyle{.italic = attribute == kItalicAttribute,
                                   .underline = (inByte2 & 0x01) != 0,
                                   .color = attribute < kColors.size() ? kColors[attribute] : kCaptionWhite};
    ioChannel.column = attribute >= kFirstIndentAttribute ? (attribute - kFirstIndentAttribute) * kColumnsPerIndent : 0;
    // In roll-up mode the text already shown moves along with the window; in the other modes only
    // the cursor moves.
    if (ioChannel.mode == Mode::RollUp)
        MoveRollUpWindow(ioChannel, std::max(row, ioChannel.rollUpRows - 1));
    else
        ioChannel.row = row;
}

void CEA608Decoder::DecodeMidRow(Channel& ioChannel, std::uint8_t inCode)
{
    // Attributes run from 0 to 7 and 7 is taken by italics, so the colour index stays within the
    // table. 0x28 gives attribute 4, red.
    const std::uint32_t attribute = (inCode & 0x0E) >> 1;
    ioChannel.style.underline = (inCode & 0x01) != 0;
    if (attribute == kItalicAttribute)
        ioChannel.style.italic = true; // italics keep the colour
    else
    {
        ioChannel.style.italic = false;
        ioChannel.style.color = kColors[attribute];
    }
    // A mid-row code takes a cell of its own, shown as a space.
    WriteCharacter(ioChannel, u' ');
}

// Returns the grid that the mode writes to, or null in text mode, whose characters are dropped.
// Asking for the displayed grid already marks it as changed; EndBlock sorts out the cases where
// nothing differs.
CEA608Decoder::Screen* CEA608Decoder::WritableScreen(Channel& ioChannel)
{
    switch (ioChannel.mode)
    {
    case Mode::PopOn:
        return &ioChannel.loading;
    case Mode::RollUp:
    case Mode::PaintOn:
        ioChannel.displayChanged = true;
        return &ioChannel.displayed;
    case Mode::Text:
    default:
        return nullptr;
    }
}

void CEA608Decoder::WriteCharacter(Channel& ioChannel, char16_t inCharacter)
{
    Screen* screen = WritableScreen(ioChannel);
    if (!screen)
        return;
    // Past the last column, characters replace the one in it.
    const std::uint32_t column = std::min(ioChannel.column, kGridColumns - 1);
    (*screen)[ioChannel.row][column] = Cell{.character = inCharacter, .style = ioChannel.style};
    // May leave the cursor at kGridColumns, one past the end, so code that indexes with the column
    // has to clamp it first.
    ioChannel.column = column + 1;
}

void CEA608Decoder::Backspace(Channel& ioChannel)
{
    Screen* screen = WritableScreen(ioChannel);
    if (!screen || ioChannel.column == 0)
        return;
    // From one past the end this steps back to the last column, so a backspace after a full row
    // erases its last character.
    ioChannel.column = std::min(ioChannel.column, kGridColumns) - 1;
    (*screen)[ioChannel.row][ioChannel.column] = Cell{};
}

// With 3 rows and base row 14, rows 13 and 14 move up to 12 and 13, and row 14 is blanked. The
// unsigned subtraction needs a base row of at least rollUpRows - 1, which MoveRollUpWindow's
// callers ensure.
void CEA608Decoder::RollUp(Channel& ioChannel)
{
    const std::uint32_t base = ioChannel.row;
    const std::uint32_t top = base + 1 - ioChannel.rollUpRows;
    for (std::uint32_t row = top; row < base; ++row)
        ioChannel.displayed[row] = ioChannel.displayed[row + 1];
    ioChannel.displayed[base] = Row{};
    ioChannel.column = 0;
    ioChannel.displayChanged = true;
}

// Moves the window's rows so that they end at inNewBaseRow, which must be at least rollUpRows - 1.
// With 3 rows, going from base 14 to base 5 takes rows 12 to 14 to rows 3 to 5.
void CEA608Decoder::MoveRollUpWindow(Channel& ioChannel, std::uint32_t inNewBaseRow)
{
    const std::uint32_t rows = ioChannel.rollUpRows;
    const std::uint32_t oldBase = std::max(ioChannel.row, rows - 1);
    // A separate blank grid is filled because the old and new windows may overlap; whatever lay
    // outside the old window is dropped.
    Screen moved{};
    for (std::uint32_t i = 0; i < rows; ++i)
        moved[inNewBaseRow - i] = ioChannel.displayed[oldBase - i];
    if (moved != ioChannel.displayed)
    {
        ioChannel.displayed = moved;
        ioChannel.displayChanged = true;
    }
    ioChannel.row = inNewBaseRow;
}

// Makes one block of one line for a row that holds text and skips empty rows. Blank cells before
// the first character become the indent, and those between characters become spaces.
std::vector<CaptionBlock> CEA608Decoder::BlocksOf(const Screen& inScreen)
{
    std::vector<CaptionBlock> blocks;
    for (std::uint32_t row = 0; row < kGridRows; ++row)
    {
        const Row& cells = inScreen[row];
        const auto written = [](const Cell& inCell) { return inCell.character != 0; };
        const auto first = std::find_if(cells.begin(), cells.end(), written);
        if (first == cells.end())
            continue;
        // base() of the reverse iterator points one past the last written cell, so trailing blanks
        // are left out.
        const auto last = std::find_if(cells.rbegin(), cells.rend(), written).base();
        CaptionLine line{.indent = static_cast<std::uint8_t>(first - cells.begin())};
        CaptionStyle style = first->style;
        for (auto cell = first; cell != last; ++cell)
        {
            // An unwritten cell takes the style of the text before it, so a gap does not start a
            // new span by itself.
            if (written(*cell))
                style = cell->style;
            if (line.spans.empty() || line.spans.back().style != style)
                line.spans.push_back(CaptionSpan{.style = style});
            line.spans.back().text += written(*cell) ? cell->character : u' ';
        }
        blocks.push_back(CaptionBlock{.x = 0,
                                      .y = static_cast<std::uint16_t>(row * kPositionScale / kGridRows),
                                      .anchor = AnchorPoint::TopLeft,
                                      .lines = {std::move(line)}});
    }
    return blocks;
}

// Several changes since the previous call count as one, since only the grid's present state is
// looked at. If the grid changes at 5 and again at 8, the first caption runs from 5 to 8 and the
// second stays open with kTime_Max as its end.
void CEA608Decoder::EndBlock(TickTime inTime)
{
    for (Channel& channel : mChannels)
    {
        if (!channel.displayChanged)
            continue;
        channel.displayChanged = false;
        std::vector<CaptionBlock> blocks = BlocksOf(channel.displayed);
        // An erase followed by the same text within one block leaves the open caption running.
        // While showing is set, the last caption in the list is the open one.
        if (channel.showing && channel.captions.back().blocks == blocks)
            continue;
        if (channel.showing)
            channel.captions.back().end = inTime;
        channel.showing = !blocks.empty();
        if (channel.showing)
            channel.captions.push_back(
                Caption{.begin = inTime, .end = noxmediatypes::kTime_Max, .blocks = std::move(blocks)});
    }
}

// Closes the open captions at inEnd and hands over the lists as tracks numbered from 1. The grids
// are not examined here, so changes made after the last EndBlock do not appear.
void CEA608Decoder::Finish(TickTime inEnd, CaptionTrackList& ioTracks)
{
    for (std::uint32_t index = 0; index < mChannels.size(); ++index)
    {
        Channel& channel = mChannels[index];
        if (channel.showing)
            channel.captions.back().end = inEnd;
        channel.showing = false;
        if (!channel.captions.empty())
            ioTracks.SetCaptionList(MakeTrackFormat(kStreamFormat_CEA608, index + 1),
                                    std::make_shared<const CaptionList>(std::move(channel.captions)));
        // A moved-from vector has an unspecified content; clearing it makes the channel's list
        // empty again.
        channel.captions.clear();
    }
}
} // namespace noxcaptioning::detail
