#pragma once
// The tree behind SXMPMeta. Internal to the XMP sources: callers reach it only through SXMPMeta.
#include "XMP/XMPOptions.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace XMPInternal
{
/// The deepest tree that is read or written: a top-level property is at depth 1, its fields, items and qualifiers
/// at 2, and so on. Written, a level takes at most three elements, so whatever is written stays within what a read
/// accepts (XMPParser.h).
inline constexpr int kMaxNodeDepth = 100;

/// One node: a top-level property, a structure field, an array item or a qualifier. A name is a namespace URI and
/// a local name; array items have neither.
struct XMPNode
{
    std::string mNamespace;
    std::string mName;
    std::string mValue; // simple values only
    XMP_OptionBits mOptions = kXMP_NoOptions;
    std::vector<XMPNode> mChildren;   // fields of a structure or items of an array, in order
    std::vector<XMPNode> mQualifiers; // xml:lang, when present, comes first

    bool IsStruct() const { return (mOptions & kXMP_PropValueIsStruct) != 0; }
    bool IsArray() const { return (mOptions & kXMP_PropValueIsArray) != 0; }
    bool IsSimple() const { return !IsStruct() && !IsArray(); }
    bool IsNamed(std::string_view inNamespace, std::string_view inName) const
    {
        return mName == inName && mNamespace == inNamespace;
    }

    XMPNode* FindChild(std::string_view inNamespace, std::string_view inName);
    XMPNode* FindQualifier(std::string_view inNamespace, std::string_view inName);
    const XMPNode* FindQualifier(std::string_view inNamespace, std::string_view inName) const;
    /// The xml:lang qualifier's value, or null.
    const std::string* Language() const;

    /// Adds a qualifier (xml:lang in front) and keeps the owner's qualifier bits in step.
    XMPNode& AddQualifier(XMPNode inQualifier);
    void RemoveQualifier(std::size_t inIndex);
};

/// The depth of the deepest node below inNode, inNode itself being at depth 1. Stops counting past inLimit.
int NodeDepth(const XMPNode& inNode, int inLimit);

/// Language tags compare without regard to ASCII case.
bool LanguagesEqual(std::string_view inLeft, std::string_view inRight);
} // namespace XMPInternal

// NOLINTNEXTLINE(readability-identifier-naming): the object model's own name for a tree
struct __XMPMeta__ : std::enable_shared_from_this<__XMPMeta__>
{
    std::string mAbout; // rdf:about of the packet's subject, usually empty
    std::vector<XMPInternal::XMPNode> mProperties;
    /// Prefixes that a parsed packet used for namespaces that are not registered, so that they are written back
    /// under the same prefix when it is free.
    std::map<std::string, std::string> mPacketPrefixes;

    XMPInternal::XMPNode* FindProperty(std::string_view inNamespace, std::string_view inName);

    /// Replaces the content, keeping the tree's identity (handles keep referring to it).
    void AssignContent(const __XMPMeta__& inOther);
    void TakeContent(__XMPMeta__&& inOther);
};
