/*
 * Converts error numbers of importer plug-ins into the library's results and back, with two
 * constant tables and linear searches that take the first matching row. An asynchronous error is
 * first mapped to a plug-in number and then takes the same path as an ordinary one. The way back
 * searches the first table by result and skips rows not marked reversible. The functions keep no
 * state and report no failure of their own: a value without a row falls back to a general error.
 */
#include "ML/Inc/Importer/ImporterResults.h"

#include "Plugin/ImporterPlugin.h"

#include <algorithm>
#include <array>

namespace ML
{
namespace
{
// One row for both directions. The way in ignores mReversible, so kImpErrBadTimecode becomes
// kResultBadTimecode, but that result goes back as kImpErrOther.
struct Translation
{
    std::int32_t mPluginError;
    Result mResult;
    /// The result goes back to the plug-in number; several plug-in numbers share no way back.
    bool mReversible;
};

// Plug-in numbers missing here (16, 20 to 22, 24, and every number without a meaning of its own) translate to
// kResultPluginError.
constexpr std::array kTranslations{
    Translation{kImpErrNone, noxcore::kResultSuccess, true},
    Translation{kImpErrBadHeader, kResultBadHeader, true},
    Translation{kImpErrUnreadableFile, kResultUnreadableFile, true},
    Translation{kImpErrUnsupported, kResultUnsupported, false},
    Translation{kImpErrOutOfMemory, noxcore::kResultOutOfMemory, true},
    Translation{kImpErrOther, kResultPluginError, true},
    Translation{kImpErrBadFrameSize, kResultBadFrameSize, true},
    Translation{kImpErrBadFrameRate, kResultBadFrameRate, true},
    Translation{kImpErrBadCompression, kResultBadCompression, true},
    Translation{kImpErrBadAudioFormat, kResultBadAudioFormat, true},
    Translation{kImpErrFileNotOpen, kResultPluginFileNotOpen, true},
    Translation{kImpErrFileReadFailed, kResultPluginFileReadFailed, true},
    Translation{kImpErrNoFrame, kResultNoFrame, true},
    Translation{kImpErrFileWriteFailed, kResultPluginFileWriteFailed, true},
    Translation{kImpErrBadSettings, kResultBadSettings, true},
    Translation{kImpErrFileInUse, kResultFileInUse, true},
    Translation{kImpErrSetupCancelled, kResultSetupCancelled, true},
    Translation{kImpErrMoreStreamGroups, kResultMoreStreamGroups, true},
    Translation{kImpErrLastStreamGroup, kResultLastStreamGroup, true},
    Translation{kImpErrFileHasNoImporter, kResultFileHasNoImporter, true},
    Translation{kImpErrNotEnoughDiskSpace, kResultNotEnoughDiskSpace, true},
    Translation{kImpErrFileAccessDenied, kResultPluginFileAccessDenied, true},
    Translation{kImpErrStopTrying, kResultStopTryingImporters, true},
    Translation{kImpErrFrameNotCached, kResultFrameNotCached, true},
    Translation{kImpErrBadTimecode, kResultBadTimecode, false},
    Translation{kImpErrTrimFailed, kResultTrimFailed, false},
    Translation{kImpErrReopenFailed, kResultReopenFailed, false},
    Translation{kImpErrNoMedia, kResultNoMedia, false},
    Translation{kImpErrBadAudioChannels, kResultBadAudioChannels, false},
    Translation{kImpErrCopyFailed, kResultCopyFailed, false},
    Translation{kImpErrMetadataFailed, kResultMetadataFailed, false},
    Translation{kImpErrDriverMissing, kResultDriverMissing, false},
    Translation{kImpErrRetryWithoutSettings, kResultRetryWithoutSettings, false},
    Translation{kImpErrCancelled, kResultCancelled, true},
};

// Maps an asynchronous number to a plug-in number rather than to a result, so that the results
// stay in kTranslations alone.
struct AsyncTranslation
{
    std::int32_t mAsyncError;
    std::int32_t mPluginError;
};

constexpr std::array kAsyncTranslations{
    AsyncTranslation{kAsyncErrNone, kImpErrNone},
    AsyncTranslation{kAsyncErrUnsupported, kImpErrUnsupported},
    AsyncTranslation{kAsyncErrOther, kImpErrOther},
    AsyncTranslation{kAsyncErrFrameNotCached, kImpErrFrameNotCached},
};
} // namespace

Result ImporterResultTranslation::ImporterErrorToZEPResult(std::int32_t inPluginError) noexcept
{
    const auto found = std::find_if(kTranslations.begin(), kTranslations.end(),
                                    [&](const Translation& inEntry) { return inEntry.mPluginError == inPluginError; });
    // A number without a row gives the same result as kImpErrOther, so the two can't be told apart
    // afterwards.
    return found != kTranslations.end() ? found->mResult : kResultPluginError;
}

// Not a full inverse: an unknown plug-in number comes in as kResultPluginError and goes back as
// kImpErrOther, not as the number it was.
std::int32_t ImporterResultTranslation::ImporterErrorFromZEPResult(Result inResult) noexcept
{
    const auto found = std::find_if(kTranslations.begin(), kTranslations.end(), [&](const Translation& inEntry) {
        // Without the test of mReversible, kResultUnsupported would go back as kImpErrUnsupported
        // instead of kImpErrOther.
        return inEntry.mReversible && inEntry.mResult == inResult;
    });
    return found != kTranslations.end() ? found->mPluginError : kImpErrOther;
}

Result ImporterResultTranslation::AsyncImporterErrorToZEPResult(std::int32_t inAsyncError) noexcept
{
    const auto found =
        std::find_if(kAsyncTranslations.begin(), kAsyncTranslations.end(),
                     [&](const AsyncTranslation& inEntry) { return inEntry.mAsyncError == inAsyncError; });
    // An asynchronous number without a row is passed on unchanged and read as a plug-in number, so
    // it gets that number's result if kTranslations has one and kResultPluginError otherwise.
    return ImporterErrorToZEPResult(found != kAsyncTranslations.end() ? found->mPluginError : inAsyncError);
}
} // namespace ML
