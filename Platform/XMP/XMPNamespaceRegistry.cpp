/*
 * Keeps the table between namespace URIs and prefixes that the whole process shares, readable in
 * both directions. It is a function-local static, filled with the standard namespaces on first
 * use, and one mutex covers both maps. Entries are added but not changed or removed, so a prefix
 * once handed out keeps its meaning while the process runs. Lookups return copies made under the
 * lock.
 */
#include "XMP/XMPNamespaceRegistry.h"

#include "XMP/XMPError.h"
#include "XMP/XMPNamespaces.h"

#include <mutex>

namespace XMPInternal::NamespaceRegistry
{
namespace
{
struct Registry
{
    std::mutex mMutex;
    std::map<std::string, std::string, std::less<>> mPrefixByURI; // guarded by mMutex
    std::map<std::string, std::string, std::less<>> mURIByPrefix; // guarded by mMutex

    Registry()
    {
        const std::pair<const char*, const char*> kStandard[] = {
            {kXMP_NS_XML, "xml"},
            {kXMP_NS_RDF, "rdf"},
            {kXMP_NS_Meta, "x"},
            {kXMP_NS_DC, "dc"},
            {kXMP_NS_XMP, "xmp"},
            {kXMP_NS_XMP_MM, "xmpMM"},
            {kXMP_NS_DM, "xmpDM"},
            {kXMP_NS_XMP_Dimensions, "stDim"},
            {kXMP_NS_XMP_ResourceEvent, "stEvt"},
            {kXMP_NS_XMP_ResourceRef, "stRef"},
            {kXMP_NS_BWF, "bext"},
        };
        for (const auto& [uri, prefix] : kStandard)
            Add(uri, prefix);
    }

    // The two maps must stay mirror images, and emplace leaves an existing key alone, so a caller
    // first makes sure that neither the URI nor the prefix is present. The caller also holds
    // mMutex; the constructor needs no lock because no other thread can reach the object yet.
    void Add(std::string_view inURI, std::string_view inPrefix)
    {
        mPrefixByURI.emplace(inURI, inPrefix);
        mURIByPrefix.emplace(inPrefix, inURI);
    }
};

Registry& TheRegistry()
{
    static Registry sRegistry;
    return sRegistry;
}

bool IsNameStart(unsigned char inChar)
{
    return (inChar >= 'A' && inChar <= 'Z') || (inChar >= 'a' && inChar <= 'z') || inChar == '_' || inChar >= 0x80;
}

bool IsNameChar(unsigned char inChar)
{
    return IsNameStart(inChar) || (inChar >= '0' && inChar <= '9') || inChar == '-' || inChar == '.';
}
} // namespace

bool IsXMLName(std::string_view inName)
{
    if (inName.empty() || !IsNameStart(static_cast<unsigned char>(inName.front())))
        return false;
    for (char c : inName)
        if (!IsNameChar(static_cast<unsigned char>(c)))
            return false;
    return true;
}

bool Register(std::string_view inURI, std::string_view inSuggestedPrefix, std::string* outRegisteredPrefix)
{
    // Only one colon is dropped, so "foo:" counts as "foo" while "foo::" fails the name check
    // below.
    if (!inSuggestedPrefix.empty() && inSuggestedPrefix.back() == ':')
        inSuggestedPrefix.remove_suffix(1);
    if (inURI.empty())
        throw XMP_Error(kXMPErr_BadParam, "a namespace URI must not be empty");
    if (!IsXMLName(inSuggestedPrefix))
        throw XMP_Error(kXMPErr_BadParam, "\"" + std::string(inSuggestedPrefix) + "\" is not a valid prefix");

    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mMutex);
    std::string prefix;
    if (auto known = registry.mPrefixByURI.find(inURI); known != registry.mPrefixByURI.end())
    {
        prefix = known->second;
    }
    else
    {
        prefix = inSuggestedPrefix;
        // The number is appended to the suggestion, not to the last attempt: with "foo" and "foo1"
        // taken, a new URI gets "foo2". Digits are name characters, so the result is still a valid
        // prefix.
        for (int suffix = 1; registry.mURIByPrefix.contains(prefix); ++suffix)
            prefix = std::string(inSuggestedPrefix) + std::to_string(suffix);
        registry.Add(inURI, prefix);
    }
    if (outRegisteredPrefix)
        *outRegisteredPrefix = prefix;
    // The suggestion has lost its colon by now, so "dc:" for the Dublin Core URI returns true.
    // "foo" for that URI returns false, and the caller receives "dc".
    return prefix == inSuggestedPrefix;
}

std::optional<std::string> PrefixOf(std::string_view inURI)
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mMutex);
    auto found = registry.mPrefixByURI.find(inURI);
    return found == registry.mPrefixByURI.end() ? std::nullopt : std::optional(found->second);
}

std::optional<std::string> URIOf(std::string_view inPrefix)
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mMutex);
    auto found = registry.mURIByPrefix.find(inPrefix);
    return found == registry.mURIByPrefix.end() ? std::nullopt : std::optional(found->second);
}

std::map<std::string, std::string, std::less<>> Snapshot()
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mMutex);
    return registry.mPrefixByURI;
}
} // namespace XMPInternal::NamespaceRegistry
