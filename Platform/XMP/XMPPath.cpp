/*
 * Turns path text such as "dc:creator[2]" into a list of steps and resolves those steps against
 * the node tree. ParsePath checks the spelling and replaces prefixes by namespace URIs without
 * looking at a tree. FindNode, FindOrCreateNode and RemoveNode then walk the steps from the
 * top-level properties down through FindStep, which returns null for an absent node and raises for
 * a step that does not fit its parent. The pointers and references handed out lead into the tree's
 * vectors, so adding or removing siblings can make them stale.
 */
#include "XMP/XMPPath.h"

#include "XMP/XMPError.h"
#include "XMP/XMPNamespaceRegistry.h"
#include "XMP/XMPNamespaces.h"

#include <algorithm>
#include <charconv>

namespace XMPInternal
{
namespace
{
[[noreturn]] void BadPath(std::string_view inPath, std::string_view inWhy)
{
    throw XMP_Error(kXMPErr_BadXPath, "path \"" + std::string(inPath) + "\": " + std::string(inWhy));
}

/// Reads "prefix:name" (or "name" when inDefaultNS is given) at inPos, up to the next '/', '[' or end.
void ReadQualifiedName(std::string_view inPath, std::size_t& ioPos, const std::string* inDefaultNS, PathStep& outStep)
{
    const std::size_t end = inPath.find_first_of("/[", ioPos);
    const std::string_view text =
        inPath.substr(ioPos, end == std::string_view::npos ? inPath.size() - ioPos : end - ioPos);
    ioPos += text.size();
    const std::size_t colon = text.find(':');
    // Without a colon the name takes the schema namespace, which ParsePath passes for the first
    // step only; later steps get null here and must carry a prefix.
    if (colon == std::string_view::npos)
    {
        if (!inDefaultNS)
            BadPath(inPath, "a step after the first must name its namespace by prefix");
        outStep.mNamespace = *inDefaultNS;
        outStep.mName = text;
    }
    else
    {
        const std::string_view prefix = text.substr(0, colon);
        auto uri = NamespaceRegistry::URIOf(prefix);
        if (!uri)
            throw XMP_Error(kXMPErr_BadSchema, "path \"" + std::string(inPath) + "\": prefix \"" + std::string(prefix) +
                                                   "\" is not registered");
        // The prefix on a first step is redundant but must agree with the schema namespace, or the
        // path would name a property of another schema.
        if (inDefaultNS && *uri != *inDefaultNS)
            BadPath(inPath, "the prefix of the first step is not that of the schema namespace");
        outStep.mNamespace = *uri;
        outStep.mName = text.substr(colon + 1);
    }
    if (!NamespaceRegistry::IsXMLName(outStep.mName))
        BadPath(inPath, "\"" + outStep.mName + "\" is not a valid name");
    // The serializer writes rdf:value and rdf:li as syntax of its own, so a property with such a
    // name could not be told from it.
    if (outStep.mNamespace == kXMP_NS_RDF)
        BadPath(inPath, "RDF's own names cannot name a property");
}

void ReadIndex(std::string_view inPath, std::size_t& ioPos, PathStep& outStep)
{
    // Expects ioPos on the '['. In "a[12]" with ioPos 1, the bracket closes at 4, the text is the
    // 2 characters from 2, "12", and ioPos becomes 5.
    const std::size_t close = inPath.find(']', ioPos);
    if (close == std::string_view::npos)
        BadPath(inPath, "unclosed '['");
    const std::string_view text = inPath.substr(ioPos + 1, close - ioPos - 1);
    ioPos = close + 1;
    if (text == "last()")
    {
        outStep.mKind = PathStep::Kind::Last;
        return;
    }
    outStep.mKind = PathStep::Kind::Index;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), outStep.mIndex);
    // from_chars stops at the first character that is no digit and reports overflow, so "2x" fails
    // the end test, a number beyond 32 bits the error test, and "0" or "-1" the range test.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || outStep.mIndex < 1)
        BadPath(inPath, "an array index must be a number from 1 or last()");
}

std::vector<XMPNode>& ContainerOf(__XMPMeta__& inTree, XMPNode* inParent)
{
    return inParent ? inParent->mChildren : inTree.mProperties;
}

/// The child of inParent (or the top-level property when inParent is null) for one step, or null. Raises for a
/// step that does not fit the parent's form.
XMPNode* FindStep(__XMPMeta__& inTree, XMPNode* inParent, const PathStep& inStep, std::string_view inWhere)
{
    switch (inStep.mKind)
    {
    case PathStep::Kind::Field:
        if (!inParent)
            return inTree.FindProperty(inStep.mNamespace, inStep.mName);
        // A missing field gives null, but a field below a simple value or an array raises; this
        // keeps FindOrCreateNode from adding fields to an existing node of another form.
        if (!inParent->IsStruct())
            BadPath(inWhere, "a field step below a node that is not a structure");
        return inParent->FindChild(inStep.mNamespace, inStep.mName);
    case PathStep::Kind::Qualifier:
        if (!inParent)
            BadPath(inWhere, "a qualifier step needs a node to qualify");
        return inParent->FindQualifier(inStep.mNamespace, inStep.mName);
    case PathStep::Kind::Index:
    case PathStep::Kind::Last:
    {
        if (!inParent || !inParent->IsArray())
            BadPath(inWhere, "an index step below a node that is not an array");
        auto& items = inParent->mChildren;
        // Indexes count from 1. With three items, last() gives 3 and so items[2], while [4] gives
        // null; in an empty array last() gives 0, which is null as well.
        const std::size_t index =
            inStep.mKind == PathStep::Kind::Last ? items.size() : static_cast<std::size_t>(inStep.mIndex);
        return (index >= 1 && index <= items.size()) ? &items[index - 1] : nullptr;
    }
    }
    return nullptr;
}

