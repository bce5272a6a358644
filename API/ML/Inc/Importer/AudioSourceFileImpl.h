#pragma once
// The audio source whose samples live in a conformed audio file (".cfa", laid out in Docs/FileFormats.md) that the
// library writes itself, with a peak file (".pek", AudioPeakFile.h) beside it. Subclasses write the file in their
// processing steps: ConformedAudioSourceFile.h resamples an imported stream into one. This class owns what every
// such source shares: the file's layout and name, the search for a complete file written earlier, the creation of a
// new one beside its final place and the rename that finishes it, the read handles and the four reads, the progress
// bookkeeping, and what the back end (BE::IFileOwner) and the open-file manager (MF::IOpenFileOwner) ask of an owner.
//
//     class MyWriter final : public ML::AudioSourceFileImpl
//     {
//         // Init(layout, rate, duration, storedPath, name, true) in the set-up; then, in the steps:
//         //   write block k to GetTemporaryPath() (or GetFilePath() when that is empty), AdvanceBlocksWritten();
//         //   after the last block: CommitFiles(), SetProcessingComplete().
//     };
//
// On disk, a ".cfa" is exactly blocks x channels x kConformedBlockChannelBytes bytes; that exact size is the only
// mark of a complete file. So a new file is never made at its final name: it is written under a temporary name in
// the same folder (with the same extension), grows only as its blocks are written (space is reserved without
// changing the size), and is renamed into place once complete, before its peak file. A kill, a full disk or a
// failing call therefore never leaves a file that a later run takes for complete.
//
// Ownership: the source owns its read handles and its peak file object; the files outlive it unless the subclass
// marks them for deletion.
// Threads: any thread reads (GetAudio and PrefetchAudio each through a handle of their own, under its mutex; the two
// prefetched reads only look in the block cache). One processing step at a time writes (AudioSourceImpl's busy
// guard). mBlocksWritten only grows while a conform runs, and only after a block is wholly in the file, so a read
// never goes to the file at or beyond it. mPathMutex guards the two paths, which the step changes while readers open
// handles.
#include "BackEnd/FileOwner.h"
#include "Core/Guid.h"
#include "Core/ImmutableString.h"
#include "Core/RecursiveMutex.h"
#include "Core/Result.h"
#include "Core/Text.h"
#include "Foundation/File.h"
#include "IntakeHub/Export.h"
#include "ML/Inc/Importer/AudioSourceImpl.h"
#include "MediaFramework/OpenFileOwner.h"

#include <atomic>
#include <cstdint>

namespace ML
{
/// Bytes of one channel of one block in a ".cfa": kAudioBlockFrames little-endian 32-bit floats.
constexpr std::uint64_t kConformedBlockChannelBytes = std::uint64_t{kAudioBlockFrames} * sizeof(float);
static_assert(kConformedBlockChannelBytes == 262144);

/// The longest name, in UTF-16 code units, that MakeLegalFileName keeps.
constexpr std::size_t kMaximumLegalFileNameLength = 200;

/// A file-backed source's plain failure: no file qualifies, a handle is not open or busy, a commit fell short.
constexpr noxcore::Result kResultAudioFileFailed = -1;
/// The block could not be read from the source.
constexpr noxcore::Result kResultAudioSourceReadFailed = noxcore::MakeResult(0xA00700CA);
/// The source has no copy of its peak file to offer.
constexpr noxcore::Result kResultNoPeakFile = noxcore::MakeResult(0xA00C00CB);

/// inName without the characters that no file name may hold, cut to kMaximumLegalFileNameLength code units.
INTAKEHUB_API UTF16String MakeLegalFileName(const UTF16String& inName);
/// The peak file of a ".cfa": the same path with "pek" for its last three characters, and back.
INTAKEHUB_API UTF16String PeakPathFromFilePath(const UTF16String& inFilePath);
INTAKEHUB_API UTF16String FilePathFromPeakPath(const UTF16String& inPeakPath);
/// The size of a complete ".cfa" for a source of this shape.
INTAKEHUB_API std::uint64_t ConformedFileSize(std::uint32_t inBlockCount, std::uint32_t inChannelCount);

class INTAKEHUB_API AudioSourceFileImpl : public AudioSourceImpl, public BE::IFileOwner, public MF::IOpenFileOwner
{
public:
    ZEP_CLASS_ID("{2B3E8874-FB0A-4C40-B874-1109724620A0}")

    /// The read handles, as the open-file manager numbers them.
    enum ReadHandle : std::uint32_t
    {
        kReadHandle_Prefetch = 0,
        kReadHandle_Synchronous = 1,
        kReadHandleCount = 2
    };

    ~AudioSourceFileImpl() override;

