#pragma once
// The file-backed audio source (AudioSourceFileImpl.h) that conforms the audio stream of an opened media file into
// a ".cfa" at the rate the caller asks for. The file importer makes one for a stream that needs conforming and puts
// it in the conformed-audio source pool (AudioSourcePool.h), so that the same media, stream, rate and settings get
// the same source again. The audio source queue (AudioSourceQueue.h) calls ProcessStep over and over: each step
// reads the stream, resamples it when its rate differs, writes one block and feeds it to the peak file. Meanwhile
// the source plays at once: blocks already written come from the file, the others from the stream (when it must be
// read in order). When every block is in the file, the files are moved into place, registered with the media-cache
// path service for later runs, and the end is announced.
//
//     const auto source = ML::ConformedAudioSourceFile::Create(stream, settings, kFrameRate_Audio48000, title,
//                                                              contentState, documentID, mediaPath, 0, station);
//     ZEP::InterfaceRef<AR::IAudioSourceFile>(source)->ProcessNow({}, {});   // or QueueProcessing()
//
// Notices, posted to the user-interface thread: AudioConformationStarted, AudioConformationProgress (at most every
// kConformProgressInterval), AudioConformationFinished to the step's station (the conformed-audio station when it
// is empty); AR::AudioWaveformChangedMessage to the station of the importer that owns the stream.
//
// Ownership: the source keeps its stream, settings and the media's identity for its life. What a conform makes (the
// reader, buffers, resampler, output file) lives only while it runs. The files outlive the source unless it is
// marked to discard them: a source that never finished a conform, or whose conform failed.
// Threads: one step at a time (the base's busy guard); the conform members are touched only by the step and by
// FinishProcessing, which the base runs only while no step does. Reads come from any thread; mDirectReadMutex guards
// the resampler of the reads of unwritten blocks. CloseFiles from the back end during a conform only sets a flag.
#include "AudioRenderer/AudioResampler.h"
#include "Core/Guid.h"
#include "Core/ImmutableString.h"
#include "Core/RecursiveMutex.h"
#include "Core/Result.h"
#include "Core/Text.h"
#include "Foundation/File.h"
#include "IntakeHub/Export.h"
#include "ML/Inc/Importer/AudioSourceFileImpl.h"
#include "MediaFramework/BinaryData.h"
#include "Messaging/Message.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

namespace ML
{
/// The shortest time between two progress notices of a conform.
constexpr std::chrono::milliseconds kConformProgressInterval{500};
/// Output frames made by one call of the conform's resampler.
constexpr std::uint32_t kConformResampleFrames = 512;

class INTAKEHUB_API AudioConformationStarted final : public ZEP::MessageImpl<AudioConformationStarted>,
                                                     public ZEP::Allocated<AudioConformationStarted>
{
public:
    explicit AudioConformationStarted(UTF16String inTitle) : mTitle(std::move(inTitle)) {}
    UTF16String mTitle;
};

class INTAKEHUB_API AudioConformationProgress final : public ZEP::MessageImpl<AudioConformationProgress>,
                                                      public ZEP::Allocated<AudioConformationProgress>
{
public:
    AudioConformationProgress(UTF16String inTitle, float inProgress) : mTitle(std::move(inTitle)), mProgress(inProgress)
    {
    }
    UTF16String mTitle;
    float mProgress; // the stream's time read so far over its duration, 0 to 1
};

/// Posted when a conform ends with its files in place (whatever its result), and when one is given up.
class INTAKEHUB_API AudioConformationFinished final : public ZEP::MessageImpl<AudioConformationFinished>,
                                                      public ZEP::Allocated<AudioConformationFinished>
{
public:
    explicit AudioConformationFinished(UTF16String inTitle) : mTitle(std::move(inTitle)) {}
    UTF16String mTitle;
};

class INTAKEHUB_API AudioConformationInitStarted final : public ZEP::MessageImpl<AudioConformationInitStarted>,
                                                         public ZEP::Allocated<AudioConformationInitStarted>
{
};

class INTAKEHUB_API AudioConformationInitEnded final : public ZEP::MessageImpl<AudioConformationInitEnded>,
                                                       public ZEP::Allocated<AudioConformationInitEnded>
{
};

class INTAKEHUB_API ConformedAudioSourceFile final : public AudioSourceFileImpl
{
public:
    ZEP_CLASS_ID("{2F0649F1-F998-4657-A02A-C53A9A4DF917}")

    /// A source attached to the conformed file at inExistingPath when that file is complete and made for this
    /// media, else set up for a new file. A failure of the set-up stands in the object's error state: an object is
    /// always given, except that a stream without MF::ISource throws ZEP::NullInterfaceException and a violated
    /// input contract (no stream, no rate, no source station) throws the contract error.
    static ZEP::InterfaceRef<AR::IAudioSource> Create(
        const UTF16String& inExistingPath, ZEP::InterfaceRef<AR::IAudioSource> inSource,
        const MF::BinaryData& inSettings, const noxmediatypes::FrameRate& inFrameRate, const UTF16String& inTitle,
        const noxcore::utility::Guid& inContentStateID, const noxcore::utility::Guid& inDocumentID,
        const UTF16String& inMediaPath, std::uint64_t inStreamIndex,
        const noxcore::utility::ImmutableString& inSourceStation);
    /// The same, set up for the complete file that earlier runs registered, or a new one with a unique name.
    static ZEP::InterfaceRef<AR::IAudioSource> Create(ZEP::InterfaceRef<AR::IAudioSource> inSource,
                                                      const MF::BinaryData& inSettings,
                                                      const noxmediatypes::FrameRate& inFrameRate,
                                                      const UTF16String& inTitle,
                                                      const noxcore::utility::Guid& inContentStateID,
                                                      const noxcore::utility::Guid& inDocumentID,
                                                      const UTF16String& inMediaPath, std::uint64_t inStreamIndex,
                                                      const noxcore::utility::ImmutableString& inSourceStation);

