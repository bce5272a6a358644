/*
 * Gives silence with the length and channel layout of another source. Creation wraps that source
 * and hands the new one out only if its set-up succeeded; from then on every read zeroes the
 * caller's buffer and reports success. It counts as fully processed from the start, so the
 * processing calls have no work to do. It has no files of its own: the paths come back empty and
 * the file operations succeed without acting.
 */
#include "ML/Inc/Importer/NullAudioSource.h"

#include "Core/Contract.h"
#include "ML/Inc/Importer/ImporterResults.h"

namespace ML
{
using noxcore::Result;
using noxcore::utility::ImmutableString;
using noxmediatypes::FrameRate;
using noxmediatypes::TickTime;

Result NullAudioSource::Create(ZEP::InterfaceRef<AR::IAudioSource> inSource, const MF::BinaryData& inSettings,
                               const FrameRate& inTargetRate, ZEP::InterfaceRef<AR::IAudioSource>& outSource,
                               const UTF16String& /*inTitle*/, const UTF16String& /*inMediaPath*/,
                               std::uint64_t /*inStreamIndex*/, const ImmutableString& inSourceStation)
{
    // Held by a reference from the start, so a failed Init releases the object on return and
    // leaves outSource as it was.
    const ZEP::InterfaceRef<NullAudioSource> source(new NullAudioSource());
    const Result result = source->Init(std::move(inSource), inSettings, inTargetRate, inSourceStation);
    if (result >= 0)
        outSource = source;
    return result;
}

Result NullAudioSource::Init(ZEP::InterfaceRef<AR::IAudioSource> inSource, const MF::BinaryData& inSettings,
                             const FrameRate& inTargetRate, const ImmutableString& inSourceStation)
{
    NOX_INPUT_CONTRACT(inSource != NULL); // NOLINT(modernize-use-nullptr): the report names it so
    NOX_INPUT_CONTRACT(!inSourceStation.IsEmpty());
    mSource = std::move(inSource);
    // Duration and layout come from the wrapped source, while the base is set up with the
    // requested target rate.
    const ZEP::InterfaceRef<MF::ISource> media(mSource);
    TickTime duration;
    media->GetDuration(duration);
    noxmediatypes::AudioChannelLayout layout;
    mSource->GetChannelLayout(layout);
    const Result result = AudioSourceImpl::Init(layout, inTargetRate, duration);
    if (result < 0)
    {
        SetErrorState(result, GetProcessingStation());
        return result;
    }
    mSettings = inSettings;
    // The whole duration is marked as processed at once, since no step will ever advance it. This
    // follows the base's Init, which is given the duration.
    SetProcessedTime(mDuration);
    mBlockCache->SetSize(mBlockCount);
    return kResultImporterSuccess;
}

Result NullAudioSource::QueryInterfaceRaw(const noxcore::utility::Guid& inID, void** outInterface) noexcept
{
    return QueryWithClassID<AudioSourceImpl>(*this, inID, outInterface);
}

// An abort makes no difference: there is nothing left to stop.
std::int32_t NullAudioSource::ProcessStep(bool /*inAbort*/, const ImmutableString& /*inStation*/)
{
    return kProcessStep_Finished;
}

void NullAudioSource::SetProcessingComplete() {}

void NullAudioSource::FinishProcessing(bool /*inNotify*/) {}

// The start time is ignored, so a read beyond the end is silent and successful as well.
Result NullAudioSource::GetAudio(const MF::BinaryData& /*inSettings*/, AR::AudioBuffer& ioBuffer,
                                 const TickTime& /*inStart*/, bool /*inDoNotCache*/)
{
    ioBuffer.Zero();
    return kResultImporterSuccess;
}

void NullAudioSource::PrefetchAudio(const TickTime& /*inStart*/, std::uint32_t /*inFrames*/) {}

// Never reports a dropout, because silence does not depend on an earlier prefetch.
Result NullAudioSource::GetPrefetchedAudioRealTime(const TickTime& /*inStart*/, AR::AudioBuffer& ioBuffer)
{
    ioBuffer.Zero();
    return ZEP::kResultSuccess;
}

Result NullAudioSource::GetPrefetchedAudio(const TickTime& /*inStart*/, AR::AudioBuffer& ioBuffer)
{
    ioBuffer.Zero();
    return ZEP::kResultSuccess;
}

bool NullAudioSource::IsProcessingComplete(bool /*inAcceptOnDemand*/)
{
    return true;
}

void NullAudioSource::AddFilesToBackend(std::uint64_t /*inArgument*/) {}

void NullAudioSource::AddFilesToBackendForKey(const ImmutableString& /*inKey*/, std::uint32_t /*inValue*/) {}

// Cleared, so that no earlier text in the caller's string passes for a path.
void NullAudioSource::GetFilePath(UTF16String& outPath)
{
    outPath.clear();
}

void NullAudioSource::GetPeakFilePath(UTF16String& outPath)
{
    outPath.clear();
}

// The abort object is let go without being asked, as the work is already done.
Result NullAudioSource::ProcessNow(ZEP::InterfaceRef<MF::IAbort> inAbort, const ImmutableString& /*inStation*/)
{
    inAbort.Reset();
    return ZEP::kResultSuccess;
}

Result NullAudioSource::GetFileSize(std::uint64_t& /*outSize*/)
{
    return kResultImporterSuccess;
}

Result NullAudioSource::CopyFiles(const UTF16String& /*inUnused*/, const UTF16String& /*inDestination*/)
{
    return kResultImporterSuccess;
}

Result NullAudioSource::UpdatePeakFileGuid()
{
    return kResultImporterSuccess;
}
} // namespace ML
