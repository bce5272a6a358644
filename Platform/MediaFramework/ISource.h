#pragma once
// A source of media over time: what every stream and source of the media framework answers about its length.
// Any thread may ask; the answers of a source do not change once it has been shared.
#include "Foundation/Object.h"
#include "MediaTypes/TickTime.h"

#include <cstdint>

namespace MF
{
/// How a source's length is to be taken.
enum DurationType : std::uint32_t
{
    kDurationType_Fixed = 0, // the length is known and final
    kDurationType_Open = 5   // the length is open: the media may be longer than reported
};

class ISource : public ZEP::ZEPUnknown
{
public:
    ZEP_INTERFACE(ISource, ZEP::ZEPUnknown, "{3b0c5f0e-8d2a-4e61-9a3c-6f1d2e7b8c41}")

    virtual void GetDuration(noxmediatypes::TickTime& outDuration) = 0;
    /// A DurationType value.
    virtual void GetDurationType(std::uint32_t& outDurationType) = 0;
};
} // namespace MF
