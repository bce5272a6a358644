#pragma once
#include "Core/Result.h"
#include "Foundation/Object.h"

namespace BE
{
/// A holder of files that the back end keeps track of, such as an audio source with its conformed audio and peak
/// files. The back end asks it to let go of its files (to replace, move or clean them) and to take them up again.
/// The back end may call from any thread; an owner that is busy writing may put a close off until it is done.
struct IFileOwner : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IFileOwner, ZEP::ZEPUnknown, "{89FA00B4-630B-4E42-AFD6-1D0171A9C259}")

    /// Closes every handle on the files; the owner opens them again when it next needs them.
    virtual void CloseFiles() = 0;
    /// Takes the files up again after a close, checking that they are still the owner's own.
    virtual noxcore::Result ReopenFiles() = 0;
    /// Closes and deletes the files.
    virtual noxcore::Result DeleteFiles() = 0;
};
} // namespace BE
