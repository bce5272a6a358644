#pragma once
// The process-wide registry of namespace prefixes. Internal to the XMP sources; callers register through
// SXMPMeta::RegisterNamespace. Any thread may use it.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace XMPInternal::NamespaceRegistry
{
/// See SXMPMeta::RegisterNamespace.
bool Register(std::string_view inURI, std::string_view inSuggestedPrefix, std::string* outRegisteredPrefix);
std::optional<std::string> PrefixOf(std::string_view inURI);
std::optional<std::string> URIOf(std::string_view inPrefix);

/// A consistent copy of the registry, URI to prefix, for one serialization.
std::map<std::string, std::string, std::less<>> Snapshot();

/// An XML name without a colon, as a prefix or a local name must be. Bytes beyond ASCII are taken as name
/// characters.
bool IsXMLName(std::string_view inName);
} // namespace XMPInternal::NamespaceRegistry
