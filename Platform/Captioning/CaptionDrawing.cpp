/*
 * Draws the captions of a model straight into a BGRA pixel buffer. DrawCaption lays a grid of
 * character cells over the safe part of the layout, picks one glyph size for the whole picture and
 * hands each block to DrawBlock, which places it by its anchor and draws boxes, glyphs and
 * underlines line by line through Canvas. The faces are shared by the process and carry state
 * (size, transform, loaded glyph), so DrawCaption holds the Fonts mutex from choosing a face until
 * the last glyph is drawn.
 */
#include "Captioning/CaptionDrawing.h"

#include "Core/GeneralResults.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>

namespace noxcaptioningui
{
namespace
{
using namespace noxcaptioning;

constexpr float kSafeMargin = 0.1f;      // of the layout on each side
constexpr float kGlyphHeight = 0.75f;    // of a cell's height
constexpr float kBaseline = 0.78f;       // from a cell's top, of its height
constexpr float kMostWidening = 1.3f;    // of a glyph's width, to fill wide cells
constexpr std::uint8_t kBoxAlpha = 200;  // the dark box behind the text
constexpr FT_Fixed kSlantShear = 0x3000; // 0.1875, for italics without an italic face

/// The font engine and the two faces, opened once for the process.
class Fonts
{
public:
    static Fonts& Get()
    {
        static Fonts sFonts;
        return sFonts;
    }

    std::mutex& Mutex() { return mMutex; }
    /// The face for the style, or null when there is none. Call with Mutex() held.
    FT_Face FaceFor(bool inItalic) { return inItalic && mItalic ? mItalic : mRegular; }
    bool HasItalicFace() const { return mItalic != nullptr; }

private:
    Fonts()
    {
        if (FT_Init_FreeType(&mLibrary) != 0)
        {
            mLibrary = nullptr;
            return;
        }
        mRegular = Open("monospace");
        mItalic = Open("monospace:slant=100");
        // Fontconfig answers with the nearest font even if none is slanted, so the second face may
        // be the upright one again. Equal style flags are taken as the sign of that.
        if (mItalic && mRegular && mItalic->style_flags == mRegular->style_flags)
        {
            FT_Done_Face(mItalic); // no italic face: the regular one is slanted instead
            mItalic = nullptr;
        }
    }
    ~Fonts()
    {
        // Faces go before the library, since FT_Done_FreeType also destroys the faces still open
        // in it.
        if (mItalic)
            FT_Done_Face(mItalic);
        if (mRegular)
            FT_Done_Face(mRegular);
        if (mLibrary)
            FT_Done_FreeType(mLibrary);
    }

    FT_Face Open(const char* inPattern)
    {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(inPattern));
        if (!pattern)
            return nullptr;
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        FT_Face face = nullptr;
        FcChar8* file = nullptr;
        int index = 0;
        if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
        {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            if (FT_New_Face(mLibrary, reinterpret_cast<const char*>(file), index, &face) != 0)
                face = nullptr;
        }
        // The file name belongs to the match, so the match is released only after the face has
        // been opened.
        if (match)
            FcPatternDestroy(match);
        return face;
    }

    std::mutex mMutex;
    FT_Library mLibrary = nullptr; // guarded by mMutex, as are the faces
    FT_Face mRegular = nullptr;
    FT_Face mItalic = nullptr;
};

/// Writes into the pixels within a clip rectangle.
class Canvas
{
public:
    // Edges are rounded outwards and then held to the buffer, so Blend's one test against them
    // also keeps writes inside the pixels.
    Canvas(const BGRAPixels& inPixels, const CaptionRect& inClip) : mPixels(inPixels)
    {
        mLeft = std::max(0, static_cast<int>(std::floor(inClip.left)));
        mTop = std::max(0, static_cast<int>(std::floor(inClip.top)));
        mRight = std::min(inPixels.width, static_cast<int>(std::ceil(inClip.left + inClip.width)));
        mBottom = std::min(inPixels.height, static_cast<int>(std::ceil(inClip.top + inClip.height)));
    }

