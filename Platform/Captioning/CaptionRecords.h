#pragma once
// The caption records of the written text (Serialization.h), shared by the writer and the list's hash. Internal to
// the captioning library.
#include "Captioning/Caption.h"

#include <string>

namespace noxcaptioning::detail
{
/// Appends the "caption" line and, unless inTextOnly, the "block", "line" and "span" lines under it; with
/// inTextOnly, one line of the caption's text.
void AppendCaptionRecords(const Caption& inCaption, bool inTextOnly, std::string& ioText);
} // namespace noxcaptioning::detail
