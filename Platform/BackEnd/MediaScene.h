#pragma once
// One scene of a media file: where it starts and how long it lasts. Plain value; any thread.
#include "MediaTypes/TickTime.h"

namespace BE
{
struct MediaSceneRecord
{
    noxmediatypes::TickTime sceneStart;
    noxmediatypes::TickTime sceneDuration;

    constexpr bool operator==(const MediaSceneRecord&) const = default;
};
} // namespace BE
