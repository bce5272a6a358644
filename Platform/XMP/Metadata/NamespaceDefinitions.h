#pragma once
// The namespaces that the metadata layer knows by name: the schemas whose properties the library reads and writes,
// each with the prefix under which the XMP object model has it registered.
#include "Core/Export.h"

#include <string>
#include <string_view>

namespace noxmetadata
{
struct NamespaceDefinition
{
    std::string mURI;
    std::string mPrefix; // the prefix in force in the object model's registry
};

/// Registers the known namespaces with the XMP object model and makes their definitions available. Called by the
/// library's start-up; a later call after Terminate makes them again. Raises XMP_Error when the object model
/// refuses a registration. Any thread, but not at the same time as Terminate.
NOX_PLATFORM_API void Initialize();
/// Forgets the definitions; the object model's registrations stay.
NOX_PLATFORM_API void Terminate();

/// The definition of a namespace URI; false (outDefinition untouched) when the URI is not known or the metadata
/// layer is not initialized. Any thread.
NOX_PLATFORM_API bool FindNamespaceDefinition(std::string_view inURI, NamespaceDefinition& outDefinition);
} // namespace noxmetadata
