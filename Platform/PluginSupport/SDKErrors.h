#pragma once
// The last error texts that the host hands plug-ins and the application: a short text for the user and a second,
// more detailed one, and a warning. The library sets them when an operation fails in a way that the user should be
// told (a file that is busy; a file too damaged for its metadata to be read or written); the application or a
// plug-in reads them. Process-wide; any thread.
#include "Core/Export.h"
#include "Core/Text.h"

namespace ML::SDKErrors
{
/// Replaces both texts.
NOX_PLATFORM_API void SetSDKErrorString(const UTF16String& inText, const UTF16String& inDetail);
/// The texts as last set; empty before the first set.
NOX_PLATFORM_API UTF16String GetSDKErrorString();
NOX_PLATFORM_API UTF16String GetSDKErrorDetail();
/// Forgets both texts.
NOX_PLATFORM_API void ClearSDKErrorString();

/// Replaces the warning, which the error texts leave alone.
NOX_PLATFORM_API void SetSDKWarningString(const UTF16String& inText);
/// The warning as last set; empty before the first set.
NOX_PLATFORM_API UTF16String GetSDKWarningString();
} // namespace ML::SDKErrors
