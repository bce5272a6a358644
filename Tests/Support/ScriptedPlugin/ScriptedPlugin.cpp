// The scripted test plug-in. It answers the host as its script says and keeps a list of every call it received.
#include "ScriptedPluginAPI.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace
{
/// The importer ID that the library is built with ('SCRP').
constexpr uint32_t kBuiltInImporterID = 0x53435250;

// The IMPT resource reads this variable, so that a test can give each copy of the library an ID of its own
// before the host reads the resource.
uint32_t sImporterIDResource = kBuiltInImporterID;

// Bytes to copy into the record behind parameter 1 or 2. The first three members are filled by
// position, as in Write{inParam, inOffset, bytes}, so their order must stay.
struct Write
{
    int32_t mParam = 1;
    uint32_t mOffset = 0;
    std::vector<uint8_t> mBytes;
    // A write through a table of pointers in the record: the table's offset there, and the entry.
    bool mThroughTable = false;
    uint32_t mTableOffset = 0;
    // An index into the table, or kScriptedEntryIsBlock when the pointer found in the record is
    // itself the block to write to.
    uint32_t mTableEntry = 0;
};

// What one selector does when called. A queued result goes before mResult, and mResult goes before
// the answer of DefaultResult.
struct SelectorScript
{
    // Tells a scripted kImpErrNone from no scripted result at all.
    bool mHasResult = false;
    int32_t mResult = kImpErrNone;
    std::deque<int32_t> mQueuedResults;
    std::deque<Write> mQueuedWrites;
    int32_t mCrash = kScriptedCrashNone;
    std::vector<Write> mWrites;
    // 0 names neither parameter, so nothing is captured until xScriptedSetCapture chooses 1 or 2.
    int32_t mCaptureParam = 0;
    uint32_t mCaptureSize = 0;
};

/// One scripted call of kImpSelDeferredProcessing.
struct IndexingPass
{
    int32_t mResult = kImpErrNone;
    float mProgress = -1.0f;
    // Zero leaves the record's refreshRequested as it was, whereas mProgress and mCallAgain are
    // written even when they are zero.
    uint8_t mRefresh = 0;
    uint8_t mCallAgain = 0;
};

// The state that xScriptedReset replaces in one assignment. The real-file switch and the
// descriptor counts stay outside, because descriptors may still be open when the script is reset.
struct Script
{
    std::map<int32_t, SelectorScript> mSelectors;
    std::vector<ImporterFileTypeRecord> mFileTypes;
    std::map<uint32_t, std::vector<ImporterSubtypeEntry>> mSubtypes;
    std::u16string mAcceleratorName;
    std::map<uint32_t, std::vector<uint8_t>> mMetaDataItems;
    std::vector<ScriptedPluginCall> mCalls;
    bool mPaintsFrames = false;
    bool mAsyncImporter = false;
    // Handles waiting for Deliver, which serves both kImpSelGetSourceVideo and the asynchronous
    // kAsyncSelFindFrame. They are only passed on; nothing here frees them.
    std::deque<void*> mDeliveredFrames;
    std::deque<uint32_t> mDeferredRequests;
    std::deque<IndexingPass> mIndexingPasses;
    int32_t mIndexingCalls = 0;
    ScriptedIndexingHook mIndexingHook = nullptr;
    void* mIndexingContext = nullptr;
};

// Not recursive, so a function that holds it must not call another that takes it, and it is
// released before any call to the host or to the indexing hook. One plug-in call takes it several
// times, so a script changed meanwhile can affect the later steps of that call.
std::mutex sMutex;
Script sScript; // guarded by sMutex

// Real files: while on, opening a file opens a descriptor on its path, and quieting or closing closes it.
std::atomic<bool> sOpensRealFiles{false};
// The counts are atomic because opening and closing real files happens without sMutex.
std::atomic<int32_t> sOpenDescriptors{0};
std::atomic<int32_t> sMostOpenDescriptors{0};
/// The private data of a file that the plug-in opened for real; it holds nothing.
int sRealFilePrivateData = 0;

// Opens the path in the open record for reading and leaves the descriptor in the file reference,
// where CloseRealFile finds it. On failure neither the reference nor the private data is touched.
int32_t OpenRealFile(void* inFileReference, void* inOpenRecord)
{
    auto* record = static_cast<ImporterOpenRecord*>(inOpenRecord);
    std::string path;
    for (const ImpUTF16Char* unit = record->path; unit != nullptr && *unit != 0; ++unit)
        path.push_back(static_cast<char>(*unit)); // test paths are ASCII
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return kImpErrFileReadFailed;
    // The increment's own return value is kept, so that two threads opening at once each compare a
    // different count with the maximum.
    const int32_t open = ++sOpenDescriptors;
    int32_t most = sMostOpenDescriptors.load();
    // A failed exchange reloads most, and the loop ends once the stored maximum is no lower than
    // open. With open 3 and most 2 it stores 3; if another thread has stored 4 meanwhile, most
    // becomes 4 and nothing is written.
    while (open > most && !sMostOpenDescriptors.compare_exchange_weak(most, open))
    {
    }
    // The reference is eight bytes wide whatever the size of int, and CloseRealFile reads the same
    // eight bytes back.
    const int64_t reference = descriptor;
    std::memcpy(inFileReference, &reference, sizeof reference);
    void* privateData = &sRealFilePrivateData;
    std::memcpy(&record->privateData, &privateData, sizeof privateData);
    return kImpErrNone;
}

// Serves both quieting and closing. The first of them closes the descriptor and stores -1, so the
// second finds nothing to close and does not lower the count again.
int32_t CloseRealFile(void* inFileReference)
{
    int64_t reference = -1;
    std::memcpy(&reference, inFileReference, sizeof reference);
    // 0 is a valid descriptor, so only negative references count as closed.
    if (reference >= 0)
    {
        ::close(static_cast<int>(reference));
        --sOpenDescriptors;
    }
    reference = -1;
    std::memcpy(inFileReference, &reference, sizeof reference);
    return kImpErrNone;
}

/// What one call is to do, taken from the script under the lock and carried out after it.
struct Plan
{
    int32_t mResult = kImpErrUnsupported;
    int32_t mCrash = kScriptedCrashNone;
    std::vector<Write> mWrites;
};

// The answer of a selector without a scripted result. kImpErrUnsupported also tells AnswerCall and
// AnswerFrames that they may put their own result in its place.
int32_t DefaultResult(int32_t inSelector)
{
    switch (inSelector)
    {
    case kImpSelInit:
    case kImpSelShutdown:
        return kImpErrNone;
    case kImpSelProbeVersion7:
        return kImpSupportsVersion7;
    case kImpSelProbeVersion8:
        return kImpSupportsVersion8;
    default:
        return kImpErrUnsupported;
    }
}

// Numbers other than 1 and 2 give null, which the callers take as nothing to capture or write.
void* ParamOf(int32_t inParam, void* inParam1, void* inParam2)
{
    return inParam == 1 ? inParam1 : inParam == 2 ? inParam2 : nullptr;
}

/// Where a write goes: into the parameter's record, or into the block that the record's table entry points to.
uint8_t* WriteTarget(const Write& inWrite, void* inParam1, void* inParam2)
{
    auto* record = static_cast<uint8_t*>(ParamOf(inWrite.mParam, inParam1, inParam2));
    if (record == nullptr || !inWrite.mThroughTable)
        return record;
    // Copies the table's address out byte by byte, since the scripted offset need not be aligned
    // for a pointer.
    uint8_t* const* table = nullptr;
    std::memcpy(&table, record + inWrite.mTableOffset, sizeof table);
    if (inWrite.mTableEntry == kScriptedEntryIsBlock)
        return reinterpret_cast<uint8_t*>(const_cast<uint8_t**>(table));
    // A null table or a null entry drops the write. The length of the table is not known here, so
    // the scripted entry must lie within it.
    return table == nullptr ? nullptr : table[inWrite.mTableEntry];
}

// Records the call and takes its share of the script in one locked step, so that calls on several
// threads each use up their own queued result and write. The call is on the list before a crash or
// an answer can follow.
Plan TakePlan(int32_t inSelector, ImporterCallRecord* inRecord, void* inParam1, void* inParam2)
{
    std::lock_guard lock(sMutex);
    ScriptedPluginCall call{};
    call.selector = inSelector;
    call.param1 = reinterpret_cast<uint64_t>(inParam1);
    call.param2 = reinterpret_cast<uint64_t>(inParam2);
    call.callRecord = inRecord;

    Plan plan;
    plan.mResult = DefaultResult(inSelector);
    const auto found = sScript.mSelectors.find(inSelector);
    if (found != sScript.mSelectors.end())
    {
        SelectorScript& script = found->second;
        // With 5 and 7 queued and 9 set, four calls plan 5, 7, 9 and 9.
        if (!script.mQueuedResults.empty())
        {
            plan.mResult = script.mQueuedResults.front();
            script.mQueuedResults.pop_front();
        }
        else if (script.mHasResult)
            plan.mResult = script.mResult;
        plan.mCrash = script.mCrash;
        plan.mWrites = script.mWrites;
        // One queued write is used per call. It goes after the standing writes, so its bytes win
        // where they overlap.
        if (!script.mQueuedWrites.empty())
        {
            plan.mWrites.push_back(script.mQueuedWrites.front());
            script.mQueuedWrites.pop_front();
        }
        // The capture is taken before the plug-in writes anything, so it shows the record as the
        // host passed it. The chosen parameter must be a pointer to at least capturedSize readable
        // bytes, not an index or a code carried in the pointer's place.
        if (const void* captured = ParamOf(script.mCaptureParam, inParam1, inParam2))
        {
            call.capturedSize = std::min<uint32_t>(script.mCaptureSize, kScriptedCaptureLimit);
            std::memcpy(call.captured, captured, call.capturedSize);
        }
    }
    sScript.mCalls.push_back(call);
    return plan;
}

// The crashes are real faults of the calling thread; the sanitizers must not stop them first.
__attribute__((noinline, no_sanitize("undefined"))) void WriteThroughNull()
{
    // Both volatiles are needed: the compiler may neither assume the pointer's value nor leave out
    // the store.
    volatile int* volatile pointer = nullptr;
    *pointer = 1;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
// The addition after the inner call and the volatile frame keep the compiler from turning the
// recursion into a loop, so each level uses up at least 1024 bytes of stack.
__attribute__((noinline, no_sanitize("undefined"))) int Recurse(int inDepth)
{
    volatile char frame[1024];
    frame[0] = static_cast<char>(inDepth);
    return Recurse(inDepth + 1) + frame[0];
}
#pragma GCC diagnostic pop

// A volatile place for the quotient, so that the division is not dropped as unused.
volatile int sQuotient = 0;

__attribute__((noinline, no_sanitize("undefined"))) void DivideByZero()
{
    // Volatile operands keep the compiler from seeing the zero and working the division out
    // beforehand.
    volatile int zero = 0;
    volatile int one = 1;
    sQuotient = one / zero;
}

// AnswerCall runs this for each call; kScriptedCrashNone matches no crash case and simply returns.
void Crash(int32_t inKind)
{
    switch (inKind)
    {
    case kScriptedCrashNullWrite:
        WriteThroughNull();
        break;
    case kScriptedCrashStackOverflow:
        Recurse(0);
        break;
    case kScriptedCrashDivideByZero:
        DivideByZero();
        break;
    // The trap does not return, so no break follows it.
    case kScriptedCrashIllegalInstruction:
        __builtin_trap();
    default:
        break;
    }
}

// Copies the scripted accelerator name into the host's buffer. An empty name still writes the
// terminator, which blanks whatever the buffer held.
void AnswerInit(void* inParam1)
{
    auto* capabilities = static_cast<ImporterCapabilities*>(inParam1);
    if (capabilities == nullptr || capabilities->acceleratorHandlerName == nullptr)
        return;
    std::lock_guard lock(sMutex);
    // One unit is kept for the terminating zero, so a longer name is cut to
    // kImporterAcceleratorNameUnits - 1 units.
    const std::size_t units = std::min<std::size_t>(sScript.mAcceleratorName.size(), kImporterAcceleratorNameUnits - 1);
    std::copy_n(sScript.mAcceleratorName.data(), units, capabilities->acceleratorHandlerName);
    capabilities->acceleratorHandlerName[units] = 0;
}

// Parameter 1 is the index itself, not an address. With two scripted types, 0 and 1 are answered
// and 2 ends the list; a null record still tells whether the index exists.
int32_t AnswerFileType(void* inParam1, void* inParam2)
{
    const auto index = reinterpret_cast<intptr_t>(inParam1);
    auto* record = static_cast<ImporterFileTypeRecord*>(inParam2);
    std::lock_guard lock(sMutex);
    if (index < 0 || static_cast<std::size_t>(index) >= sScript.mFileTypes.size())
        return kImpNoMoreFileTypes;
    if (record)
        *record = sScript.mFileTypes[static_cast<std::size_t>(index)];
    return kImpErrNone;
}

int32_t AnswerSubtypes(ImporterCallRecord* inRecord, void* inParam1, void* inParam2)
{
    const auto fileType = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(inParam1));
    auto* outBlock = static_cast<void**>(inParam2);
    // The entries are copied out so that the host's newPtr is called without the lock.
    std::vector<ImporterSubtypeEntry> entries;
    {
        std::lock_guard lock(sMutex);
        const auto found = sScript.mSubtypes.find(fileType);
        // A file type that was never scripted is unsupported, while one scripted with no entries
        // succeeds with a block asked for with size 0.
        if (found == sScript.mSubtypes.end())
            return kImpErrUnsupported;
        entries = found->second;
    }
    if (outBlock == nullptr || inRecord == nullptr || inRecord->suites == nullptr ||
        inRecord->suites->utilityFuncs == nullptr)
        return kImpErrOther;
    // The list goes back in the host's plug-in memory, which the host disposes.
    const auto size = static_cast<int32_t>(entries.size() * sizeof(ImporterSubtypeEntry));
    void* block = inRecord->suites->utilityFuncs->newPtr(size);
    if (block == nullptr)
        return kImpErrOutOfMemory;
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (size > 0)
        std::memcpy(block, entries.data(), static_cast<std::size_t>(size));
    *outBlock = block;
    return kImpErrNone;
}

/// Answers a metadata-item request from the scripted items; false when no item is scripted at all.
bool AnswerMetaData(void* inParam2, int32_t& outResult)
{
    auto* record = static_cast<ImporterMetaDataRecord*>(inParam2);
    std::lock_guard lock(sMutex);
    if (sScript.mMetaDataItems.empty())
        return false;
    // From here on the call counts as answered, and a result scripted for this selector is
    // overwritten.
    outResult = kImpErrNone;
    if (record == nullptr)
        return true;
    const auto found = sScript.mMetaDataItems.find(record->kind);
    const uint32_t size = found == sScript.mMetaDataItems.end() ? 0 : static_cast<uint32_t>(found->second.size());
    // A null buffer asks for the size, a second call fetches the bytes. For a 12-byte item the
    // first call sets size to 12; a buffer of 12 or 20 then receives 12 bytes, and one of 8 gets
    // kImpErrOther. An unknown kind reports size 0 and fails when a buffer is given.
    if (record->buffer == nullptr)
        record->size = size;
    else if (record->size >= size && size > 0)
        std::memcpy(record->buffer, found->second.data(), size);
    else
        outResult = kImpErrOther;
    return true;
}
// ---- frames ----------------------------------------------------------------------------------------------------

constexpr uint32_t kCodeBGRA = 0x41524742; // "BGRA"
// The first character sits in the lowest byte: 0x42 is B, 0x47 G, 0x52 R and 0x66 f.
constexpr uint32_t kCodeBGRf = 0x66524742; // "BGRf"
constexpr uint32_t kCodeI420 = 0x30323449; // "I420"
constexpr uint32_t kCodeH420 = 0x30323448; // "H420"

// The row number is widened before the multiplication: row 40000 of 61440 bytes starts at
// 2457600000, which a 32-bit int cannot hold.
uint8_t* PlaneRow(const ImpCPix& inPix, uint32_t inPlane, int32_t inY)
{
    return reinterpret_cast<uint8_t*>(inPix.planeAddress[inPlane]) +
           static_cast<ptrdiff_t>(inY) * inPix.planeRowBytes[inPlane];
}

// Paints a picture that follows from the frame number and the position alone, so a test can work
// out the expected value of each sample. Formats other than the four known codes, and planar
// pictures without three planes, are refused.
int32_t PaintFrame(void* inParam2)
{
    const auto* record = static_cast<const ImporterFrameRecord*>(inParam2);
    if (record == nullptr || record->destination == nullptr || *record->destination == nullptr)
        return kImpErrOther;
    const ImpCPix& pix = **record->destination;
    // The frame number is kept modulo 256: time 2600 with sample size 10 is frame 260, painted as
    // 4. A sample size of zero or less paints frame 0 instead of dividing.
    const uint8_t frame = static_cast<uint8_t>(record->sampleSize > 0 ? record->time / record->sampleSize : 0);
    if (pix.pixelFormat == kCodeBGRA || pix.pixelFormat == kCodeBGRf)
    {
        for (int32_t y = 0; y < pix.height; ++y)
            for (int32_t x = 0; x < pix.width; ++x)
            {
                // In memory order blue holds the frame, green the column and red the row; column
                // 300 wraps to 44.
                const uint8_t values[4] = {frame, static_cast<uint8_t>(x), static_cast<uint8_t>(y),
                                           kScriptedPaintAlpha};
                if (pix.pixelFormat == kCodeBGRA)
                    std::memcpy(PlaneRow(pix, 0, y) + std::ptrdiff_t{4} * x, values, 4);
                else
                    for (int c = 0; c < 4; ++c)
                    {
                        // Scales the same bytes to the range 0 to 1, so 51 becomes 0.2 and 255
                        // becomes 1.
                        const float value = static_cast<float>(values[c]) / 255.0f;
                        // A pixel is four floats, 16 bytes: component 1 of column 2 lies at 4 * (8
                        // + 1) = 36 bytes into the row.
                        std::memcpy(PlaneRow(pix, 0, y) + std::ptrdiff_t{4} * (4 * x + c), &value, sizeof value);
                    }
            }
        return kImpErrNone;
    }
    if ((pix.pixelFormat == kCodeI420 || pix.pixelFormat == kCodeH420) && pix.planeCount == 3)
    {
        for (int32_t y = 0; y < pix.height; ++y)
            std::memset(PlaneRow(pix, 0, y), frame, static_cast<size_t>(pix.width));
        // The chroma planes are half size, rounded up: a picture 5 wide has 3 chroma columns.
        for (int32_t y = 0; y < (pix.height + 1) / 2; ++y)
            for (int32_t x = 0; x < (pix.width + 1) / 2; ++x)
            {
                PlaneRow(pix, 1, y)[x] = static_cast<uint8_t>(x);
                PlaneRow(pix, 2, y)[x] = static_cast<uint8_t>(y);
            }
        return kImpErrNone;
    }
    return kImpErrUnsupported;
}

/// Hands the oldest queued frame over into a record's slot; false when none is queued.
bool Deliver(ImpCPixHandle* inSlot)
{
    std::lock_guard lock(sMutex);
    // The slot is checked before the queue is touched, so a call without a slot does not use up a
    // frame.
    if (inSlot == nullptr || sScript.mDeliveredFrames.empty())
        return false;
    *inSlot = static_cast<ImpCPixHandle>(sScript.mDeliveredFrames.front());
    sScript.mDeliveredFrames.pop_front();
    return true;
}

// The host receives this function through the record of kImpSelCreateAsyncImporter and calls it
// past xImportEntry, so scripted results, writes and crashes do not apply. Its calls join the same
// list, with kScriptedAsyncSelectorBase added to tell them apart.
int32_t AsyncEntry(int32_t inAsyncSelector, void* inRecord)
{
    {
        std::lock_guard lock(sMutex);
        ScriptedPluginCall call{};
        call.selector = kScriptedAsyncSelectorBase + inAsyncSelector;
        call.param1 = reinterpret_cast<uint64_t>(inRecord);
        // Only these selectors have a record type known here, and so a size to copy; for the
        // others just the address is kept.
        if (inRecord != nullptr && (inAsyncSelector == kAsyncSelInitiateAsyncIO ||
                                    inAsyncSelector == kAsyncSelCancelAsyncIO || inAsyncSelector == kAsyncSelFindFrame))
        {
            call.capturedSize = inAsyncSelector == kAsyncSelFindFrame ? sizeof(ImporterSourceVideoRecord)
                                                                      : sizeof(ImporterAsyncFrameRecord);
            std::memcpy(call.captured, inRecord, call.capturedSize);
        }
        sScript.mCalls.push_back(call);
    }
    // The block above has released sMutex by now; Deliver takes it itself and would deadlock
    // otherwise.
    if (inAsyncSelector == kAsyncSelFindFrame)
        return Deliver(static_cast<ImporterSourceVideoRecord*>(inRecord)->outFrame) ? kAsyncErrNone
                                                                                    : kAsyncErrFrameNotCached;
    return kAsyncErrNone;
}

// True means that the call is fully answered and AnswerCall returns at once. False lets it go on
// to real files and scripted writes, with outResult possibly changed.
bool AnswerFrames(int32_t inSelector, void* inParam2, int32_t& outResult)
{
    bool paints = false;
    bool async = false;
    {
        std::lock_guard lock(sMutex);
        paints = sScript.mPaintsFrames;
        async = sScript.mAsyncImporter;
    }
    if (inSelector == kImpSelGetFrame && paints)
    {
        outResult = PaintFrame(inParam2);
        return true;
    }
    if (inSelector == kImpSelGetSourceVideo && inParam2 != nullptr)
    {
        // Deliver stands first in the condition so that a queued frame is handed over even when a
        // result is scripted; the scripted result then stays.
        if (Deliver(static_cast<ImporterSourceVideoRecord*>(inParam2)->outFrame) && outResult == kImpErrUnsupported)
            outResult = kImpErrNone;
        return false;
    }
    if (inSelector == kImpSelCreateAsyncImporter && async)
    {
        auto* record = static_cast<ImporterAsyncCreateRecord*>(inParam2);
        if (record == nullptr)
            return false;
        record->entry = &AsyncEntry;
        record->asyncPrivateData = reinterpret_cast<void*>(static_cast<uintptr_t>(kScriptedAsyncPrivateData));
        outResult = kImpErrNone;
        return true;
    }
    return false;
}
} // namespace

