#pragma once
// How the importer words failures in the plug-in interface's numbers: every failure of the system or of FFmpeg ends
// as one of them, and the host turns it into its own result.
#include "Plugin/ImporterPlugin.h"

#include <cstdint>

namespace FFmpegImporter
{
/// A failure of the system (an errno value) while opening or reading a file.
std::int32_t ErrorOfSystemError(int inError);

/// A negative FFmpeg answer while opening a file or reading its header: input failures as ErrorOfSystemError,
/// everything that says the bytes are not a container FFmpeg reads as kImpErrBadHeader.
std::int32_t ErrorOfOpenFailure(int inFFmpegError);
} // namespace FFmpegImporter
