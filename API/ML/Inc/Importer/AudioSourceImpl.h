#pragma once
// The common base of the audio sources that the library hands to the application for imported media: the
// file-backed sources (conformed and rendered), the imported source and the null source. It owns what they share:
// the stream's shape (layout, channel type, rate, duration), a lock-free cache of decoded blocks of
// kAudioBlockFrames frames registered with the media manager, the source's peak file, the error state with its
// AudioSourceError notice, the processing progress, and the hooks through which a source joins the process-wide
// audio source queue (AudioSourceQueue.h) or is processed at once on the caller's thread.
//
//     class MySource final : public ML::AudioSourceImpl
//     {
//         std::int32_t ProcessStep(bool inAbort, const ImmutableString& inStation) override
//         {
//             const ProcessingGuard guard(*this);   // one step or one finish inside the source at a time
//             if (!guard.IsAlone())
//                 return kProcessStep_More;
//             ...
//         }
//     };
//
// Ownership: a source is reference counted (the object model's counting, with weak references); the queue holds the
// sources that wait or run, the pool (AudioSourcePool.h) only weak references. Each source holds the queue, so the
// queue outlives its sources.
// Threads: the application's threads, the queue's runner, the media manager and waveform builders all call in.
// mSourceMutex guards the processing users, the released flag and the writing of the progress; the two times are
// atomics that readers read without it. The shape is set by Init before the source is shared and read without a
// lock. The block cache needs no lock (MediaFramework/MediaVector.h).
//
// Later additions to this header are additive and announced here. The real-time read reads a block in place
// (ReadBlockRealTime), in place of the copy into a member slot that it used to take. The waveform's additions:
// GetAudioWaveform, GetPeakFile and the IsWaveformPending hook.
#include "AudioRenderer/AsyncAudioSource.h"
#include "AudioRenderer/AudioBuffer.h"
#include "AudioRenderer/AudioSource.h"
#include "AudioRenderer/AudioSourceFile.h"
#include "Core/Guid.h"
#include "Core/ImmutableString.h"
#include "Core/RecursiveMutex.h"
#include "Core/Result.h"
#include "Foundation/Object.h"
#include "IntakeHub/Export.h"
#include "MediaFramework/Abort.h"
#include "MediaFramework/ISource.h"
#include "MediaFramework/MediaVector.h"
#include "MediaTypes/AudioChannelDescription.h"
#include "MediaTypes/FrameRate.h"
#include "MediaTypes/TickTime.h"
#include "Messaging/Message.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