IMP_DECLARE_RESOURCE(IMPT, 1000, &sImporterIDResource, 4)

namespace
{
/// The suite record of the latest call.
std::atomic<const PluginSuiteRecord*> sSuiteRecord{nullptr};
} // namespace

// Null until a call brings a call record. A reset does not clear the pointer, and a call without a
// record leaves the earlier one in place.
IMP_EXPORT const PluginSuiteRecord* xScriptedGetSuiteRecord(void)
{
    return sSuiteRecord.load();
}

namespace
{
// ---- indexing --------------------------------------------------------------------------------------------------

void RunIndexingHook()
{
    ScriptedIndexingHook hook = nullptr;
    void* context = nullptr;
    int32_t callNumber = 0;
    {
        std::lock_guard lock(sMutex);
        // Calls are numbered from 1 and counted even while no hook is set.
        callNumber = ++sScript.mIndexingCalls;
        hook = sScript.mIndexingHook;
        context = sScript.mIndexingContext;
    }
    // Without the lock: the hook may script the plug-in, or wait for the test.
    if (hook != nullptr)
        hook(context, callNumber);
}

// Runs after AnswerCall, so a queued pass replaces the scripted result and overwrites progress and
// callAgain. With no pass queued, both the result and the record stay as they were.
void ApplyIndexingPass(void* inParam1, int32_t& ioResult)
{
    IndexingPass pass;
    {
        std::lock_guard lock(sMutex);
        if (sScript.mIndexingPasses.empty())
            return;
        pass = sScript.mIndexingPasses.front();
        sScript.mIndexingPasses.pop_front();
    }
    ioResult = pass.mResult;
    auto* record = static_cast<ImporterDeferredProcessingRecord*>(inParam1);
    if (record == nullptr)
        return;
    record->progress = pass.mProgress;
    record->callAgain = pass.mCallAgain;
    if (pass.mRefresh != 0)
        record->refreshRequested = pass.mRefresh;
}

/// Asks the host, as a plug-in does once it has opened a file, to index the file later.
void AskForDeferredProcessing(ImporterCallRecord* inRecord, void* inParam2)
{
    const auto* open = static_cast<const ImporterOpenRecord*>(inParam2);
    uint32_t task = 0;
    {
        std::lock_guard lock(sMutex);
        if (sScript.mDeferredRequests.empty())
            return;
        // The request is used up here, even if the checks below or the host's suite then keep it
        // from being queued.
        task = sScript.mDeferredRequests.front();
        sScript.mDeferredRequests.pop_front();
    }
    if (open == nullptr || inRecord == nullptr || inRecord->suites == nullptr)
        return;
    const PluginSuiteRecord* suites = inRecord->suites;
    const void* table = nullptr;
    // Zero means that the suite was acquired; only then is it used and released again.
    if (suites->acquireSuite(kImpDeferredProcessingSuiteName, kImpDeferredProcessingSuiteVersion, &table) != 0)
        return;
    static_cast<const ImporterDeferredProcessingSuite*>(table)->QueueDeferredProcessing(open->callbackInstanceID, task,
                                                                                        0);
    suites->releaseSuite(kImpDeferredProcessingSuiteName, kImpDeferredProcessingSuiteVersion);
}

// Works through the scripted crash, the built-in answers, the real files and last the scripted
// writes. An early return on the way skips the writes, though TakePlan has already used up the
// queued one.
int32_t AnswerCall(int32_t inSelector, ImporterCallRecord* inRecord, void* inParam1, void* inParam2)
{
    const Plan plan = TakePlan(inSelector, inRecord, inParam1, inParam2);
    // TakePlan has released sMutex, so a host that survives the fault does not find it locked at
    // the next call.
    Crash(plan.mCrash);

    int32_t result = plan.mResult;
    if (inSelector == kImpSelInit)
        AnswerInit(inParam1);
    else if (inSelector == kImpSelFileTypeByIndex)
    {
        const int32_t answer = AnswerFileType(inParam1, inParam2);
        // A scripted result may replace the success of an index but not the end of the list. With
        // one type and kImpErrOther scripted, index 0 gives kImpErrOther and index 1 still gives
        // kImpNoMoreFileTypes.
        if (answer == kImpNoMoreFileTypes || result == kImpErrUnsupported)
            result = answer;
    }
    else if (inSelector == kImpSelSubtypeNameList)
    {
        // The block is made even when a result is scripted; the scripted result only decides what
        // is returned.
        const int32_t answer = AnswerSubtypes(inRecord, inParam1, inParam2);
        if (result == kImpErrUnsupported)
            result = answer;
    }

    if (inSelector == kImpSelGetMetaData && AnswerMetaData(inParam2, result))
        return result;
    // kImpSelCreateAsyncImporter carries its record in parameter 1.
    if (AnswerFrames(inSelector, inSelector == kImpSelCreateAsyncImporter ? inParam1 : inParam2, result))
        return result;

    // While real files are on, opening, quieting and closing return their own result, whatever the
    // script says.
    if (sOpensRealFiles.load())
    {
        if (inSelector == kImpSelOpenFile)
            return OpenRealFile(inParam1, inParam2);
        if (inSelector == kImpSelQuietFile || inSelector == kImpSelCloseFile)
            return CloseRealFile(inParam1);
    }

    // The writes come last so that they can overwrite what the answers above put in a record, and
    // they are made even when the result is an error.
    for (const Write& write : plan.mWrites)
        if (uint8_t* target = WriteTarget(write, inParam1, inParam2))
            std::memcpy(target + write.mOffset, write.mBytes.data(), write.mBytes.size());
    return result;
}
} // namespace

