#pragma once
// Small pieces that the parts of ImportedAudioSource share: its results, the scratch buffer of a seekable
// resampler, the names of new peak files and the media-cache path service.
#include "AudioRenderer/AudioBuffer.h"
#include "AudioRenderer/AudioResampler.h"
#include "Core/Result.h"
#include "Core/Text.h"
#include "Foundation/Object.h"
#include "MediaLayer/MediaCachePathService.h"
#include "MediaTypes/FrameRate.h"

#include <cstdint>
#include <memory>

namespace ML
{
/// The plain failure of the set-up: no seekable resampler converts between the stream's rate and the rate asked
/// for, or the attempts at a folder for a new peak file are used up. The file importer takes it as a failed source.
constexpr noxcore::Result kResultSourceUnavailable = noxcore::MakeResult(0xFFFFFFFF);

/// Input frames beyond those the resampler asks for that a read takes, so that rounding never comes up short.
constexpr std::uint32_t kResamplerReadSlack = 5;

/// The input buffer of a seekable resampler that reads one block after stepping back: large enough for a block and
/// its priming at any phase, downsampling included, so that a read never makes it grow.
std::unique_ptr<AR::AudioBuffer> MakeResamplerScratch(AR::IAudioResamplerSpecialized& inResampler,
                                                      std::uint32_t inChannels);

/// A path beside inPath, free now, that keeps inPath's extension: where a new peak file is filled before it is
/// moved onto inPath.
UTF16String TemporaryPeakPathFor(const UTF16String& inPath);

/// Makes the first free name from inName on (MakeUniqueFilename's "name_1.pek", ...) as a new, empty file, trying
/// the next name while another process takes each one first. outPath is the file made.
noxcore::Result CreateUniqueEmptyFile(const UTF16String& inName, UTF16String& outPath);

/// Whole samples per second, truncated; 0 without a rate.
std::uint64_t WholeSamplesPerSecond(noxmediatypes::FrameRate inRate);

/// The media-cache path service; empty when its class is not registered.
ZEP::InterfaceRef<IMediaCachePathService> GetMediaCachePathService();
} // namespace ML
