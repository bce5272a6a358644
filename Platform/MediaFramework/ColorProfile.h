#pragma once
// A colour profile that a source fixes for its frames: a name and the profile's bytes. Two profiles are the same
// profile when their names are byte-for-byte equal; the data does not take part. An empty name is no profile.
//
// Plain value; any thread.
#include "MediaFramework/BinaryData.h"

#include <string>

namespace noxmediatypes
{
struct ColorProfile
{
    std::string mName;
    MF::BinaryData mData;

    bool IsEmpty() const { return mName.empty(); }
    bool operator==(const ColorProfile& inOther) const { return mName == inOther.mName; }
};
} // namespace noxmediatypes
