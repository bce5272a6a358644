/*
 * Reads two named debug settings through file-wide cached flags, which are constant-initialised
 * and so ready before any dynamic initialiser runs.
 */
#include "Importer/Video/VideoDebugFlags.h"

#include "Core/DebugDatabase.h"

namespace ML
{
namespace
{
constinit noxcore::debug::CachedDebugFlag sDogEars{u"EnableDogEars"};
constinit noxcore::debug::CachedDebugFlag sRenderOpenCaptions{u"RenderOpenCaptions"};
} // namespace

bool DogEarsEnabled()
{
    return sDogEars.Get();
}

bool OpenCaptionsRendered()
{
    return sRenderOpenCaptions.Get();
}
} // namespace ML
