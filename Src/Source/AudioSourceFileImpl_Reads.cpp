// The four reads of a file-backed source. Each walks the kAudioBlockFrames-frame blocks that the request covers and
// serves a block only below the count of blocks written, or, while on-demand is set, as the subclass makes it.
#include "ML/Inc/Importer/AudioSourceFileImpl.h"

#include "ML/Inc/Importer/ImporterResults.h"
#include "PluginSupport/AudioSupport.h"

#include <algorithm>
#include <cstring>

namespace ML
{
namespace
{
using noxcore::Failed;
using noxcore::Result;
using noxcore::threads::RecursiveMutexLock;
using noxmediatypes::TickTime;

/// The walk of a read: the block and the frame within it where the next piece starts.
struct ReadPosition
{
    // Counted from the start of the source, not of the request. The block and the offset both
    // derive from it, so a read moves on by adding the piece length here alone.
    std::uint64_t frame = 0;

    // Stays 64 bits wide, so callers must hold it against mBlockCount before they narrow it to a
    // block index.
    std::uint64_t Block() const { return frame / kAudioBlockFrames; }
    std::uint32_t Offset() const { return static_cast<std::uint32_t>(frame % kAudioBlockFrames); }
    std::uint32_t PieceFrames(std::uint32_t inStillWanted) const
    {
        // The piece stops at the end of the block or of the request, whichever comes first, so one
        // piece never spans two blocks. Ten frames before a block's end with 50 wanted, it gives
        // 10, and the next piece gives the other 40.
        return std::min(kAudioBlockFrames - Offset(), inStillWanted);
    }
};

// A time before zero starts at frame 0. Without the clamp, the cast to unsigned would turn a
// negative frame into a huge one past every block.
ReadPosition StartOf(const TickTime& inStart, noxmediatypes::FrameRate inRate)
{
    return {static_cast<std::uint64_t>(std::max<std::int64_t>(0, TickTime::ToFrame64(inStart, inRate)))};
}

/// Silence in every channel of ioBuffer from frame inFrom on.
void ZeroFrom(AR::AudioBuffer& ioBuffer, std::uint32_t inFrom)
{
    const std::uint32_t frames = ioBuffer.GetBufferSize();
    // A fully served request arrives with inFrom equal to the buffer size and has nothing left to
    // silence.
    if (inFrom >= frames)
        return;
    for (std::uint32_t channel = 0; channel < ioBuffer.GetNumChannels(); ++channel)
        std::fill(ioBuffer[channel] + inFrom, ioBuffer[channel] + frames, 0.0f);
}

/// inFrames frames of inBlock from inOffset into ioBuffer at inAt, channel for channel; channels that the block
/// does not have are silent.
void CopyPiece(const AR::AudioBuffer& inBlock, std::uint32_t inOffset, AR::AudioBuffer& ioBuffer, std::uint32_t inAt,
               std::uint32_t inFrames)
{
    // Nothing is checked against the buffer sizes here. The piece must fit both the block from
    // inOffset and ioBuffer from inAt, which callers get by taking inFrames from
    // PieceFrames(wanted - done).
    for (std::uint32_t channel = 0; channel < ioBuffer.GetNumChannels(); ++channel)
    {
        float* const to = ioBuffer[channel] + inAt;
        if (channel < inBlock.GetNumChannels())
            std::memcpy(to, inBlock[channel] + inOffset, inFrames * sizeof(float));
        else
            std::fill(to, to + inFrames, 0.0f);
    }
}

// Unlike ZeroFrom this stops at the end of the piece, so a gap in the middle of a request leaves
// room for the blocks after it.
void ZeroPiece(AR::AudioBuffer& ioBuffer, std::uint32_t inAt, std::uint32_t inFrames)
{
    for (std::uint32_t channel = 0; channel < ioBuffer.GetNumChannels(); ++channel)
        std::fill(ioBuffer[channel] + inAt, ioBuffer[channel] + inAt + inFrames, 0.0f);
}
} // namespace

bool AudioSourceFileImpl::IsServable(std::uint32_t inBlock) const
{
    // With 10 blocks of which 4 are written, block 3 is served, block 4 only while on-demand is
    // set, and block 10 never.
    return inBlock < mBlockCount && (inBlock < GetBlocksWritten() || mOnDemand.load());
}

Result AudioSourceFileImpl::ReadBlockFromFile(std::uint32_t inBlock, std::uint32_t inHandle, AR::AudioBuffer& outBuffer)
{
    // Each handle index has its own file and mutex, so a slow prefetch does not hold up a
    // synchronous read at this point.
    ReadFile& handle = mReadFiles[inHandle];
    // Held across the seek and the reads: the two read paths never share a file position.
    const RecursiveMutexLock lock(handle.mutex, "AudioSourceFileImpl::ReadBlockFromFile");
    const Result opened = OpenReadFile(inHandle);
    if (Failed(opened))
        return opened;
    // A block's channels lie one after another in the file, so with 2 channels block 3 starts
    // after 6 channel runs. The product is formed in 64 bits, since a long file passes the 32-bit
    // range.
    const auto offset = static_cast<std::int64_t>(std::uint64_t{inBlock} * mNumChannels * kConformedBlockChannelBytes);
    // A failed seek gives the same code as a failed read, and LoadBlock relies on that code to
    // tell both from a file that did not open.
    if (Failed(handle.file.SetFilePointer(offset, ZEP::FileSeekMethod::kFromBeginning)))
        return noxcore::kResultFileReadFailed;
    for (std::uint32_t channel = 0; channel < mNumChannels; ++channel)
    {
        std::uint64_t got = 0;
        // A short read is a failure too, even when the call itself succeeds. Channels read before
        // it stay in outBuffer, so the content counts only on success.
        if (Failed(handle.file.Read(outBuffer[channel], kConformedBlockChannelBytes, got)) ||
            got != kConformedBlockChannelBytes)
            return noxcore::kResultFileReadFailed;
    }
    return noxcore::kResultSuccess;
}

// Tries the cache first, then the file for a written block or the subclass for an unwritten one.
// outBlock may be used only when the answer is Served; NotServed leaves outResult at success,
// because a block that is not there yet is no error.
AudioSourceFileImpl::BlockLoad AudioSourceFileImpl::LoadBlock(std::uint32_t inBlock, std::uint32_t inHandle,
                                                              AudioSourceImplData& outBlock, Result& outResult)
{
    outResult = noxcore::kResultSuccess;
    if (!IsServable(inBlock))
        return BlockLoad::NotServed;
    // No lock spans this lookup and the insert below, so the synchronous and the prefetch path may
    // both miss a block and each make its own copy.
    if (FindBlock(inBlock, outBlock))
        return BlockLoad::Served;

    auto buffer = std::make_shared<AR::AudioBuffer>(mDiskBufferSize.load(), true);
    buffer->Init(mNumChannels, kAudioBlockFrames);
    AudioSourceImplData block{buffer, kAudioBlockCacheClass_File};
    // The count is asked for again, so a block written since the check above is read from the file
    // rather than made on demand.
    if (inBlock < GetBlocksWritten())
    {
        outResult = ReadBlockFromFile(inBlock, inHandle, *buffer);
        if (Failed(outResult))
        {
            buffer->Zero();
            return outResult == noxcore::kResultFileReadFailed ? BlockLoad::ReadFailed : BlockLoad::OpenFailed;
        }
    }
    else
    {
        // On-demand blocks get a cache class of their own, which keeps them distinguishable from
        // blocks that hold the file's data.
        block.mCacheClass = kAudioBlockCacheClass_OnDemand;
        outResult = FillUnprocessedBlock(std::uint64_t{inBlock} * kAudioBlockFrames, *buffer);
        if (Failed(outResult))
            return BlockLoad::ReadFailed;
    }
    // Reached only with a filled buffer: a failed block is not cached, so the next read tries it
    // again. The insert's answer is not needed, as the caller gets the block either way.
    InsertBlock(inBlock, block);
    outBlock = std::move(block);
    return BlockLoad::Served;
}

Result AudioSourceFileImpl::GetAudio(const MF::BinaryData&, AR::AudioBuffer& ioBuffer, const TickTime& inStart, bool)
{
    const std::uint32_t wanted = ioBuffer.GetBufferSize();
    ReadPosition position = StartOf(inStart, mFrameRate);
    std::uint32_t done = 0;
    Result result = kResultImporterSuccess;
    while (done < wanted && position.Block() < mBlockCount)
    {
        AudioSourceImplData block;
        Result loaded = noxcore::kResultSuccess;
        const BlockLoad load =
            LoadBlock(static_cast<std::uint32_t>(position.Block()), kReadHandle_Synchronous, block, loaded);
        if (load == BlockLoad::OpenFailed)
            return loaded;
        // A block that is not served ends the walk with the result still success, while a failed
        // read passes its code on. Either way the frames copied so far stay and the rest becomes
        // silence.
        if (load != BlockLoad::Served)
        {
            if (load == BlockLoad::ReadFailed)
                result = loaded;
            break;
        }
        const std::uint32_t piece = position.PieceFrames(wanted - done);
        CopyPiece(*block.mBlockBuffer, position.Offset(), ioBuffer, done, piece);
        done += piece;
        position.frame += piece;
    }
    ZeroFrom(ioBuffer, done);
    ioBuffer.Complete();
    return result;
}

// Warms the cache for the prefetched reads, which load nothing themselves. It reports no error:
// the first block that cannot be served ends it, and a later read finds that block missing.
void AudioSourceFileImpl::PrefetchAudio(const TickTime& inStart, std::uint32_t inFrames)
{
    ReadPosition position = StartOf(inStart, mFrameRate);
    // Even 0 frames load the block that holds the time.
    std::uint32_t left = std::max<std::uint32_t>(inFrames, 1);
    while (left > 0 && position.Block() < mBlockCount)
    {
        // Dropped at the end of each round; what remains is the copy that LoadBlock put into the
        // cache.
        AudioSourceImplData block;
        Result loaded = noxcore::kResultSuccess;
        if (LoadBlock(static_cast<std::uint32_t>(position.Block()), kReadHandle_Prefetch, block, loaded) !=
            BlockLoad::Served)
            return;
        const std::uint32_t piece = position.PieceFrames(left);
        left -= piece;
        position.frame += piece;
    }
}

// Looks only in the cache and never touches the file. Where GetAudio stops at a block it cannot
// get, this silences the piece, notes a dropout and walks on, so later cached blocks still land at
// their right place.
template <bool kRealTime>
Result AudioSourceFileImpl::ReadPrefetched(const TickTime& inStart, AR::AudioBuffer& ioBuffer)
{
    const std::uint32_t wanted = ioBuffer.GetBufferSize();
    ReadPosition position = StartOf(inStart, mFrameRate);
    std::uint32_t done = 0;
    Result result = noxcore::kResultSuccess;
    // The index is capped at mBlockCount before it is narrowed, and IsServable refuses that value.
    // Without the cap, block 2^32 would wrap to block 0 and play the start again.
    while (done < wanted &&
           IsServable(static_cast<std::uint32_t>(std::min<std::uint64_t>(position.Block(), mBlockCount))))
    {
        const auto index = static_cast<std::uint32_t>(position.Block());
        const std::uint32_t piece = position.PieceFrames(wanted - done);
        bool found = false;
        if constexpr (kRealTime)
        {
            // Plain copies out of the block in place: no allocation, no lock, no reference to let go.
            found = ReadBlockRealTime(index, [&](const AudioSourceImplData& inBlock) noexcept {
                CopyPiece(*inBlock.mBlockBuffer, position.Offset(), ioBuffer, done, piece);
            });
        }
        else
        {
            // Holds a reference to the buffer during the copy, so the samples stay valid even if
            // the cache drops the block meanwhile.
            AudioSourceImplData block;
            found = FindBlock(index, block);
            if (found)
                CopyPiece(*block.mBlockBuffer, position.Offset(), ioBuffer, done, piece);
        }
        if (!found)
        {
            ZeroPiece(ioBuffer, done, piece);
            result = kResultAudioDropout;
            // Reported once for each missing piece, with the start of the whole request rather
            // than of the piece.
            if constexpr (kRealTime)
                AudioSupport::ReportAudioDropout(mFrameRate, inStart);
        }
        done += piece;
        position.frame += piece;
    }
    // Frames past the last servable block are silent without counting as a dropout.
    ZeroFrom(ioBuffer, done);
    ioBuffer.Complete();
    return result;
}

Result AudioSourceFileImpl::GetPrefetchedAudio(const TickTime& inStart, AR::AudioBuffer& ioBuffer)
{
    return ReadPrefetched<false>(inStart, ioBuffer);
}

Result AudioSourceFileImpl::GetPrefetchedAudioRealTime(const TickTime& inStart, AR::AudioBuffer& ioBuffer)
{
    return ReadPrefetched<true>(inStart, ioBuffer);
}
} // namespace ML
