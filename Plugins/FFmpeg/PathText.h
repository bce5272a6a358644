#pragma once
// The host names files in UTF-16; the system wants bytes. A name that was not UTF-8 on disk reaches the plug-in with
// each stray byte as the lone code unit U+DC80 + (byte - 0x80), and turns back into that byte here, so that every
// file the host can list can also be opened.
#include "Plugin/ImporterPlugin.h"

#include <optional>
#include <string>

namespace FFmpegImporter
{
/// The local file that a host path names, as bytes for the system: a plain path, or a "file:" URL of this machine
/// (percent escapes decoded). Nothing for a null or empty path, a path without a terminator within a sane bound, a
/// "file:" URL of another host, and any other URL or protocol: the importer reads local files only.
std::optional<std::string> LocalFilePath(const ImpUTF16Char* inPath);
} // namespace FFmpegImporter
