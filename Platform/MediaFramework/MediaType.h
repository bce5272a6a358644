#pragma once
// Media types: the kinds of stream that a medium offers, each named by a Guid.
#include "Core/Guid.h"

namespace MF
{
constexpr noxcore::utility::Guid kMediaType_Video =
    noxcore::utility::Guid::FromString("{6D3A0F52-8E1B-4C77-9A24-5B0E71C3D8F1}");
constexpr noxcore::utility::Guid kMediaType_Audio =
    noxcore::utility::Guid::FromString("{B8E4127C-2F6D-4A93-8C05-E19A3D7B6F24}");
} // namespace MF