namespace ML
{
class AudioPeakFile;
class AudioSourceQueue;

/// Audio is cached, stored and processed in blocks of this many sample frames, one float plane per channel.
constexpr std::uint32_t kAudioBlockFrames = 65536;

/// Results of the audio sources.
constexpr noxcore::Result kResultAudioDropout = noxcore::MakeResult(0xA007012F); // a prefetched block was not cached
constexpr noxcore::Result kResultConformFileNotCreated = noxcore::MakeResult(0xA00700C8); // not created or allocated
constexpr noxcore::Result kResultAudioBlockNotWritten = noxcore::MakeResult(0xA00700C9);

/// How long a processing step that finds another inside the source waits before it answers "more to do", and how
/// often a caller that waits for a running step looks again.
constexpr std::chrono::milliseconds kProcessingBusyPause{50};

/// Answers of ProcessStep.
enum ProcessStepResult : std::int32_t
{
    kProcessStep_Aborted = -2, // stopped because inAbort was true
    kProcessStep_Failed = -1,  // the error state holds the reason
    kProcessStep_Finished = 0, // any value other than these three means finished as well
    kProcessStep_More = 1      // more to do, also when the step could not start yet
};

/// Cache classes of a block, handed to the media manager as the entry's priority: a lower one is flushed first.
enum AudioBlockCacheClass : std::uint32_t
{
    kAudioBlockCacheClass_File = 3,      // read back from the source's file: cheap to read again
    kAudioBlockCacheClass_OnDemand = 100 // produced on demand from the media: dear to make again
};

/// The notice of a failed source, posted to the source's station.
class INTAKEHUB_API AudioSourceError final : public ZEP::MessageImpl<AudioSourceError>,
                                             public ZEP::Allocated<AudioSourceError>
{
public:
    AudioSourceError(noxcore::Result inError, UTF16String inFilePath)
        : mError(inError), mFilePath(std::move(inFilePath))
    {
    }

    noxcore::Result mError;
    UTF16String mFilePath; // as AR::IAudioSourceFile::GetFilePath answers it
};

class INTAKEHUB_API AudioSourceImpl
    : public ZEP::Object<AudioSourceImpl, MF::ISource, AR::IAsyncAudioSource, AR::IAudioSource, AR::IAudioSourceFile,
                         ZEP::IWeakReferenceCapable>
{
public:
    ZEP_CLASS_ID("{CA1988F2-F106-4288-A4A8-799AE1809B0B}")

    /// One block of the cache.
    struct AudioSourceImplData
    {
        /// kAudioBlockFrames frames of every channel; copies share the buffer.
        std::shared_ptr<AR::AudioBuffer> mBlockBuffer;
        std::uint32_t mCacheClass = kAudioBlockCacheClass_File;
    };
    using BlockCache = MF::MediaVector<AudioSourceImplData>;

    /// Clears the block cache (the media manager is told of every block) and closes the peak file.
    ~AudioSourceImpl() override;

    // Hooks of the subclasses.
    /// One bounded step of the source's processing: a ProcessStepResult. An empty station means the subclass's own.
    virtual std::int32_t ProcessStep(bool inAbort, const noxcore::utility::ImmutableString& inStation) = 0;
    /// The station of the source's notices; empty here.
    virtual noxcore::utility::ImmutableString GetProcessingStation();
    /// Marks processing as finished; SetErrorState calls it too.
    virtual void SetProcessingComplete() = 0;
    /// Ends processing and lets go of what it held; with inNotify the subclass posts its "finished" notices.
    virtual void FinishProcessing(bool inNotify) = 0;
    /// The stream of the media that the source reads; 0 here.
    virtual std::uint64_t GetStreamIndex();
    /// Whether QueueProcessing queues the source; true here.
    virtual bool NeedsProcessing();
    /// Sources of one media that the queue admits together, so that they advance side by side: the file-backed
    /// sources answer their identity Guid, the imported source its content state. The null Guid (as here) joins no
    /// group.
    virtual noxcore::utility::Guid GetQueueGroup();

    // MF::ISource
    void GetDuration(noxmediatypes::TickTime& outDuration) override;
    /// Always MF::kDurationType_Fixed.
    void GetDurationType(std::uint32_t& outDurationType) override;

    // AR::IAudioSource (GetAudio is the subclasses')
    void GetFrameRate(noxmediatypes::FrameRate& outRate) override;
    /// The stored channel type: mono, stereo, 5.1, or kAudioChannelType_Other for every other layout.
    std::uint32_t GetChannelType() override;
    std::uint64_t GetNumChannels() override;
    void GetChannelLayout(noxmediatypes::AudioChannelLayout& outLayout) override;
    /// Always AR::kAudioSampleType_Float32: the blocks hold 32-bit float samples.
    std::uint32_t GetSampleType() override;
    /// A new waveform over the source (AudioWaveform.h), on every call.
    void GetAudioWaveform(ZEP::InterfaceRef<AR::IAudioWaveform>& outWaveform) override;

    // AR::IAudioSourceFile (the file operations are the subclasses')
    noxcore::Result GetErrorState() override;
    void GetProcessedTime(noxmediatypes::TickTime& outTime) override;
    /// Under mSourceMutex: clears the released flag, adds a processing user (on every call), and queues the source
    /// at the back when it needs processing; a source that was queued starts with no progress.
    bool QueueProcessing() override;
    /// Removes a processing user. The last one takes a waiting source out of the queue and finishes it without
    /// notices (unless ProcessNow runs it); a running source is marked released and its runner finishes it.
    void ReleaseProcessing() override;
    /// Queues the source at the front; adds no user and does not ask NeedsProcessing.
    bool QueueProcessingFirst() override;
    /// Moves the waiting source to the front while it has no progress yet.
    void PrioritizeProcessing() override;
    /// Steps until done on the calling thread. Polls the queue's abort-all flag, then inAbort, before each step.
    noxcore::Result ProcessNow(ZEP::InterfaceRef<MF::IAbort> inAbort,
                               const noxcore::utility::ImmutableString& inStation) override;
    bool IsQueued() override;

    /// Runs FinishProcessing(true) unless a step or another finish is inside the source; then it is skipped, not
    /// deferred.
    void FinishProcessingOnce();
    /// True once the last processing user has gone.
    bool IsProcessingReleased() const;
    /// The progress as the waveform reads it.
    void GetProgressTime(noxmediatypes::TickTime& outTime) const;
    /// The source's peak file, for the waveform; empty when it has none.
    ZEP::InterfaceRef<AudioPeakFile> GetPeakFile() const;
    /// True while the source's audio is still being made in a way that a waveform cannot follow yet (a render that
    /// is still rendering): its waveform marks the buffers pending instead. False here.
    virtual bool IsWaveformPending();

    std::uint32_t GetBlockCount() const { return mBlockCount; }
    /// A counted reference to the source itself.
    ZEP::InterfaceRef<AudioSourceImpl> GetRef() { return ZEP::InterfaceRef<AudioSourceImpl>(this); }

protected:
    /// Takes the process-wide queue, building it on first use.
    AudioSourceImpl();

    /// Holds the busy guard for its scope: one processing step or one finish inside the source at a time, and a
    /// step that throws still lowers it.
    class INTAKEHUB_API ProcessingGuard
    {
    public:
        explicit ProcessingGuard(AudioSourceImpl& inSource);
        ~ProcessingGuard();
        ProcessingGuard(const ProcessingGuard&) = delete;
        ProcessingGuard& operator=(const ProcessingGuard&) = delete;

        /// True when nothing else was inside as the guard was raised: the holder may work.
        bool IsAlone() const { return mAlone; }
        /// True while others are inside too.
        bool OthersInside() const;
        /// What a step that is not alone does before it answers kProcessStep_More: it leaves the source, then waits
        /// kProcessingBusyPause, so that its caller does not spin against the one inside. It leaves first: two
        /// callers that each waited inside would find each other there on every try, and neither would ever work.
        void PauseWhileBusy();
        /// Waits, looking again every kProcessingBusyPause, until no one else is inside: a DeleteFiles lets a
        /// running step end before it takes the files away.
        void WaitUntilAlone() const;

    private:
        AudioSourceImpl& mSource;
        bool mAlone;
        bool mLeft = false; // PauseWhileBusy left the source before the scope ended
    };

    /// The lookup of a subclass that adds only its class ID: that ID names the object itself, and anything else is
    /// looked up as Base looks it up.
    template <class Base, class Subclass>
    static noxcore::Result QueryWithClassID(Subclass& inSelf, const noxcore::utility::Guid& inID,
                                            void** outInterface) noexcept
    {
        if (inID != Subclass::kClassID)
            return inSelf.Base::QueryInterfaceRaw(inID, outInterface);
        *outInterface = &inSelf;
        return noxcore::kResultSuccess;
    }

    /// Sets up the shape and a new, empty block cache (the previous one is released, not cleared). Called once by
    /// each subclass's set-up, and again by file-backed sources that recreate their file while no read runs.
    /// kResultBadFrameRate without a rate (or with ticks per frame that are not positive), kResultStreamNotFound for a
    /// negative duration; nothing changes then. The subclass sizes the cache (mBlockCache->SetSize(mBlockCount)).
    noxcore::Result Init(const noxmediatypes::AudioChannelLayout& inLayout, const noxmediatypes::FrameRate& inRate,
                         const noxmediatypes::TickTime& inDuration);

    /// Stores a failure (a success is an input contract violation), marks processing complete and, with a station,
    /// posts AudioSourceError there. Never reset to success; a later failure overwrites it.
    void SetErrorState(noxcore::Result inError, const noxcore::utility::ImmutableString& inStation);

    /// Replaces the peak file by a new one set up for this source's shape and stream (AudioPeakFile::Init).
    void CreatePeakFile(const UTF16String& inPeakPath, const UTF16String& inInstanceString,
                        const noxcore::utility::Guid& inIdentity);

    // The block cache, for the reads of the subclasses. A missing cache throws ZEP::NullInterfaceException.
    /// A cached block, told to the media manager as used.
    bool FindBlock(std::uint32_t inIndex, AudioSourceImplData& outBlock);
    /// For the real-time read: calls inRead with the cached block in place, without telling the manager. No lock,
    /// no allocation, and no reference of the caller's own, so that a block that the cache flushes meanwhile is
    /// never freed on the real-time thread. inRead must be short and must not throw. False when the block is not
    /// cached (or there is no cache).
    template <class Read>
    bool ReadBlockRealTime(std::uint32_t inIndex, Read&& inRead) noexcept
    {
        BlockCache* const cache = mBlockCache.Get();
        return cache != nullptr && cache->ReadRealTime(inIndex, std::forward<Read>(inRead));
    }
    /// Caches a block, registered at its cache class with its byte size; false (and nothing changes) when the slot
    /// is taken or busy.
    bool InsertBlock(std::uint32_t inIndex, const AudioSourceImplData& inBlock);

    /// Written by the processing thread under mSourceMutex (together with the counts they follow).
    void SetProcessedTime(const noxmediatypes::TickTime& inTime);
    void SetProgressTime(const noxmediatypes::TickTime& inTime);

    // Used by the real-time read only (one real-time reader at a time), so that it needs no locals that allocate.
    AR::AudioSubBuffer mRealTimeSubBuffers[2]; // initialised for the channel count by Init

    mutable noxcore::threads::RecursiveMutex mSourceMutex;

    // The shape: set by Init before the source is shared.
    std::int32_t mChannelType = -1;
    noxmediatypes::AudioChannelLayout mChannelLayout;
    std::uint32_t mNumChannels = 0;
    noxmediatypes::FrameRate mFrameRate;
    noxmediatypes::TickTime mDuration;
    std::uint32_t mBlockCount = 0;

    // Replaced (by CreatePeakFile) under mSourceMutex, which GetPeakFile takes; the subclass says which lock guards
    // its other uses.
    ZEP::InterfaceRef<AudioPeakFile> mPeakFile;
    ZEP::InterfaceRef<BlockCache> mBlockCache; // replaced only by Init

private:
    friend class ProcessingGuard;

    std::atomic<std::uint32_t> mBusyGuard{0};
    std::atomic<noxcore::Result> mErrorState;
    std::atomic<bool> mReleased{false};           // written under mSourceMutex
    std::uint32_t mProcessingUsers = 0;           // guarded by mSourceMutex
    std::atomic<std::int64_t> mProcessedTicks{0}; // written under mSourceMutex
    std::atomic<std::int64_t> mProgressTicks{0};  // written under mSourceMutex
    const ZEP::InterfaceRef<AudioSourceQueue> mQueue;

    // ProcessNow calls running on this source. ReleaseProcessing finishes a source only while none runs, and holds
    // the mutex while it does, so that none starts in between. Never held around a step; mSourceMutex is not held
    // while it is taken.
    std::mutex mProcessNowMutex;
    std::uint32_t mProcessNowCount = 0; // guarded by mProcessNowMutex
};

/// The way sources are passed around between the queue, the pool and the importers.
using AudioSourceRef = ZEP::InterfaceRef<AudioSourceImpl>;
} // namespace ML
