// The peak file: the reduction of audio into entries, the entries in memory and the waveform requests. The file's
// layout and its reading and writing are in AudioPeakFile_File.cpp.
#include "ML/Inc/Importer/AudioPeakFile.h"

#include "AudioPeakFileFormat.h"
#include "Foundation/Exceptions.h"
#include "MediaFramework/FileManager.h"

#include <algorithm>
#include <cstring>

namespace ML
{
namespace
{
using noxcore::threads::RecursiveMutexLock;
using noxcore::threads::RecursiveMutexTryLock;

// A tag does not identify one method: Init locks with the tag of Clear, and SetDuration with that
// of AddAudio.
constexpr const char* kLockTagAddAudio = "AudioPeakFile::AddAudio";
constexpr const char* kLockTagGetWaveform = "AudioPeakFile::GetWaveform";
constexpr const char* kLockTagClose = "AudioPeakFile::ClosePeakFile";
constexpr const char* kLockTagClear = "AudioPeakFile::Clear";

/// Channel inChannel's samples, or null when the buffer has fewer channels (that channel is then silence).
const float* ChannelSamples(const AR::AudioBuffer& inBuffer, std::uint64_t inChannel)
{
    // The index is compared at 64 bits before it is narrowed, so a large one cannot wrap round to
    // an existing channel.
    return inChannel < inBuffer.GetNumChannels() ? inBuffer[static_cast<std::uint32_t>(inChannel)] : nullptr;
}
} // namespace

AudioPeakFile::~AudioPeakFile()
{
    // The last reference is gone: no other thread can hold the mutex.
    if (mRegistered)
        MF::FileManager::UnregisterOpenFile(this, kPeakFileNumber);
}

// Closes the old file before the path changes. The zero entry count makes the next GetWaveform
// look for a matching file at the new path. The mutex must be recursive, because ClosePeakFile
// locks it again.
void AudioPeakFile::Init(const UTF16String& inPath, std::uint32_t inChannelCount, noxmediatypes::FrameRate inFrameRate,
                         std::uint64_t inStreamIndex, const noxcore::utility::Guid& inIdentity,
                         const UTF16String& inInstanceString)
{
    const RecursiveMutexLock lock(mMutex, kLockTagClear);
    ClosePeakFile();
    mPath = inPath;
    mChannelCount = inChannelCount;
    mFrameRate = inFrameRate;
    mStreamIndex = inStreamIndex;
    mIdentity = inIdentity;
    mInstanceString = inInstanceString;
    mEntryCount = 0;
    mEntries.assign(mChannelCount, {});
    ResetOpenEntries();
}

void AudioPeakFile::SetDuration(noxmediatypes::TickTime inDuration)
{
    const RecursiveMutexLock lock(mMutex, kLockTagAddAudio);
    const std::int64_t frames = noxmediatypes::TickTime::ToFrame64(inDuration, mFrameRate);
    // A started run counts as an entry: with 256 frames per peak, 1000 frames give 3 + 1 = 4. A
    // negative duration counts as 0 frames and gives 1 entry.
    mEntryCount = static_cast<std::uint64_t>(std::max<std::int64_t>(frames, 0)) / kFramesPerPeak + 1;
}

std::uint64_t AudioPeakFile::GetPeakFileSize(std::uint64_t inFrames) const
{
    const RecursiveMutexLock lock(mMutex);
    // The size covers header and peaks, without an extra block. For 1000 frames and 2 channels it
    // is (3 + 1) * 2 = 8 peaks plus the 68 header bytes.
    return ((inFrames >> 8) + 1) * mChannelCount * sizeof(AR::AudioPeak) + kPeakFileHeaderSize;
}

// Appends audio that follows the previous call. The head goes into the open entry, whole runs
// become entries and the tail waits in mOpenEntries. With 100 frames waiting, 600 new ones split
// into head 156, one whole run of 256 and tail 188, which adds two entries per channel.
void AudioPeakFile::AddAudio(const AR::AudioBuffer& inBuffer)
{
    const RecursiveMutexLock lock(mMutex, kLockTagAddAudio);
    const std::uint32_t frames = inBuffer.GetBufferSize();
    if (frames == 0)
        return; // nothing to add; the open entry stays open
    const std::uint32_t head = std::min(frames, kFramesPerPeak - mOpenEntryFrames);
    const std::uint32_t rest = frames - head;
    const std::uint32_t wholeRuns = rest / kFramesPerPeak;
    const std::uint32_t tail = rest % kFramesPerPeak;

    for (std::uint64_t channel = 0; channel < mChannelCount; ++channel)
    {
        PeakEntries& entries = mEntries[channel];
        const float* samples = ChannelSamples(inBuffer, channel);
        if (!samples)
        {
            // A silent channel gets as many entries as the others, since GetWaveform takes the
            // length of channel 0 for all channels.
            entries.insert(entries.end(), 1 + wholeRuns, AR::AudioPeak{});
            mOpenEntries[channel] = {};
            continue;
        }
        AR::AudioPeakRange open{mOpenEntries[channel].maximum, mOpenEntries[channel].minimum};
        open.Gather(samples, head);
        entries.push_back(AR::MakeAudioPeak(open));
        for (std::uint32_t run = 0; run < wholeRuns; ++run)
        {
            AR::AudioPeakRange range;
            range.Gather(samples + head + std::size_t{run} * kFramesPerPeak, kFramesPerPeak);
            entries.push_back(AR::MakeAudioPeak(range));
        }
        AR::AudioPeakRange waiting;
        waiting.Gather(samples + head + std::size_t{wholeRuns} * kFramesPerPeak, tail);
        mOpenEntries[channel] = {.maximum = waiting.maximum, .minimum = waiting.minimum};
    }
    // One count serves all channels, because each has gathered the same number of tail frames.
    mOpenEntryFrames = tail;
}

// Overwrites entries at a position and leaves the open entry alone. It needs mEntryCount, for
// instance from SetDuration: while that is 0, nothing is stored.
void AudioPeakFile::AddAudio(const AR::AudioBuffer& inBuffer, std::uint64_t inStartFrame)
{
    const RecursiveMutexLock lock(mMutex, kLockTagAddAudio);
    // Both divisions round down: start frame 1000 falls in entry 3, and a buffer of 600 frames
    // fills 2 entries, leaving its last 88 frames out.
    const std::uint64_t firstEntry = inStartFrame >> 8;
    const std::uint64_t runs = inBuffer.GetBufferSize() / kFramesPerPeak;
    for (std::uint64_t channel = 0; channel < mChannelCount; ++channel)
    {
        PeakEntries& entries = mEntries[channel];
        if (entries.empty())
            entries.resize(mEntryCount);
        // Entries may already have another size than mEntryCount, so the smaller of the two bounds
        // the writes.
        const std::uint64_t end = std::min<std::uint64_t>(mEntryCount, entries.size());
        const float* samples = ChannelSamples(inBuffer, channel);
        for (std::uint64_t run = 0; run < runs && firstEntry + run < end; ++run)
        {
            AR::AudioPeakRange range;
            if (samples)
                range.Gather(samples + run * kFramesPerPeak, kFramesPerPeak);
            entries[firstEntry + run] = AR::MakeAudioPeak(range);
        }
    }
}

ZEP::InterfaceRef<AR::IAudioWaveformBuffer> AudioPeakFile::GetWaveform(std::uint32_t inFirst, std::uint32_t inCount)
{
    ZEP::InterfaceRef<AR::IAudioWaveformBuffer> buffer = AR::CreateAudioWaveformBuffer();
    if (!buffer)
        throw ZEP::NullInterfaceException();

    const RecursiveMutexLock lock(mMutex, kLockTagGetWaveform);
    std::vector<AR::AudioChannelPeaks>& peaks = buffer->GetChannelPeaks();
    // Filled with default peaks up front, so each early return below hands back a full-sized,
    // silent waveform.
    peaks.assign(mChannelCount, AR::AudioChannelPeaks(inCount));

    // Zero means the count is not known, as after Init or Clear. Validation sets it from a
    // matching file; on failure it stays 0, so the result is not checked.
    if (mEntryCount == 0)
    {
        PeakFileExtraBlock scratch;
        InternalValidateExistingPeakFile(true, scratch);
    }
    // Decided after the validation, which can load entries into memory or empty them.
    const bool fromFile = mEntries.empty() || mEntries[0].empty();
    // Streamed entries are counted by the vector itself, as mEntryCount is not set from them until
    // CommitAudio.
    const std::uint64_t available = fromFile ? mEntryCount : mEntries[0].size();
    const std::uint64_t first = inFirst;
    // The sum is formed at 64 bits and cannot wrap. With 100 available, first 90 and count 20 give
    // end 100 and 10 peaks to read; the other 10 stay silent. First 120 gives none.
    const std::uint64_t end = std::min<std::uint64_t>(first + inCount, available);
    const std::uint64_t toRead = end > first ? end - first : 0;
    if (toRead == 0)
        return buffer;

    if (!fromFile)
    {
        for (std::uint64_t channel = 0; channel < mChannelCount; ++channel)
            std::copy_n(mEntries[channel].begin() + static_cast<std::ptrdiff_t>(first), toRead, peaks[channel].begin());
        return buffer;
    }

    bool newlyOpened = false;
    if (noxcore::Failed(OpenPeakFile(false, newlyOpened)))
        return buffer;
    for (std::uint64_t channel = 0; channel < mChannelCount; ++channel)
    {
        // Channels lie one after another, mEntryCount peaks each: peak 90 of channel 1, at 100 per
        // channel, is the 190th after the header.
        const std::uint64_t offset = kPeakFileHeaderSize + (first + channel * mEntryCount) * sizeof(AR::AudioPeak);
        std::uint64_t got = 0;
        AR::AudioChannelPeaks& channelPeaks = peaks[channel];
        // A failed seek or read silences this channel only; the loop goes on to the next.
        if (noxcore::Failed(
                mFile.SetFilePointer(static_cast<std::int64_t>(offset), ZEP::FileSeekMethod::kFromBeginning)) ||
            noxcore::Failed(mFile.Read(channelPeaks.data(), toRead * sizeof(AR::AudioPeak), got)))
            got = 0;
        // What the file did not give stays silent.
        std::fill(channelPeaks.begin() + static_cast<std::ptrdiff_t>(got / sizeof(AR::AudioPeak)), channelPeaks.end(),
                  AR::AudioPeak{});
    }
    RegisterOpenFile(newlyOpened);
    return buffer;
}

// Calling this with no open file changes nothing, so callers can use it without checking first.
noxcore::Result AudioPeakFile::ClosePeakFile()
{
    const RecursiveMutexLock lock(mMutex, kLockTagClose);
    if (!mFile.IsOpen())
        return kResultPeakFileNotOpen;
    mFile.Close();
    if (mRegistered)
    {
        MF::FileManager::UnregisterOpenFile(this, kPeakFileNumber);
        mRegistered = false;
    }
    return noxcore::kResultSuccess;
}

// Leaves the file itself open and on disk, so a later GetWaveform may take its peaks from there
// again.
void AudioPeakFile::Clear()
{
    const RecursiveMutexLock lock(mMutex, kLockTagClear);
    mEntryCount = 0;
    // The room stays: an owner clears to add the entries again, into the room that Preallocate made for them.
    for (PeakEntries& entries : mEntries)
        entries.clear();
    ResetOpenEntries();
}

noxcore::Result AudioPeakFile::RequestClose(std::uint32_t inFileNumber)
{
    if (inFileNumber != kPeakFileNumber)
        return kResultPeakFileNotOpen;
    // Only tries the lock: a file in use by another thread is refused at once instead of making
    // the caller wait.
    const RecursiveMutexTryLock lock(mMutex);
    if (!lock.IsLocked())
        return kResultPeakFileNotOpen;
    return ClosePeakFile();
}

void AudioPeakFile::RegisterOpenFile(bool inNewlyOpened)
{
    const RecursiveMutexLock lock(mMutex);
    // A fresh handle is registered; one already known is only marked as used.
    if (inNewlyOpened || !mRegistered)
    {
        // The manager holds the object weakly; the reference made here only hands it the object.
        MF::FileManager::RegisterOpenFile(ZEP::InterfaceRef<AudioPeakFile>(this), mPath, kPeakFileNumber, 1);
        mRegistered = true; // NOLINT(clang-analyzer-cplusplus.NewDelete): the caller holds a reference
    }
    else
        MF::FileManager::TouchOpenFile(this, kPeakFileNumber);
}

void AudioPeakFile::ResetOpenEntries()
{
    // Sized to the channel count, because AddAudio indexes it by channel without a check.
    mOpenEntries.assign(mChannelCount, {});
    mOpenEntryFrames = 0;
}

void AudioPeakFile::EmptyEntries()
{
    // Swapping with a temporary gives the memory back, which clear() would not. The outer vector
    // keeps one empty element per channel, so entries can still be added.
    for (PeakEntries& entries : mEntries)
        PeakEntries().swap(entries);
}
} // namespace ML
