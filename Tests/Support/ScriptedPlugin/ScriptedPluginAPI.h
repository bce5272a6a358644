/* The control functions of the scripted test plug-in, exported by the plug-in library itself. A test reaches them
 * with dlsym on the library that the host loaded (ScriptedPluginControl wraps them); each loaded copy of the
 * library has a script and a call list of its own.
 *
 * A script says, for each selector, what the plug-in answers and does: a result (a queue of one-shot results is
 * used up first), bytes to write into the record that a parameter points to, a crash of a given kind, and bytes
 * of a parameter's record to keep with each call. Selectors without a script answer kImpErrUnsupported, except
 * the initialisation (kImpErrNone), shutdown (kImpErrNone), the version probes (the version 7 and 8 answers) and
 * the file-type enumeration (the scripted file types, then kImpNoMoreFileTypes). Every function may be called from
 * any thread. */
#ifndef SCRIPTED_PLUGIN_API_H
#define SCRIPTED_PLUGIN_API_H

#include "Plugin/ImporterPlugin.h"

enum
{
    kScriptedCrashNone = 0,
    kScriptedCrashNullWrite = 1,
    kScriptedCrashStackOverflow = 2,
    kScriptedCrashDivideByZero = 3,
    kScriptedCrashIllegalInstruction = 4
};

/* Bytes kept from a parameter's record with each call. */
#define kScriptedCaptureLimit 1024

typedef struct ScriptedPluginCall
{
    int32_t selector;
    uint64_t param1;
    uint64_t param2;
    const ImporterCallRecord* callRecord;
    uint32_t capturedSize;
    uint8_t captured[kScriptedCaptureLimit];
} ScriptedPluginCall;

/* Forgets the script and the calls; the importer ID goes back to the built-in one. */
IMP_EXPORT void xScriptedReset(void);
IMP_EXPORT void xScriptedSetImporterID(uint32_t inImporterID);
IMP_EXPORT void xScriptedSetResult(int32_t inSelector, int32_t inResult);
/* Answers inResult once, before the selector's lasting result; queued answers are used in order. */
IMP_EXPORT void xScriptedQueueResult(int32_t inSelector, int32_t inResult);
IMP_EXPORT void xScriptedSetCrash(int32_t inSelector, int32_t inCrashKind);
/* At each call of the selector, copies inData to byte inOffset of the record that parameter inParam (1 or 2)
 * points to. Writes are made in the order given. */
IMP_EXPORT void xScriptedAddWrite(int32_t inSelector, int32_t inParam, uint32_t inOffset, const void* inData,
                                  uint32_t inSize);
/* At each call of the selector, copies inData to byte inOffset of the block that entry inEntry of a table of
 * pointers points to; the table's address is at byte inTableOffset of parameter inParam's record (planes of audio,
 * for one). Made in order with the other writes; a null table or entry is skipped. With the entry
 * kScriptedEntryIsBlock, the address at inTableOffset is the block itself (a host's data buffer, for one). */
enum
{
    kScriptedEntryIsBlock = 0xFFFFFFFFu
};
IMP_EXPORT void xScriptedAddTableWrite(int32_t inSelector, int32_t inParam, uint32_t inTableOffset, uint32_t inEntry,
                                       uint32_t inOffset, const void* inData, uint32_t inSize);
/* Keeps the first inSize bytes (at most kScriptedCaptureLimit) of parameter inParam's record with each call. */
IMP_EXPORT void xScriptedSetCapture(int32_t inSelector, int32_t inParam, uint32_t inSize);
/* The accelerator handler name left in the host's buffer at initialisation. */
IMP_EXPORT void xScriptedSetAcceleratorName(const ImpUTF16Char* inName);
/* Appends a file type, answered at the next index of kImpSelFileTypeByIndex. */
IMP_EXPORT void xScriptedAddFileType(const ImporterFileTypeRecord* inRecord);
/* The subtype list answered for inFileType (kImpSelSubtypeNameList), in a block of the host's plug-in memory. */
IMP_EXPORT void xScriptedSetSubtypes(uint32_t inFileType, const ImporterSubtypeEntry* inEntries, int32_t inCount);

/* A metadata item answered for kImpSelGetMetaData (ImporterMetaDataRecord), replacing an earlier one of the kind.
 * Once any item is set, the selector answers as the record's protocol says: the item's size on the first call, its
 * bytes on the second, and size 0 for a kind without an item; its scripted results and writes are then not used. */