IMP_ENTRY_POINT xImportEntry(int32_t inSelector, ImporterCallRecord* inRecord, void* inParam1, void* inParam2)
{
    if (inRecord != nullptr)
        sSuiteRecord = inRecord->suites;
    // The hook goes before AnswerCall, so a result, write or pass that it scripts already applies
    // to this call.
    if (inSelector == kImpSelDeferredProcessing)
        RunIndexingHook();
    int32_t result = AnswerCall(inSelector, inRecord, inParam1, inParam2);
    if (inSelector == kImpSelDeferredProcessing)
        ApplyIndexingPass(inParam1, result);
    else if (inSelector == kImpSelOpenFile && result == kImpErrNone)
        AskForDeferredProcessing(inRecord, inParam2);
    return result;
}

// Keep this on until the opened files are closed: while it is off, quieting and closing do not
// reach CloseRealFile, and the descriptors stay open and counted.
IMP_EXPORT void xScriptedSetOpensRealFiles(int32_t inOn)
{
    sOpensRealFiles = inOn != 0;
}

IMP_EXPORT int32_t xScriptedGetOpenFileCount(int32_t* outMostOpen)
{
    if (outMostOpen != nullptr)
        *outMostOpen = sMostOpenDescriptors.load();
    return sOpenDescriptors.load();
}

