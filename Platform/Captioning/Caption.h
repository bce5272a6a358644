#pragma once
// One caption: text that shows over the picture from its begin time up to (not including) its end time, laid out
// in blocks. Every decoder gives this one form, so that a list, its stored text and its drawing do not care whether
// the captions came from 608 pairs, 708 services or a TTML document.
//
// Positions are on the caption area, the title-safe part of the picture (its central 80 percent): x and y run from
// 0 to kPositionScale across it. Text is laid out in character cells; the area is kGridColumns cells wide and
// kGridRows cells high, which is the 608 screen grid. A 608 row is a block at the start of its grid row; a 708
// window is a block anchored where the window is; a TTML paragraph is a block placed by its region.
//
// Plain values; any thread.
#include "Core/Export.h"
#include "Core/Text.h"
#include "MediaTypes/TickTime.h"

#include <cstdint>
#include <vector>

namespace noxcaptioning
{
constexpr std::uint32_t kPositionScale = 10000;
constexpr std::uint32_t kGridColumns = 32;
constexpr std::uint32_t kGridRows = 15;

/// Which point of a block sits on the block's position; the numbers are those of a 708 window's anchor. The column
/// of the point also aligns the lines: left, centred or right.
enum class AnchorPoint : std::uint8_t
{
    TopLeft = 0,
    TopCenter = 1,
    TopRight = 2,
    MiddleLeft = 3,
    Center = 4,
    MiddleRight = 5,
    BottomLeft = 6,
    BottomCenter = 7,
    BottomRight = 8,
};
constexpr std::uint8_t kAnchorPointCount = 9;

/// Colours are 0xAARRGGBB.
constexpr std::uint32_t kCaptionWhite = 0xFFFFFFFF;

struct CaptionStyle
{
    bool italic = false;
    bool underline = false;
    std::uint32_t color = kCaptionWhite;

    bool operator==(const CaptionStyle&) const = default;
};

struct CaptionSpan
{
    UTF16String text;
    CaptionStyle style;

    bool operator==(const CaptionSpan&) const = default;
};

struct CaptionLine
{
    std::uint8_t indent = 0; // empty cells before the text
    std::vector<CaptionSpan> spans;

    bool operator==(const CaptionLine&) const = default;
};

struct CaptionBlock
{
    std::uint16_t x = 0; // 0 to kPositionScale
    std::uint16_t y = 0;
    AnchorPoint anchor = AnchorPoint::TopLeft;
    std::vector<CaptionLine> lines; // top to bottom, one cell high each

    bool operator==(const CaptionBlock&) const = default;
};

struct Caption
{
    noxmediatypes::TickTime begin;
    noxmediatypes::TickTime end;
    std::vector<CaptionBlock> blocks;

    bool operator==(const Caption&) const = default;
};

/// The caption's text: its lines in order, joined by "\n", without indents.
NOX_PLATFORM_API UTF16String GetCaptionText(const Caption& inCaption);
} // namespace noxcaptioning
