#pragma once
// SDK strings: texts that the host and plug-ins hand each other as 16-byte CfSDKString records. The store owns
// every text until it is deallocated; a record names its text by a key that is never reused, so that a stale or
// foreign record finds nothing, and deallocating it does nothing. Any thread may call.
#include "Core/Export.h"
#include "Core/Text.h"
#include "Plugin/ImporterPlugin.h"

#include <optional>
#include <string>
#include <string_view>

namespace ML::SDKString
{
/// Stores a copy of inUTF8 and names it in outString.
NOX_PLATFORM_API void Allocate(std::string_view inUTF8, CfSDKString& outString);
/// Stores inText (converted to UTF-8).
NOX_PLATFORM_API void Allocate(const UTF16String& inText, CfSDKString& outString);
/// Forgets the text; a null or unknown record is left alone. The record is zeroed either way.
NOX_PLATFORM_API void Deallocate(CfSDKString& ioString);
/// The text (UTF-8), or nothing for a null pointer, an all-zero record or a record that the store does not hold.
NOX_PLATFORM_API std::optional<std::string> Find(const CfSDKString* inString);
/// Find, then Deallocate when found.
NOX_PLATFORM_API std::optional<std::string> FindAndDeallocate(CfSDKString* ioString);
} // namespace ML::SDKString
