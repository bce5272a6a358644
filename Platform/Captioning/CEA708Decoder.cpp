/*
 * Assembles byte pairs into packets, splits packets into service blocks and runs the codes of each
 * block on that service's windows. DecodeCode handles one code and reports the bytes it took,
 * which lets DecodeServiceBlock walk the block. Edits go to the service's windows and raise its
 * changed flag; after the block, SampleDisplay compares the visible windows with the open caption
 * and closes or opens captions. Times must not run backwards, and Finish has to come last, as it
 * closes open captions and hands the lists over.
 */
#include "Captioning/CEA708Decoder.h"

#include <algorithm>

namespace noxcaptioning::detail
{
namespace
{
using noxmediatypes::TickTime;

constexpr std::size_t kLargestPacket = 128;
constexpr std::uint32_t kExtendedServiceHeader = 7;
// The grid that window anchors are given on (16:9 pictures: 210 by 75).
constexpr std::uint32_t kAnchorColumns = 209;
constexpr std::uint32_t kAnchorRows = 74;
constexpr std::uint32_t kRelativeAnchorScale = 99;

// C0 and C1 codes.
enum Code : std::uint8_t
{
    kNUL = 0x00,
    kETX = 0x03,
    kBS = 0x08,
    kFF = 0x0C,
    kCR = 0x0D,
    kHCR = 0x0E,
    kEXT1 = 0x10,
    kP16 = 0x18,
    kCW0 = 0x80,
    kCLW = 0x88,
    kDSW = 0x89,
    kHDW = 0x8A,
    kTGW = 0x8B,
    kDLW = 0x8C,
    kDLY = 0x8D,
    kDLC = 0x8E,
    kRST = 0x8F,
    kSPA = 0x90,
    kSPC = 0x91,
    kSPL = 0x92,
    kSWA = 0x97,
    kDF0 = 0x98,
};

/// Bytes taken by each C1 code, the code itself included.
constexpr std::size_t C1Length(std::uint8_t inCode)
{
    if (inCode < kCLW)
        return 1;
    if (inCode <= kDLY)
        return 2;
    if (inCode <= kRST)
        return 1;
    if (inCode == kSPA || inCode == kSPL)
        return 3;
    if (inCode == kSPC)
        return 4;
    if (inCode == kSWA)
        return 5;
    if (inCode >= kDF0)
        return 7;
    return 1;
}

/// Bytes taken by a C0 code.
constexpr std::size_t C0Length(std::uint8_t inCode)
{
    return inCode < 0x10 ? 1 : inCode < 0x18 ? 2 : 3;
}

// Answers for 0x20 to 0x7F, the range that DecodeCode passes on after EXT1. An unassigned code
// gives an underscore instead of nothing, so that the characters after it keep their columns.
char16_t G2Character(std::uint8_t inCode)
{
    switch (inCode)
    {
    case 0x20:
        return u' ';
    case 0x21:
        return u'\u00A0';
    case 0x25:
        return u'\u2026';
    case 0x2A:
        return u'\u0160';
    case 0x2C:
        return u'\u0152';
    case 0x30:
        return u'\u2588';
    case 0x31:
        return u'\u2018';
    case 0x32:
        return u'\u2019';
    case 0x33:
        return u'\u201C';
    case 0x34:
        return u'\u201D';
    case 0x35:
        return u'\u2022';
    case 0x39:
        return u'\u2122';
    case 0x3A:
        return u'\u0161';
    case 0x3C:
        return u'\u0153';
    case 0x3D:
        return u'\u2120';
    case 0x3F:
        return u'\u0178';
    case 0x76:
        return u'\u215B';
    case 0x77:
        return u'\u215C';
    case 0x78:
        return u'\u215D';
    case 0x79:
        return u'\u215E';
    case 0x7A:
        return u'\u2502';
    case 0x7B:
        return u'\u2510';
    case 0x7C:
        return u'\u2514';
    case 0x7D:
        return u'\u2500';
    case 0x7E:
        return u'\u2518';
    case 0x7F:
        return u'\u250C';
    default:
        return u'_'; // unassigned
    }
}

// Bit n of the parameter byte selects window n: 0x05 acts on windows 0 and 2. The span must hold
// two bytes, which DecodeCommand has checked through C1Length.
template <class Action>
void ForWindows(std::span<std::uint8_t const> inParameters, auto& ioWindows, Action&& inAction)
{
    const std::uint8_t mask = inParameters[1];
    for (std::uint32_t index = 0; index < ioWindows.size(); ++index)
        if (mask & (1u << index))
            inAction(ioWindows[index]);
}
} // namespace

CEA708Decoder::Service& CEA708Decoder::ServiceAt(std::uint32_t inNumber)
{
    auto& service = mServices[inNumber];
    if (!service)
        service = std::make_unique<Service>();
    return *service;
}

void CEA708Decoder::AddPacketBytes(bool inStartsPacket, std::uint8_t inByte1, std::uint8_t inByte2, TickTime inTime)
{
    if (inStartsPacket)
    {
        // A packet that had not come in whole is lost.
        const std::size_t sizeCode = inByte1 & 0x3F;
        mPacketSize = sizeCode == 0 ? kLargestPacket : 2 * sizeCode;
        mPacket.clear();
    }
    else if (mPacketSize == 0)
        return;
    mPacket.push_back(inByte1);
    mPacket.push_back(inByte2);
    if (mPacket.size() >= mPacketSize)
    {
        mPacket.resize(mPacketSize);
        DecodePacket(inTime);
        mPacket.clear();
        // Back to waiting: pairs are ignored until one starts a packet, so joining a stream midway
        // does not decode the tail of a packet as a whole one.
        mPacketSize = 0;
    }
}

void CEA708Decoder::DecodePacket(TickTime inTime)
{
    std::span<const std::uint8_t> rest = std::span(mPacket).subspan(1);
    while (!rest.empty())
    {
        // Three bits of number and five of size: 0x25 is service 1 with 5 bytes of data, while
        // 0xE5 puts the number in the next byte.
        std::uint32_t number = rest[0] >> 5;
        const std::size_t size = rest[0] & 0x1F;
        std::size_t header = 1;
        if (number == 0)
            break; // the null block: the rest is padding
        if (number == kExtendedServiceHeader)
        {
            if (rest.size() < 2)
                break;
            number = rest[1] & 0x3F;
            header = 2;
        }
        if (rest.size() < header + size)
            break;
        if (number >= 1 && number <= kCEA708ServiceCount)
        {
            Service& service = ServiceAt(number);
            DecodeServiceBlock(service, rest.subspan(header, size));
            SampleDisplay(service, inTime);
        }
        rest = rest.subspan(header + size);
    }
}

void CEA708Decoder::DecodeServiceBlock(Service& ioService, std::span<const std::uint8_t> inData)
{
    while (!inData.empty())
    {
        const std::size_t taken = DecodeCode(ioService, inData);
        // Zero is a code cut off by the end of the block; a count that is too large is a skipped
        // code whose parameters run past it. Codes do not continue in the next block, but windows
        // and pens do.
        if (taken == 0 || taken > inData.size())
            return;
        inData = inData.subspan(taken);
    }
}

std::size_t CEA708Decoder::DecodeCode(Service& ioService, std::span<const std::uint8_t> inData)
{
    const std::uint8_t code = inData[0];
    if (code >= 0x20 && code <= 0x7F)
    {
        Write(ioService, code == 0x7F ? u'\u266A' : static_cast<char16_t>(code));
        return 1;
    }
    if (code >= 0xA0)
    {
        Write(ioService, static_cast<char16_t>(code)); // G1 is Latin-1
        return 1;
    }
    if (code >= 0x80)
        return DecodeCommand(ioService, inData);

    // Control codes act on the current window even while it is undefined. That does not show,
    // because BlocksOf passes over undefined windows and DefineWindow resets them.
    Window& window = ioService.windows[ioService.current];
    const std::size_t length = C0Length(code);
    if (length > inData.size())
        return 0;
    switch (code)
    {
    case kBS:
        // Steps back first and then empties the cell, so after a full line, when the pen stands
        // one past the last column, the last character is erased. At column 0 nothing happens.
        if (window.penColumn > 0)
            window.cells[window.penRow][--window.penColumn] = Cell{};
        break;
    case kFF:
        window.cells = {};
        window.penRow = window.penColumn = 0;
        break;
    case kCR:
        // Only a pen already on the last row scrolls. With 3 rows and the pen on row 2, rows 1 and
        // 2 move up to 0 and 1, row 2 is emptied and the pen stays there. Stored rows beyond
        // window.rows take no part.
        if (++window.penRow >= window.rows)
        {
            std::rotate(window.cells.begin(), window.cells.begin() + 1, window.cells.begin() + window.rows);
            window.cells[window.rows - 1] = {};
            window.penRow = window.rows - 1;
        }
        window.penColumn = 0;
        break;
    case kHCR:
        window.cells[window.penRow] = {};
        window.penColumn = 0;
        break;
    case kP16:
        Write(ioService, static_cast<char16_t>(inData[1] << 8 | inData[2]));
        break;
    case kEXT1:
    {
        if (inData.size() < 2)
            return 0;
        const std::uint8_t extended = inData[1];
        // Extended control codes have no effect, but their 0 to 3 parameter bytes must be skipped
        // along with the two code bytes: 0x10 0x12 takes 4 bytes in all.
        if (extended < 0x20)
            return 2 + (extended < 0x08 ? 0 : extended < 0x10 ? 1 : extended < 0x18 ? 2 : 3);
        if (extended < 0x80)
        {
            Write(ioService, G2Character(extended));
            return 2;
        }
        if (extended < 0xA0)
        {
            if (extended < 0x88)
                return 6;
            if (extended < 0x90)
                return 7;
            return inData.size() < 3 ? 0 : 3 + (inData[2] & 0x3F);
        }
        Write(ioService, u'_'); // G3 holds only the caption icon
        return 2;
    }
    case kNUL:
    case kETX:
    default:
        break;
    }
    ioService.changed = true;
    return length;
}

std::size_t CEA708Decoder::DecodeCommand(Service& ioService, std::span<const std::uint8_t> inData)
{
    const std::uint8_t code = inData[0];
    const std::size_t length = C1Length(code);
    // Past this check each branch may read its parameters without testing the size again.
    if (length > inData.size())
        return 0;
    Window& window = ioService.windows[ioService.current];
    // Deleting the current window, or all of them by RST, leaves the current number as it was, so
    // Write drops characters until that window is defined again or another defined one is chosen.
    auto& windows = ioService.windows;
    if (code >= kCW0 && code < kCLW)
        ioService.current = code - kCW0;
    else if (code == kCLW)
        ForWindows(inData, windows, [](Window& ioWindow) { ioWindow.cells = {}; });
    else if (code == kDSW)
        ForWindows(inData, windows, [](Window& ioWindow) { ioWindow.visible = true; });
    else if (code == kHDW)
        ForWindows(inData, windows, [](Window& ioWindow) { ioWindow.visible = false; });
    else if (code == kTGW)
        ForWindows(inData, windows, [](Window& ioWindow) { ioWindow.visible = !ioWindow.visible; });
    else if (code == kDLW)
        ForWindows(inData, windows, [](Window& ioWindow) { ioWindow = Window{}; });
    else if (code == kRST)
        windows = {};
    else if (code == kSPA)
    {
        window.penStyle.italic = (inData[2] & 0x80) != 0;
        window.penStyle.underline = (inData[2] & 0x40) != 0;
    }
    else if (code == kSPL)
    {
        // rows and columns are at least 1, so the subtraction cannot wrap. A location outside the
        // window is moved to its last row or column.
        window.penRow = std::min<std::uint32_t>(inData[1] & 0x0F, window.rows - 1);
        window.penColumn = std::min<std::uint32_t>(inData[2] & 0x3F, window.columns - 1);
    }
    else if (code >= kDF0)
        DefineWindow(ioService, code - kDF0, inData.subspan(1).first<6>());
    // DLY, DLC, SPC and SWA change no text; delays are not kept.
    ioService.changed = true;
    return length;
}

// Redefining an existing window keeps its text and pen style and changes its placement, size,
// priority and visibility; an undefined one starts out blank. Either way it becomes the current
// window. inIndex is 0 to 7, because DecodeCode sends only codes below 0xA0 to DecodeCommand.
void CEA708Decoder::DefineWindow(Service& ioService, std::uint32_t inIndex,
                                 std::span<const std::uint8_t, 6> inParameters)
{
    Window& window = ioService.windows[inIndex];
    if (!window.defined)
        window = Window{.defined = true};
    window.visible = (inParameters[0] & 0x20) != 0;
    window.priority = inParameters[0] & 0x07;
    window.relative = (inParameters[1] & 0x80) != 0;
    window.anchorVertical = inParameters[1] & 0x7F;
    window.anchorHorizontal = inParameters[2];
    const std::uint32_t anchor = inParameters[3] >> 4;
    // A byte of 0x72 gives anchor 7, BottomCenter, and 2 + 1 = 3 rows. Numbers 9 to 15 name no
    // anchor point and fall back to the top left.
    window.anchor = anchor < kAnchorPointCount ? AnchorPoint(anchor) : AnchorPoint::TopLeft;
    // Sizes are sent less one and can exceed the cell array (16 rows, 64 columns), so they are cut
    // to it. Cells outside a smaller size stay stored, but BlocksOf does not read them.
    window.rows = std::min<std::uint32_t>((inParameters[3] & 0x0F) + 1, kMaxRows);
    window.columns = std::min<std::uint32_t>((inParameters[4] & 0x3F) + 1, kMaxColumns);
    window.penRow = std::min(window.penRow, window.rows - 1);
    window.penColumn = std::min(window.penColumn, window.columns);
    ioService.current = inIndex;
}

void CEA708Decoder::Write(Service& ioService, char16_t inCharacter)
{
    Window& window = ioService.windows[ioService.current];
    if (!window.defined)
        return;
    // Lines do not wrap: in a window of 32 columns the 33rd character replaces the one in column
    // 31, and so does each one after it.
    if (window.penColumn >= window.columns)
        window.penColumn = window.columns - 1; // the last column is written over
    window.cells[window.penRow][window.penColumn++] = Cell{.character = inCharacter, .style = window.penStyle};
    ioService.changed = true;
}

std::vector<CaptionBlock> CEA708Decoder::BlocksOf(const Service& inService)
{
    // The list order is the drawing order. Windows of equal priority keep their number order,
    // hence the stable sort: priorities 0, 2, 0 come out as windows 1, 0, 2.
    std::array<const Window*, kWindowCount> order{};
    std::size_t count = 0;
    for (const Window& window : inService.windows)
        if (window.defined && window.visible)
            order[count++] = &window;
    // Lower priority numbers are in front, so they are drawn last.
    std::stable_sort(order.begin(), order.begin() + count,
                     [](const Window* inLeft, const Window* inRight) { return inLeft->priority > inRight->priority; });

    std::vector<CaptionBlock> blocks;
    for (std::size_t i = 0; i < count; ++i)
    {
        const Window& window = *order[i];
        const std::uint32_t horizontalScale = window.relative ? kRelativeAnchorScale : kAnchorColumns;
        const std::uint32_t verticalScale = window.relative ? kRelativeAnchorScale : kAnchorRows;
        // An absolute horizontal anchor of 105 gives 105 * 10000 / 209 = 5023. Anchors past the
        // scale are held at its end, so positions stay within kPositionScale.
        CaptionBlock block{
            .x = static_cast<std::uint16_t>(std::min(window.anchorHorizontal, horizontalScale) * kPositionScale /
                                            horizontalScale),
            .y = static_cast<std::uint16_t>(std::min(window.anchorVertical, verticalScale) * kPositionScale /
                                            verticalScale),
            .anchor = window.anchor,
        };
        std::size_t lastWithText = 0;
        for (std::uint32_t row = 0; row < window.rows; ++row)
        {
            const auto& cells = window.cells[row];
            CaptionLine line;
            const auto written = [](const Cell& inCell) { return inCell.character != 0; };
            const auto first = std::find_if(cells.begin(), cells.begin() + window.columns, written);
            if (first != cells.begin() + window.columns)
            {
                // Searches backwards from the window's last column; base() turns the hit into the
                // position one past the last written cell.
                const auto last =
                    std::find_if(std::make_reverse_iterator(cells.begin() + window.columns), cells.rend(), written)
                        .base();
                line.indent = static_cast<std::uint8_t>(first - cells.begin());
                for (auto cell = first; cell != last; ++cell)
                {
                    const CaptionStyle style = written(*cell) ? cell->style : CaptionStyle{};
                    // Unwritten cells between characters become spaces in the span before them and
                    // do not split it: AB, a gap and an italic C give one span of AB with a space
                    // and one of C.
                    if (line.spans.empty() || (written(*cell) && line.spans.back().style != style))
                        line.spans.push_back(CaptionSpan{.style = style});
                    line.spans.back().text += written(*cell) ? cell->character : u' ';
                }
                lastWithText = row + 1;
            }
            block.lines.push_back(std::move(line));
        }
        // Empty rows above text stay as lines without spans, so that the text keeps its height;
        // those below the last text are dropped. Four rows with text only in row 1 leave 2 lines.
        block.lines.resize(lastWithText);
        if (!block.lines.empty())
            blocks.push_back(std::move(block));
    }
    return blocks;
}

void CEA708Decoder::SampleDisplay(Service& ioService, TickTime inTime)
{
    if (!ioService.changed)
        return;
    ioService.changed = false;
    std::vector<CaptionBlock> blocks = BlocksOf(ioService);
    // An unchanged picture keeps its caption open, so a command that alters nothing visible, or
    // only a hidden window, does not cut the caption in two.
    if (ioService.showing && ioService.captions.back().blocks == blocks)
        return;
    if (ioService.showing)
        ioService.captions.back().end = inTime;
    // The old caption ends exactly where the new one begins. A new caption's end stays kTime_Max
    // until a later change or Finish sets it.
    ioService.showing = !blocks.empty();
    if (ioService.showing)
        ioService.captions.push_back(
            Caption{.begin = inTime, .end = noxmediatypes::kTime_Max, .blocks = std::move(blocks)});
}

void CEA708Decoder::Finish(TickTime inEnd, CaptionTrackList& ioTracks)
{
    for (std::uint32_t number = 1; number <= kCEA708ServiceCount; ++number)
    {
        if (!mServices[number])
            continue;
        Service& service = *mServices[number];
        if (service.showing)
            service.captions.back().end = inEnd;
        service.showing = false;
        if (!service.captions.empty())
            ioTracks.SetCaptionList(MakeTrackFormat(kStreamFormat_CEA708, number),
                                    std::make_shared<const CaptionList>(std::move(service.captions)));
        // A moved-from vector has no promised contents, so it is emptied before any further use.
        service.captions.clear();
    }
}
} // namespace noxcaptioning::detail
