#pragma once
// The audio of an opened file, as the host asks for it: samples at a position or going on from the last read
// (kImpSelReadAudio), as 32-bit float planes at the file's own rate, and the label of each channel
// (kImpSelGetChannelLabels).
//
// Threads: the host serializes the calls of one opened file.
#include "MediaFile.h"

#include "Plugin/ImporterPlugin.h"

#include <cstdint>
#include <vector>

struct AVChannelLayout;

namespace FFmpegImporter
{
/// The host's label of each channel of a layout: the named positions of the interface where FFmpeg's layout names
/// one (a single channel is mono), kImpChannelLabelDiscrete0 plus the channel's number for the others.
std::vector<std::uint32_t> ChannelLabelsOf(const AVChannelLayout& inLayout);

/// kImpSelReadAudio: the record's frames of every channel of the group's audio from its position (-1 goes on where
/// the last read ended). kImpErrNone, or the failure with the planes silent.
std::int32_t ReadAudio(MediaFile& inFile, const ImporterAudioReadRecord& inRecord);

/// kImpSelGetChannelLabels: the label of each channel of the group's audio.
std::int32_t GetChannelLabels(const MediaFile& inFile, ImporterChannelLabelRecord& ioRecord);
} // namespace FFmpegImporter
