// Caption text: TTML documents and the caption cache's own text, both read by one reader. Any text either reads as
// tracks or is refused and changes nothing; tracks that were read write out as text that reads back the same.
#include "Captioning/Serialization.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* inData, std::size_t inSize)
{
    noxcaptioning::CaptionTrackList tracks;
    noxmediatypes::TimeDisplay display = noxcaptioning::kTimeDisplay_NotKnown;
    if (!noxcaptioning::SerializeInFromString(FuzzSupport::AsText({inData, inSize}), tracks, display))
    {
        FUZZ_CHECK(tracks.IsEmpty() && display == noxcaptioning::kTimeDisplay_NotKnown);
        return 0;
    }
    const UTF8String text = noxcaptioning::SerializeOutToString(tracks, display);
    noxcaptioning::CaptionTrackList reread;
    noxmediatypes::TimeDisplay rereadDisplay = noxcaptioning::kTimeDisplay_NotKnown;
    FUZZ_CHECK(noxcaptioning::SerializeInFromString(text, reread, rereadDisplay));
    FUZZ_CHECK(rereadDisplay == display);
    FUZZ_CHECK(noxcaptioning::SerializeOutToString(reread, rereadDisplay) == text);
    return 0;
}