    /// AudioConformationInitStarted and AudioConformationInitEnded to the conformed-audio station.
    static void PostInitStarted();
    static void PostInitEnded();

    ~ConformedAudioSourceFile() override;

    noxcore::Result QueryInterfaceRaw(const noxcore::utility::Guid& inID, void** outInterface) noexcept override;

    // AudioSourceImpl
    /// One block of the conform: kProcessStep_More, kProcessStep_Finished, kProcessStep_Failed (also on a source
    /// that failed before), or kProcessStep_Aborted when inAbort is set.
    std::int32_t ProcessStep(bool inAbort, const noxcore::utility::ImmutableString& inStation) override;
    noxcore::utility::ImmutableString GetProcessingStation() override;
    /// Gives up a conform that will not complete; files that are not complete are marked for deletion.
    void FinishProcessing(bool inNotify) override;
    std::uint64_t GetStreamIndex() override;

    // AudioSourceFileImpl
    void GetDocumentID(noxcore::utility::Guid& outID) override;
    void GetIdentityGuid(noxcore::utility::Guid& outID) override;
    /// Reads the block from the stream, through the seekable resampler when the rates differ.
    noxcore::Result FillUnprocessedBlock(std::uint64_t inFirstFrame, AR::AudioBuffer& ioBuffer) override;
    void GetInstanceString(UTF16String& outInstance) override;
    void MarkFilesForDeletion() override;
    /// With the side-by-side preference on and the media present: attempt 0 is the media's folder and attempt 1
    /// the audio cache folder; otherwise attempt 0 is the audio cache folder.
    noxcore::Result GetCacheDirectory(std::int32_t inAttempt, UTF16String& outDirectory) override;
    noxcore::Result GetCacheFilePaths(UTF16String& outFilePath, UTF16String& outPeakPath) override;
    void RegisterCacheFiles() override;

    // AR::IAudioSourceFile
    /// Takes the source out of the pool, then the base's.
    void ReleaseProcessing() override;
    /// Lets go of the stream, then the base's.
    noxcore::Result CopyFiles(const UTF16String& inUnused, const UTF16String& inDestination) override;

    // BE::IFileOwner
    /// Put off while a conform runs: the end of the conform tells the back end's file cache.
    void CloseFiles() override;
    noxcore::Result ReopenFiles() override;
    /// Waits for a running step, then deletes both files.
    noxcore::Result DeleteFiles() override;

    /// The extension under which the media-cache path service keeps a kind of file at a rate: "cfa48000".
    static UTF16String CacheKey(const char16_t* inKind, const noxmediatypes::FrameRate& inRate);

protected:
    bool IsWritingUnderWay() override;

private:
    class Conform;
    class DirectReader;

    ConformedAudioSourceFile();

    noxcore::Result Init(const UTF16String& inExistingPath, bool inUnique, ZEP::InterfaceRef<AR::IAudioSource> inSource,
                         const MF::BinaryData& inSettings, const noxmediatypes::FrameRate& inFrameRate,
                         const UTF16String& inTitle, const noxcore::utility::Guid& inContentStateID,
                         const noxcore::utility::Guid& inDocumentID, const UTF16String& inMediaPath,
                         std::uint64_t inStreamIndex, const noxcore::utility::ImmutableString& inSourceStation);
    std::int32_t Step(const noxcore::utility::ImmutableString& inStation);
    /// The next frames of the stream into ioBuffer, silent past its end.
    noxcore::Result ReadSource(Conform& ioConform, AR::AudioBuffer& ioBuffer);
    /// Fills the block from the resampler, reading the stream as the resampler asks.
    noxcore::Result ResampleBlock(Conform& ioConform);
    void PostProgressWhenDue(Conform& ioConform, const noxcore::utility::ImmutableString& inStation);
    /// The end of a conform, with kProcessStep_Finished or kProcessStep_Failed: files finished in place, or gone.
    std::int32_t Complete(std::int32_t inResult, const noxcore::utility::ImmutableString& inStation);
    void Fail(noxcore::Result inError, const noxcore::utility::ImmutableString& inStation);
    void RemoveFromPool();
    void DeleteOwnFiles();

    // Given at creation and kept.
    ZEP::InterfaceRef<AR::IAudioSource> mSource;
    MF::BinaryData mSettings;
    UTF16String mMediaPath;
    std::uint64_t mStreamIndex = 0;
    noxcore::utility::ImmutableString mSourceStation;
    noxcore::utility::Guid mDocumentID;
    noxcore::utility::Guid mContentStateID;
    UTF16String mTitle;

    std::atomic<bool> mConforming{false};
    std::atomic<bool> mDiscardFiles{false};
    std::atomic<bool> mFilesClosed{false};

    std::unique_ptr<Conform> mConform; // touched by the step and by FinishProcessing only

    std::mutex mDirectReadMutex;
    std::unique_ptr<DirectReader> mDirectReader; // guarded by mDirectReadMutex; null when the rates agree
};
} // namespace ML
