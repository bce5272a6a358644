#pragma once
// The peak file of an audio source: for every channel, the largest and the smallest sample of each run of 256
// sample frames, kept in a ".pek" file beside the source's other cache files so that waveforms need not read the
// audio again. The layout is described in Docs/FileFormats.md.
//
//     const auto peaks = ZEP::MakeObject<ML::AudioPeakFile>();
//     peaks->Init(u"/cache/Take 1 48000.pek", 2, kFrameRate_Audio48000, 0, contentState, mediaPath);
//     peaks->Preallocate(frames, false);
//     peaks->AddAudio(block); // every block, in order
//     peaks->CommitAudio({});
//     const auto waveform = peaks->GetWaveform(0, 1200);
//
// Two ways of filling it. Streamed: AddAudio(buffer) appends entries as the audio passes by in order, and a commit
// with no extra block writes them and frees them; waveforms then read the file. Held in memory: Preallocate with
// inHoldEntriesInMemory sizes the entries in full, AddAudio(buffer, start frame) fills them in any order, and a
// commit with an extra block (the owner's record of what is filled) keeps them in memory.
//
// A commit writes the whole file beside the path and renames it into place, so a reader in any process sees the
// earlier file or the new one, never a mixture; a file that a commit did not finish keeps its complete flag at 0.
// Every write, move or deletion of a peak file by this class drops what the known peak files remembered of it.
//
// Ownership: the owning audio source holds the object; the open-file manager holds it weakly while its handle is
// open (file number 0) and may ask it to close the handle; every operation reopens on demand.
// Threads: any thread. One recursive mutex (mMutex) guards every member; a close request never waits for it.
#include "AudioRenderer/AudioBuffer.h"
#include "AudioRenderer/AudioWaveformBuffer.h"
#include "Core/Guid.h"
#include "Core/RecursiveMutex.h"
#include "Core/Result.h"
#include "Core/Text.h"
#include "Foundation/File.h"
#include "Foundation/Object.h"
#include "IntakeHub/Export.h"
#include "MediaFramework/OpenFileOwner.h"
#include "MediaTypes/FrameRate.h"
#include "MediaTypes/TickTime.h"

#include <cstdint>
#include <vector>

namespace ML
{
/// ClosePeakFile found no open handle.
constexpr noxcore::Result kResultPeakFileNotOpen = noxcore::MakeResult(0xFFFFFFFF);
/// CopyTo could not copy the file (the value is shared with the general "busy" result).
constexpr noxcore::Result kResultPeakFileCopyFailed = noxcore::MakeResult(0xA00F0001);

/// What a peak file's header says.
struct PeakFileHeaderInfo
{
    std::uint32_t channelCount = 0;
    noxmediatypes::FrameRate frameRate;  // ticks per sample frame; no rate when the file stores 0.0
    std::uint64_t streamIndex = 0;       // the low 32 bits of the source's stream index
    noxcore::utility::Guid identity;     // the content-state ID of the media it was made for
    noxcore::utility::Guid instanceHash; // GetInstanceStringHash of its instance string; null in version 5
    bool complete = false;               // committed, and its size agrees with the header
};

/// The extra block: opaque bytes that the owner stores after the peak data.
using PeakFileExtraBlock = std::vector<std::uint8_t>;

class INTAKEHUB_API AudioPeakFile final : public ZEP::Object<AudioPeakFile, MF::IOpenFileOwner>
{
public:
    ZEP_CLASS_ID("{0A8D2EAF-37A3-4BD4-8500-9370BD0209DD}")

    /// Sample frames covered by one entry.
    static constexpr std::uint32_t kFramesPerPeak = 256;
    /// The peak file's handle in the open-file manager.
    static constexpr std::uint32_t kPeakFileNumber = 0;

    AudioPeakFile() = default;
    ~AudioPeakFile() override;

    /// Gives the object its file and the stream it describes; empties the entries. Touches no file.
    void Init(const UTF16String& inPath, std::uint32_t inChannelCount, noxmediatypes::FrameRate inFrameRate,
              std::uint64_t inStreamIndex, const noxcore::utility::Guid& inIdentity,
              const UTF16String& inInstanceString);
    /// Entries per channel for a source of this length: whole frames at the rate / 256 + 1.
    void SetDuration(noxmediatypes::TickTime inDuration);

    /// The size of a file preallocated for inFrames frames: ((inFrames >> 8) + 1) x channels x 4 + 68 bytes.
    std::uint64_t GetPeakFileSize(std::uint64_t inFrames) const;
    /// Sample frames per entry, for the waveform's arithmetic.
    static float GetSamplesPerPeak() { return static_cast<float>(kFramesPerPeak); }