IMP_EXPORT void xScriptedReset(void)
{
    sOpensRealFiles = false;
    // Files may still be open, so the maximum starts from the present count: with two open it
    // becomes 2, not 0.
    sMostOpenDescriptors = sOpenDescriptors.load();
    std::lock_guard lock(sMutex);
    // This also drops the recorded calls, the hook and everything queued.
    sScript = Script{};
    sImporterIDResource = kBuiltInImporterID;
}

IMP_EXPORT void xScriptedSetImporterID(uint32_t inImporterID)
{
    std::lock_guard lock(sMutex);
    sImporterIDResource = inImporterID;
}

IMP_EXPORT void xScriptedSetResult(int32_t inSelector, int32_t inResult)
{
    std::lock_guard lock(sMutex);
    SelectorScript& script = sScript.mSelectors[inSelector];
    script.mHasResult = true;
    script.mResult = inResult;
}

IMP_EXPORT void xScriptedQueueResult(int32_t inSelector, int32_t inResult)
{
    std::lock_guard lock(sMutex);
    sScript.mSelectors[inSelector].mQueuedResults.push_back(inResult);
}

// The crash repeats on each call of the selector until kScriptedCrashNone is set or the plug-in is
// reset.
IMP_EXPORT void xScriptedSetCrash(int32_t inSelector, int32_t inCrashKind)
{
    std::lock_guard lock(sMutex);
    sScript.mSelectors[inSelector].mCrash = inCrashKind;
}

