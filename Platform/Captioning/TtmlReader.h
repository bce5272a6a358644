#pragma once
// Reads a TTML document into one track of format kStreamFormat_TTML: each timed paragraph becomes a caption, its
// <br/> breaks its lines, its spans keep italics, underline and colour, and its region places it. Times may be
// clock times ("00:01:02.500", "00:01:02:15" in frames) or offsets ("62.5s", "1500ms", "90f", "1000t"), and nest
// as the document nests them. Document type declarations are refused and nesting is bounded, so that no document
// can make the reader expand entities or recurse without end. Internal to the captioning library.
#include "Captioning/CaptionList.h"
#include "Captioning/ProgressCallbacks.h"
#include "MediaTypes/TimeDisplay.h"

#include <string_view>

namespace noxcaptioning::detail
{
/// Elements nested deeper than this make a document unreadable.
constexpr int kMaxTtmlDepth = 64;

/// False for a document that is not well-formed TTML, or when inProgress cancels; outTracks is then unchanged.
/// A document that sets its frame rate sets outTimeDisplay.
bool ReadTtml(std::string_view inText, CaptionTrackList& outTracks, noxmediatypes::TimeDisplay& outTimeDisplay,
              ProgressCallbacks* inProgress);
} // namespace noxcaptioning::detail