    /// Streaming reduction: appends the entries that the buffer completes; up to 255 frames wait for the next call.
    /// A buffer shorter than what the open entry still needs closes that entry early.
    void AddAudio(const AR::AudioBuffer& inBuffer);
    /// Fills the entries that the buffer's whole 256-frame runs cover, from inStartFrame on; the rest of the buffer
    /// is not used. The entries are made (silent) first when there are none.
    void AddAudio(const AR::AudioBuffer& inBuffer, std::uint64_t inStartFrame);

    /// Replaces the file by an incomplete one sized for inFrames frames; a file that could not be made whole is
    /// removed again.
    noxcore::Result Preallocate(std::uint64_t inFrames, bool inHoldEntriesInMemory);
    /// Writes the complete file from the entries in memory, then the extra block. Without an extra block the
    /// entries are freed and read from the file from then on. A failure is not reported: it leaves no entries, and
    /// the file that was there before stays as it was.
    void CommitAudio(const PeakFileExtraBlock& inExtraBlock);

    /// Entries inFirst to inFirst + inCount - 1 of every channel; entries that the object does not have are zero.
    /// Throws ZEP::NullInterfaceException only when no waveform buffer can be made.
    ZEP::InterfaceRef<AR::IAudioWaveformBuffer> GetWaveform(std::uint32_t inFirst, std::uint32_t inCount);

    /// True when the file is complete and was made for this object's channel count, rate, stream index and
    /// identity; then the header is loaded, the file stays open, and the extra block is handed back (with it, the
    /// entries are loaded into memory). Otherwise the object holds no entries.
    bool ValidateAndOpen(PeakFileExtraBlock& ioExtraBlock);
    /// The same check; the file is closed afterwards.
    bool IsValid();

    /// Reads the header of the file at inPath (opened for reading only): true for a valid header, complete or not.
    static bool ReadPeakHeaderFromPath(const UTF16String& inPath, PeakFileHeaderInfo& outInfo);

    /// Closes the handle and unregisters it; kResultPeakFileNotOpen when none was open.
    noxcore::Result ClosePeakFile();
    /// Empties the entries; the file stays.
    void Clear();
    /// Closes and deletes the file, and empties the entries.
    void Delete();
    /// Copies the file to inDestination, replacing what is there; a new identity that is not null is stamped into
    /// the copy. kResultPeakFileCopyFailed when the copy fails.
    noxcore::Result CopyTo(const UTF16String& inDestination, const noxcore::utility::Guid& inNewIdentity);
    /// Stamps a new identity into this object's file.
    noxcore::Result UpdatePeakFileGuid(const noxcore::utility::Guid& inIdentity);

    /// The hash stored in a file for an instance string.
    static noxcore::utility::Guid GetInstanceStringHash(const UTF16String& inInstanceString);

    // MF::IOpenFileOwner
    /// Closes handle 0 when the object is idle; kResultPeakFileNotOpen, and the handle stays, otherwise.
    noxcore::Result RequestClose(std::uint32_t inFileNumber) override;

private:
    using PeakEntries = std::vector<AR::AudioPeak>;

    /// Running extremes of the open entry; a maximum below the minimum means no sample yet.
    struct OpenEntry
    {
        float maximum = -1.0f;
        float minimum = 1.0f;
    };

    noxcore::Result OpenPeakFile(bool inCreate, bool& outNewlyOpened);
    void RegisterOpenFile(bool inNewlyOpened);
    bool ReadPeakHeader(bool inKeepOpen, bool inLoadData, PeakFileHeaderInfo& outInfo,
                        PeakFileExtraBlock& ioExtraBlock);
    bool InternalValidateExistingPeakFile(bool inKeepOpen, PeakFileExtraBlock& ioExtraBlock);
    noxcore::Result WriteCommittedFile(const UTF16String& inPath, const PeakFileExtraBlock& inExtraBlock) const;
    void ResetOpenEntries();
    void EmptyEntries();

    UTF16String mPath;                   // guarded by mMutex
    ZEP::File mFile;                     // guarded by mMutex
    noxmediatypes::FrameRate mFrameRate; // guarded by mMutex
    std::uint64_t mStreamIndex = 0;      // guarded by mMutex
    noxcore::utility::Guid mIdentity;    // guarded by mMutex
    UTF16String mInstanceString;         // guarded by mMutex
    std::uint64_t mChannelCount = 0;     // guarded by mMutex
    std::uint64_t mEntryCount = 0;       // guarded by mMutex: entries per channel in the file
    mutable noxcore::threads::RecursiveMutex mMutex;
    std::vector<PeakEntries> mEntries;   // guarded by mMutex: one array per channel
    std::vector<OpenEntry> mOpenEntries; // guarded by mMutex: one per channel
    std::uint32_t mOpenEntryFrames = 0;  // guarded by mMutex: 0 to 255
    bool mRegistered = false;            // guarded by mMutex: the handle is with the file manager
};
} // namespace ML
