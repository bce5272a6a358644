#pragma once
// The audio source handed out for an audio stream while its importer is still pending: it describes the stream
// (layout, the target rate, duration) like any other source, but every read answers silence, it never needs
// processing and it owns no files. Once the importer is no longer pending, later requests get a real source.
//
//     ZEP::InterfaceRef<AR::IAudioSource> source;
//     ML::NullAudioSource::Create(stream, settings, rate, source, title, path, index, station);
//
// Threads: set up by Create before it is shared; afterwards any thread, reads included (nothing changes).
#include "AudioRenderer/AudioSource.h"
#include "Core/ImmutableString.h"
#include "Core/Text.h"
#include "IntakeHub/Export.h"
#include "ML/Inc/Importer/AudioSourceImpl.h"
#include "MediaFramework/BinaryData.h"

#include <cstdint>

namespace ML
{
class INTAKEHUB_API NullAudioSource final : public AudioSourceImpl
{
public:
    ZEP_CLASS_ID("{30154C11-BA1D-477C-AAE7-E65828B1A707}")

    /// Makes a source that describes inSource at inTargetRate. On success outSource is the new source; the result
    /// is that of the set-up. A missing source or an empty station is an input contract violation; the title, path
    /// and index are not used.
    static noxcore::Result Create(ZEP::InterfaceRef<AR::IAudioSource> inSource, const MF::BinaryData& inSettings,
                                  const noxmediatypes::FrameRate& inTargetRate,
                                  ZEP::InterfaceRef<AR::IAudioSource>& outSource, const UTF16String& inTitle,
                                  const UTF16String& inMediaPath, std::uint64_t inStreamIndex,
                                  const noxcore::utility::ImmutableString& inSourceStation);

    noxcore::Result QueryInterfaceRaw(const noxcore::utility::Guid& inID, void** outInterface) noexcept override;

    // AudioSourceImpl: nothing to process.
    /// Finished at once.
    std::int32_t ProcessStep(bool inAbort, const noxcore::utility::ImmutableString& inStation) override;
    void SetProcessingComplete() override;
    void FinishProcessing(bool inNotify) override;

    // AR::IAudioSource: silence everywhere.
    noxcore::Result GetAudio(const MF::BinaryData& inSettings, AR::AudioBuffer& ioBuffer,
                             const noxmediatypes::TickTime& inStart, bool inDoNotCache) override;

    // AR::IAsyncAudioSource: silence, never a dropout.
    void PrefetchAudio(const noxmediatypes::TickTime& inStart, std::uint32_t inFrames) override;
    noxcore::Result GetPrefetchedAudioRealTime(const noxmediatypes::TickTime& inStart,
                                               AR::AudioBuffer& ioBuffer) override;
    noxcore::Result GetPrefetchedAudio(const noxmediatypes::TickTime& inStart, AR::AudioBuffer& ioBuffer) override;

    // AR::IAudioSourceFile: complete, with no files.
    bool IsProcessingComplete(bool inAcceptOnDemand) override;
    void AddFilesToBackend(std::uint64_t inArgument) override;
    void AddFilesToBackendForKey(const noxcore::utility::ImmutableString& inKey, std::uint32_t inValue) override;
    void GetFilePath(UTF16String& outPath) override;
    void GetPeakFilePath(UTF16String& outPath) override;
    /// Answers 0 at once.
    noxcore::Result ProcessNow(ZEP::InterfaceRef<MF::IAbort> inAbort,
                               const noxcore::utility::ImmutableString& inStation) override;
    /// Leaves outSize unwritten.
    noxcore::Result GetFileSize(std::uint64_t& outSize) override;
    noxcore::Result CopyFiles(const UTF16String& inUnused, const UTF16String& inDestination) override;
    noxcore::Result UpdatePeakFileGuid() override;

private:
    NullAudioSource() = default;

    noxcore::Result Init(ZEP::InterfaceRef<AR::IAudioSource> inSource, const MF::BinaryData& inSettings,
                         const noxmediatypes::FrameRate& inTargetRate,
                         const noxcore::utility::ImmutableString& inSourceStation);

    ZEP::InterfaceRef<AR::IAudioSource> mSource; // the importer's audio stream
    MF::BinaryData mSettings;
};
} // namespace ML
