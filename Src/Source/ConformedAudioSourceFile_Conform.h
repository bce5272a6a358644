#pragma once
// What a conform holds while it runs, and the reader of blocks that are not conformed yet. Internal to the
// conformed source.
#include "AudioRenderer/AudioBuffer.h"
#include "AudioRenderer/AudioResampler.h"
#include "AudioRenderer/AudioSource.h"
#include "Core/Clock.h"
#include "Foundation/File.h"
#include "ML/Inc/Importer/AudioPeakFile.h"
#include "ML/Inc/Importer/ConformedAudioSourceFile.h"

#include <chrono>
#include <cstdint>
#include <memory>

namespace ML
{
/// One conform, from its first step to its end. Made once per conform; every buffer is reused for every block.
class ConformedAudioSourceFile::Conform
{
public:
    ZEP::InterfaceRef<AR::IAudioSource> reader;
    ZEP::InterfaceRef<AR::ISequentialAudioSource> sequential;
    noxmediatypes::FrameRate readerRate;
    noxmediatypes::TickTime readerDuration;
    std::int64_t readerFrames = 0; // frames of the stream; past them the input is silence
    std::int64_t outputFrames = 0; // frames of the ".cfa" that stand for the stream; past them, silence
    std::uint32_t channels = 0;
    ZEP::InterfaceRef<AudioPeakFile> peakFile;
    ZEP::File output;

    AR::AudioBuffer block{16, true}; // channels x kAudioBlockFrames
    std::int64_t sourceFrame = 0;    // the next frame to read from the stream

    // Resampling only.
    ZEP::InterfaceRef<AR::IAudioResampler> resampler;
    AR::AudioBuffer input{16, true};  // kAudioBlockFrames frames read from the stream
    std::uint32_t inputOffset = 0;    // the first frame of input not yet resampled
    std::uint32_t inputFrames = 0;    // frames of input read
    AR::AudioBuffer joined{16, true}; // the rest of one input read and the start of the next, for one call
    AR::AudioSubBuffer inputView;
    AR::AudioSubBuffer outputView;
    std::int64_t madeFrames = 0; // output frames made

    noxcore::Clock::Duration started{};
    noxcore::Clock::Duration lastProgress{};
};

/// Reads a block that is not conformed yet straight from the stream, converting the rate with the seekable
/// resampler, so that blocks read apart join without a click. Where no seekable resampler serves the rates, each
/// block is converted by a streaming resampler started afresh at the block.
class ConformedAudioSourceFile::DirectReader
{
public:
    DirectReader(noxmediatypes::FrameRate inSourceRate, noxmediatypes::FrameRate inTargetRate,
                 std::uint32_t inChannels);
    noxcore::Result Read(AR::IAudioSource& inSource, const MF::BinaryData& inSettings, std::uint64_t inFirstFrame,
                         AR::AudioBuffer& ioBuffer);

private:
    noxmediatypes::FrameRate mSourceRate;
    noxmediatypes::FrameRate mTargetRate;
    std::uint32_t mChannels;
    ZEP::InterfaceRef<AR::IAudioResamplerSpecialized> mSeekable;
    std::unique_ptr<AR::AudioBuffer> mSeekableScratch; // with mSeekable: the input of one block and its priming
    AR::AudioBuffer mScratch{16, true};                // without it: what the streaming resampler asks for
};
} // namespace ML
