#pragma once
// Small pieces that the parts of ImportedAudioSource share: its results, the names of new peak files and the
// media-cache path service.
#include "Core/Result.h"
#include "Core/Text.h"
#include "Foundation/Object.h"
#include "MediaLayer/MediaCachePathService.h"

namespace ML
{
/// The plain failure of the set-up: no seekable resampler converts between the stream's rate and the rate asked
/// for, or the attempts at a folder for a new peak file are used up. The file importer takes it as a failed source.
constexpr noxcore::Result kResultSourceUnavailable = noxcore::MakeResult(0xFFFFFFFF);

/// A path beside inPath, free now, that keeps inPath's extension: where a new peak file is filled before it is
/// moved onto inPath.
UTF16String TemporaryPeakPathFor(const UTF16String& inPath);

/// Makes the first free name from inName on (MakeUniqueFilename's "name_1.pek", ...) as a new, empty file, trying
/// the next name while another process takes each one first. outPath is the file made.
noxcore::Result CreateUniqueEmptyFile(const UTF16String& inName, UTF16String& outPath);

/// The media-cache path service; empty when its class is not registered.
ZEP::InterfaceRef<IMediaCachePathService> GetMediaCachePathService();
} // namespace ML
