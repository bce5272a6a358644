#pragma once
// Extensions of project files that the media layer recognises, each with its leading dot.

namespace ML
{
constexpr const char16_t* kExtensionCFPROJ = u".cfproj"; // this application's projects
constexpr const char16_t* kExtensionMVP = u".mvp";       // the compositing application's projects
constexpr const char16_t* kExtensionMVPX = u".mvpx";     // the compositing application's projects, second form
constexpr const char16_t* kExtensionEDL = u".edl";       // edit decision lists
} // namespace ML