IMP_EXPORT void xScriptedSetMetaDataItem(uint32_t inKind, const void* inData, uint32_t inSize);

/* While on (off after a reset), kImpSelOpenFile opens a read-only descriptor on the record's path (ASCII) and
 * hands it back as the file reference, and kImpSelQuietFile and kImpSelCloseFile close it; a path that cannot be
 * opened answers kImpErrFileReadFailed. Scripted results and writes of these selectors are then not used. */
IMP_EXPORT void xScriptedSetOpensRealFiles(int32_t inOn);
/* The descriptors open now; outMostOpen, when not null, receives the most that were open at once since the reset. */
IMP_EXPORT int32_t xScriptedGetOpenFileCount(int32_t* outMostOpen);
/* Like xScriptedAddWrite, for one call only: each call of the selector uses up the oldest queued write. */
IMP_EXPORT void xScriptedQueueWrite(int32_t inSelector, int32_t inParam, uint32_t inOffset, const void* inData,
                                    uint32_t inSize);

/* Frames. While painting is on (off after a reset), kImpSelGetFrame answers kImpErrNone and paints the destination
 * of its ImporterFrameRecord: in "BGRA" pixel (x, y) is B = the frame number (time / sampleSize), G = x, R = y,
 * A = kScriptedPaintAlpha, each modulo 256; "BGRf" the same values divided by 255; in "I420" and "H420" Y = the
 * frame number, Cb = x and Cr = y of the chroma sample. Scripted results and writes of kImpSelGetFrame are then
 * not used. */
#define kScriptedPaintAlpha 0x80
IMP_EXPORT void xScriptedSetPaintsFrames(int32_t inOn);
/* Queues a frame handle (made by the host's frame library) that kImpSelGetSourceVideo and kAsyncSelFindFrame hand
 * over, one per call, in *outFrame of the record; the handle then belongs to the host. Without a queued handle
 * the slot stays null. */
IMP_EXPORT void xScriptedQueueDeliveredFrame(void* inHandle);
/* While on, kImpSelCreateAsyncImporter answers kImpErrNone with an asynchronous importer. Its calls are kept in the
 * call list under kScriptedAsyncSelectorBase plus the asynchronous selector, with the first
 * sizeof(ImporterAsyncFrameRecord) bytes of the record. kAsyncSelFindFrame hands over a queued frame
 * (kAsyncErrNone), else answers kAsyncErrFrameNotCached; the others answer kAsyncErrNone. */
#define kScriptedAsyncSelectorBase 1000
IMP_EXPORT void xScriptedSetAsyncImporter(int32_t inOn);
/* The asynchronous private data that the asynchronous importer hands out. */
#define kScriptedAsyncPrivateData 0xA5A5u

/* Indexing. Each call of kImpSelOpenFile that succeeds uses up the oldest queued request: the plug-in then asks the
 * host's deferred-processing suite, through the call's suite record, to queue the task for the importer that the
 * open record's callbackInstanceID names. Each call of kImpSelDeferredProcessing uses up the oldest queued pass: it
 * writes the progress and the call-again byte into the ImporterDeferredProcessingRecord, sets its refresh byte when
 * inRefresh is not 0 (and leaves it otherwise), and answers inResult; without a pass the selector follows its
 * script. The indexing hook, when set, is called at the start of each kImpSelDeferredProcessing call with its
 * context and the number of that call since the reset (1 for the first). */
IMP_EXPORT void xScriptedQueueDeferredRequest(uint32_t inTask);
IMP_EXPORT void xScriptedQueueIndexingPass(int32_t inResult, float inProgress, uint8_t inRefresh, uint8_t inCallAgain);
typedef void (*ScriptedIndexingHook)(void* inContext, int32_t inCallNumber);
IMP_EXPORT void xScriptedSetIndexingHook(ScriptedIndexingHook inHook, void* inContext);

IMP_EXPORT int32_t xScriptedGetCallCount(void);
/* Copies call inIndex; 0 on success, -1 for an index out of range. */
IMP_EXPORT int32_t xScriptedGetCall(int32_t inIndex, ScriptedPluginCall* outCall);
IMP_EXPORT void xScriptedForgetCalls(void);

/* Suites: the suite record of the latest call, through which a test reaches the host's suites as this plug-in
 * does (null before the first call). */
IMP_EXPORT const PluginSuiteRecord* xScriptedGetSuiteRecord(void);

#endif
