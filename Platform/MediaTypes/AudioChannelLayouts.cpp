#include "MediaTypes/AudioChannelLayouts.h"

#include <algorithm>

namespace noxmediatypes
{
AudioChannelLayout CreateMonoChannelLayout()
{
    return {{kAudioChannelLabel_Mono}};
}

AudioChannelLayout CreateStereoChannelLayout()
{
    return {{kAudioChannelLabel_Left}, {kAudioChannelLabel_Right}};
}

AudioChannelLayout CreateLegacy51ChannelLayout()
{
    return {{kAudioChannelLabel_Left},         {kAudioChannelLabel_Right},        {kAudioChannelLabel_Center},
            {kAudioChannelLabel_LowFrequency}, {kAudioChannelLabel_LeftSurround}, {kAudioChannelLabel_RightSurround}};
}

AudioChannelLayout CreateMultichannelLayout(std::uint32_t inChannels)
{
    AudioChannelLayout layout(std::min(inChannels, kMaxMultichannelChannels));
    for (std::size_t channel = 0; channel < layout.size(); ++channel)
        layout[channel].mChannelLabel = kAudioChannelLabel_Discrete0 + static_cast<std::int32_t>(channel);
    return layout;
}
} // namespace noxmediatypes
