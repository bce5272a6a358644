#pragma once
// The file suite ("Cinefold File Suite"): a plug-in reads the host's importable file extensions and its file-dialog
// filter text for a category of files, as system code-page text, in two calls (the size, then the text). The C
// header's section of the suite says what plug-ins may rely on.
//
// Threads: the entries run on the plug-in's thread and take no lock.
#include "Core/Result.h"
#include "IntakeHub/Export.h"
#include "ML/Inc/Importer/ImportableFileTypeUtils.h"
#include "Plugin/ImporterPlugin.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ML
{
/// The table of version 1 (the filter entries alone) and of version 2.
INTAKEHUB_INSIDE_API const ImporterFileSuite* GetFileSuiteV1();
INTAKEHUB_INSIDE_API const ImporterFileSuite* GetFileSuite();
/// Registers version 1, then version 2; answers the result of the version-2 registration.
INTAKEHUB_INSIDE_API noxcore::Result RegisterFileSuite();

/// The importable-file type of a suite category (kImpFileCategory*); empty for an unknown category.
INTAKEHUB_INSIDE_API std::optional<ImportableFileType> ImportableFileTypeOfCategory(std::uint32_t inCategory);
/// The extensions of the type in ascending order of their code units, each followed by ";".
INTAKEHUB_INSIDE_API std::string ImportableExtensionsText(ImportableFileType inType);
} // namespace ML