    /// Lays inColor (0xAARRGGBB) with inCoverage (0 to 255) over the pixel.
    void Blend(int inX, int inY, std::uint32_t inColor, std::uint32_t inCoverage)
    {
        if (inX < mLeft || inX >= mRight || inY < mTop || inY >= mBottom || inCoverage == 0)
            return;
        std::uint8_t* pixel = mPixels.base + inY * mPixels.rowBytes + 4 * static_cast<std::ptrdiff_t>(inX);
        // Colours are stored without being multiplied by alpha, so the sum is divided by outAlpha.
        // The box (alpha 200) over an opaque pixel of value 100: outAlpha is 200 + 255 * 55 / 255
        // = 255, over is 100 * 55 = 5500, and the channel becomes (5500 + 127) / 255 = 22.
        const std::uint32_t sourceAlpha = ((inColor >> 24) * inCoverage + 127) / 255;
        const std::uint32_t destinationAlpha = pixel[3];
        const std::uint32_t outAlpha = sourceAlpha + destinationAlpha * (255 - sourceAlpha) / 255;
        if (outAlpha == 0)
            return;
        const std::uint8_t source[3] = {static_cast<std::uint8_t>(inColor), static_cast<std::uint8_t>(inColor >> 8),
                                        static_cast<std::uint8_t>(inColor >> 16)};
        for (int channel = 0; channel < 3; ++channel)
        {
            const std::uint32_t over =
                source[channel] * sourceAlpha + pixel[channel] * destinationAlpha * (255 - sourceAlpha) / 255;
            pixel[channel] = static_cast<std::uint8_t>((over + outAlpha / 2) / outAlpha);
        }
        pixel[3] = static_cast<std::uint8_t>(outAlpha);
    }

    void Fill(int inLeft, int inTop, int inRight, int inBottom, std::uint32_t inColor)
    {
        for (int y = std::max(inTop, mTop); y < std::min(inBottom, mBottom); ++y)
            for (int x = std::max(inLeft, mLeft); x < std::min(inRight, mRight); ++x)
                Blend(x, y, inColor, 255);
    }

private:
    BGRAPixels mPixels;
    int mLeft = 0, mTop = 0, mRight = 0, mBottom = 0;
};

struct Grid
{
    float left, top, cellWidth, cellHeight, width, height;
};

// Counts one cell for each UTF-16 unit, indent included. DrawBlock advances by the same measure,
// so box and text end together.
std::size_t CellsOf(const CaptionLine& inLine)
{
    std::size_t cells = inLine.indent;
    for (const CaptionSpan& span : inLine.spans)
        cells += span.text.size();
    return cells;
}

void DrawGlyph(Canvas& ioCanvas, FT_Face inFace, char16_t inCharacter, bool inSlant, int inCellLeft, int inBaseline,
               float inCellWidth, std::uint32_t inColor)
{
    // The transform stays with the face, so it is set for every glyph: without an italic face,
    // upright and slanted text share the regular one. The shear moves a point 16 pixels above the
    // baseline 3 pixels to the right.
    FT_Matrix shear{0x10000, inSlant ? kSlantShear : 0, 0, 0x10000};
    FT_Set_Transform(inFace, &shear, nullptr);
    const FT_UInt glyph = FT_Get_Char_Index(inFace, inCharacter);
    if (glyph == 0 || FT_Load_Glyph(inFace, glyph, FT_LOAD_RENDER) != 0)
        return;
    const FT_GlyphSlot slot = inFace->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    // The advance comes in 1/64 pixel. Half the spare cell width goes on each side; for a glyph
    // wider than its cell the difference is negative and it sticks out equally on both.
    const float advance = static_cast<float>(slot->advance.x) / 64.0f;
    const int left = inCellLeft + static_cast<int>(std::lround((inCellWidth - advance) / 2)) + slot->bitmap_left;
    const int top = inBaseline - slot->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row)
        for (unsigned column = 0; column < bitmap.width; ++column)
            ioCanvas.Blend(left + static_cast<int>(column), top + static_cast<int>(row), inColor,
                           bitmap.buffer[row * bitmap.pitch + column]);
}

