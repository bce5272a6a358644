#pragma once
// An opened medium that is a file on disk: its path and the identities that its XMP gives it.
#include "Core/Guid.h"
#include "Core/Text.h"
#include "Foundation/Object.h"

namespace BE
{
/// Every operation may be called from any thread.
struct IMediaFile : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IMediaFile, ZEP::ZEPUnknown, "{10df352d-ca53-4bd9-9868-2307eff2aca7}")

    /// The path as it was given to the open.
    virtual UTF16String GetFilePath() = 0;
    virtual noxcore::utility::Guid GetDocumentID() = 0;
    virtual noxcore::utility::Guid GetContentState() = 0;
};
} // namespace BE