// The write is repeated on each call of the selector, after those added earlier. The bytes are
// copied, so the caller's buffer may go afterwards.
IMP_EXPORT void xScriptedAddWrite(int32_t inSelector, int32_t inParam, uint32_t inOffset, const void* inData,
                                  uint32_t inSize)
{
    const auto* bytes = static_cast<const uint8_t*>(inData);
    std::lock_guard lock(sMutex);
    sScript.mSelectors[inSelector].mWrites.push_back(
        Write{inParam, inOffset, std::vector<uint8_t>(bytes, bytes + inSize)});
}

// Table offset 16, entry 2 and offset 8 mean: read the table's address at byte 16 of the record,
// take its entry 2, and write 8 bytes into that block.
IMP_EXPORT void xScriptedAddTableWrite(int32_t inSelector, int32_t inParam, uint32_t inTableOffset, uint32_t inEntry,
                                       uint32_t inOffset, const void* inData, uint32_t inSize)
{
    const auto* bytes = static_cast<const uint8_t*>(inData);
    std::lock_guard lock(sMutex);
    sScript.mSelectors[inSelector].mWrites.push_back(Write{.mParam = inParam,
                                                           .mOffset = inOffset,
                                                           .mBytes = std::vector<uint8_t>(bytes, bytes + inSize),
                                                           .mThroughTable = true,
                                                           .mTableOffset = inTableOffset,
                                                           .mTableEntry = inEntry});
}

