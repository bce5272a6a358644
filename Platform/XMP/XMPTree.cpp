/*
 * Holds the operations on the node tree that parsing, path lookup and serializing share: search by
 * name, upkeep of qualifiers, depth measurement and replacement of a whole tree's content.
 * Searches return pointers into the node vectors, which go stale when those vectors change.
 * Qualifiers should be added and removed through the two methods here, because they keep the
 * owner's option bits and the leading place of xml:lang in step with the list.
 */
#include "XMP/XMPTree.h"

#include "XMP/XMPNamespaces.h"

#include <algorithm>

namespace XMPInternal
{
namespace
{
constexpr std::string_view kLangName = "lang";

template <class Node>
Node* FindIn(std::vector<Node>& inNodes, std::string_view inNamespace, std::string_view inName)
{
    // The first match wins. Node may be const, and the pointer returned then is too.
    auto found = std::find_if(inNodes.begin(), inNodes.end(),
                              [&](const Node& inNode) { return inNode.IsNamed(inNamespace, inName); });
    return found == inNodes.end() ? nullptr : &*found;
}

char LowerASCII(char inChar)
{
    return (inChar >= 'A' && inChar <= 'Z') ? static_cast<char>(inChar - 'A' + 'a') : inChar;
}
} // namespace

XMPNode* XMPNode::FindChild(std::string_view inNamespace, std::string_view inName)
{
    return FindIn(mChildren, inNamespace, inName);
}

XMPNode* XMPNode::FindQualifier(std::string_view inNamespace, std::string_view inName)
{
    return FindIn(mQualifiers, inNamespace, inName);
}

const XMPNode* XMPNode::FindQualifier(std::string_view inNamespace, std::string_view inName) const
{
    // The cast is sound because the other overload only searches and changes nothing.
    return const_cast<XMPNode*>(this)->FindQualifier(inNamespace, inName);
}

const std::string* XMPNode::Language() const
{
    const XMPNode* lang = FindQualifier(kXMP_NS_XML, kLangName);
    return lang ? &lang->mValue : nullptr;
}

XMPNode& XMPNode::AddQualifier(XMPNode inQualifier)
{
    // Does not look for a qualifier of the same name; FindOrCreateNode does so before it calls.
    // The returned reference holds until mQualifiers changes again.
    inQualifier.mOptions |= kXMP_PropIsQualifier;
    mOptions |= kXMP_PropHasQualifiers;
    if (inQualifier.IsNamed(kXMP_NS_XML, kLangName))
    {
        mOptions |= kXMP_PropHasLang;
        return *mQualifiers.insert(mQualifiers.begin(), std::move(inQualifier));
    }
    return mQualifiers.emplace_back(std::move(inQualifier));
}

void XMPNode::RemoveQualifier(std::size_t inIndex)
{
    // The index must be in range, and the name has to be tested before the erase destroys the
    // node.
    if (mQualifiers[inIndex].IsNamed(kXMP_NS_XML, kLangName))
        mOptions &= ~kXMP_PropHasLang;
    mQualifiers.erase(mQualifiers.begin() + static_cast<std::ptrdiff_t>(inIndex));
    if (mQualifiers.empty())
        mOptions &= ~kXMP_PropHasQualifiers;
}

int NodeDepth(const XMPNode& inNode, int inLimit)
{
    int deepest = 1;
    // Yields the smaller of the real depth and inLimit for limits from 1: a chain of 150 nodes
    // with limit 101 gives 101, enough to tell that it exceeds 100. The limit also bounds the
    // recursion.
    if (inLimit <= 1)
        return deepest;
    for (const auto* nodes : {&inNode.mChildren, &inNode.mQualifiers})
        for (const XMPNode& node : *nodes)
            deepest = std::max(deepest, 1 + NodeDepth(node, inLimit - 1));
    return deepest;
}

bool LanguagesEqual(std::string_view inLeft, std::string_view inRight)
{
    // The sizes are compared first because std::equal reads as many characters from the right as
    // the left has. "en-US" equals "en-us" but not "en".
    return inLeft.size() == inRight.size() &&
           std::equal(inLeft.begin(), inLeft.end(), inRight.begin(),
                      [](char inA, char inB) { return LowerASCII(inA) == LowerASCII(inB); });
}
} // namespace XMPInternal

XMPInternal::XMPNode* __XMPMeta__::FindProperty(std::string_view inNamespace, std::string_view inName)
{
    return XMPInternal::FindIn(mProperties, inNamespace, inName);
}

void __XMPMeta__::AssignContent(const __XMPMeta__& inOther)
{
    if (&inOther == this)
        return;
    mAbout = inOther.mAbout;
    mProperties = inOther.mProperties;
    mPacketPrefixes = inOther.mPacketPrefixes;
}

void __XMPMeta__::TakeContent(__XMPMeta__&& inOther)
{
    mAbout = std::move(inOther.mAbout);
    mProperties = std::move(inOther.mProperties);
    mPacketPrefixes = std::move(inOther.mPacketPrefixes);
}
