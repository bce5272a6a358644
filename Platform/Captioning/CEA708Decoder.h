#pragma once
// Decodes 708 caption channel packets into the captions of each service (1 to 63). Each service keeps its eight
// windows: defined (DF0 to DF7, with anchor, size and visibility), shown, hidden, toggled, cleared and deleted by
// their commands, written at the pen location (SPL, CR, HCR, BS, FF) with the pen's italics and underline (SPA).
// Characters come from the G0, G1, G2 and G3 sets, mapped to Unicode; codes of the other sets are skipped by their
// lengths. What shows is sampled whenever a packet is complete: a change of a service's visible windows ends the
// caption that showed and begins a new one at that time. Internal to the captioning library; one thread.
#include "Captioning/CaptionList.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace noxcaptioning::detail
{
class CEA708Decoder
{
public:
    /// One cc_data entry of type 2 or 3 (EncodedData.h); the bytes form packets.
    void AddPacketBytes(bool inStartsPacket, std::uint8_t inByte1, std::uint8_t inByte2,
                        noxmediatypes::TickTime inTime);
    /// Ends the captions that still show at inEnd; adds a track for every service that showed any.
    void Finish(noxmediatypes::TickTime inEnd, CaptionTrackList& ioTracks);

private:
    static constexpr std::uint32_t kWindowCount = 8;
    static constexpr std::uint32_t kMaxRows = 15;
    static constexpr std::uint32_t kMaxColumns = 42;

    struct Cell
    {
        char16_t character = 0;
        CaptionStyle style;
        bool operator==(const Cell&) const = default;
    };
    struct Window
    {
        bool defined = false;
        bool visible = false;
        std::uint32_t priority = 0;
        std::uint32_t anchorVertical = 0;   // 0 to 74, or a percentage when relative
        std::uint32_t anchorHorizontal = 0; // 0 to 209, or a percentage when relative
        bool relative = false;
        AnchorPoint anchor = AnchorPoint::TopLeft;
        std::uint32_t rows = 1;
        std::uint32_t columns = 1;
        std::uint32_t penRow = 0;
        std::uint32_t penColumn = 0;
        CaptionStyle penStyle;
        std::array<std::array<Cell, kMaxColumns>, kMaxRows> cells{};
    };
    struct Service
    {
        std::array<Window, kWindowCount> windows{};
        std::uint32_t current = 0;
        bool changed = false;
        bool showing = false;
        std::vector<Caption> captions;
    };

    void DecodePacket(noxmediatypes::TickTime inTime);
    void DecodeServiceBlock(Service& ioService, std::span<const std::uint8_t> inData);
    /// Decodes the code at the start of inData; answers how many bytes it took (0: the block ends here).
    std::size_t DecodeCode(Service& ioService, std::span<const std::uint8_t> inData);
    std::size_t DecodeCommand(Service& ioService, std::span<const std::uint8_t> inData);
    void DefineWindow(Service& ioService, std::uint32_t inIndex, std::span<const std::uint8_t, 6> inParameters);
    void Write(Service& ioService, char16_t inCharacter);
    void SampleDisplay(Service& ioService, noxmediatypes::TickTime inTime);
    static std::vector<CaptionBlock> BlocksOf(const Service& inService);

    Service& ServiceAt(std::uint32_t inNumber);

    std::array<std::unique_ptr<Service>, kCEA708ServiceCount + 1> mServices; // by number, made when first used
    std::vector<std::uint8_t> mPacket;
    std::size_t mPacketSize = 0; // expected bytes of mPacket; 0 while no packet has started
};
} // namespace noxcaptioning::detail