IMP_EXPORT void xScriptedSetCapture(int32_t inSelector, int32_t inParam, uint32_t inSize)
{
    std::lock_guard lock(sMutex);
    SelectorScript& script = sScript.mSelectors[inSelector];
    script.mCaptureParam = inParam;
    script.mCaptureSize = inSize;
}

IMP_EXPORT void xScriptedSetAcceleratorName(const ImpUTF16Char* inName)
{
    std::lock_guard lock(sMutex);
    sScript.mAcceleratorName = inName ? std::u16string(inName) : std::u16string();
}

IMP_EXPORT void xScriptedAddFileType(const ImporterFileTypeRecord* inRecord)
{
    if (inRecord == nullptr)
        return;
    std::lock_guard lock(sMutex);
    sScript.mFileTypes.push_back(*inRecord);
}

IMP_EXPORT void xScriptedSetSubtypes(uint32_t inFileType, const ImporterSubtypeEntry* inEntries, int32_t inCount)
{
    std::lock_guard lock(sMutex);
    std::vector<ImporterSubtypeEntry>& entries = sScript.mSubtypes[inFileType];
    // Replaces the earlier list. A null list or a count of zero keeps the file type known, with no
    // entries.
    entries.clear();
    if (inEntries && inCount > 0)
        entries.assign(inEntries, inEntries + inCount);
}

