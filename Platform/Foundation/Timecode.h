#pragma once
// A time at a frame rate, as a timecode text and back. The time display chooses the form of the text:
//
//   timecode displays (24, 25, 29.97, 30, 50, 59.94, 60, 23.976)  "01:02:03:04", drop frame "01;02;03;04"
//   kTimeDisplay_Frames                                            "86400"        (frames since zero)
//   kTimeDisplay_16mmFeetFrames, kTimeDisplay_35mmFeetFrames       "12+07"        (40 and 16 frames to the foot)
//   kTimeDisplay_AudioSamplesTimecode                              "00:00:01:00480" (samples within the second)
//   kTimeDisplay_AudioMsTimecode                                   "00:00:01:250" (milliseconds)
//
// The rate decides how many frames a second counts (its frames per second rounded: 24 for 23.976, 30 for 29.97);
// the display decides only the form. Drop frame is counted when the display is a drop-frame display and the rate
// is 29.97 or 59.94: the labels of frames 0 and 1 (0 to 3 at 59.94) are skipped at the start of every minute that
// is not a multiple of ten, so that the labels keep pace with the clock. A drop-frame display at another rate
// counts without dropping. Times before zero are written with a leading "-".
//
// A Timecode keeps its time on the start of a frame. Plain value; any thread.
#include "Core/Export.h"
#include "Core/Text.h"
#include "MediaTypes/FrameRate.h"
#include "MediaTypes/TickTime.h"
#include "MediaTypes/TimeDisplay.h"

#include <cstdint>

namespace ZEP
{
class NOX_PLATFORM_API Timecode
{
public:
    /// At time zero.
    Timecode(noxmediatypes::FrameRate inRate, noxmediatypes::TimeDisplay inDisplay);
    /// At the start of the frame that holds inTime. kTime_Invalid stays invalid.
    Timecode(noxmediatypes::TickTime inTime, noxmediatypes::FrameRate inRate, noxmediatypes::TimeDisplay inDisplay);

    noxmediatypes::TickTime GetTime() const { return mTime; }
    noxmediatypes::FrameRate GetFrameRate() const { return mRate; }
    noxmediatypes::TimeDisplay GetTimeDisplay() const { return mDisplay; }
    /// Whether labels are counted with drop frame (see above).
    bool IsDropFrame() const;

    /// The text of the time; empty for an invalid time or a missing rate.
    UTF16String GetString() const;

    /// Moves to the label whose hours, minutes, seconds and frames are this label's plus the given ones (frames
    /// carry into seconds, seconds into minutes, minutes into hours). A drop-frame label that does not exist moves
    /// on to the first label of that minute. Negative values, or a time before zero, move by the length of the
    /// given label instead. Without a rate or with an invalid time nothing changes.
    void IncrementHMSF(std::int32_t inHours, std::int32_t inMinutes, std::int32_t inSeconds, std::int32_t inFrames);

    /// The time of a text in the given display (see above; blanks around it are ignored, ':', ';', '.' and ','
    /// separate fields, and leading fields may be left out, so "10:00" is ten seconds). kTime_Invalid for text that
    /// does not read, for a field out of range (a frame beyond the second, 60 seconds or minutes), for a time that
    /// does not fit, and when there is no rate.
    static noxmediatypes::TickTime StringToTime(const UTF16String& inText, noxmediatypes::FrameRate inRate,
                                                noxmediatypes::TimeDisplay inDisplay);

private:
    noxmediatypes::TickTime mTime;
    noxmediatypes::FrameRate mRate;
    noxmediatypes::TimeDisplay mDisplay;
};
} // namespace ZEP
