#pragma once
// What the library knows of the application that loaded it: which product it is, whether it runs without a user
// interface, and which features are switched on. The application sets these at start-up, before the library does
// work; tests set them to take other roads. Reads and writes are atomic; any thread.
#include "Core/Export.h"

#include <cstdint>

namespace CFM
{
/// Which product runs. The library's behaviour differs for a few of them; the comment says how.
enum ApplicationType : std::int32_t
{
    kApplicationTypeUnknown = 0,
    kApplicationTypeMaravex = 1,       // the compositing application: keeps more plug-in files open at once
    kApplicationTypeWavelorn = 2,      // the audio application
    kApplicationTypeCinefold = 5,      // the editor itself: its own project files are importable
    kApplicationTypeCinefoldSuite = 8, // an editor edition that marks edited files like the editor
    kApplicationTypeMediaService = 13, // a background media service: shows no messages for busy files
};

/// kApplicationTypeCinefold until the application says otherwise.
NOX_PLATFORM_API std::int32_t GetApplicationType();
NOX_PLATFORM_API void SetApplicationType(std::int32_t inType);

/// False until the application says otherwise.
NOX_PLATFORM_API bool GetIsHeadless();
NOX_PLATFORM_API void SetIsHeadless(bool inHeadless);

namespace Feature
{
enum Type : std::uint32_t
{
    MultipleSequences = 0, // a file may hold several sequences (on by default)
    kFeatureCount
};
} // namespace Feature

NOX_PLATFORM_API bool IsFeatureEnabled(Feature::Type inFeature);
NOX_PLATFORM_API void SetFeatureEnabled(Feature::Type inFeature, bool inEnabled);
} // namespace CFM
