#pragma once
// The media accelerator database: plug-ins that keep accelerator files of their own (indexes, proxies) beside
// the media they open name a handler, and the application asks that handler to follow a medium to its new place
// when it relinks the medium. An importer module registers its plug-in's handler here when it learns the name.
//
// Handlers are held weakly: being registered keeps nothing alive, and a handler whose object has died is not
// found. Any thread may call.
#include "Core/Export.h"
#include "Core/Result.h"
#include "Core/Text.h"
#include "Foundation/Object.h"

namespace ML
{
/// What a registered accelerator handler does.
struct IMediaAcceleratorCopy : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IMediaAcceleratorCopy, ZEP::ZEPUnknown, "{6B0E3D52-8C1F-4B7A-9D24-3E5A71C0F8B6}")

    /// Moves the accelerator of the medium at inFirstText so that it serves the medium at inSecondText.
    virtual noxcore::Result ReattachAccelerator(const UTF16String& inFirstText, const UTF16String& inSecondText) = 0;
};

namespace MediaAcceleratorDatabase
{
/// Registers inHandler under inName, in place of any handler registered under that name before. An empty name
/// registers nothing.
NOX_PLATFORM_API void RegisterAcceleratorHandler(const UTF16String& inName,
                                                 const ZEP::WeakRef<IMediaAcceleratorCopy>& inHandler);
/// The handler registered under inName (compared by code units) while it lives; empty otherwise.
NOX_PLATFORM_API ZEP::InterfaceRef<IMediaAcceleratorCopy> FindAcceleratorHandler(const UTF16String& inName);
} // namespace MediaAcceleratorDatabase
} // namespace ML
