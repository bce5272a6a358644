#include "MediaPart.h"

#include <dlfcn.h>

#include <string>

namespace FFmpegImporter
{
namespace
{
using MediaCall = decltype(&FFmpegImporterMediaCall);

/// The media part beside this library, loaded once and never unloaded: opened files live in it until the process
/// ends. Null when it cannot be loaded.
MediaCall LoadMediaPart()
{
    Dl_info self{};
    if (::dladdr(reinterpret_cast<void*>(&LoadMediaPart), &self) == 0 || self.dli_fname == nullptr)
        return nullptr;
    std::string path = self.dli_fname;
    path.erase(path.find_last_of('/') + 1);
    path.append(kMediaPartFolder).append("/").append(kMediaPartName);
    void* const library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return nullptr;
    return reinterpret_cast<MediaCall>(::dlsym(library, kMediaPartEntryName));
}
} // namespace

std::int32_t CallMediaPart(std::int32_t inSelector, ImporterCallRecord* inRecord, void* inParam1, void* inParam2)
{
    static const MediaCall sCall = LoadMediaPart();
    return sCall ? sCall(inSelector, inRecord, inParam1, inParam2) : kImpErrOther;
}
} // namespace FFmpegImporter
