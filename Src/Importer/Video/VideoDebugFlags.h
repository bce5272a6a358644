#pragma once
// The debug settings that video frames are read under. They are asked on every frame, so each is cached against
// the debug database's change count (noxcore::debug::CachedDebugFlag) and costs no lock until a setting changes.
// Any thread.
namespace ML
{
/// "EnableDogEars": frames carry the name of what made them, for developers looking at a timeline.
bool DogEarsEnabled();
/// "RenderOpenCaptions": caption streams draw their captions into their frames instead of leaving them clear.
bool OpenCaptionsRendered();
} // namespace ML
