#pragma once
// Callback instance IDs: 32-bit numbers that plug-ins are given in place of host objects and that come back in
// suite calls. An object is held weakly when it offers weak references (ZEP::IWeakReferenceCapable), so that its
// ID finds nothing once it is gone; an object that offers none is held strongly until its ID is removed.
// 0 never names an object. Any thread may call.
#include "Core/Export.h"
#include "Foundation/Object.h"

#include <cstdint>

namespace ML
{
NOX_PLATFORM_API std::uint32_t CreateUniqueCallbackInstanceID(const ZEP::InterfaceRef<ZEP::ZEPUnknown>& inObject);
/// A counted reference to the object, or empty for an ID that is not held or whose object has gone.
NOX_PLATFORM_API ZEP::InterfaceRef<ZEP::ZEPUnknown> GetRefFromCallbackInstanceID(std::uint32_t inID);
NOX_PLATFORM_API void RemoveIDFromInstanceIDMap(std::uint32_t inID);
} // namespace ML
