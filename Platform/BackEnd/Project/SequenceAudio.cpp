#include "BackEnd/Project/SequenceAudio.h"

#include "AudioRenderer/AudioMixer.h"
#include "AudioRenderer/AudioStreamRenderer.h"
#include "BackEnd/IMedia.h"
#include "BackEnd/Project/MediaAccess.h"
#include "Core/GeneralResults.h"
#include "Core/Text.h"
#include "MediaFramework/MediaType.h"

#include <algorithm>
#include <functional>
#include <string_view>

namespace BE
{
namespace
{
using noxcore::Failed;
using noxcore::Result;
using noxmediatypes::FrameRate;
using noxmediatypes::TickTime;

constexpr std::string_view kFingerprintTag = "SequenceAudio";
constexpr TickTime kOneSecond{noxmediatypes::kTicksPerSecond};

/// A clip item of a track that is heard, with what it plays.
struct HeardClip
{
    ZEP::InterfaceRef<ITrackItem> item;
    ZEP::InterfaceRef<IClip> clip;
    ZEP::InterfaceRef<IMasterClip> masterClip;
};

bool IsHeard(const ZEP::InterfaceRef<ITrack>& inTrack)
{
    const ZEP::InterfaceRef<ITrackState> state(inTrack);
    return !state || (!state->IsMuted() && !state->IsDisabled());
}

/// Calls inVisit for every clip item of the audio tracks that are heard, in track and time order.
void ForEachHeardClip(ISequence& inSequence, const std::function<void(const HeardClip&)>& inVisit)
{
    const ZEP::InterfaceRef<ITrackGroup> group = inSequence.GetTrackGroup(MF::kMediaType_Audio);
    if (!group)
        return;
    for (const ZEP::InterfaceRef<ITrack>& track : group->GetTracks())
    {
        if (!track || !IsHeard(track))
            continue;
        for (const ZEP::InterfaceRef<ITrackItem>& item : track->GetTrackItems())
        {
            if (!item || item->GetItemType() != TrackItemType::Clip)
                continue;
            const ZEP::InterfaceRef<IClipTrackItem> clipItem(item);
            const ZEP::InterfaceRef<IChildClip> child = clipItem ? clipItem->GetChildClip() : nullptr;
            if (!child || !child->GetClip() || !child->GetMasterClip())
                continue;
            inVisit({item, child->GetClip(), child->GetMasterClip()});
        }
    }
}

template <class T>
void Append(std::vector<std::uint8_t>& ioBytes, const T& inValue)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&inValue);
    ioBytes.insert(ioBytes.end(), bytes, bytes + sizeof inValue);
}

void AppendText(std::vector<std::uint8_t>& ioBytes, std::u16string_view inText)
{
    Append(ioBytes, static_cast<std::uint64_t>(inText.size()));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(inText.data());
    ioBytes.insert(ioBytes.end(), bytes, bytes + inText.size() * sizeof(char16_t));
}

/// What a clip of the medium plays: the project's source of its first audio stream, else that stream as the
/// medium's importer gives it; empty for a medium that is offline or has no audio.
ZEP::InterfaceRef<AR::IAudioSource> FirstAudioOf(IMedia& inMedia)
{
    if (const ZEP::InterfaceRef<IMediaAudioSources> sources{ZEP::InterfaceRef<IMedia>(&inMedia)}; sources)
        if (ZEP::InterfaceRef<AR::IAudioSource> source = sources->GetAudioSource(0))
            return source;
    const ZEP::InterfaceRef<IMediaInfo> info = inMedia.GetMediaInfo();
    return info ? ZEP::InterfaceRef<AR::IAudioSource>(info->GetStreams(MF::kMediaType_Audio, 0)) : nullptr;
}

/// The clip's playback speed is 1 when one second of the item is one second of its source.
bool PlaysAtNormalSpeed(IClip& inClip)
{
    return inClip.ToSourceTime(kOneSecond) - inClip.ToSourceTime(noxmediatypes::kTime_Zero) == kOneSecond;
}

