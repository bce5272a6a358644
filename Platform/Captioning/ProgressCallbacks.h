#pragma once
// How a long conversion (decoding a scan, reading a document) tells its caller how far it has come, and asks
// whether to stop. The conversion calls these on its own thread, from within the call that converts.
#include "Core/Text.h"

#include <cstdint>

namespace noxcaptioning
{
class ProgressCallbacks
{
public:
    virtual ~ProgressCallbacks() = default;

    /// What the conversion does now, in words for the user.
    virtual void SetStatusText(const UTF16String& inText) = 0;
    /// inDone of inTotal units are done.
    virtual void SetProgress(std::uint32_t inDone, std::uint32_t inTotal) = 0;
    /// The conversion has ended, with or without a result.
    virtual void Finish() = 0;
    /// Asked now and then; true makes the conversion stop and give no captions.
    virtual bool IsCanceled() = 0;
};
} // namespace noxcaptioning
