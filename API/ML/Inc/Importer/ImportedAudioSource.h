#pragma once
// The audio source that serves one audio stream of an opened media file straight from the importer's audio stream
// (AudioImporterStream.h), without conforming it into a ".cfa": blocks of kAudioBlockFrames frames are read from the
// stream, at its own rate or through a seekable resampler at the requested rate, and kept in the block cache of the
// base. The file importer makes it when conforming is suppressed, or when the plug-in asks not to be conformed and
// its audio can be served at the rate asked for.
//
//     ZEP::InterfaceRef<AR::IAudioSource> source;
//     ML::ImportedAudioSource::Create(stream, settings, rate, source, title, state, documentID, path, 0, station,
//                                     false);
//
// Peaks for the waveform come in one of four ways, chosen once by Init:
// - background generation (BE::kPrefsAutoPeakGeneration, on by default): queued processing (AudioSourceQueue.h)
//   reads the whole stream once, a block per step, and streams it into the peak file (AudioPeakFile.h);
// - on demand (the preference off): each block read from the stream adds its peaks to the peak file held in memory,
//   and a byte per block (saved with the file as its extra block) says which are done. The file is saved as finished
//   only once every block is peaked;
// - from the plug-in: the stream tells its own peaks; there is no peak file and AR::IPeakAudioSource is answered;
// - none, while peak-file generation is suppressed for the process.
// A complete peak file made earlier for the same media state, stream, channel count and rate is found through the
// media-cache path service and KnownPeakFiles.h and used as it is.
//
// A new peak file is never written where a finished one is expected: an explicitly given peak path is first filled
// under a temporary name beside it, and moved into place before it is registered with the media-cache path service;
// a peak file in the media cache keeps its "complete" mark at 0 until its last commit.
//
// Ownership: the pool (AudioSourcePool.h) holds the source weakly, the queue while it is processed; the source holds
// the importer's stream and its peak file. Its destructor saves on-demand peaks and removes its own pool entry.
// Threads: reads come from the application's threads, one real-time reader at a time; processing steps from the
// queue's runner, one at a time (the base's busy guard); the back end calls the BE::IFileOwner operations from its
// own threads. mReadMutex guards the read resampler and its scratch buffer; mPeakMutex guards the peak file
// reference, the paths and the block flags. The generation members belong to the step that holds the busy guard.
#include "AudioRenderer/AudioBuffer.h"
#include "AudioRenderer/AudioResampler.h"
#include "AudioRenderer/AudioSource.h"
#include "BackEnd/FileOwner.h"
#include "Core/Guid.h"
#include "Core/ImmutableString.h"
#include "Core/RecursiveMutex.h"
#include "Core/Result.h"
#include "Core/Text.h"
#include "IntakeHub/Export.h"
#include "ML/Inc/Importer/AudioSourceImpl.h"
#include "MediaFramework/BinaryData.h"
#include "Messaging/Message.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace ML
{
/// Process-wide switches for the application; both off at load. Plain flags, read without a lock.
/// Conforming suppressed: every source is imported, at its stream's own rate.
INTAKEHUB_API void SuppressAudioConforming(bool inSuppress);
INTAKEHUB_API bool GetSuppressAudioConforming();
/// Peak-file generation suppressed: sources make and use no peak files, and count as processed.
INTAKEHUB_API void SuppressPeakFileGeneration(bool inSuppress);
INTAKEHUB_API bool GetSuppressPeakFileGeneration();

/// The notices of a background peak generation, posted to the station of the step (the conformed-audio station
/// when the step names none). Progress is the generated part of the stream, 0 to 1, at most every half second.
class AudioPeakGenerationStarted final : public ZEP::MessageImpl<AudioPeakGenerationStarted>,
                                         public ZEP::Allocated<AudioPeakGenerationStarted>
{
public:
    explicit AudioPeakGenerationStarted(UTF16String inTitle) : mTitle(std::move(inTitle)) {}
    UTF16String mTitle;
};

class AudioPeakGenerationProgress final : public ZEP::MessageImpl<AudioPeakGenerationProgress>,
                                          public ZEP::Allocated<AudioPeakGenerationProgress>
{
public:
    AudioPeakGenerationProgress(UTF16String inTitle, float inProgress)
        : mTitle(std::move(inTitle)), mProgress(inProgress)
    {
    }
    UTF16String mTitle;
    float mProgress;
};

class AudioPeakGenerationFinished final : public ZEP::MessageImpl<AudioPeakGenerationFinished>,
                                          public ZEP::Allocated<AudioPeakGenerationFinished>
{
public:
    explicit AudioPeakGenerationFinished(UTF16String inTitle) : mTitle(std::move(inTitle)) {}
    UTF16String mTitle;
};

class INTAKEHUB_API ImportedAudioSource final : public AudioSourceImpl,
                                                public BE::IFileOwner,
                                                public AR::IPeakAudioSource
{
public:
    ZEP_CLASS_ID("{F7F6EEB4-7868-46FA-8D47-FA54B5718452}")

    using Guid = noxcore::utility::Guid;
    using ImmutableString = noxcore::utility::ImmutableString;

    /// Makes and sets up a source for inSource at inTargetRate. On success (a result that is not negative)
    /// outSource is the new source; otherwise the source is gone again and outSource is left as it was. -1 when the
    /// stream's rate differs from inTargetRate and no seekable resampler converts between them. A missing source or
    /// an empty station is an input contract violation. inPeakPath, when not empty, is where the peak file is to
    /// be (an earlier ".pek"); otherwise it goes into the media cache.
    static noxcore::Result Create(ZEP::InterfaceRef<AR::IAudioSource> inSource, const MF::BinaryData& inSettings,
                                  const UTF16String& inPeakPath, const noxmediatypes::FrameRate& inTargetRate,
                                  ZEP::InterfaceRef<AR::IAudioSource>& outSource, const UTF16String& inTitle,
                                  const Guid& inContentStateID, const Guid& inDocumentID,
                                  const UTF16String& inMediaPath, std::uint64_t inStreamIndex,
                                  const ImmutableString& inSourceStation, bool inPluginPeaks);
    static noxcore::Result Create(ZEP::InterfaceRef<AR::IAudioSource> inSource, const MF::BinaryData& inSettings,
                                  const noxmediatypes::FrameRate& inTargetRate,
                                  ZEP::InterfaceRef<AR::IAudioSource>& outSource, const UTF16String& inTitle,
                                  const Guid& inContentStateID, const Guid& inDocumentID,
                                  const UTF16String& inMediaPath, std::uint64_t inStreamIndex,
                                  const ImmutableString& inSourceStation, bool inPluginPeaks);

    /// Removes its pool entry, saves on-demand peaks, and deletes the peak file of a generation that was given up.
    ~ImportedAudioSource() override;

    // The object model: lookup answers AudioSourceImpl's interfaces, BE::IFileOwner, this class's ID, and
    // AR::IPeakAudioSource only when the plug-in tells the peaks. One count for every base.
    void AddRef() const noexcept override { AudioSourceImpl::AddRef(); }
    void Release() const noexcept override { AudioSourceImpl::Release(); }
    noxcore::Result QueryInterface(const Guid& inID, void** outInterface) noexcept override;
    noxcore::Result QueryInterfaceRaw(const Guid& inID, void** outInterface) noexcept override;

    /// The media state the source was made for; the queue admits sources of one media state together.
    Guid GetContentStateID() const { return mContentStateID; }
    /// For the waveform: whether every block that covers inStart to inEnd has its peaks (always, unless peaks are
    /// made on demand).
    bool AreBlocksPeaked(const noxmediatypes::TickTime& inStart, const noxmediatypes::TickTime& inEnd);

    // AudioSourceImpl
    /// One step of background peak generation: a block into the peak file, or the finish.
    std::int32_t ProcessStep(bool inAbort, const ImmutableString& inStation) override;
    void SetProcessingComplete() override {}
    /// Gives a generation up, and with it the request that queued it. Its unfinished peak file is deleted with the
    /// source; a complete one stays.
    void FinishProcessing(bool inNotify) override;
    std::uint64_t GetStreamIndex() override { return mStreamIndex; }
    /// True once for each new media state, and again once a generation has stepped or been given up.
    bool NeedsProcessing() override;
    Guid GetQueueGroup() override { return mContentStateID; }

    // AR::IAudioSource
    /// Reads the blocks under ioBuffer, from the cache or the stream; past the last block is silence. A block whose
    /// read fails is silent and is not cached, so that a later read tries again. Answers 0x20070000.
    noxcore::Result GetAudio(const MF::BinaryData& inSettings, AR::AudioBuffer& ioBuffer,
                             const noxmediatypes::TickTime& inStart, bool inDoNotCache) override;

    // AR::IAsyncAudioSource
    void PrefetchAudio(const noxmediatypes::TickTime& inStart, std::uint32_t inFrames) override;
    /// Copies cached blocks only: allocates nothing, locks nothing.
    noxcore::Result GetPrefetchedAudioRealTime(const noxmediatypes::TickTime& inStart,
                                               AR::AudioBuffer& ioBuffer) override;
    noxcore::Result GetPrefetchedAudio(const noxmediatypes::TickTime& inStart, AR::AudioBuffer& ioBuffer) override;

    // AR::IAudioSourceFile
    bool IsProcessingComplete(bool inAcceptOnDemand) override;
    void AddFilesToBackend(std::uint64_t inArgument) override;
    void AddFilesToBackendForKey(const ImmutableString& inKey, std::uint32_t inValue) override;
    /// The peak path: the source has no other file.
    void GetFilePath(UTF16String& outPath) override;
    void GetPeakFilePath(UTF16String& outPath) override;
    /// Processing runs on the queue only: lets inAbort go and answers 0.
    noxcore::Result ProcessNow(ZEP::InterfaceRef<MF::IAbort> inAbort, const ImmutableString& inStation) override;
    /// The peak file's size; without a peak file, outSize is left as it was.
    noxcore::Result GetFileSize(std::uint64_t& outSize) override;
    /// Copies the peak file to inDestination; kResultNoPeakFile without one.
    noxcore::Result CopyFiles(const UTF16String& inUnused, const UTF16String& inDestination) override;
    /// Stamps the null identity into the peak file, so that it no longer matches its media.
    noxcore::Result UpdatePeakFileGuid() override;

    // BE::IFileOwner
    /// Empties the block cache, saves on-demand peaks and closes the peak file; during a generation only marks the
    /// files closed (the back end is told through its file cache once the generation is done).
    void CloseFiles() override;
    /// Takes the peak file up again, or sets the source up anew when the media changed.
    noxcore::Result ReopenFiles() override;
    /// Waits for a running step; deletes nothing.
    noxcore::Result DeleteFiles() override;

    // AR::IPeakAudioSource (answered only when the plug-in tells the peaks)
    /// The stream's own peaks, read with this source's settings.
    ZEP::InterfaceRef<AR::IAudioWaveformBuffer> GetPeakAudio(const MF::BinaryData& inSettings,
                                                             const noxmediatypes::TickTime& inStart,
                                                             const noxmediatypes::FrameRate& inPeakRate,
                                                             std::uint32_t inCount) override;

private:
    ImportedAudioSource() = default;

    /// What Create passes to Init, and ReopenFiles again when the media changed.
    struct InitArguments
    {
        ZEP::InterfaceRef<AR::IAudioSource> source;
        MF::BinaryData settings;
        UTF16String peakPath;
        noxmediatypes::FrameRate targetRate;
        UTF16String title;
        Guid contentStateID;
        Guid documentID;
        UTF16String mediaPath;
        std::uint64_t streamIndex = 0;
        ImmutableString sourceStation;
        bool pluginPeaks = false;
    };
    noxcore::Result Init(const InitArguments& inArguments);
    noxcore::Result SetUpReadResampler();
    noxcore::Result SetUpPeakFile();
    bool FindExistingPeakFile();
    void UseExistingPeakFile();
    noxcore::Result CreatePeakFileBeside();
    noxcore::Result CreatePeakFileInMediaCache();
    noxcore::Result GetPeakFileFolder(std::int32_t inAttempt, UTF16String& outFolder);
    noxcore::Result PreallocatePeakFile();
    UTF16String GetCacheKey() const;

    // Reads.
    noxcore::Result ReadBlock(std::uint32_t inBlock, AR::AudioBuffer& outBlock);
    bool FetchBlock(std::uint32_t inBlock, bool inCache, AudioSourceImplData& outBlock);
    void AddOnDemandPeaks(std::uint32_t inBlock, const AR::AudioBuffer& inBlockBuffer);
    std::uint32_t BlockAt(const noxmediatypes::TickTime& inStart, std::uint32_t& outOffset) const;
    /// The two prefetched reads: cached blocks only, missing ones silent and reported as dropouts.
    template <bool kRealTime>
    noxcore::Result ReadPrefetched(const noxmediatypes::TickTime& inStart, AR::AudioBuffer& ioBuffer);

    // Peak generation and files.
    std::int32_t GenerateBlock(const ImmutableString& inStation);
    void BeginGeneration(const ImmutableString& inStation);
    void FinishGeneration(const ImmutableString& inStation);
    noxcore::Result MovePeakFileIntoPlace();
    void ReloadOnDemandPeaks();
    void SaveOnDemandPeaks();
    void RegisterPeakFile();
    void NotePeakFileChanged();
    void ReleaseGeneration();
    bool HasNoPeakFile() const;

    // Set by Init before the source is shared.
    ZEP::InterfaceRef<AR::IAudioSource> mSource; // the importer's audio stream
    MF::BinaryData mSettings;
    UTF16String mTitle;
    UTF16String mMediaPath; // the peak file's instance string
    std::uint64_t mStreamIndex = 0;
    Guid mContentStateID;
    Guid mDocumentID;
    ImmutableString mSourceStation;
    bool mPluginPeaks = false;
    bool mAutomaticPeaks = true;
    noxmediatypes::FrameRate mSourceRate;

    std::mutex mReadMutex;
    ZEP::InterfaceRef<AR::IAudioResamplerSpecialized> mReadResampler; // guarded by mReadMutex; set by Init
    std::unique_ptr<AR::AudioBuffer> mReadScratch;                    // guarded by mReadMutex; set by Init

    mutable noxcore::threads::RecursiveMutex mPeakMutex;
    UTF16String mPeakPath;                     // guarded by mPeakMutex
    UTF16String mTemporaryPeakPath;            // guarded by mPeakMutex: where a new file is filled before it is moved
    std::vector<std::uint8_t> mBlockFlags;     // guarded by mPeakMutex: on demand, 1 for each peaked block
    bool mBlockFlagsChanged = false;           // guarded by mPeakMutex
    bool mDeletePeakFileAtDestruction = false; // guarded by mPeakMutex
    bool mOwnsReservation = false;             // guarded by mPeakMutex: the empty file at mPeakPath is this source's
    std::atomic<bool> mPeakFileValid{false};   // the peak file is complete for this stream
    std::atomic<bool> mFilesClosed{false};
    std::atomic<bool> mGenerating{false};
    Guid mQueuedContentState; // guarded by mSourceMutex

    // The generation, owned by the step that holds the busy guard.
    noxmediatypes::FrameRate mGenerationRate;
    ZEP::InterfaceRef<AudioPeakFile> mGenerationPeakFile;
    std::unique_ptr<AR::AudioBuffer> mGenerationBuffer;
    noxmediatypes::TickTime mGenerationPosition;
    std::chrono::nanoseconds mGenerationStart{0};
    std::chrono::nanoseconds mLastProgress{0};
    ZEP::InterfaceRef<AR::IAudioResamplerSpecialized> mGenerationResampler;
    std::unique_ptr<AR::AudioBuffer> mGenerationScratch;
};
} // namespace ML
