#pragma once
// Paths into an XMP tree: parsing and node lookup. Internal to the XMP sources.
#include "XMP/XMPTree.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace XMPInternal
{
struct PathStep
{
    enum class Kind
    {
        Field,     // a top-level property or a structure field
        Qualifier, // ?ns:name
        Index,     // [n], from 1
        Last,      // [last()]
    };
    Kind mKind = Kind::Field;
    std::string mNamespace;
    std::string mName;
    std::int32_t mIndex = 0;
};
using Path = std::vector<PathStep>;

/// Parses a path whose first step is in inSchemaNS. Raises XMP_Error (kXMPErr_BadXPath, kXMPErr_BadSchema).
Path ParsePath(std::string_view inSchemaNS, std::string_view inPath);

/// The node at the path, or null. Raises kXMPErr_BadXPath when a step meets a node of the wrong form.
XMPNode* FindNode(__XMPMeta__& inTree, const Path& inPath);

/// The node at the path, made with the structures that lead to it when missing. outCreated tells whether the last
/// node is new; a new node is an empty simple value for the caller to shape. Nothing is made when the path cannot
/// be completed (a missing array item), which raises kXMPErr_BadXPath.
XMPNode& FindOrCreateNode(__XMPMeta__& inTree, const Path& inPath, bool& outCreated);

/// Removes the node at the path; false when there was none.
bool RemoveNode(__XMPMeta__& inTree, const Path& inPath);
} // namespace XMPInternal