IMP_EXPORT void xScriptedSetMetaDataItem(uint32_t inKind, const void* inData, uint32_t inSize)
{
    const auto* bytes = static_cast<const uint8_t*>(inData);
    std::lock_guard lock(sMutex);
    // Null data scripts an item of size 0, which is enough to make AnswerMetaData take over the
    // selector.
    sScript.mMetaDataItems[inKind] = bytes ? std::vector<uint8_t>(bytes, bytes + inSize) : std::vector<uint8_t>();
}

// Unlike xScriptedAddWrite, this write serves a single call and is then gone; several are used in
// the order they were queued.
IMP_EXPORT void xScriptedQueueWrite(int32_t inSelector, int32_t inParam, uint32_t inOffset, const void* inData,
                                    uint32_t inSize)
{
    const auto* bytes = static_cast<const uint8_t*>(inData);
    std::lock_guard lock(sMutex);
    sScript.mSelectors[inSelector].mQueuedWrites.push_back(
        Write{inParam, inOffset, std::vector<uint8_t>(bytes, bytes + inSize)});
}

IMP_EXPORT void xScriptedSetPaintsFrames(int32_t inOn)
{
    std::lock_guard lock(sMutex);
    sScript.mPaintsFrames = inOn != 0;
}

// The handle must be an ImpCPixHandle, as Deliver casts it back to that. It stays the caller's to
// dispose if a reset drops it undelivered.
IMP_EXPORT void xScriptedQueueDeliveredFrame(void* inHandle)
{
    std::lock_guard lock(sMutex);
    sScript.mDeliveredFrames.push_back(inHandle);
}

