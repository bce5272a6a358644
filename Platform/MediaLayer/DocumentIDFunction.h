#pragma once
// The function through which the media layer learns the identities of any file by its path: the document ID that
// stays with the file across edits and the content state that changes when its media change. The importer library
// registers it when it starts; until then there is none.
#include "Core/Export.h"
#include "Core/Guid.h"
#include "Core/Text.h"

#include <cstdint>

namespace ML::MLFoundation
{
/// (path, whether the read may write missing IDs into the file, out document ID, out content state) -> result,
/// not negative on success. It may be called from any thread, and must not throw.
using GetDocumentIDAndContentStateFromPathFunction = std::int32_t (*)(const UTF16String& inPath, bool inAllowIDWrite,
                                                                      noxcore::utility::Guid& outDocumentID,
                                                                      noxcore::utility::Guid& outContentState);

/// Replaces the registered function; null removes it. Any thread.
NOX_PLATFORM_API void RegisterGetDocumentIDAndContentStateFromPathFunction(
    GetDocumentIDAndContentStateFromPathFunction inFunction);

/// The registered function; null while none is registered. Any thread.
NOX_PLATFORM_API GetDocumentIDAndContentStateFromPathFunction GetRegisteredDocumentIDAndContentStateFunction();
} // namespace ML::MLFoundation
