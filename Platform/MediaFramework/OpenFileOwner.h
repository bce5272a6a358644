#pragma once
#include "Core/Result.h"
#include "Foundation/Object.h"

#include <cstdint>

namespace MF
{
/// An object that keeps files open and closes one when the open-file manager (MediaFramework/FileManager.h) asks.
/// An owner numbers its handles itself: an importer instance has handle 0, a conformed audio file 0 and 1.
struct IOpenFileOwner : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IOpenFileOwner, ZEP::ZEPUnknown, "{33F8BC1F-92D1-4545-94D0-CC7FDBE32328}")

    /// Closes handle inFileNumber, and unregisters it, if that can be done at once. Called from any thread, with no
    /// lock of the manager held. It must not block on the owner's work: an owner that is busy, or a number it does
    /// not know, answers a negative result and keeps the handle; a later request may find it idle.
    virtual noxcore::Result RequestClose(std::uint32_t inFileNumber) = 0;
};
} // namespace MF
