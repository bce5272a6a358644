#include "AudioReads.h"

#include "AudioDecoder.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <array>

namespace FFmpegImporter
{
namespace
{
struct ChannelName
{
    AVChannel mChannel;
    std::uint32_t mLabel;
};

/// FFmpeg's channels that the interface has a name for. A surround pair is at the back in one 5.1 and at the sides
/// in the other; both are the interface's surrounds.
constexpr std::array kChannelNames{
    ChannelName{AV_CHAN_FRONT_LEFT, kImpChannelLabelLeft},
    ChannelName{AV_CHAN_FRONT_RIGHT, kImpChannelLabelRight},
    ChannelName{AV_CHAN_FRONT_CENTER, kImpChannelLabelCenter},
    ChannelName{AV_CHAN_LOW_FREQUENCY, kImpChannelLabelLowFrequency},
    ChannelName{AV_CHAN_BACK_LEFT, kImpChannelLabelLeftSurround},
    ChannelName{AV_CHAN_BACK_RIGHT, kImpChannelLabelRightSurround},
    ChannelName{AV_CHAN_SIDE_LEFT, kImpChannelLabelLeftSurround},
    ChannelName{AV_CHAN_SIDE_RIGHT, kImpChannelLabelRightSurround},
};

std::uint32_t DiscreteLabel(std::uint32_t inChannel)
{
    return kImpChannelLabelDiscrete0 + inChannel;
}
} // namespace

std::vector<std::uint32_t> ChannelLabelsOf(const AVChannelLayout& inLayout)
{
    const int count = std::max(inLayout.nb_channels, 0);
    if (count == 1)
        return {kImpChannelLabelMono};

    // A layout that names no channels is taken as FFmpeg takes one of its count.
    AVChannelLayout named = {};
    if (inLayout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&named, count);
    else if (av_channel_layout_copy(&named, &inLayout) < 0)
        named.nb_channels = 0;

    std::vector<std::uint32_t> labels(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index)
    {
        const auto channel = static_cast<std::uint32_t>(index);
        labels[channel] = DiscreteLabel(channel);
        if (index >= named.nb_channels)
            continue;
        const AVChannel which = av_channel_layout_channel_from_index(&named, channel);
        const auto name = std::find_if(kChannelNames.begin(), kChannelNames.end(),
                                       [&](const ChannelName& inName) { return inName.mChannel == which; });
        // A position named twice (the back and the side pairs of 7.1) keeps its name on the first channel only.
        if (name != kChannelNames.end() &&
            std::find(labels.begin(), labels.begin() + index, name->mLabel) == labels.begin() + index)
            labels[channel] = name->mLabel;
    }
    av_channel_layout_uninit(&named);
    return labels;
}

std::int32_t ReadAudio(MediaFile& inFile, const ImporterAudioReadRecord& inRecord)
{
    const AudioFacts* audio = inFile.Audio();
    if (!audio)
        return kImpErrNoMedia;
    float* const* planes = inRecord.buffers;
    const auto channels = static_cast<std::uint32_t>(audio->mChannels);
    if (!planes || std::any_of(planes, planes + channels, [](const float* inPlane) { return inPlane == nullptr; }))
        return kImpErrOther;
    AudioDecoder* decoder = inFile.AudioReader();
    if (!decoder)
        return kImpErrFileNotOpen;
    const std::int64_t position = inRecord.position;
    return decoder->Read(position, inRecord.frameCount, planes, channels);
}

std::int32_t GetChannelLabels(const MediaFile& inFile, ImporterChannelLabelRecord& ioRecord)
{
    const AudioFacts* audio = inFile.Audio();
    if (!audio)
        return kImpErrNoMedia;
    const std::vector<std::uint32_t>& labels = audio->mChannelLabels;
    if (labels.size() > kImpMaxChannelLabels)
        return kImpErrBadAudioChannels;
    // One by one: the record is packed, and its array may not be aligned.
    for (std::size_t channel = 0; channel < labels.size(); ++channel)
        ioRecord.labels[channel] = labels[channel];
    return kImpErrNone;
}
} // namespace FFmpegImporter