IMP_EXPORT void xScriptedSetAsyncImporter(int32_t inOn)
{
    std::lock_guard lock(sMutex);
    sScript.mAsyncImporter = inOn != 0;
}

// Each successful opening of a file uses up one task.
IMP_EXPORT void xScriptedQueueDeferredRequest(uint32_t inTask)
{
    std::lock_guard lock(sMutex);
    sScript.mDeferredRequests.push_back(inTask);
}

IMP_EXPORT void xScriptedQueueIndexingPass(int32_t inResult, float inProgress, uint8_t inRefresh, uint8_t inCallAgain)
{
    std::lock_guard lock(sMutex);
    sScript.mIndexingPasses.push_back(IndexingPass{inResult, inProgress, inRefresh, inCallAgain});
}

// The hook runs without the lock, so one fetched just before this call can still run after it
// returns; the earlier context must live until then.
IMP_EXPORT void xScriptedSetIndexingHook(ScriptedIndexingHook inHook, void* inContext)
{
    std::lock_guard lock(sMutex);
    sScript.mIndexingHook = inHook;
    sScript.mIndexingContext = inContext;
}

IMP_EXPORT int32_t xScriptedGetCallCount(void)
{
    std::lock_guard lock(sMutex);
    return static_cast<int32_t>(sScript.mCalls.size());
}

// Gives a copy, which later calls and xScriptedForgetCalls do not change. A null output or an
// index out of range gives -1.
IMP_EXPORT int32_t xScriptedGetCall(int32_t inIndex, ScriptedPluginCall* outCall)
{
    std::lock_guard lock(sMutex);
    if (outCall == nullptr || inIndex < 0 || static_cast<std::size_t>(inIndex) >= sScript.mCalls.size())
        return -1;
    *outCall = sScript.mCalls[static_cast<std::size_t>(inIndex)];
    return 0;
}

// Clears the list alone: the script stays, and the hook's call numbers go on counting.
IMP_EXPORT void xScriptedForgetCalls(void)
{
    std::lock_guard lock(sMutex);
    sScript.mCalls.clear();
}
