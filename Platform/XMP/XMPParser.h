#pragma once
// Reading a packet into a tree. Internal to the XMP sources.
#include "XMP/XMPTree.h"

#include <cstddef>

namespace XMPInternal
{
/// Elements nested deeper than this make a packet damaged; it bounds the work and the recursion of a read. It leaves
/// room for every tree within kMaxNodeDepth as the writer spells it.
inline constexpr int kMaxElementDepth = 512;
static_assert(kMaxElementDepth >= 4 + 3 * kMaxNodeDepth);

/// Fills outTree (which must be empty) from the packet. Raises XMP_Error with kXMPErr_BadXML for XML that is not
/// well-formed, has a document type declaration or nests too deeply, kXMPErr_BadRDF for RDF that XMP does not use,
/// and kXMPErr_BadXMP for what breaks the data model, a tree deeper than kMaxNodeDepth among it.
void ParsePacket(const char* inBuffer, std::size_t inSize, __XMPMeta__& outTree);
} // namespace XMPInternal