    // The object model: lookup answers AudioSourceImpl's interfaces, then BE::IFileOwner, MF::IOpenFileOwner and
    // this class's ID. One count for every base.
    void AddRef() const noexcept override { AudioSourceImpl::AddRef(); }
    void Release() const noexcept override { AudioSourceImpl::Release(); }
    noxcore::Result QueryInterface(const noxcore::utility::Guid& inID, void** outInterface) noexcept override;
    noxcore::Result QueryInterfaceRaw(const noxcore::utility::Guid& inID, void** outInterface) noexcept override;

    // Hooks of the subclasses.
    /// The media's document ID; the null Guid here.
    virtual void GetDocumentID(noxcore::utility::Guid& outID);
    /// What the audio was made from (a content state, a render identity); the null Guid here.
    virtual void GetIdentityGuid(noxcore::utility::Guid& outID);
    /// Produces a block that is not in the file yet (while on-demand is set); silence here. A failure leaves the
    /// buffer silent, and the block is then not cached.
    virtual noxcore::Result FillUnprocessedBlock(std::uint64_t inFirstFrame, AR::AudioBuffer& ioBuffer);
    /// Whether a new ".cfa" is created and its space reserved at set-up; true here.
    virtual bool ShouldPreallocate();
    /// The media path that the peak file records; empty here.
    virtual void GetInstanceString(UTF16String& outInstance);
    /// The files are to be deleted with the source; nothing here.
    virtual void MarkFilesForDeletion();
    /// The folder for new files at each attempt (0, 1, ...), ending in a separator; a failure ends the search.
    /// Here: attempt 0 is the media cache's rendered-audio folder, and there is no other.
    virtual noxcore::Result GetCacheDirectory(std::int32_t inAttempt, UTF16String& outDirectory);
    /// Where earlier runs registered the files of this audio; -1 here.
    virtual noxcore::Result GetCacheFilePaths(UTF16String& outFilePath, UTF16String& outPeakPath);
    /// Registers the finished files for later runs; nothing here.
    virtual void RegisterCacheFiles();

    /// File-backed sources of one media advance side by side: their identity.
    noxcore::utility::Guid GetQueueGroup() override;
    /// With on-demand blocks, drops them from the cache (they are read from the file from now on); then complete.
    void SetProcessingComplete() override;

    // AR::IAudioSource
    /// Blocks below the count written come from the file, later ones are silent (or made on demand). A handle that
    /// cannot be opened ends the call with its failure, leaving ioBuffer unfinished; a failed read makes the rest
    /// of ioBuffer silent, caches nothing and answers the failure.
    noxcore::Result GetAudio(const MF::BinaryData& inSettings, AR::AudioBuffer& ioBuffer,
                             const noxmediatypes::TickTime& inStart, bool inDoNotCache) override;

    // AR::IAsyncAudioSource
    void PrefetchAudio(const noxmediatypes::TickTime& inStart, std::uint32_t inFrames) override;
    noxcore::Result GetPrefetchedAudioRealTime(const noxmediatypes::TickTime& inStart,
                                               AR::AudioBuffer& ioBuffer) override;
    noxcore::Result GetPrefetchedAudio(const noxmediatypes::TickTime& inStart, AR::AudioBuffer& ioBuffer) override;

    // AR::IAudioSourceFile
    bool IsProcessingComplete(bool inAcceptOnDemand) override;
    void AddFilesToBackend(std::uint64_t inArgument) override;
    void AddFilesToBackendForKey(const noxcore::utility::ImmutableString& inKey, std::uint32_t inValue) override;
    void GetFilePath(UTF16String& outPath) override;
    void GetPeakFilePath(UTF16String& outPath) override;
    /// As the base; a source that was queued starts over from block 0, unless a conform is still under way.
    bool QueueProcessing() override;
    noxcore::Result GetFileSize(std::uint64_t& outSize) override;
    /// Copies the ".cfa" and then its peak file; a failed peak copy removes the copied ".cfa".
    noxcore::Result CopyFiles(const UTF16String& inUnused, const UTF16String& inDestination) override;
    /// kResultNoPeakFile for a source without a peak file (one whose set-up failed).
    noxcore::Result UpdatePeakFileGuid() override;

    // BE::IFileOwner
    void CloseFiles() override;
    /// Reopens the prefetch handle; a file whose peak file no longer matches the media is made afresh.
    noxcore::Result ReopenFiles() override;
    noxcore::Result DeleteFiles() override;

    // MF::IOpenFileOwner
    /// Closes an idle read handle; -1, keeping it, while a read uses it.
    noxcore::Result RequestClose(std::uint32_t inFileNumber) override;

    /// The identity of a peak file by the path of its ".cfa"; false when it cannot be read.
    static bool GetPeakFileInfoForFile(const UTF16String& inFilePath, noxcore::utility::Guid& outIdentity);

protected:
    AudioSourceFileImpl();

