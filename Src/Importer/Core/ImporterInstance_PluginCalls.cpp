// The importer instance's per-file requests to the plug-in: the generic call, calls inside an unquiet period, the
// asynchronous importer, and the operations that build their selector's record themselves.
#include "Core/CrashGuard.h"
#include "Importer/Host/PluginFieldText.h"
#include "ML/Inc/Importer/ImporterInstance.h"
#include "ML/Inc/Importer/ImporterModule.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "MediaTypes/TickTime.h"
#include "PluginSupport/PluginConversions.h"
#include "PluginSupport/PluginCrashReport.h"
#include "PluginSupport/PluginMemory.h"

#include <cmath>
#include <ctime>
#include <limits>

namespace ML
{
namespace
{
using noxcore::Failed;
using noxcore::Result;
using noxcore::threads::RecursiveMutexLock;
using ZEP::kResultSuccess;

constexpr const char* kAsyncCrashReportKind = "Importer";
constexpr double kTicksPerSecond = static_cast<double>(noxmediatypes::kTicksPerSecond);
/// Times at or beyond this many ticks are not converted: it stays below the largest signed 64-bit count, whatever
/// the rounding of the double on the way.
constexpr double kLargestConvertedTicks = 9.2e18;
/// The year that the C calendar's year field counts from.
constexpr int kCalendarYearBase = 1900;

// This translates answers from the importer entry point only. Answers from the asynchronous entry
// go through AsyncImporterErrorToZEPResult instead, so the two sets of codes must not be mixed.
Result Translate(std::int32_t inPluginAnswer)
{
    return ImporterResultTranslation::ImporterErrorToZEPResult(inPluginAnswer);
}

/// Writes the host's head fields of an asynchronous request record.
template <class Head>
void FillAsyncHead(void* inRecord, void* inAsyncPrivateData, const MF::BinaryData& inSettings)
{
    // The cast is unchecked, so the caller's record must begin with the head type that belongs to
    // its selector. The settings pointer is borrowed from inSettings rather than copied here, and
    // its size is narrowed to 32 bits.
    auto* head = static_cast<Head*>(inRecord);
    head->asyncPrivateData = inAsyncPrivateData;
    head->settings = MF::BinaryData::GetData(inSettings);
    head->settingsSize = static_cast<std::uint32_t>(MF::BinaryData::GetSize(inSettings));
}
} // namespace

// Value initialization leaves every field not set here at zero or null. CreateSyntheticMedia
// relies on that, because a non-null newPath afterwards means that the plug-in supplied one.
ImporterFileAccessRecord ImporterInstance::MakeFileAccessRecord(std::uint32_t inFileType) const
{
    ImporterFileAccessRecord record{};
    record.hostInstance = const_cast<ImporterInstance*>(this);
    record.fileType = inFileType;
    record.fileReference = mFileReference;
    // The path pointer is set by the caller, which keeps the text alive across the call.
    return record;
}

// Sends one selector with the file reference as first parameter and translates the answer. The
// three selectors below report success without reaching the plug-in, so a caller that needs their
// real effect must use their own operations.
Result ImporterInstance::CallImportModule(std::int32_t inSelector, void* inParam)
{
    // Opening, trim checking and trimming have operations of their own.
    if (inSelector == kImpSelOpenFile || inSelector == kImpSelCheckTrim || inSelector == kImpSelTrimFile)
        return kInstanceResultSuccess;
    try
    {
        // The reference travels by value inside a pointer-sized parameter; it is not the address
        // of mFileReference.
        void* fileReference = reinterpret_cast<void*>(static_cast<std::intptr_t>(mFileReference));
        const std::int32_t answer =
            ImporterModule::SelectorIsStatic(inSelector)
                ? GetPluginModule().CallImportModuleStatic(inSelector, fileReference, inParam)
                : GetPluginModule().CallImportModuleInstance(inSelector, fileReference, inParam);
        return Translate(answer);
    }
    catch (...)
    {
        // An exception from the module lookup or the call ends here and is reported as an
        // unreadable file, so this method's callers see a result code and no exception from the
        // plug-in call.
        return Translate(kImpErrUnreadableFile);
    }
}

// Returns the plug-in's raw answer, not a translated result. When inUseFileReference is set,
// inParam1 is ignored and the instance's own file reference takes its place.
std::int32_t ImporterInstance::UnquietAndCallImportModuleInstance(std::int32_t inSelector, void* inParam1,
                                                                  void* inParam2, bool inUseFileReference,
                                                                  bool inOpenFlag)
{
    const auto call = [&] {
        void* param1 =
            inUseFileReference ? reinterpret_cast<void*>(static_cast<std::intptr_t>(mFileReference)) : inParam1;
        return GetPluginModule().CallImportModuleInstance(inSelector, param1, inParam2);
    };
    // Saving runs under the instance's mutex alone and opens no unquiet period; every other
    // selector gets both.
    if (inSelector == kImpSelSaveFile)
    {
        const RecursiveMutexLock lock(*mMutex, "ImporterInstance::UnquietAndCallImportModuleInstanceB");
        return call();
    }
    // The plug-in is called whether or not the period could begin.
    const ImporterInstanceUnquieter period(ZEP::InterfaceRef<IImporterInstance>(this), inOpenFlag, false, false);
    // The lock is taken after the period begins and, by reverse destruction, released before the
    // period ends. The period therefore starts and finishes without this function's lock being
    // held.
    const RecursiveMutexLock lock(*mMutex, "ImporterInstance::UnquietAndCallImportModuleInstanceA");
    return call();
}

// Runs the asynchronous entry under the fault guard. A call that does not complete shows the crash
// report, named after the module or, without one, after the file's path, and is answered with
// kAsyncErrOther, which the caller's asynchronous translation expects.
std::int32_t ImporterInstance::CallAsyncEntry(AsyncEntry inEntry, std::int32_t inAsyncSelector, void* inRecord)
{
    std::int32_t answer = kImpErrOther;
    noxcore::utility::exceptions::FaultInfo fault;
    if (noxcore::utility::exceptions::RunGuarded([&] { answer = inEntry(inAsyncSelector, inRecord); }, fault))
        return answer;
    const ZEP::InterfaceRef<IMediaModule> module(mModule);
    ShowPluginCrashReportDialog(kAsyncCrashReportKind, module ? module->GetDisplayName() : GetPath());
    return kAsyncErrOther;
}

// Creates the plug-in's asynchronous importer on first use, then sends it one request. Unlike
// UnquietAndCallImportModuleInstance, it gives up when the unquiet period cannot begin. The period
// lasts until the request has returned.
Result ImporterInstance::CallAsyncModule(std::int32_t inAsyncSelector, void* inRecord, const MF::BinaryData& inSettings)
{
    const ImporterInstanceUnquieter period(ZEP::InterfaceRef<IImporterInstance>(this), false, false, false);
    if (Failed(period.GetResult()))
        return period.GetResult();

    AsyncEntry entry = nullptr;
    void* asyncPrivateData = nullptr;
    {
        // Testing and creating under one lock keeps two threads from each creating an asynchronous
        // importer. A failed creation stores nothing, so the next request tries again.
        const RecursiveMutexLock lock(*mMutex, "ImporterInstance::CallAsyncModule");
        if (mAsyncEntry == nullptr)
        {
            ImporterAsyncCreateRecord record{};
            record.privateData = mPrivateData;
            record.settings = MF::BinaryData::GetData(inSettings);
            const std::int32_t answer =
                GetPluginModule().CallImportModuleInstance(kImpSelCreateAsyncImporter, &record, nullptr);
            if (answer != kImpErrNone)
                return Translate(answer);
            // A plug-in that answers success without an entry has made nothing that could be called.
            if (record.entry == nullptr)
                return Translate(kImpErrOther);
            mAsyncEntry = record.entry;
            mAsyncPrivateData = record.asyncPrivateData;
        }
        // The entry and its private data are copied as a pair under the lock, so that the request
        // itself can run with this lock released.
        entry = mAsyncEntry;
        asyncPrivateData = mAsyncPrivateData;
    }

    // The head type depends on the selector. Records of any other selector are passed on exactly
    // as the caller filled them.
    if (inAsyncSelector == kAsyncSelInitiateAsyncIO || inAsyncSelector == kAsyncSelCancelAsyncIO)
        FillAsyncHead<ImporterAsyncIOHead>(inRecord, asyncPrivateData, inSettings);
    else if (inAsyncSelector == kAsyncSelFindFrame)
        FillAsyncHead<ImporterAsyncFindFrameHead>(inRecord, asyncPrivateData, inSettings);

    return ImporterResultTranslation::AsyncImporterErrorToZEPResult(CallAsyncEntry(entry, inAsyncSelector, inRecord));
}

// Splits the creation moment in two: outDate receives the calendar day as a C time value,
// outTimeOfDay the time within the day in ticks. Neither output is written when the instance is
// disabled or the plug-in answers with an error.
Result ImporterInstance::GetCreationDateTime(const std::any& /*inUnused*/, std::int64_t& outDate,
                                             std::int64_t& outTimeOfDay)
{
    if (mDisableCount.load(std::memory_order_acquire) != 0)
        return kInstanceErrorRefused;
    ImporterCreationDateTimeRecord record{};
    if (GetPluginModule().CallImportModuleInstance(kImpSelGetCreationDateTime, &record, mPrivateData) != kImpErrNone)
        return kResultUnsupported;

    // The C calendar counts months from 0 and years from 1900, so 5 March 2024 becomes day 5,
    // month 2, year 124. The hour fields stay zero because the time of day is returned separately.
    std::tm day{};
    day.tm_mday = record.day;
    day.tm_mon = record.month - 1;
    day.tm_year = record.year - kCalendarYearBase;
    day.tm_isdst = 0;
    // mktime reads the fields as local time, with daylight saving declared off, and yields -1 for
    // a date it cannot represent.
    outDate = static_cast<std::int64_t>(std::mktime(&day));

    // For 01:02:03 this gives (1 * 60 + 2) * 60 + 3 = 3723 seconds. Working in double keeps large
    // field values from overflowing an integer before the range check below.
    const double seconds = (static_cast<double>(record.hours) * 60.0 + record.minutes) * 60.0 + record.seconds;
    const double ticks = kTicksPerSecond * seconds;
    // A time that a tick count cannot hold is no time of day.
    if (seconds == 0.0 || !std::isfinite(ticks) || std::fabs(ticks) >= kLargestConvertedTicks)
        outTimeOfDay = 0;
    else
        outTimeOfDay = static_cast<std::int64_t>(ticks);
    return kResultSuccess;
}

// Shared path for selectors that need a file access record beside their own record. An unquiet
// period that cannot begin yields kImpErrOther without calling the plug-in. The answer is returned
// untranslated.
std::int32_t ImporterInstance::CallWithFileAccess(std::int32_t inSelector, void* inRecord, bool inAccessRecordFirst)
{
    const ImporterInstanceUnquieter period(ZEP::InterfaceRef<IImporterInstance>(this), false, false, false);
    if (Failed(period.GetResult()))
        return kImpErrOther;
    ImporterFileAccessRecord access = MakeFileAccessRecord(0);
    // This local string owns the text that access.path points to, so it must outlive the plug-in
    // call.
    const UTF16String path = GetNormalizedPath();
    access.path = reinterpret_cast<const ImpUTF16Char*>(path.c_str());
    return inAccessRecordFirst ? GetPluginModule().CallImportModuleInstance(inSelector, &access, inRecord)
                               : GetPluginModule().CallImportModuleInstance(inSelector, inRecord, &access);
}

std::int32_t ImporterInstance::CalcSize(const std::any& /*inUnused*/, void* inRecord)
{
    return CallWithFileAccess(kImpSelCalcSize, inRecord, false);
}

// CallImportModule answers this selector without asking the plug-in, so a real trim check has to
// come through here.
std::int32_t ImporterInstance::CheckTrim(const std::any& /*inUnused*/, void* inRecord)
{
    return CallWithFileAccess(kImpSelCheckTrim, inRecord, false);
}

std::int32_t ImporterInstance::TrimFile(const std::any& /*inUnused*/, void* inRecord)
{
    // Trimming takes its two records the other way round.
    return CallWithFileAccess(kImpSelTrimFile, inRecord, true);
}

// Refused while the instance is disabled. The caller's record goes first and the second parameter
// is null, so the instance's private data is not passed.
Result ImporterInstance::DoDeferredProcessing(const std::any& /*inUnused*/, void* inRecord)
{
    if (mDisableCount.load(std::memory_order_acquire) != 0)
        return kInstanceErrorRefused;
    return Translate(GetPluginModule().CallImportModuleInstance(kImpSelDeferredProcessing, inRecord, nullptr));
}

// Fills the record from the sequence's values, lets the plug-in create the media, and adopts the
// path it may hand back. The bounds, rates and aspect ratio in ioRecord are overwritten before the
// call.
Result ImporterInstance::CreateSyntheticMedia(ImporterSyntheticMediaRecord& ioRecord,
                                              const noxmediatypes::FrameRate& inVideoRate,
                                              const noxmediatypes::TickTime& inSampleDuration,
                                              const ParamRect& inBounds,
                                              const noxmediatypes::PixelAspectRatio& inPixelAspectRatio)
{
    if (mDisableCount.load(std::memory_order_acquire) != 0)
        return kInstanceErrorRefused;

    // Wrapped like the plug-in's own 32-bit arithmetic, never overflowed.
    ioRecord.width = static_cast<std::int32_t>(static_cast<std::int64_t>(inBounds.mRight) - inBounds.mLeft);
    // The difference is formed in 64 bits and then narrowed: a bottom of 2000000000 and a top of
    // -2000000000 give 4000000000, which wraps to -294967296.
    ioRecord.height = static_cast<std::int32_t>(static_cast<std::int64_t>(inBounds.mBottom) - inBounds.mTop);
    ioRecord.pixelAspectNum = inPixelAspectRatio.GetNumerator();
    ioRecord.pixelAspectDen = inPixelAspectRatio.GetDenominator();
    const TDB_TimeRecord videoRate = ConvertFrameRateToTDB(inVideoRate);
    ioRecord.vidScale = videoRate.scale;
    ioRecord.vidSampleSize = videoRate.sampleSize;
    const std::int64_t sampleTicks = inSampleDuration.GetTicks();
    // The rate is the inverse of one sample's duration: a duration of 1/48000 of a second in ticks
    // gives 48000. Zero, negative and largest possible durations give a rate of 0, which also
    // avoids dividing by zero.
    ioRecord.sampleRate = sampleTicks > 0 && sampleTicks != std::numeric_limits<std::int64_t>::max()
                              ? static_cast<float>(kTicksPerSecond / static_cast<double>(sampleTicks))
                              : 0.0f;

    ImporterFileAccessRecord access = MakeFileAccessRecord(0);
    const UTF16String path = GetNormalizedPath();
    access.path = reinterpret_cast<const ImpUTF16Char*>(path.c_str());
    const std::int32_t answer =
        GetPluginModule().CallImportModuleStatic(kImpSelCreateSyntheticMedia, &access, &ioRecord);

    // The new path is a block of plug-in memory, read no further than the block goes.
    if (access.newPath != nullptr)
    {
        // The block's size in bytes is turned into whole UTF-16 units, so a trailing odd byte is
        // not counted.
        const std::size_t units = static_cast<std::size_t>(CfGetPtrSize(access.newPath)) / sizeof(ImpUTF16Char);
        const UTF16String newPath = PluginFieldText::ReadUTF16(access.newPath, units);
        // A cancelled setup still adopts the path, while other errors or an empty text leave the
        // instance's path alone. The block is released in either case, since this method owns it
        // once the call returns.
        if ((answer == kImpErrNone || answer == kImpErrSetupCancelled) && !newPath.empty())
            SetPath(newPath);
        ::CfDisposePtr(access.newPath);
    }
    return Translate(answer);
}

void ImporterInstance::Disable()
{
    // The operations that test this count refuse before calling the plug-in once it is nonzero.
    // Raising it neither waits for nor interrupts a call that has already passed its test.
    mDisableCount.fetch_add(1, std::memory_order_acq_rel);
}
} // namespace ML