/// The mix of inSequence at inRate in inChannels channels; nested sequences are mixed in at the same rate.
Result BuildMix(ISequence& inSequence, FrameRate inRate, std::uint32_t inChannels,
                const ZEP::InterfaceRef<AR::IAudioRenderContext>& inContext, std::uint32_t inDepth,
                ZEP::InterfaceRef<AR::AudioMixer>& outMix)
{
    if (inDepth >= kMaxFingerprintDepth)
        return noxcore::kResultInvalidArgument;
    auto mix = ZEP::MakeObject<AR::AudioMixer>(inRate, inChannels);
    Result result = noxcore::kResultSuccess;
    ForEachHeardClip(inSequence, [&](const HeardClip& inClip) {
        if (Failed(result))
            return;
        ZEP::InterfaceRef<AR::IAudioGenerator> generator;
        if (const ZEP::InterfaceRef<ISequence> nested = inClip.masterClip->GetSequence())
        {
            ZEP::InterfaceRef<AR::AudioMixer> nestedMix;
            result = BuildMix(*nested, inRate, inChannels, inContext, inDepth + 1, nestedMix);
            generator = ZEP::InterfaceRef<AR::IAudioGenerator>(nestedMix);
        }
        else if (const ZEP::InterfaceRef<IMedia> media = inClip.masterClip->GetMedia())
        {
            if (const ZEP::InterfaceRef<AR::IAudioSource> audio = FirstAudioOf(*media))
                result = AR::AudioRendererFactory::CreateAudioStreamRenderer(inContext, inRate, audio, AR::kAllChannels,
                                                                             1.0, {}, &generator);
        }
        if (Failed(result) || !generator)
            return;
        if (!PlaysAtNormalSpeed(*inClip.clip))
        {
            result = noxcore::kResultNotOffered;
            return;
        }
        result = mix->AddInput({.generator = generator,
                                .start = inClip.item->GetStart(),
                                .end = inClip.item->GetEnd(),
                                .inputStart = inClip.clip->ToSourceTime(noxmediatypes::kTime_Zero)});
    });
    if (Failed(result))
        return result;
    outMix = mix;
    return result;
}

void AppendFingerprint(ISequence& inSequence, FrameRate inRate, const noxmediatypes::AudioChannelLayout& inLayout,
                       std::uint32_t inDepth, std::vector<std::uint8_t>& ioBytes)
{
    if (inDepth >= kMaxFingerprintDepth)
        return;
    ioBytes.insert(ioBytes.end(), kFingerprintTag.begin(), kFingerprintTag.end());
    Append(ioBytes, inRate.GetTicksPerFrame());
    Append(ioBytes, static_cast<std::uint32_t>(inLayout.size()));
    for (const noxmediatypes::AudioChannelDescription& channel : inLayout)
        Append(ioBytes, channel.mChannelLabel);
    ForEachHeardClip(inSequence, [&](const HeardClip& inClip) {
        Append(ioBytes, inClip.item->GetStart().GetTicks());
        Append(ioBytes, inClip.item->GetEnd().GetTicks());
        Append(ioBytes, inClip.clip->ToSourceTime(noxmediatypes::kTime_Zero).GetTicks());
        Append(ioBytes, inClip.clip->ToSourceTime(kOneSecond).GetTicks());
        if (const ZEP::InterfaceRef<ISequence> nested = inClip.masterClip->GetSequence())
        {
            AppendFingerprint(*nested, inRate, inLayout, inDepth + 1, ioBytes);
        }
        else if (const ZEP::InterfaceRef<IMedia> media = inClip.masterClip->GetMedia())
        {
            AppendText(ioBytes, media->GetDisplayPath());
            if (const ZEP::InterfaceRef<IMediaInfo> info = media->GetMediaInfo())
            {
                AppendText(ioBytes, info->GetInstanceString());
                Append(ioBytes, info->GetContentState());
            }
        }
    });
}
} // namespace

SequenceAudioRenderable::SequenceAudioRenderable(ZEP::InterfaceRef<ISequence> inSequence, FrameRate inRate,
                                                 noxmediatypes::AudioChannelLayout inLayout)
    : mSequence(std::move(inSequence)), mRate(inRate), mLayout(std::move(inLayout))
{
}

TickTime SequenceAudioRenderable::GetDuration()
{
    TickTime end = noxmediatypes::kTime_Zero;
    ForEachHeardClip(*mSequence, [&](const HeardClip& inClip) { end = std::max(end, inClip.item->GetEnd()); });
    return end;
}

std::uint32_t SequenceAudioRenderable::GetNumChannels()
{
    return static_cast<std::uint32_t>(mLayout.size());
}

Result SequenceAudioRenderable::PrepareRender(noxmediatypes::RenderQuality inQuality, const TickTime&,
                                              ZEP::InterfaceRef<MF::IAbort> inAbort)
{
    if (inAbort && inAbort->IsAborted())
        return noxcore::kResultCancelled;
    ZEP::InterfaceRef<AR::IAudioGenerator> check;
    return CreateStreamRenderer(ZEP::MakeObject<AR::AudioRenderContext>(inQuality), &check);
}

Result SequenceAudioRenderable::CreateStreamRenderer(ZEP::InterfaceRef<AR::IAudioRenderContext> inContext,
                                                     ZEP::InterfaceRef<AR::IAudioGenerator>* outRenderer)
{
    if (!inContext || outRenderer == nullptr)
        return noxcore::kResultInvalidArgument;
    const AR::RenderContextSetUp setUp(*inContext);
    ZEP::InterfaceRef<AR::AudioMixer> mix;
    const Result result = BuildMix(*mSequence, mRate, GetNumChannels(), inContext, 0, mix);
    if (Failed(result))
        return result;
    *outRenderer = ZEP::InterfaceRef<AR::IAudioGenerator>(mix);
    return result;
}

void SequenceAudioRenderable::GetFingerprint(std::vector<std::uint8_t>& ioBytes, std::uint32_t inDepth)
{
    AppendFingerprint(*mSequence, mRate, mLayout, inDepth, ioBytes);
}
} // namespace BE
