/*
 * Builds the user's label for a track format from its two halves, data format and channel; channel
 * 0 gives the bare format name, and a channel past its format's count leaves the switch for the
 * unknown label.
 */
#include "Captioning/StreamFormat.h"

namespace noxcaptioning
{
UTF16String GetFullStreamFormatLabel(StreamFormat inFormat)
{
    const std::uint32_t channel = GetChannel(inFormat);
    switch (GetDataFormat(inFormat))
    {
    case kStreamFormat_CEA608:
        if (channel == 0)
            return u"CEA-608";
        if (channel <= kCEA608ChannelCount)
            return u"CEA-608 CC" + noxcore::utility::FormatUnsigned(channel);
        break;
    case kStreamFormat_CEA708:
        if (channel == 0)
            return u"CEA-708";
        if (channel <= kCEA708ServiceCount)
            return u"CEA-708 Service " + noxcore::utility::FormatUnsigned(channel);
        break;
    case kStreamFormat_TTML:
        return u"TTML";
    default:
        break;
    }
    return u"Unknown Captions";
}
} // namespace noxcaptioning
