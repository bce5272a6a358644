#pragma once
// Caption tracks as text: written to keep them (a caption cache file) and read back exactly as they were. Reading
// also takes a TTML document, which gives one track of format kStreamFormat_TTML.
//
// The written text is UTF-8, one record to a line, each line ended by "\n", fields apart by one space:
//
//     noxcaptions 1                      first line: the format and its version
//     timedisplay 110                    how the writer's user saw times (a noxmediatypes::TimeDisplay number)
//     track 66144                        a track: its format (decimal); the captions that follow belong to it
//     caption 254016000000 508032000000  begin and end in ticks
//     block 0 8000 0                     x, y (0 to 10000 of the caption area) and anchor point (0 to 8)
//     line 4                             indent in cells
//     span 1 FFFFFF00 Hello, world       flags (1 italic, 2 underline), colour AARRGGBB, then the text to the end
//                                        of the line, with "%", control characters and DEL written as %XX
//     end                                last line: the text is complete
//
// Tracks come in ascending order of format and captions in list order, so one track list always gives the same text.
// Text that breaks any of these rules, or that stops before "end", is refused as a whole.
//
// Pure functions; any thread.
#include "Captioning/CaptionList.h"
#include "Captioning/ProgressCallbacks.h"
#include "Core/Export.h"
#include "MediaTypes/TimeDisplay.h"

#include <string>
#include <string_view>

namespace noxcaptioning
{
/// The time display of text that does not say how its times were shown.
constexpr noxmediatypes::TimeDisplay kTimeDisplay_NotKnown = static_cast<noxmediatypes::TimeDisplay>(999);

NOX_PLATFORM_API UTF8String SerializeOutToString(const CaptionTrackList& inTracks,
                                                 noxmediatypes::TimeDisplay inTimeDisplay);

/// Reads written text or a TTML document into ioTracks, whose tracks of the same formats it replaces. A document's
/// frame rate, or the written time display, sets ioTimeDisplay; otherwise it stays. Text that cannot be read, or a
/// read that inProgress cancels, answers false and leaves both unchanged. inProgress may be null.
NOX_PLATFORM_API bool SerializeInFromString(std::string_view inText, CaptionTrackList& ioTracks,
                                            noxmediatypes::TimeDisplay& ioTimeDisplay,
                                            ProgressCallbacks* inProgress = nullptr);
} // namespace noxcaptioning
