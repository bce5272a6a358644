#pragma once
// Usage reporting of imported files. While the usage logger is on, every media file that the library opens is
// reported once per process as the event "Data", "Open", "ImportedFile", with a hash of its path (never the path
// itself) and what is known of its container and codecs. Plug-ins add what only they know through the suite below
// while they open the file; the importer reports the event once it has read the file's information.
//
// Values are kept per path, in a process-wide table under one mutex; an entry is made by the first setter or report
// of its path while logging is on and lives for the process. While logging is off nothing is kept or written.
// Any thread may call; two reports of one path write one event.
#include "Core/Guid.h"
#include "Core/Result.h"
#include "Core/Text.h"
#include "IntakeHub/Export.h"
#include "Plugin/ImporterPlugin.h"

#include <cstdint>

namespace ML
{
inline constexpr const char* kUsageReportingSuiteName = kImpUsageReportingSuiteName;
constexpr std::int32_t kUsageReportingSuiteVersion = kImpUsageReportingSuiteVersion;

/// The suite's function table, as the C header gives it to plug-ins.
using UsageReportingSuite = ImporterUsageReportingSuite;

/// The suite's table, to be registered under kUsageReportingSuiteName and kUsageReportingSuiteVersion.
INTAKEHUB_INSIDE_API const UsageReportingSuite* GetUsageReportingSuite();
/// Registers that table with the suite support library and answers the registration's result.
INTAKEHUB_INSIDE_API noxcore::Result RegisterUsageReportingSuite();

/// On when there is a usage logger and it reports kUsageLoggerEnabled.
INTAKEHUB_INSIDE_API bool IsUsageLoggingEnabled();

/// Writes the event of a path once. A video FourCC that a plug-in set is kept; inVideoFourCC is used only when the
/// plug-in set none. Values set after the event was written are kept and never written.
INTAKEHUB_INSIDE_API void ReportImportedFile(const UTF16String& inPath, std::uint32_t inVideoFourCC);

INTAKEHUB_INSIDE_API void SetUsageVideoCodec(const UTF16String& inPath, const UTF16String& inName,
                                             std::uint32_t inFourCC);
INTAKEHUB_INSIDE_API void SetUsageAudioCodec(const UTF16String& inPath, const UTF16String& inName,
                                             std::uint32_t inFourCC);
INTAKEHUB_INSIDE_API void SetUsageContainerType(const UTF16String& inPath, const UTF16String& inContainerType);
INTAKEHUB_INSIDE_API void SetUsageAdditionalDetails(const UTF16String& inPath, const UTF16String& inDetails);

/// The key of a path's entry, which is also the event's "FileHash": a hash of the tag "ImporterUsageFilePath" and
/// the path's code units, exactly as given.
INTAKEHUB_INSIDE_API noxcore::utility::Guid UsageRecordKey(const UTF16String& inPath);
/// The code's bytes from the most significant down, up to the first zero byte ('avc1' gives "avc1").
INTAKEHUB_INSIDE_API UTF16String FourCCToText(std::uint32_t inFourCC);
} // namespace ML