void DrawBlock(Canvas& ioCanvas, Fonts& inFonts, const CaptionBlock& inBlock, const Grid& inGrid)
{
    std::size_t widest = 0;
    for (const CaptionLine& line : inBlock.lines)
        widest = std::max(widest, CellsOf(line));
    const float width = static_cast<float>(widest) * inGrid.cellWidth;
    const float height = static_cast<float>(inBlock.lines.size()) * inGrid.cellHeight;
    // The anchor numbers form a 3 by 3 table. BottomCenter, 7, gives column 1 and row 2, so the
    // block moves left by half its width and up by its full height.
    const int column = static_cast<int>(inBlock.anchor) % 3;
    const int row = static_cast<int>(inBlock.anchor) / 3;
    const auto positionScale = static_cast<float>(kPositionScale);
    float left = inGrid.left + inGrid.width * static_cast<float>(inBlock.x) / positionScale -
                 width * static_cast<float>(column) / 2;
    float top = inGrid.top + inGrid.height * static_cast<float>(inBlock.y) / positionScale -
                height * static_cast<float>(row) / 2;
    // Keep the block inside the safe area when it fits.
    left = std::clamp(left, inGrid.left, std::max(inGrid.left, inGrid.left + inGrid.width - width));
    top = std::clamp(top, inGrid.top, std::max(inGrid.top, inGrid.top + inGrid.height - height));

    for (std::size_t index = 0; index < inBlock.lines.size(); ++index)
    {
        const CaptionLine& line = inBlock.lines[index];
        const std::size_t cells = CellsOf(line);
        // A line without text keeps its height in the block but gets no box.
        if (cells == line.indent)
            continue;
        const float lineWidth = static_cast<float>(cells) * inGrid.cellWidth;
        // Shorter lines sit at the left, middle or right of the widest line, by the anchor's
        // column. The indent counts as part of the line here.
        const float lineLeft = left + (width - lineWidth) * static_cast<float>(column) / 2;
        const float rowTop = top + static_cast<float>(index) * inGrid.cellHeight;
        const int boxTop = static_cast<int>(std::lround(rowTop));
        const int boxBottom = static_cast<int>(std::lround(rowTop + inGrid.cellHeight));
        const int baseline = static_cast<int>(std::lround(rowTop + inGrid.cellHeight * kBaseline));
        float x = lineLeft + static_cast<float>(line.indent) * inGrid.cellWidth;
        ioCanvas.Fill(static_cast<int>(std::lround(x)), boxTop, static_cast<int>(std::lround(lineLeft + lineWidth)),
                      boxBottom, static_cast<std::uint32_t>(kBoxAlpha) << 24);
        for (const CaptionSpan& span : line.spans)
        {
            FT_Face face = inFonts.FaceFor(span.style.italic);
            const bool slant = span.style.italic && !inFonts.HasItalicFace();
            for (const char16_t character : span.text)
            {
                const int cellLeft = static_cast<int>(std::lround(x));
                DrawGlyph(ioCanvas, face, character, slant, cellLeft, baseline, inGrid.cellWidth, span.style.color);
                if (span.style.underline)
                    ioCanvas.Fill(cellLeft, baseline + 2, static_cast<int>(std::lround(x + inGrid.cellWidth)),
                                  baseline + 2 + std::max(1, static_cast<int>(inGrid.cellHeight / 16)),
                                  span.style.color);
                x += inGrid.cellWidth;
            }
        }
    }
}
} // namespace

noxcore::Result DrawCaption(const CaptioningRenderableModel& inModel, const BGRAPixels& inPixels,
                            const CaptionRect& inLayout)
{
    // rowBytes may be negative, for rows stored bottom up, so it is compared by magnitude; base is
    // then still the top row.
    if (!inPixels.base || inPixels.width <= 0 || inPixels.height <= 0 ||
        std::abs(inPixels.rowBytes) < 4 * static_cast<std::ptrdiff_t>(inPixels.width))
        return noxcore::kResultInvalidArgument;
    // Written as a negation so that a NaN size also ends here. An empty layout has nothing to draw
    // and counts as success.
    if (!(inLayout.width > 0) || !(inLayout.height > 0))
        return noxcore::kResultSuccess;

    Fonts& fonts = Fonts::Get();
    const std::lock_guard lock(fonts.Mutex());
    FT_Face regular = fonts.FaceFor(false);
    if (!regular)
        return noxcore::kResultFileNotFound;

    // A layout of 1920 by 1080 gives a grid of 1536 by 864 and cells of 48 by 57.6.
    Grid grid{.left = inLayout.left + inLayout.width * kSafeMargin,
              .top = inLayout.top + inLayout.height * kSafeMargin,
              .width = inLayout.width * (1 - 2 * kSafeMargin),
              .height = inLayout.height * (1 - 2 * kSafeMargin)};
    grid.cellWidth = grid.width / kGridColumns;
    grid.cellHeight = grid.height / kGridRows;

    // The largest size at which a glyph fits its cell in both directions.
    FT_Fixed advance = 0;
    // Font units divided by units_per_EM give the advance at a glyph size of one pixel. M can
    // speak for the other glyphs because a monospace font was asked for; without an answer 0.6 is
    // used.
    FT_Get_Advance(regular, FT_Get_Char_Index(regular, u'M'), FT_LOAD_NO_SCALE, &advance);
    const float advancePerPixel =
        advance > 0 ? static_cast<float>(advance) / static_cast<float>(regular->units_per_EM) : 0.6f;
    const float size = std::max(1.0f, std::min(grid.cellHeight * kGlyphHeight, grid.cellWidth / advancePerPixel));
    // On pictures wider than the grid's own 4:3, glyphs widen a little towards their cells.
    const float width = std::max(size, std::min(size * kMostWidening, 0.95f * grid.cellWidth / advancePerPixel));
    for (const bool italic : {false, true})
        FT_Set_Pixel_Sizes(fonts.FaceFor(italic), static_cast<FT_UInt>(width), static_cast<FT_UInt>(size));

    Canvas canvas(inPixels, inLayout);
    // Later blocks cover earlier ones, which is what gives the back-to-front order of 708 windows
    // its effect.
    for (const Caption& caption : inModel.GetCaptions())
        for (const CaptionBlock& block : caption.blocks)
            DrawBlock(canvas, fonts, block, grid);
    return noxcore::kResultSuccess;
}
} // namespace noxcaptioningui
