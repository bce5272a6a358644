/*
 * Gathers facts about opened media files from plug-ins and from the importer, and joins them into
 * one logger event for each path. A plug-in's call enters through a suite function, whose raw
 * texts ServeSuiteCall checks and copies before a public setter stores them through
 * ChangeUsageRecord. ReportImportedFile finds the same entry by the path's key, marks it and
 * passes it to WriteImportedFileEvent. A setter must therefore run before the report of its path,
 * and with the path spelled identically, or its value does not reach the event.
 */
#include "Importer/Host/UsageReporting.h"

#include "Core/RecursiveMutex.h"
#include "Foundation/MixHash.h"
#include "MediaLayer/UsageLogger.h"
#include "PluginSupport/PollenetSupport.h"

#include <map>

namespace ML
{
namespace
{
using noxcore::utility::Guid;

// What is known of one path. An empty text or a zero code means "not known", and the event then
// leaves that value out.
struct ImportedFileUsageRecord
{
    // Set by the first report made while logging is on and not cleared again, which holds the path
    // to one event.
    bool mReported = false;
    UTF16String mFileContainerType;
    UTF16String mAdditionalDetails;
    UTF16String mVideoCodecName;
    std::uint32_t mVideoCodecFourCC = 0;
    UTF16String mAudioCodecName;
    std::uint32_t mAudioCodecFourCC = 0;
};

struct UsageTable
{
    noxcore::threads::RecursiveMutex mMutex;
    std::map<Guid, ImportedFileUsageRecord> mRecords; // guarded by mMutex
};

UsageTable& GetUsageTable()
{
    static UsageTable sTable;
    return sTable;
}

/// Runs inChange on the path's entry, under the usage mutex, while logging is on.
template <class Change>
void ChangeUsageRecord(const UTF16String& inPath, Change&& inChange)
{
    // Tested before the table is touched, because the lookup below makes an entry for a path that
    // has none.
    if (!IsUsageLoggingEnabled())
        return;
    UsageTable& table = GetUsageTable();
    const noxcore::threads::RecursiveMutexLock lock(table.mMutex, "UsageReporting::SetUsageRecordField");
    inChange(table.mRecords[UsageRecordKey(inPath)]);
}

// The caller holds the usage mutex, so no other thread can change the record while it is written
// out.
void WriteImportedFileEvent(IUsageLogger& inLogger, const Guid& inKey, const ImportedFileUsageRecord& inRecord)
{
    const std::uint32_t event = inLogger.BeginEvent(u"Data", u"Open", u"ImportedFile");
    const auto addWhenSet = [&](const char16_t* inName, const UTF16String& inValue) {
        if (!inValue.empty())
            inLogger.AddEventValue(event, inName, inValue);
    };
    inLogger.AddEventValue(event, u"FileHash", inKey.AsUTF16String());
    if (inRecord.mVideoCodecFourCC != 0)
        inLogger.AddEventValue(event, u"VideoCodecFourCC", FourCCToText(inRecord.mVideoCodecFourCC));
    addWhenSet(u"VideoCodecName", inRecord.mVideoCodecName);
    if (inRecord.mAudioCodecFourCC != 0)
        inLogger.AddEventValue(event, u"AudioCodecFourCC", FourCCToText(inRecord.mAudioCodecFourCC));
    addWhenSet(u"AudioCodecName", inRecord.mAudioCodecName);
    addWhenSet(u"FileContainerType", inRecord.mFileContainerType);
    addWhenSet(u"AdditionalDetails", inRecord.mAdditionalDetails);
}

/// The one catch-all of the suite's entries: null texts are refused, anything thrown becomes kSuiteErrInternal.
template <class Store, class... Texts>
std::int32_t ServeSuiteCall(Store&& inStore, const Texts*... inTexts) noexcept
{
    // Only null pointers are refused, and before any text is built from them; an empty text passes
    // and clears the field.
    if (((inTexts == nullptr) || ...))
        return kSuiteErrBadParameter;
    try
    {
        // The texts are copied up to their first zero, so they must be zero-terminated. The copies
        // are made inside the try, so a failed allocation is answered with an error too.
        inStore(UTF16String(reinterpret_cast<const char16_t*>(inTexts))...);
        // Success is also the answer while logging is off, when the setter has stored nothing.
        return 0;
    }
    catch (...)
    {
        return kSuiteErrInternal;
    }
}

std::int32_t SuiteSetVideoCodec(const ImpUTF16Char* inPath, const ImpUTF16Char* inCodecName, std::uint32_t inFourCC)
{
    return ServeSuiteCall([inFourCC](const UTF16String& inPathText,
                                     const UTF16String& inName) { SetUsageVideoCodec(inPathText, inName, inFourCC); },
                          inPath, inCodecName);
}

std::int32_t SuiteSetAudioCodec(const ImpUTF16Char* inPath, const ImpUTF16Char* inCodecName, std::uint32_t inFourCC)
{
    return ServeSuiteCall([inFourCC](const UTF16String& inPathText,
                                     const UTF16String& inName) { SetUsageAudioCodec(inPathText, inName, inFourCC); },
                          inPath, inCodecName);
}

std::int32_t SuiteSetFileContainerType(const ImpUTF16Char* inPath, const ImpUTF16Char* inContainerType)
{
    return ServeSuiteCall(&SetUsageContainerType, inPath, inContainerType);
}

std::int32_t SuiteSetAdditionalDetails(const ImpUTF16Char* inPath, const ImpUTF16Char* inDetails)
{
    return ServeSuiteCall(&SetUsageAdditionalDetails, inPath, inDetails);
}

// The entries are matched by position. The two codec functions share one type, as do the last two,
// so swapping a pair would still compile and fill the wrong fields.
constexpr UsageReportingSuite kUsageReportingSuite{&SuiteSetVideoCodec, &SuiteSetAudioCodec, &SuiteSetFileContainerType,
                                                   &SuiteSetAdditionalDetails};
} // namespace

const UsageReportingSuite* GetUsageReportingSuite()
{
    return &kUsageReportingSuite;
}

noxcore::Result RegisterUsageReportingSuite()
{
    return PollenetSupport::RegisterSuite(kUsageReportingSuiteName, kUsageReportingSuiteVersion,
                                          GetUsageReportingSuite());
}

bool IsUsageLoggingEnabled()
{
    const ZEP::InterfaceRef<IUsageLogger> logger = GetUsageLogger();
    return logger && (logger->GetFlags() & kUsageLoggerEnabled) != 0;
}

void ReportImportedFile(const UTF16String& inPath, std::uint32_t inVideoFourCC)
{
    UsageTable& table = GetUsageTable();
    const noxcore::threads::RecursiveMutexLock lock(table.mMutex, "UsageReporting::ReportImportedFile");
    if (!IsUsageLoggingEnabled())
        return;
    const Guid key = UsageRecordKey(inPath);
    ImportedFileUsageRecord& record = table.mRecords[key];
    // Test and mark happen under one lock: of two threads that report a path together, the second
    // finds the mark and leaves.
    if (record.mReported)
        return;
    // Marked before the logger is called, so a nested report of the path from within that call, on
    // this thread, returns at the test above.
    record.mReported = true;
    // Only video has this fallback; an audio code reaches the event through SetUsageAudioCodec
    // alone.
    if (record.mVideoCodecFourCC == 0)
        record.mVideoCodecFourCC = inVideoFourCC;
    WriteImportedFileEvent(*GetUsageLogger(), key, record);
}

// Name and code are replaced together: a later call with an empty name or a zero code wipes out
// the earlier value.
void SetUsageVideoCodec(const UTF16String& inPath, const UTF16String& inName, std::uint32_t inFourCC)
{
    ChangeUsageRecord(inPath, [&](ImportedFileUsageRecord& ioRecord) {
        ioRecord.mVideoCodecName = inName;
        ioRecord.mVideoCodecFourCC = inFourCC;
    });
}

void SetUsageAudioCodec(const UTF16String& inPath, const UTF16String& inName, std::uint32_t inFourCC)
{
    ChangeUsageRecord(inPath, [&](ImportedFileUsageRecord& ioRecord) {
        ioRecord.mAudioCodecName = inName;
        ioRecord.mAudioCodecFourCC = inFourCC;
    });
}

void SetUsageContainerType(const UTF16String& inPath, const UTF16String& inContainerType)
{
    ChangeUsageRecord(inPath,
                      [&](ImportedFileUsageRecord& ioRecord) { ioRecord.mFileContainerType = inContainerType; });
}

void SetUsageAdditionalDetails(const UTF16String& inPath, const UTF16String& inDetails)
{
    ChangeUsageRecord(inPath, [&](ImportedFileUsageRecord& ioRecord) { ioRecord.mAdditionalDetails = inDetails; });
}

Guid UsageRecordKey(const UTF16String& inPath)
{
    // The path is not normalized: "C:/a.mov" and "c:/a.mov" get different keys, hence two entries
    // and two events.
    ZEP::MixHash hash;
    hash.MixInText("ImporterUsageFilePath");
    hash.MixInUTF16(inPath);
    return ZEP::MixHashToGuid(hash);
}

UTF16String FourCCToText(std::uint32_t inFourCC)
{
    UTF16String text;
    // For 0x61630000 the shifts 24 and 16 give 'a' and 'c', and the zero byte at shift 8 ends the
    // text as "ac". The shift must be signed, since the loop ends when it reaches -8.
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const auto byte = static_cast<unsigned char>(inFourCC >> shift);
        if (byte == 0)
            break;
        text.push_back(static_cast<char16_t>(byte));
    }
    return text;
}
} // namespace ML
