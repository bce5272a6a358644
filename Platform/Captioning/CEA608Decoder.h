#pragma once
// Decodes 608 byte pairs into the captions of the four channels: CC1 and CC2 on field 1, CC3 and CC4 on field 2.
// Each channel keeps a displayed and a loading memory of 15 rows by 32 columns and follows the commands of its
// data channel: pop-on (RCL, loading memory, shown by EOC), roll-up (RU2 to RU4, CR), paint-on (RDC), preamble
// address and mid-row codes, tab offsets, erasing, backspace, the special and extended character sets (mapped to
// Unicode) and the redundant second sending of a control code. Text-mode and XDS data is skipped. A pair whose
// second byte fails its parity check is dropped; a character whose first byte fails it shows as a solid block.
//
// What shows is sampled at the end of each block: a change of a channel's displayed memory ends the caption that
// showed and begins a new one at the block's time. Internal to the captioning library; one thread.
#include "Captioning/CaptionList.h"

#include <array>
#include <cstdint>
#include <vector>

namespace noxcaptioning::detail
{
class CEA608Decoder
{
public:
    CEA608Decoder();

    /// One pair as received, parity bits included; inField is 0 or 1.
    void DecodePair(std::uint32_t inField, std::uint8_t inByte1, std::uint8_t inByte2);
    /// Samples the displays after the pairs of a block at inTime.
    void EndBlock(noxmediatypes::TickTime inTime);
    /// Ends the captions that still show at inEnd; adds a track for every channel that showed any.
    void Finish(noxmediatypes::TickTime inEnd, CaptionTrackList& ioTracks);

private:
    enum class Mode
    {
        PopOn,
        RollUp,
        PaintOn,
        Text, // the data channel carries text-mode data, which is no caption
    };
    struct Cell
    {
        char16_t character = 0; // 0: nothing written
        CaptionStyle style;
        bool operator==(const Cell&) const = default;
    };
    using Row = std::array<Cell, kGridColumns>;
    using Screen = std::array<Row, kGridRows>;

    struct Channel
    {
        Screen displayed{};
        Screen loading{};
        Mode mode = Mode::PopOn;
        std::uint32_t rollUpRows = 0;
        std::uint32_t row = kGridRows - 1;
        std::uint32_t column = 0;
        CaptionStyle style;
        bool displayChanged = false;
        bool showing = false; // mCaptions.back() is still open
        std::vector<Caption> captions;
    };
    struct Field
    {
        std::uint32_t dataChannel = 0; // 0 or 1: which of the field's two channels characters go to
        std::uint8_t lastControl1 = 0; // the control code just acted on, so that its repeat is skipped
        std::uint8_t lastControl2 = 0;
        bool inXDS = false;
    };

    void DecodeControl(Field& ioField, std::uint32_t inFieldIndex, std::uint8_t inByte1, std::uint8_t inByte2);
    void DecodeMiscellaneous(Channel& ioChannel, std::uint8_t inCode);
    void DecodePreamble(Channel& ioChannel, std::uint8_t inByte1, std::uint8_t inByte2);
    void DecodeMidRow(Channel& ioChannel, std::uint8_t inCode);

    void WriteCharacter(Channel& ioChannel, char16_t inCharacter);
    void Backspace(Channel& ioChannel);
    void RollUp(Channel& ioChannel);
    void MoveRollUpWindow(Channel& ioChannel, std::uint32_t inNewBaseRow);
    Screen* WritableScreen(Channel& ioChannel);
    static void Clear(Screen& ioScreen) { ioScreen = Screen{}; }
    static std::vector<CaptionBlock> BlocksOf(const Screen& inScreen);

    std::array<Channel, kCEA608ChannelCount> mChannels;
    std::array<Field, 2> mFields;
};
} // namespace noxcaptioning::detail
