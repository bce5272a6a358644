#pragma once
// The well-known folders, by name. User folders follow the XDG rules: the cache folder is $XDG_CACHE_HOME/intakehub
// (else ~/.cache/intakehub), the configuration folder $XDG_CONFIG_HOME/intakehub (else ~/.config/intakehub). When
// INTAKEHUB_HOME is set, it holds them all: $INTAKEHUB_HOME/cache and $INTAKEHUB_HOME/config.
//
// Folders are returned without a trailing separator and are not created here (PathUtils::PreparePathForWrite does
// that). The environment is read on every lookup, so a test may point INTAKEHUB_HOME elsewhere. Any thread.
#include "Core/Export.h"
#include "Core/Text.h"

namespace ZEP
{
/// Shared documents of the application: media cache files and the like (the cache folder).
constexpr const char16_t* kDirectorySharedDocuments = u"noxshared.documents";
/// The cache folder.
constexpr const char16_t* kDirectoryUserCache = u"user.cache";
/// The configuration folder; the registry lives inside it.
constexpr const char16_t* kDirectoryUserConfig = u"user.config";
/// The plug-ins folder beside the platform library (its "Plugins" subfolder).
constexpr const char16_t* kDirectoryPlugins = u"plugins";
/// Localized files that ship with the plug-ins (the same folder here: one language is installed).
constexpr const char16_t* kDirectoryPluginsLocalized = u"plugins.localized";

class NOX_PLATFORM_API DirectoryRegistry
{
public:
    /// The folder of that name; empty for an unknown name.
    static UTF16String FindDirectory(const UTF16String& inName);
    /// Puts a folder in place of the built-in answer for a name (an application's own layout, tests); an empty
    /// folder removes the override.
    static void RegisterDirectory(const UTF16String& inName, const UTF16String& inFolder);
};
} // namespace ZEP
