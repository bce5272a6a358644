#pragma once
// Results of the importer family, and their translation to and from the error numbers that plug-ins answer.
//
// A library result is a signed 32-bit number; one that is not negative is a success. The 0x2007xxxx results are
// successes with information, the 0xA007xxxx results importer failures. Out of memory and cancellation belong to
// the general 0xA00Fxxxx family.
#include "Core/GeneralResults.h"
#include "Core/Result.h"
#include "IntakeHub/Export.h"

#include <cstdint>

namespace ML
{
using noxcore::Result;

// Successes with information.
constexpr Result kResultImporterSuccess = noxcore::MakeResult(0x20070000);  // plain success of an importer instance
constexpr Result kResultNoFrame = noxcore::MakeResult(0x20070002);          // the request gives no frame
constexpr Result kResultSetupCancelled = noxcore::MakeResult(0x20070003);   // the user cancelled a setup step
constexpr Result kResultMoreStreamGroups = noxcore::MakeResult(0x20070004); // a further stream group follows

// Importer failures.
constexpr Result kResultStopTryingImporters = noxcore::MakeResult(0xA0070010); // no other importer tries the file
constexpr Result kResultStreamNotFound = noxcore::MakeResult(0xA0070015);      // no such stream group or raw frame
constexpr Result kResultNoImporter = noxcore::MakeResult(0xA0070064);          // no importer module for the file
constexpr Result kResultBadHeader = noxcore::MakeResult(0xA0070065);
constexpr Result kResultUnreadableFile = noxcore::MakeResult(0xA0070066);
constexpr Result kResultPluginError = noxcore::MakeResult(0xA0070068); // any other error of a plug-in
constexpr Result kResultBadFrameSize = noxcore::MakeResult(0xA0070069);
constexpr Result kResultBadFrameRate = noxcore::MakeResult(0xA007006A);
constexpr Result kResultBadCompression = noxcore::MakeResult(0xA007006B);
constexpr Result kResultBadAudioFormat = noxcore::MakeResult(0xA007006C);
constexpr Result kResultPluginFileNotOpen = noxcore::MakeResult(0xA007006D);
constexpr Result kResultPluginFileReadFailed = noxcore::MakeResult(0xA007006E);
constexpr Result kResultPluginFileWriteFailed = noxcore::MakeResult(0xA007006F);
constexpr Result kResultBadSettings = noxcore::MakeResult(0xA0070070);
constexpr Result kResultFileInUse = noxcore::MakeResult(0xA0070071);
constexpr Result kResultTooManyAudioChannels = noxcore::MakeResult(0xA0070073); // more than the library takes
constexpr Result kResultFileHasNoImporter = noxcore::MakeResult(0xA0070074);
constexpr Result kResultFrameNotCached = noxcore::MakeResult(0xA0070075);
/// The plug-in does not support the request, or is too old for it; callers with a fallback take it on this.
constexpr Result kResultUnsupported = noxcore::MakeResult(0xA0070077);
constexpr Result kResultNotEnoughDiskSpace = noxcore::MakeResult(0xA0070078);
constexpr Result kResultLastStreamGroup = noxcore::MakeResult(0xA0070079);        // this stream group is the last
constexpr Result kResultPluginFileAccessDenied = noxcore::MakeResult(0xA007007A); // the plug-in may not open it
constexpr Result kResultBadTimecode = noxcore::MakeResult(0xA007007F);
constexpr Result kResultTrimFailed = noxcore::MakeResult(0xA0070080);
constexpr Result kResultReopenFailed = noxcore::MakeResult(0xA0070081);
constexpr Result kResultNoMedia = noxcore::MakeResult(0xA0070082); // the file has neither video nor audio
constexpr Result kResultBadAudioChannels = noxcore::MakeResult(0xA0070083);
constexpr Result kResultCopyFailed = noxcore::MakeResult(0xA0070084);
constexpr Result kResultMetadataFailed = noxcore::MakeResult(0xA0070085);
constexpr Result kResultDriverMissing = noxcore::MakeResult(0xA0070086);
/// Ask the plug-in once more, without the file's saved settings data.
constexpr Result kResultRetryWithoutSettings = noxcore::MakeResult(0xA0070087);

// General failures that plug-in answers translate to.
using noxcore::kResultCancelled;

/// The translation between plug-in error numbers and library results. The two directions are not inverses:
/// several plug-in numbers have no way back and return as the plug-in's "other" error.
///
/// ML::Importer offers both operations as its own static members by deriving from this class, so that callers
/// write ML::Importer::ImporterErrorToZEPResult. Pure functions; any thread.
struct INTAKEHUB_API ImporterResultTranslation
{
    /// A plug-in's answer as a library result; a number without a meaning of its own gives kResultPluginError.
    static Result ImporterErrorToZEPResult(std::int32_t inPluginError) noexcept;
    /// A library result as the plug-in error number that stands for it; one without a number gives the plug-in's
    /// "other" error.
    static std::int32_t ImporterErrorFromZEPResult(Result inResult) noexcept;
    /// An answer of an asynchronous importer as a library result: its own few answers are first taken to the
    /// plug-in error numbers of the same meaning, any other answer is read as a plug-in error number.
    static Result AsyncImporterErrorToZEPResult(std::int32_t inAsyncError) noexcept;
};
} // namespace ML
