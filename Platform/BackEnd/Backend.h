#pragma once
#include "BackEnd/FileCache.h"
#include "BackEnd/MediaCacheSettings.h"
#include "BackEnd/Preferences.h"
#include "Core/Export.h"
#include "Foundation/Object.h"

namespace BE
{
/// The project back end as the media layer sees it: the user preferences, the file cache and the media cache's
/// folders.
/// There is one for the process; it lives until the process ends. Any thread may use it.
struct IBackend : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IBackend, ZEP::ZEPUnknown, "{E3CD0D81-12FE-4527-8B0F-4BDA96634C33}")

    virtual ZEP::InterfaceRef<IPreferences> GetPreferences() = 0;
    virtual ZEP::InterfaceRef<IFileCache> GetFileCache() = 0;
    virtual ZEP::InterfaceRef<IMediaCacheSettings> GetMediaCacheSettings() = 0;
};

/// The process's back end, built on first use.
NOX_PLATFORM_API ZEP::InterfaceRef<IBackend> GetBackend();
} // namespace BE