// Text for error messages only: prefixes are gone after parsing, so the steps show local names, as
// in "Title[2]/?lang".
std::string Describe(const Path& inPath)
{
    std::string text;
    for (const PathStep& step : inPath)
    {
        switch (step.mKind)
        {
        case PathStep::Kind::Field:
            text += (text.empty() ? "" : "/") + step.mName;
            break;
        case PathStep::Kind::Qualifier:
            text += "/?" + step.mName;
            break;
        case PathStep::Kind::Index:
            text += "[" + std::to_string(step.mIndex) + "]";
            break;
        case PathStep::Kind::Last:
            text += "[last()]";
            break;
        }
    }
    return text;
}
} // namespace

Path ParsePath(std::string_view inSchemaNS, std::string_view inPath)
{
    if (inSchemaNS.empty())
        throw XMP_Error(kXMPErr_BadSchema, "the schema namespace must not be empty");
    if (inPath.empty())
        BadPath(inPath, "empty");
    const std::string schema(inSchemaNS);
    Path path;
    std::size_t pos = 0;
    // The first step keeps the default kind, Field. "dc:creator[1]/?xml:lang" leaves pos at 10
    // here; the loop then reads the index up to 13, passes "/?" to 15 and reads the qualifier's
    // name to the end.
    ReadQualifiedName(inPath, pos, &schema, path.emplace_back());
    while (pos < inPath.size())
    {
        PathStep step;
        if (inPath[pos] == '[')
        {
            ReadIndex(inPath, pos, step);
        }
        else
        {
            ++pos; // the '/'
            if (pos < inPath.size() && inPath[pos] == '?')
            {
                step.mKind = PathStep::Kind::Qualifier;
                ++pos;
            }
            if (pos >= inPath.size() || inPath[pos] == '/' || inPath[pos] == '[')
                BadPath(inPath, "an empty step");
            ReadQualifiedName(inPath, pos, nullptr, step);
        }
        path.push_back(std::move(step));
    }
    return path;
}

XMPNode* FindNode(__XMPMeta__& inTree, const Path& inPath)
{
    // Null stands for the top level, so an empty path yields null too.
    XMPNode* node = nullptr;
    for (const PathStep& step : inPath)
    {
        node = FindStep(inTree, node, step, Describe(inPath));
        if (!node)
            return nullptr;
    }
    return node;
}

XMPNode& FindOrCreateNode(__XMPMeta__& inTree, const Path& inPath, bool& outCreated)
{
    const std::size_t steps = inPath.size();
    if (steps == 0)
        BadPath({}, "empty");
    const std::string where = Describe(inPath);

    // Walk as far as the tree goes, then make sure the rest can be made before making any of it.
    XMPNode* node = nullptr;
    // Index of the first step that has no node yet. For a/b/c where only a exists, the walk ends
    // with node at a and next at 1.
    std::size_t next = 0;
    for (; next < steps; ++next)
    {
        XMPNode* child = FindStep(inTree, node, inPath[next], where);
        if (!child)
            break;
        node = child;
    }
    outCreated = next < steps;
    if (!outCreated)
        return *node;
    // Items are not created by path, since a new node has no array form to hold them. Checking all
    // remaining steps first leaves the tree untouched when this raises.
    for (std::size_t i = next; i < steps; ++i)
    {
        const PathStep::Kind kind = inPath[i].mKind;
        if (kind == PathStep::Kind::Index || kind == PathStep::Kind::Last)
            BadPath(where, "the array item does not exist");
    }

    for (std::size_t i = next; i < steps; ++i)
    {
        // Adding to node's own vectors cannot move node itself, which lies in its parent's vector,
        // so the pointer stays good from one round to the next.
        const PathStep& step = inPath[i];
        XMPNode made;
        made.mNamespace = step.mNamespace;
        made.mName = step.mName;
        // Only a following field step makes the new node a structure. For Contact/Address/City in
        // an empty tree, Contact and Address become structures and City stays an empty simple
        // value.
        if (i + 1 < steps && inPath[i + 1].mKind == PathStep::Kind::Field)
            made.mOptions = kXMP_PropValueIsStruct;
        // Never at the top level: the walk above raised for a qualifier there, so a qualifier has its node.
        if (step.mKind == PathStep::Kind::Qualifier)
            node = &node->AddQualifier(std::move(made)); // NOLINT(clang-analyzer-core.CallAndMessage)
        else
            node = &ContainerOf(inTree, node).emplace_back(std::move(made));
    }
    return *node;
}

bool RemoveNode(__XMPMeta__& inTree, const Path& inPath)
{
    if (inPath.empty())
        return false;
    XMPNode* parent = nullptr;
    if (inPath.size() > 1)
    {
        // All steps but the last lead to the owner, whose vector has to be edited. A parent that
        // is emptied by the removal stays in the tree.
        parent = FindNode(inTree, Path(inPath.begin(), inPath.end() - 1));
        if (!parent)
            return false;
    }
    XMPNode* node = FindStep(inTree, parent, inPath.back(), Describe(inPath));
    if (!node)
        return false;
    if (inPath.back().mKind == PathStep::Kind::Qualifier && parent)
    {
        // The distance from the start of the vector is the index. RemoveQualifier is used rather
        // than a plain erase because it also updates the owner's option bits.
        parent->RemoveQualifier(static_cast<std::size_t>(node - parent->mQualifiers.data()));
        return true;
    }
    auto& container = ContainerOf(inTree, parent);
    // Later siblings move down by one: after [2] is removed, the former [3] answers to [2].
    container.erase(container.begin() + (node - container.data()));
    return true;
}
} // namespace XMPInternal
