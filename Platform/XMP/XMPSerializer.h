#pragma once
// Writing a tree as a packet. Internal to the XMP sources.
#include "XMP/XMPTree.h"

#include <cstdint>
#include <string>

namespace XMPInternal
{
/// White space after the XMP when the caller asks for none: room for an in-place update of a file.
inline constexpr std::uint32_t kDefaultPadding = 2048;

/// The packet of a tree: xpacket wrapper, x:xmpmeta, rdf:RDF and one rdf:Description, elements indented by one
/// blank a level, values exactly as stored (characters that XML cannot carry become blanks), then inPadding bytes
/// of white space. Raises XMP_Error (kXMPErr_BadXMP) for a tree deeper than kMaxNodeDepth.
std::string SerializePacket(const __XMPMeta__& inTree, std::uint32_t inPadding);
} // namespace XMPInternal
