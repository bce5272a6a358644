#pragma once
#include "Foundation/Object.h"

namespace BE
{
/// A media item of the project model, as the application hands it to services that tell it about its asset.
/// Its operations belong to the project model; services here only hold it for the length of a call.
struct IMedia : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IMedia, ZEP::ZEPUnknown, "{42D773CA-9272-4C15-B2B3-7545DD3CF6A4}")
};
} // namespace BE
