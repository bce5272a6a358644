// The source objects that the application asks a file importer for, one for each stream.
#include "ML/Inc/Importer/FileImporter.h"

#include "AudioRenderer/AudioResampler.h"
#include "AudioRenderer/AudioSource.h"
#include "Core/Contract.h"
#include "Core/GeneralResults.h"
#include "Foundation/Exceptions.h"
#include "IntakeHub/FileOpenExclusion.h"
#include "ML/Inc/Importer/AudioSourcePool.h"
#include "ML/Inc/Importer/ConformedAudioSourceFile.h"
#include "ML/Inc/Importer/ImportedAudioSource.h"
#include "ML/Inc/Importer/ImporterModule.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "ML/Inc/Importer/NullAudioSource.h"
#include "MediaFramework/MediaType.h"

namespace ML
{
using Members = ZEP::SharedObject<FileImporterMembers>;

namespace
{
/// The stream can be imported at the rate: at its own rate, or through a seekable resampler, and only when it does
/// not support random access (a stream that does is better served from a conformed file).
bool CanImportAt(const ZEP::InterfaceRef<AR::IAudioSource>& inStream, const noxmediatypes::FrameRate& inRate)
{
    noxmediatypes::FrameRate streamRate;
    inStream->GetFrameRate(streamRate);
    // The factory is asked only when the two rates differ, since equal rates need no resampler.
    const bool rateServed =
        streamRate == inRate || AR::AudioResamplerFactory::IsSpecializedResamplerAvailable(streamRate, inRate);
    const ZEP::InterfaceRef<AR::ISequentialAudioSource> sequential(inStream);
    return rateServed && !sequential->SupportsRandomAccess();
}

ZEP::InterfaceRef<MF::ISource> AsSource(const ZEP::InterfaceRef<AR::IAudioSource>& inSource)
{
    return ZEP::InterfaceRef<MF::ISource>(inSource);
}
} // namespace

// Video hands out the importer's own stream, while audio goes through CreateAudioSource, which may
// wrap, pool or conform it. The key, rate and label matter to audio alone. The index counts
// streams of the given media type, not stream groups.
noxcore::Result FileImporter::CreateSourceForStream(const noxcore::utility::Guid& inMediaType, std::uint64_t inIndex,
                                                    const MF::BinaryData& inMediaKey,
                                                    const noxmediatypes::FrameRate& inFrameRate,
                                                    const UTF16String& inLabel,
                                                    ZEP::InterfaceRef<MF::ISource>& outSource)
{
    if (inMediaType == MF::kMediaType_Video)
    {
        NOX_INPUT_CONTRACT_NAMED(inIndex < GetStreamCount(MF::kMediaType_Video), "inIndex < mVideoStreams.size()",
                                 "ML::FileImporter::CreateSourceForStream");
        // The stream is its own source; an empty slot gives an empty source.
        outSource = GetStreams(MF::kMediaType_Video, inIndex);
        return kResultImporterSuccess;
    }
    if (inMediaType == MF::kMediaType_Audio)
        return CreateAudioSource(inIndex, inMediaKey, inFrameRate, inLabel, outSource);
    // Any other media type succeeds with outSource left as the caller passed it, so success alone
    // does not prove that there is a source.
    return kResultImporterSuccess;
}

// Tries the cheapest answer first: a silent source while the importer is pending, then one already
// in the pool, then a direct import of the stream, and last a conformed file. The index must be
// below the audio stream count and the rate must not be zero. Unlike video, an empty stream slot
// throws.
noxcore::Result FileImporter::CreateAudioSource(std::uint64_t inIndex, const MF::BinaryData& inMediaKey,
                                                const noxmediatypes::FrameRate& inFrameRate, const UTF16String& inLabel,
                                                ZEP::InterfaceRef<MF::ISource>& outSource)
{
    NOX_INPUT_CONTRACT_NAMED(inIndex < GetStreamCount(MF::kMediaType_Audio), "inIndex < mAudioStreams.size()",
                             "ML::FileImporter::CreateSourceForStream");
    NOX_INPUT_CONTRACT_NAMED(!inFrameRate.IsZero(), "inFrameRate > noxmediatypes::kFrameRate_Zero",
                             "ML::FileImporter::CreateSourceForStream");

    const ZEP::InterfaceRef<AR::IAudioSource> stream(GetStreams(MF::kMediaType_Audio, inIndex));
    if (!stream)
        throw ZEP::NullInterfaceException();
    const bool suppressed = GetSuppressAudioConforming();
    noxmediatypes::FrameRate targetRate = inFrameRate;
    // Without conforming the source runs at the stream's own rate: a request for 48000 on a 44100
    // stream gives a target of 44100, and the pool is searched and filled at that rate.
    if (suppressed)
        stream->GetFrameRate(targetRate);
    // Titles go by stream group, so the audio index has to be translated first.
    const UTF16String title = GetTitle(AudioStreamGroupIndex(inIndex));
    const ZEP::StationID station = GetStationID();

    UTF16String instanceString;
    noxcore::utility::Guid documentID;
    noxcore::utility::Guid contentStateID;
    {
        // The three values are copied in one read access so that they belong together, and the
        // block ends that access before the longer work of creating a source.
        const Members::ReadPtr members(mMembers, "SharedObject/FileImporter::CreateSourceForStream");
        instanceString = members->mInstanceString;
        documentID = members->mDocumentID;
        contentStateID = members->mContentStateID;
    }

    if (GetIsPending())
    {
        ZEP::InterfaceRef<AR::IAudioSource> silent;
        const noxcore::Result result =
            NullAudioSource::Create(stream, inMediaKey, targetRate, silent, title, instanceString, inIndex, station);
        outSource = AsSource(silent);
        return result;
    }

    // Source creation waits for an open of the same file, and the other way round.
    const IntakeHub::FileOpenExclusion exclusion(instanceString);
    // The exclusion above lives until the function returns, so the search, the creation and the
    // adding to the pool all happen under it.
    const ZEP::InterfaceRef<AudioSourcePool> pool = AudioSourcePool::Create();
    noxmediatypes::TickTime duration;
    ZEP::InterfaceRef<MF::ISource>(stream)->GetDuration(duration);
    noxmediatypes::AudioChannelLayout layout;
    stream->GetChannelLayout(layout);
    // The content state is part of the search, so a source made from earlier content of the file
    // does not match. The label is not: a hit is returned whatever inLabel says.
    if (const AudioSourceRef found =
            pool->FindAudioSource(documentID, inIndex, targetRate, duration, contentStateID, inMediaKey, layout))
    {
        outSource = ZEP::InterfaceRef<MF::ISource>(found);
        return kResultImporterSuccess;
    }

    // The duration is asked of the new source, not of the stream it was made from.
    const auto addToPool = [&](const ZEP::InterfaceRef<AR::IAudioSource>& inSource,
                               const noxmediatypes::FrameRate& inRate) {
        noxmediatypes::TickTime sourceDuration;
        ZEP::InterfaceRef<MF::ISource>(inSource)->GetDuration(sourceDuration);
        pool->AddAudioSource(AudioSourceRef(inSource), documentID, inIndex, inRate, sourceDuration, contentStateID,
                             inMediaKey);
    };

    // With conforming allowed, a 44100 stream asked for at 48000 is imported directly only if the
    // plug-in avoids conforming, a specialized resampler serves that pair of rates and the stream
    // lacks random access. Otherwise it is conformed.
    if (suppressed || (Capabilities().avoidAudioConform != 0 && CanImportAt(stream, targetRate)))
    {
        ZEP::InterfaceRef<AR::IAudioSource> imported;
        const noxcore::Result result =
            ImportedAudioSource::Create(stream, inMediaKey, inLabel, targetRate, imported, title, contentStateID,
                                        documentID, instanceString, inIndex, station, GetFlags().mCanProvidePeakAudio);
        // On failure outSource stays untouched and nothing is pooled. A result that is not
        // negative is passed on unchanged.
        if (result < 0)
            return result;
        outSource = AsSource(imported);
        addToPool(imported, targetRate);
        return result;
    }

    // A conformed source whose set-up failed is still handed out, in its error state, but not pooled.
    const ZEP::InterfaceRef<AR::IAudioSource> conformed =
        inLabel.empty()
            ? ConformedAudioSourceFile::Create(stream, inMediaKey, inFrameRate, title, contentStateID, documentID,
                                               instanceString, inIndex, station)
            : ConformedAudioSourceFile::Create(inLabel, stream, inMediaKey, inFrameRate, title, contentStateID,
                                               documentID, instanceString, inIndex, station);
    // Suppressed conforming has returned by now, so targetRate still equals inFrameRate and the
    // source is pooled at the rate that was searched for.
    outSource = AsSource(conformed);
    if (!conformed)
        return noxcore::kResultBusy; // no source at all is not a success
    if (ZEP::InterfaceRef<AR::IAudioSourceFile>(conformed)->GetErrorState() >= 0)
        addToPool(conformed, inFrameRate);
    // Success is also returned for a source in its error state, so a caller that cares must ask
    // the source itself.
    return kResultImporterSuccess;
}

// Finds the first group that holds the audio stream. With groups of audio 0 and audio 1, index 1
// gives group 1, while index 2 matches none and gives 2, the group count, which is one past the
// last group and not kStreamIndexNone.
std::uint64_t FileImporter::AudioStreamGroupIndex(std::uint64_t inAudioIndex)
{
    const std::uint64_t groups = GetStreamGroupCount();
    for (std::uint64_t group = 0; group < groups; ++group)
    {
        // Both start as none for each group, so that an index from the group before cannot carry
        // over.
        std::uint64_t audio = kStreamIndexNone;
        std::uint64_t video = kStreamIndexNone;
        GetStreamGroupIndices(group, audio, video);
        if (audio == inAudioIndex)
            return group;
    }
    return groups;
}
} // namespace ML