    /// Sets the source up on a complete earlier file when one is found (first inStoredPath, then the paths that the
    /// subclass registered, then a known peak file of the identity), else on a new file. inUnique asks for a name
    /// that no other file has. A failure stands in the error state and is answered.
    noxcore::Result Init(const noxmediatypes::AudioChannelLayout& inLayout, const noxmediatypes::FrameRate& inRate,
                         const noxmediatypes::TickTime& inDuration, const UTF16String& inStoredPath,
                         const UTF16String& inName, bool inUnique);

    /// Opens both read handles; the synchronous one's result.
    noxcore::Result OpenFiles();
    /// No block written, no progress; both read handles closed.
    void ResetProgress();
    /// One more block is wholly in the file.
    void AdvanceBlocksWritten();
    /// Sets the count of blocks written (the whole file, when a step finds it complete).
    void SetBlocksWritten(std::uint32_t inBlocks);
    /// Moves a new file into place: the ".cfa" first, then its peak file, so that a ".cfa" never stands beside a
    /// complete peak file that was not made with it. Reopens the handles; kResultSuccess when the peak file in
    /// place is valid.
    noxcore::Result CommitFiles();
    /// Gives a new file up: deletes the temporary files and the reservation of the final name.
    void DiscardTemporaryFiles();
    /// Writes one block in the ".cfa" layout at ioFile's position, channel after channel, and answers how many
    /// channels were not written whole. With inStopAtFirstFailure the channels after a failed one are not tried.
    static std::uint32_t WriteBlock(ZEP::File& ioFile, const AR::AudioBuffer& inBlock, std::uint32_t inChannels,
                                    bool inStopAtFirstFailure);
    /// The path being written while the file is new; empty once it is in place.
    UTF16String GetTemporaryPath();
    /// The path that a writer writes: the temporary path, else the file path.
    UTF16String GetWritePath();
    std::uint32_t GetBlocksWritten() const { return mBlocksWritten.load(std::memory_order_acquire); }
    /// Whether a subclass's processing is under way (a conform between its start and its end); false here.
    virtual bool IsWritingUnderWay();
    /// The ticks of one block at the source's rate, truncated; the largest time without a rate.
    noxmediatypes::TickTime TicksPerBlock() const;

    /// Set by the subclass before Init: reads of blocks not yet written are produced by FillUnprocessedBlock.
    std::atomic<bool> mOnDemand{false};

private:
    struct ExistingFile
    {
        UTF16String filePath;
        UTF16String peakPath;
    };

    noxcore::Result FindExistingFile(const UTF16String& inStoredPath, ExistingFile& outFound);
    noxcore::Result ValidateExistingFile(const UTF16String& inPath, std::uint64_t inSize, UTF16String& outPeakPath);
    bool IsCompleteSize(const UTF16String& inPath);
    noxcore::Result CreateFile(const UTF16String& inStoredPath, const UTF16String& inName, bool inUnique);
    noxcore::Result ReserveUniqueName(const UTF16String& inPath, bool inUnique, UTF16String& outPath);
    noxcore::Result PreallocateFiles(const UTF16String& inPath);
    noxcore::Result OpenReadFile(std::uint32_t inNumber);
    noxcore::Result CloseReadFile(std::uint32_t inNumber);
    void LearnDiskBufferSize(const UTF16String& inPath);
    void SetFilePaths(const UTF16String& inFilePath, const UTF16String& inTemporaryPath);
    UTF16String FileName(const UTF16String& inDirectory, const UTF16String& inName) const;
    /// What a read got of one block.
    enum class BlockLoad
    {
        Served,     // outBlock holds it
        NotServed,  // past the end, or not written and not made on demand: silence
        OpenFailed, // the read handle could not be opened
        ReadFailed  // the file or the media did not give it: silence, not cached
    };
    /// Block inBlock from the cache, else from the file through read handle inHandle, else made on demand; what
    /// it reads is cached.
    BlockLoad LoadBlock(std::uint32_t inBlock, std::uint32_t inHandle, AudioSourceImplData& outBlock,
                        noxcore::Result& outResult);
    noxcore::Result ReadBlockFromFile(std::uint32_t inBlock, std::uint32_t inHandle, AR::AudioBuffer& outBuffer);
    bool IsServable(std::uint32_t inBlock) const;
    template <bool kRealTime>
    noxcore::Result ReadPrefetched(const noxmediatypes::TickTime& inStart, AR::AudioBuffer& ioBuffer);

    std::atomic<std::uint32_t> mBlocksWritten{0};
    std::atomic<bool> mComplete{false};
    std::atomic<std::uint32_t> mDiskBufferSize{16};

    noxcore::threads::RecursiveMutex mPathMutex;
    UTF16String mFilePath;      // guarded by mPathMutex
    UTF16String mTemporaryPath; // guarded by mPathMutex
    UTF16String mName;          // set by Init

    struct ReadFile
    {
        noxcore::threads::RecursiveMutex mutex;
        ZEP::File file; // guarded by mutex
    };
    ReadFile mReadFiles[kReadHandleCount];
};
} // namespace ML
