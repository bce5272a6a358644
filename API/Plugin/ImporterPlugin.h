/* The importer plug-in interface, in plain C.
 *
 * An importer plug-in is a shared library that exports two things, both declared with the macros below:
 *   - the entry point "xImportEntry", through which the host asks for everything by a selector number;
 *   - the resource of type "IMPT", ID 1000, holding the plug-in's four-character importer ID.
 * It includes this header alone and links nothing of the host: everything else it needs (suites, plug-in memory,
 * SDK strings) it reaches through the suite record that every call hands over.
 *
 *     IMP_DECLARE_IMPORTER_ID(0x54455354)
 *     IMP_ENTRY_POINT xImportEntry(int32_t inSelector, ImporterCallRecord* inRecord, void* inParam1, void* inParam2)
 *     {
 *         switch (inSelector) { case kImpSelInit: ... }
 *         return kImpErrUnsupported;
 *     }
 *
 * Threads: the host serializes the first call (initialisation); after that it may call from any thread, and
 * serializes the calls of one opened file itself. The suite record's functions may be called from any thread.
 *
 * Records are packed, little-endian, with 64-bit pointers; every size and offset is checked below, so that a
 * record cannot drift. A "long" of the interface is int32_t.
 */
#ifndef INTAKEHUB_IMPORTER_PLUGIN_H
#define INTAKEHUB_IMPORTER_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define IMP_EXTERN_C extern "C"
#define IMP_STATIC_ASSERT(inCondition, inMessage) static_assert(inCondition, inMessage)
#else
#define IMP_EXTERN_C
#define IMP_STATIC_ASSERT(inCondition, inMessage) _Static_assert(inCondition, inMessage)
#endif

/* A text code unit of the interface's UTF-16 texts. */
#ifdef __cplusplus
typedef char16_t ImpUTF16Char;
#else
typedef uint16_t ImpUTF16Char;
#endif

#define IMP_EXPORT IMP_EXTERN_C __attribute__((visibility("default")))

/* ---------------------------------------------------------------------------------------------------------------
 * Entry point and resources
 */

/* Name of the entry point that the host looks up. */
#define kImporterEntryPointName "xImportEntry"

typedef struct ImporterCallRecord ImporterCallRecord;

/* The entry point: (selector, the host's call record, two selector-dependent parameters) -> plug-in result. */
typedef int32_t (*ImporterEntryFunc)(int32_t inSelector, ImporterCallRecord* inRecord, void* inParam1, void* inParam2);

/* Opens the definition of the entry point: IMP_ENTRY_POINT xImportEntry(...) { ... } */
#define IMP_ENTRY_POINT IMP_EXPORT int32_t

/* A resource of a plug-in: a block of bytes under a four-letter type and a number. Each one is an exported data
 * symbol named "xPluginResource_<type>_<id>", which the host finds by name. */
typedef struct PluginResource
{
    const void* data;
    uint32_t size;
} PluginResource;

#define IMP_RESOURCE_SYMBOL_PREFIX "xPluginResource_"

/* Declares a resource: IMP_DECLARE_RESOURCE(IMPT, 1000, bytes, sizeof(bytes)). */
#define IMP_DECLARE_RESOURCE(inType, inID, inData, inSize)                                                             \
    IMP_EXPORT const PluginResource xPluginResource_##inType##_##inID;                                                 \
    const PluginResource xPluginResource_##inType##_##inID = {(inData), (inSize)};

/* The importer resource: type "IMPT", ID 1000. When it is exactly 4 bytes long it holds the importer ID itself;
 * a longer one holds the importer ID at byte 2. */
#define kImporterResourceType "IMPT"
#define kImporterResourceID 1000

/* Declares the importer resource of a plug-in whose importer ID is inImporterID (a four-character code). */
#define IMP_DECLARE_IMPORTER_ID(inImporterID)                                                                          \
    static const uint32_t sImpImporterIDResource = (inImporterID);                                                     \
    IMP_DECLARE_RESOURCE(IMPT, 1000, &sImpImporterIDResource, 4)

/* ---------------------------------------------------------------------------------------------------------------
 * Selectors
 */

enum
{
    kImpSelInit = 0,     /* capability record, 0; answer 0 or kImpInitCacheable */
    kImpSelShutdown = 1, /* 0, 0 */
    kImpSelGetFrame = 5,
    kImpSelQuietFile = 8,
    kImpSelCloseFile = 9,
    kImpSelAnalysis = 12,
    kImpSelDataRateAnalysis = 13,
    kImpSelFileTypeByIndex = 14, /* index, ImporterFileTypeRecord; kImpNoMoreFileTypes ends the list */
    kImpSelGetMetaData = 23,
    kImpSelReadAudio = 25,
    kImpSelPixelFormatByIndex = 27,
    kImpSelProbeVersion7 = 28, /* 0, 0; answer kImpSupportsVersion7 */
    kImpSelResetSequentialAudio = 29,
    kImpSelReadSequentialAudio = 30,
    kImpSelGetRollCrawlInfo = 32,
    kImpSelGetRollCrawlFrame = 33,
    kImpSelProbeVersion8 = 36, /* 0, 0; answer kImpSupportsVersion8 */
    kImpSelGetFileInfo = 37,
    kImpSelCreateSyntheticMedia = 38,
    kImpSelOpenFile = 39,
    kImpSelSaveFile = 40,
    kImpSelDeleteFile = 41,
    kImpSelCalcSize = 42,
    kImpSelCheckTrim = 43,
    kImpSelTrimFile = 44,
    kImpSelPreferredFrameSizeByIndex = 45,
    kImpSelCreateAsyncImporter = 46,
    kImpSelGetSourceVideo = 47,
    kImpSelDeferredProcessing = 48,
    kImpSelGetPeakAudio = 49,
    kImpSelReattachAccelerator = 50, /* ImporterReattachAcceleratorRecord, 0 */
    kImpSelCopyFile = 51,
    kImpSelGetTimeInfo = 52,
    kImpSelSubtypeNameList = 54, /* file type, address of a plug-in memory block pointer (out) */
    kImpSelGetCreationDateTime = 55,
    kImpSelGetCopyDestination = 56,
    kImpSelQueryContentState = 57,
    kImpSelFixedColorProfileByIndex = 58,
    kImpSelGetCopyFileList = 59,
    kImpSelGetStreamLabel = 60,
    kImpSelInitiateCaptionScan = 61,
    kImpSelNextCaption = 62,
    kImpSelCompleteCaptionScan = 63,
    kImpSelGetChannelLabels = 64,
    kImpSelSelectFrameFormat = 65
};

/* Selectors of the asynchronous importer that kImpSelCreateAsyncImporter hands out. */
enum
{
    kAsyncSelInitiateAsyncIO = 0,
    kAsyncSelCancelAsyncIO = 1,
    kAsyncSelStop = 2,
    kAsyncSelFindFrame = 3,
    kAsyncSelDispose = 4
};

/* ---------------------------------------------------------------------------------------------------------------
 * Plug-in results
 *
 * Every call answers one of these. The host translates the errors into its own results; the answers that are not
 * errors (the version probes, the end of the file-type list, a cacheable initialisation) are read by the host where
 * it asks for them.
 */

enum
{
    kImpErrNone = 0,
    kImpErrBadHeader = 1,      /* no header that the plug-in reads: an empty, damaged or foreign file, or a frame
                                  size out of bounds */
    kImpErrUnreadableFile = 2, /* the header reads, but the media it describes cannot be read (cut short) */
    kImpErrUnsupported = 3,    /* the plug-in does not support the request */
    kImpErrOutOfMemory = 4,
    kImpErrOther = 5,        /* any other failure; also the answer for a plug-in that crashed */
    kImpErrBadFrameSize = 6, /* video of zero width or height */
    kImpErrBadFrameRate = 7, /* a missing or zero frame rate */
    kImpErrBadCompression = 8,
    kImpErrBadAudioFormat = 9,
    kImpErrFileNotOpen = 10,
    kImpErrFileReadFailed = 11, /* the file cannot be opened or read: missing, or an input error */
    kImpErrNoFrame = 12,        /* a success with information: the request gives no frame */
    kImpErrFileWriteFailed = 13,
    kImpErrBadSettings = 14,
    kImpErrFileInUse = 15,
    kImpErrUnknown16 = 16,        /* no meaning of its own: handled as kImpErrOther */
    kImpErrSetupCancelled = 17,   /* a success with information: the user cancelled the setup */
    kImpErrMoreStreamGroups = 18, /* a success: a further stream group follows this one */
    kImpErrLastStreamGroup = 19,  /* this stream group is the last one */
    kImpErrUnknown20 = 20,        /* 20 to 22: no meaning of their own, handled as kImpErrOther */
    kImpErrUnknown21 = 21,
    kImpErrUnknown22 = 22,
    kImpErrFileHasNoImporter = 23,
    kImpErrUnknown24 = 24, /* no meaning of its own: handled as kImpErrOther */
    kImpErrNotEnoughDiskSpace = 25,
    kImpErrFileAccessDenied = 26,
    kImpErrStopTrying = 27, /* no other importer should try this file */
    kImpErrFrameNotCached = 28,
    kImpErrBadTimecode = 29,
    kImpErrTrimFailed = 30,
    kImpErrReopenFailed = 31,
    kImpErrNoMedia = 32, /* the file has neither video nor audio */
    kImpErrBadAudioChannels = 33,
    kImpErrCopyFailed = 34,
    kImpErrMetadataFailed = 35,
    kImpErrDriverMissing = 36,
    kImpErrRetryWithoutSettings = 37, /* ask again without the file's saved settings data */
    kImpErrCancelled = 300,           /* the request was cancelled or stopped */

    kImpSupportsVersion7 = 100, /* answer of kImpSelProbeVersion7 */
    kImpSupportsVersion8 = 101, /* answer of kImpSelProbeVersion8 */
    kImpNoMoreFileTypes = 301,  /* answer of kImpSelFileTypeByIndex past the last file type */
    kImpInitCacheable = 400     /* answer of kImpSelInit: initialised, and what it reported may be cached */
};

/* The highest plug-in error number with a meaning of its own below kImpErrCancelled. */
#define kImpErrLastNumbered kImpErrRetryWithoutSettings

/* Answers of the asynchronous importer. */
enum
{
    kAsyncErrNone = 0,
    kAsyncErrUnsupported = 1,
    kAsyncErrOther = 2,
    kAsyncErrFrameNotCached = 3
};

/* Answers of the suite record's functions and of the host's suites. Zero is success. */
#define kSuiteErrInternal ((int32_t)0x80000000)      /* the host caught an error while serving the call */
#define kSuiteErrBadParameter ((int32_t)0x80000001)  /* an argument is null or out of range */
#define kSuiteErrSuiteNotFound ((int32_t)0x80000002) /* no suite of that name and version is registered */
#define kSuiteErrNotFound ((int32_t)0x80000003)      /* the SDK string or memory block is not one of the host's */
#define kSuiteErrBufferTooSmall ((int32_t)0x80000004)

#pragma pack(push, 1)

/* ---------------------------------------------------------------------------------------------------------------
 * Host records
 */

/* A plug-in's identifier text: a Guid without braces, zero-terminated. */
typedef char CfPluginID[37];

/* A text that the host keeps for a plug-in, or a plug-in leaves for the host. It is a handle: the text is read
 * and released through the suite record's utility functions. An all-zero record is no string; releasing a
 * record that the host does not hold does nothing. */
typedef struct CfSDKString
{
    uint64_t key;
    uint64_t check;
} CfSDKString;

/* A duration as a time scale (units per second) and a sample size (units per frame). */
typedef struct TDB_TimeRecord
{
    int32_t value;
    int32_t scale;
    int32_t sampleSize;
} TDB_TimeRecord;

/* Functions of the host's per-class data store: a plug-in keeps one pointer under its class ID (its importer ID)
 * and finds it again in any later call. The host only keeps the pointer; what it points to is the plug-in's, to
 * free. setClassData with null forgets the pointer; getClassData gives null for an ID with none. Both answer
 * kImpErrNone; getClassData answers kSuiteErrBadParameter for a null outData, and setClassData kImpErrOutOfMemory
 * when the host cannot keep the pointer. Any thread may call. */
typedef int32_t (*HostSetClassDataFunc)(uint32_t inClassID, void* inData);
typedef int32_t (*HostGetClassDataFunc)(uint32_t inClassID, void** outData);

typedef struct HostClassDataFuncTable
{
    HostSetClassDataFunc setClassData;
    HostGetClassDataFunc getClassData;
} HostClassDataFuncTable;

typedef struct HostClassDataFuncs
{
    const HostClassDataFuncTable* functions;
    const void* reserved; /* null */
} HostClassDataFuncs;

/* ---------------------------------------------------------------------------------------------------------------
 * The suite record: suites, plug-in memory and SDK strings
 */

/* Finds a suite (a table of functions) by name and version. Every successful acquisition is balanced by a
 * release of the same name and version. */
typedef int32_t (*PluginAcquireSuiteFunc)(const char* inName, int32_t inVersion, const void** outSuite);
typedef int32_t (*PluginReleaseSuiteFunc)(const char* inName, int32_t inVersion);

/* Plug-in memory: blocks that the host and the plug-in hand each other. A block is disposed by whichever side the
 * record that carries it says; disposing null or a block that the host did not hand out does nothing. */
typedef void* (*PluginNewPtrFunc)(int32_t inSize);
typedef void (*PluginDisposePtrFunc)(void* inBlock);
typedef int32_t (*PluginGetPtrSizeFunc)(const void* inBlock);

/* SDK strings. A text is copied into the host's store and named by a CfSDKString; reading copies it out, bounded
 * by the caller's buffer (outSize receives the size that the whole text needs, terminator included). */
typedef int32_t (*PluginAllocateSDKStringFunc)(const char* inUTF8, CfSDKString* outString);
typedef int32_t (*PluginAllocateSDKStringUTF16Func)(const ImpUTF16Char* inText, CfSDKString* outString);
typedef int32_t (*PluginGetSDKStringFunc)(const CfSDKString* inString, char* outBuffer, uint32_t inBufferSize,
                                          uint32_t* outSize);
typedef int32_t (*PluginGetSDKStringUTF16Func)(const CfSDKString* inString, ImpUTF16Char* outBuffer,
                                               uint32_t inBufferUnits, uint32_t* outUnits);
typedef int32_t (*PluginDisposeSDKStringFunc)(const CfSDKString* inString);

/* Fills inBuffer with the file-dialog filter text of importable files of the given kind. */
typedef int32_t (*ImportableFileFilterFunc)(uint32_t inKind, char* outBuffer, uint32_t inBufferSize);

/* Kinds of importable files for ImportableFileFilterFunc. It answers kImpFileFilterDone, or kImpFileFilterFailed
 * (with an empty text when there is a buffer) for an unknown kind and for a null or too small buffer. */
enum
{
    kImpFileFilterStill = 1,
    kImpFileFilterAudio = 2,
    kImpFileFilterMovie = 3,
    kImpFileFilterAllSupported = 4
};
enum
{
    kImpFileFilterDone = 0,
    kImpFileFilterFailed = -1
};

typedef struct PluginUtilityFuncs
{
    PluginNewPtrFunc newPtr;
    PluginDisposePtrFunc disposePtr;
    PluginGetPtrSizeFunc getPtrSize;
    PluginAllocateSDKStringFunc allocateSDKString;
    PluginAllocateSDKStringUTF16Func allocateSDKStringUTF16;
    PluginGetSDKStringFunc getSDKString;
    PluginGetSDKStringUTF16Func getSDKStringUTF16;
    PluginDisposeSDKStringFunc disposeSDKString;
    ImportableFileFilterFunc importableFileFilter; /* null until the host installs it */
} PluginUtilityFuncs;

#define kPluginSuiteRecordVersion 1

typedef struct PluginSuiteRecord
{
    int32_t recordVersion; /* kPluginSuiteRecordVersion */
    uint32_t recordSize;   /* sizeof(PluginSuiteRecord) */
    PluginAcquireSuiteFunc acquireSuite;
    PluginReleaseSuiteFunc releaseSuite;
    uint32_t utilityFuncCount; /* entries in the utility table */
    PluginUtilityFuncs* utilityFuncs;
} PluginSuiteRecord;

/* ---------------------------------------------------------------------------------------------------------------
 * The call record, handed to every call
 */

#define kImporterCallRecordVersion 16

struct ImporterCallRecord
{
    int32_t recordVersion; /* kImporterCallRecordVersion */
    const HostClassDataFuncs* classDataFuncs;
    const PluginSuiteRecord* suites;
};

/* ---------------------------------------------------------------------------------------------------------------
 * Records of the static selectors
 */

/* What a plug-in can do: filled by the plug-in at kImpSelInit. Flags are 0 or non-zero. */
typedef struct ImporterCapabilities
{
    uint32_t importerID; /* four-character code */
    uint32_t reserved4;
    uint32_t canSave;
    uint32_t canDelete;
    uint32_t canResize;
    uint32_t canDoSubsize;
    uint32_t canDoContinuousTime;
    uint32_t noFile; /* a synthetic importer, which opens no file */
    uint32_t addToMenu;
    uint32_t hasSetup;
    uint32_t reserved40;
    uint32_t canSetupOnDoubleClick;
    uint32_t keepLoaded;
    uint32_t priority;
    uint32_t canAsync;
    uint32_t canCreate;
    uint32_t canCalcSizes;
    uint32_t canTrim;
    uint32_t avoidAudioConform;
    /* The host's buffer of kImporterAcceleratorNameUnits code units, in which the plug-in may leave the
     * zero-terminated name of its accelerator handler. */
    ImpUTF16Char* acceleratorHandlerName;
    uint32_t canCopy;
    uint32_t hasStreamTitles; /* the file-information record carries a title for each stream group */
    uint32_t canValidatePrefs;
    uint32_t canProvidePeakAudio;
    uint32_t canProvideFileList;
    uint32_t canProvideClosedCaptions;
    char fileInfoVersion[85]; /* Guid text naming the layout of what the plug-in reports about files */
} ImporterCapabilities;

#define kImporterAcceleratorNameUnits 128

/* One file type of a plug-in, parameter 2 of kImpSelFileTypeByIndex; zeroed by the host before the call. */
typedef struct ImporterFileTypeRecord
{
    uint32_t fileType;      /* 0: the index has no file type */
    uint32_t flags;         /* the file-type flags */
    uint32_t extraFlagBit9; /* non-zero adds 0x200 to the flags */
    char shortName[256];    /* zero-terminated */
    char reserved268[32];
    char extensions[256];    /* each extension zero-terminated, the list ended by an empty one */
    uint32_t hasReaderBlock; /* non-zero when readerBlock is valid */
    uint8_t readerBlock[200];
    uint32_t canWriteMetadata; /* non-zero adds 0x400 to the flags */
} ImporterFileTypeRecord;

/* Bits of ImporterFileTypeRecord.flags that the host reads: what kind of media files of the type hold. */
enum
{
    kImpFileTypeFlagAudioOnly = 1 << 2,
    kImpFileTypeFlagAudioVideo = 1 << 3,
    kImpFileTypeFlagStill = 1 << 4
};

/* One entry of the answer to kImpSelSubtypeNameList: the plug-in leaves an array of them in a plug-in memory
 * block (newPtr), which the host disposes. */
typedef struct ImporterSubtypeEntry
{
    uint32_t subtype;
    ImpUTF16Char name[256]; /* zero-terminated */
} ImporterSubtypeEntry;

/* Parameter 1 of kImpSelReattachAccelerator: two zero-terminated texts, in the host's order. */
typedef struct ImporterReattachAcceleratorRecord
{
    const ImpUTF16Char* firstText;
    const ImpUTF16Char* secondText;
} ImporterReattachAcceleratorRecord;

/* ---------------------------------------------------------------------------------------------------------------
 * Records of an opened file
 *
 * A plug-in opens a file once for each stream group (kImpSelOpenFile, with the group's index as the instance
 * index) and keeps, per opened file, a block of its own: the private data, handed back to it with every later
 * call for that file. kImpSelQuietFile closes what the file holds open but keeps the private data (and what the
 * plug-in learnt); the next kImpSelOpenFile hands that private data back to be reopened. kImpSelCloseFile ends the
 * private data. Parameter 1 of these three selectors is the address of the host's file reference (int64_t): the
 * plug-in writes a reference of its own there when it opens the file and -1 when it quiets or closes it; -1 means
 * "nothing is open".
 */

/* Parameter 2 of kImpSelOpenFile (parameter 1: the address of the file reference). Zeroed by the host. */
typedef struct ImporterOpenRecord
{
    void* hostInstance;       /* identifies the host's opened file; the plug-in only compares it */
    uint32_t fileType;        /* the file type under which the host opens the file */
    const ImpUTF16Char* path; /* zero-terminated, normalized */
    int64_t fileReference;    /* the reference the host holds now; -1 when nothing is open */
    uint64_t reserved28;      /* 0 */
    void* privateData;        /* in: null for a first open, or the block of an earlier open; out: the block */
    uint32_t reserved44;      /* 0 */
    uint32_t openFlag;        /* 1 when the host's caller asked for the file with its open flag, else 0 */
    uint32_t callbackInstanceID;
    uint64_t extraMemory;   /* out: memory the plug-in holds for the file beyond its handles, in bytes */
    uint32_t instanceIndex; /* the stream group whose file this is; 0 for the main file */
} ImporterOpenRecord;

/* Parameter 1 of kImpSelGetFileInfo and of the trimming, sizing and synthetic-media selectors. Zeroed. */
typedef struct ImporterFileAccessRecord
{
    void* hostInstance;
    uint32_t fileType; /* for kImpSelGetFileInfo the file's type, else 0 */
    const ImpUTF16Char* path;
    int64_t fileReference;
    ImpUTF16Char* newPath; /* kImpSelCreateSyntheticMedia only: a new path in plug-in memory (newPtr), or null */
} ImporterFileAccessRecord;

/* Parameter 2 of the static kImpSelCreateSyntheticMedia (parameter 1: an ImporterFileAccessRecord): the setup of a
 * file's settings. Without settings the host first makes a sizing call, after which settingsSize says how many
 * bytes the settings take; the setup call then fills the host's block of that size. The host writes every field
 * but settingsSize. */
typedef struct ImporterSyntheticMediaRecord
{
    void* settings;       /* the settings bytes, or null */
    int32_t settingsSize; /* in bytes; the plug-in sets it in the sizing call */
    uint8_t firstSetup;   /* 1 when the caller had no settings */
    uint32_t timelineID;  /* callback instance ID of the timeline, 0 when there is none */
    uint8_t reserved17[4];
    TDB_TimeRecord duration; /* value, time scale and sample size; all 0 without a timeline */
    uint32_t sessionID;      /* the dependency session of this call */
    int32_t width;           /* of the frame the host was asked for */
    int32_t height;
    int32_t pixelAspectNum;
    int32_t pixelAspectDen;
    int32_t vidScale;      /* the host's video rate; 0 without one */
    int32_t vidSampleSize; /* likewise */
    float sampleRate;      /* the host's audio rate in samples per second; 0 without one */
} ImporterSyntheticMediaRecord;

/* Field types of imFileInfoRec8.fieldType. */
enum
{
    kImpFieldTypeProgressive = 0,
    kImpFieldTypeUpperFirst = 1,
    kImpFieldTypeLowerFirst = 2,
    kImpFieldTypeUnknown = 3 /* the host presets it and works the field type out itself */
};

/* Alpha kinds of imFileInfoRec8.alphaType. The host reads 7 as kImpAlphaIgnore and 8 as kImpAlphaNone. */
enum
{
    kImpAlphaStraight = 1,
    kImpAlphaPremultipliedBlack = 2,
    kImpAlphaPremultipliedWhite = 3,
    kImpAlphaPremultipliedMatte = 4, /* over the colour in matteRed, matteGreen and matteBlue */
    kImpAlphaNone = 5,               /* the host's preset */
    kImpAlphaIgnore = 6              /* the frame has an alpha channel that is to be ignored */
};

/* imFileInfoRec8.durationKind. */
enum
{
    kImpDurationFixed = 0,
    kImpDurationOpenEnded = 1, /* the stream's length is open; its reported duration stands for now */
    kImpDurationUnknown = 2    /* the stream has no duration: the host allows it and gives it 12 hours */
};

/* Bits of imFileInfoRec8.uncertainty: what the plug-in only guessed, for the host to work out again. */
enum
{
    kImpUncertainPixelAspect = 1 << 0,
    kImpUncertainFieldType = 1 << 1,
    kImpUncertainAlpha = 1 << 2,
    kImpUncertainColorProfile = 1 << 3
};

/* imFileInfoRec8.sampleType: the coding of the file's audio. Any other value reads as "other". */
enum
{
    kImpSampleType8Bit = 1,
    kImpSampleType16Bit = 3,
    kImpSampleType24Bit = 4,
    kImpSampleType32Bit = 5,
    kImpSampleType32BitFloat = 6,
    kImpSampleTypeCompressed = 7
};

/* Bits of imFileInfoRec8.accessModes: how the host reads the group's audio. */
enum
{
    /* Set: the host reads the audio from the start, each read going on where the last one ended (position 0
     * starts again, -1 goes on), and conforms it into a file of its own before playing it. Clear: every read
     * names its position, and the host may play the audio directly. */
    kImpAudioAccessInOrder = 1 << 0,
    /* With kImpAudioAccessInOrder: those reads go through kImpSelResetSequentialAudio (at the start) and
     * kImpSelReadSequentialAudio instead of kImpSelReadAudio. */
    kImpAudioAccessSequentialSelectors = 1 << 2
};

/* Units of imFileInfoRec8.title and of imFileInfoRec8.mediaFileName, terminator included. */
#define kImpFileInfoTitleUnits 256
#define kImpFileInfoMediaFileNameUnits 2048

/* Parameter 2 of kImpSelGetFileInfo: what one stream group of an opened file holds. The host zeroes it, presets
 * the fields marked "preset" and writes those marked "host"; the plug-in fills the rest. A group has at most one
 * video and one audio stream. Times are in the plug-in's own units: a video time scale (units per second) with a
 * sample size (units per frame), and audio sample frames; the host turns them into its ticks. */
typedef struct imFileInfoRec8 /* NOLINT(readability-identifier-naming): the record keeps its published name */
{
    uint8_t hasVideo;
    uint8_t hasAudio;
    int32_t width;  /* preset from the bounds the host was asked for */
    int32_t height; /* preset likewise */
    uint8_t reserved10[2];
    int16_t depth;    /* bits per pixel; 32 or more: the frame may carry alpha */
    uint32_t subType; /* four-character code of the video coding; preset 'RAW ' */
    int8_t fieldType; /* kImpFieldType*; preset kImpFieldTypeUnknown */
    uint8_t reserved19[3];
    uint8_t alphaType; /* kImpAlpha*; preset kImpAlphaNone */
    uint8_t matteRed;
    uint8_t matteBlue;
    uint8_t matteGreen;
    uint8_t alphaInverted;
    uint8_t reserved27[4];
    uint8_t isStill;      /* the video is one still image */
    uint8_t durationKind; /* kImpDuration* */
    uint8_t reserved33;
    int32_t pixelAspectNum; /* 0:0 leaves the pixel aspect ratio to the host */
    int32_t pixelAspectDen;
    uint8_t isRollCrawl;
    uint8_t reserved43[3];
    uint32_t callbackInstanceID; /* host */
    uint32_t supportsAsyncIO;
    uint32_t supportsGetSourceVideo;
    uint32_t hasPulldown;
    uint32_t pulldownCadence;
    int32_t posterFrame;
    uint32_t canTransform;
    uint32_t uncertainty;           /* kImpUncertain* */
    uint32_t hasFixedColorProfiles; /* 1: the host asks kImpSelFixedColorProfileByIndex */
    CfSDKString codecDescription;   /* the plug-in's description of the video coding; the host releases it */
    uint8_t reserved98[64];
    int32_t vidScale;      /* video time scale, units per second; preset from the host's rate */
    int32_t vidSampleSize; /* units per frame; preset likewise */
    int32_t vidDuration;   /* video length in units of vidScale */
    int32_t numChannels;   /* audio channels, at most 32 */
    float sampleRate;      /* audio sample frames per second; preset from the host's rate */
    uint32_t sampleType;   /* kImpSampleType* */
    int64_t audDuration;   /* audio length in sample frames */
    uint32_t accessModes;  /* kImpAudioAccess* */
    void* privateData;     /* host: the opened file's private data; the plug-in may replace it */
    void* settings;        /* host: the file's settings in plug-in memory, or null; the plug-in may replace it */
    uint8_t hasDataRate;
    uint32_t instanceIndex;                     /* host: the stream group asked for */
    uint8_t severalSequences;                   /* the file holds several sequences */
    ImpUTF16Char title[kImpFileInfoTitleUnits]; /* the group's title, zero-terminated */
    uint32_t sessionID;                         /* host: the dependency session of this read */
    uint8_t alwaysUnquiet;                      /* the host should keep the file open */
    uint8_t reserved737;
    ImpUTF16Char mediaFileName[kImpFileInfoMediaFileNameUnits]; /* zero-terminated */
    uint8_t canProvidePeakAudio;                                /* preset by the host from the capabilities */
    uint8_t isGrowing;                                          /* the file is still being written */
} imFileInfoRec8;

/* Parameter 1 of kImpSelGetStreamLabel (parameter 2: the private data). */
typedef struct ImporterStreamLabelRecord
{
    void* privateData;
    void* settings; /* imFileInfoRec8.settings as the plug-in left it */
    uint32_t instanceIndex;
    CfSDKString label; /* out: the group's label, released by the host */
} ImporterStreamLabelRecord;

/* Parameter 2 of kImpSelReadAudio, kImpSelResetSequentialAudio and kImpSelReadSequentialAudio (parameter 1: the
 * file reference). The plug-in fills frameCount frames of every channel of the group's audio. */
typedef struct ImporterAudioReadRecord
{
    int64_t position; /* first sample frame; for in-order reads 0 starts again and -1 goes on */
    uint32_t frameCount;
    float* const* buffers; /* one plane of frameCount floats for each channel */
    void* privateData;
    const void* settings; /* the file's settings data, or null */
} ImporterAudioReadRecord;

/* Parameter 2 of kImpSelGetChannelLabels (parameter 1: the file reference). Zeroed by the host. */
#define kImpMaxChannelLabels 32
typedef struct ImporterChannelLabelRecord
{
    void* privateData;
    uint32_t labels[kImpMaxChannelLabels]; /* out: the label of each channel of the group, in channel order */
} ImporterChannelLabelRecord;

/* ImporterChannelLabelRecord.labels: what each channel carries. */
enum
{
    kImpChannelLabelMono = 0,
    kImpChannelLabelLeft = 100,
    kImpChannelLabelRight = 101,
    kImpChannelLabelCenter = 102,
    kImpChannelLabelLowFrequency = 103,
    kImpChannelLabelLeftSurround = 104,
    kImpChannelLabelRightSurround = 105,
    /* Channel n of the group, when no name above says what it carries: kImpChannelLabelDiscrete0 + n. */
    kImpChannelLabelDiscrete0 = 1000
};

/* Parameter 2 of kImpSelGetPeakAudio (parameter 1: the file reference). The plug-in writes peakCount
 * values into each plane of every channel: the largest and the smallest sample of each span of 1 / peakRate
 * seconds, full scale 1.0. */
typedef struct ImporterPeakAudioRecord
{
    void* privateData;
    const void* settings; /* the file's settings data, or null */
    int64_t position;     /* first sample frame */
    float peakRate;       /* peaks per second; 0 when the host has no rate */
    uint32_t peakCount;
    float* const* maxima; /* one plane of peakCount floats for each channel */
    float* const* minima; /* likewise */
} ImporterPeakAudioRecord;

/* Parameter 1 of the static kImpSelDeleteFile (parameter 2: 0). Zeroed by the host. The plug-in deletes the file
 * at the path and answers kImpErrNone, or an error with the file left in place. */
typedef struct ImporterDeleteFileRecord
{
    int32_t fileType;
    const ImpUTF16Char* path; /* NUL-terminated, normalized */
    uint32_t reserved;        /* 0 */
} ImporterDeleteFileRecord;

/* Parameter 1 of the static kImpSelQueryContentState (parameter 2: 0). The plug-in tells, without opening the
 * file, a Guid that changes whenever the file's content may have changed. */
typedef struct ImporterContentStateRecord
{
    const ImpUTF16Char* path; /* zero-terminated, normalized */
    CfPluginID contentState;  /* preset to the all-zero Guid's text; out: the content state as Guid text */
} ImporterContentStateRecord;

/* ---------------------------------------------------------------------------------------------------------------
 * Copying, saving and sizing an opened file. Parameter 1 is the record, parameter 2 is 0. privateData is the
 * private data of the file's first stream group; settings points to the file's settings bytes, or is null.
 */

/* Progress of a long request: done of total; answer kImpProgressContinue to go on, kImpProgressStop to stop. */
typedef int32_t (*ImporterProgressFunc)(int32_t inDone, int32_t inTotal, void* inContext);
enum
{
    kImpProgressStop = 0,
    kImpProgressContinue = 1
};

/* The least room, in UTF-16 units with the terminator, of the host's destination buffer of a copy. */
#define kImpCopyDestinationCapacity 2048

/* kImpSelCopyFile: the plug-in copies the media to the destination. */
typedef struct ImporterCopyRecord
{
    void* privateData;
    const void* settings;
    const ImpUTF16Char* sourcePath;      /* zero-terminated, normalized */
    const ImpUTF16Char* destinationPath; /* zero-terminated: the host's destination buffer, or the normalized path
                                            that the plug-in named at kImpSelGetCopyDestination */
    ImporterProgressFunc progress;
    void* progressContext;
} ImporterCopyRecord;

/* kImpSelGetCopyDestination, asked before kImpSelCopyFile: the plug-in may write another path into the host's
 * buffer (within kImpCopyDestinationCapacity units, terminator included) or leave one in pluginDestination. */
typedef struct ImporterCopyDestinationRecord
{
    void* privateData;
    const void* settings;
    const ImpUTF16Char* sourcePath;
    ImpUTF16Char* destinationBuffer;
    char* pluginDestination; /* out: zero-terminated 8-bit text in plug-in memory (newPtr), or null; the host
                                disposes it */
} ImporterCopyDestinationRecord;

/* kImpSelGetCopyFileList, asked twice: first the plug-in sets fileCount (files is null); then it fills the host's
 * array of fileCount zeroed SDK strings, one path each. */
typedef struct ImporterCopyFileListRecord
{
    void* privateData;
    const void* settings;
    CfSDKString path; /* the file's path, held by the host */
    int32_t fileCount;
    CfSDKString* files;
} ImporterCopyFileListRecord;

/* kImpSelSaveFile: the plug-in writes the media to the destination. */
typedef struct ImporterSaveRecord
{
    void* privateData;
    const void* settings;
    const ImpUTF16Char* sourcePath;      /* zero-terminated, normalized */
    const ImpUTF16Char* destinationPath; /* zero-terminated, normalized */
    uint8_t flag;                        /* the caller's flag, 0 or 1 */
    ImporterProgressFunc progress;
    void* progressContext;
} ImporterSaveRecord;

/* kImpSelCalcSize: the bytes of the whole media (trimIn and duration 0) or of a range in trim units (the time scale
 * and sample size of the file's first video stream, else of its first audio stream). */
typedef struct ImporterCalcSizeRecord
{
    void* privateData;
    const void* settings; /* the whole media only; null for a range */
    int32_t trimIn;
    int32_t duration;
    int64_t size; /* out; the host presets -1 */
    int32_t scale;
    int32_t sampleSize;
} ImporterCalcSizeRecord;

/* Trimming an opened file. A range is given in trim units: for video, frames times sampleSize (so that a frame
 * is sampleSize units long); for audio, sample frames. scale is the units in a second, truncated, and a plug-in
 * takes its own rate for exact times. The host passes keepAudio and keepVideo on from its caller. */

/* Parameter 1 of kImpSelCheckTrim (parameter 2: an ImporterFileAccessRecord): may the range be trimmed, and where
 * can the plug-in cut? The host presets newTrimIn and newDuration to the range asked for; the plug-in may move
 * them to where it can cut. kImpErrUnsupported refuses. */
typedef struct ImporterCheckTrimRecord
{
    void* privateData;
    const void* settings;
    int32_t trimIn;
    int32_t duration;
    int32_t keepAudio;
    int32_t keepVideo;
    int32_t newTrimIn;   /* in and out */
    int32_t newDuration; /* in and out */
    int32_t scale;
    int32_t sampleSize;
} ImporterCheckTrimRecord;

/* Parameter 2 of kImpSelTrimFile (parameter 1: an ImporterFileAccessRecord): the plug-in writes the range to a new
 * file at the destination, reporting progress as it goes. */
typedef struct ImporterTrimRecord
{
    void* privateData;
    const void* settings;
    int32_t trimIn;
    int32_t duration;
    int32_t keepAudio;
    int32_t keepVideo;
    const ImpUTF16Char* destinationPath; /* zero-terminated, normalized */
    int32_t scale;
    int32_t sampleSize;
    ImporterProgressFunc progress;
    void* progressContext;
} ImporterTrimRecord;

/* Parameter 1 of kImpSelGetCreationDateTime (parameter 2: the private data). Zeroed. Local time. */
typedef struct ImporterCreationDateTimeRecord
{
    uint16_t day; /* 1 to 31 */
    uint8_t reserved2[2];
    uint16_t month; /* 1 to 12 */
    uint8_t reserved6[2];
    int32_t year;
    int32_t hours;
    int32_t minutes;
    double seconds;
    uint8_t reserved28[160];
} ImporterCreationDateTimeRecord;

/* The asynchronous importer's entry, handed out by kImpSelCreateAsyncImporter. For kAsyncSelStop and
 * kAsyncSelDispose the record is the asynchronous importer's private data itself. Answers kAsyncErr*. */
typedef int32_t (*ImporterAsyncEntryFunc)(int32_t inAsyncSelector, void* inRecord);

/* Parameter 1 of kImpSelCreateAsyncImporter (parameter 2: 0). */
typedef struct ImporterAsyncCreateRecord
{
    void* privateData;            /* the opened file's private data */
    const void* settings;         /* the file's settings data, or null */
    ImporterAsyncEntryFunc entry; /* out */
    void* asyncPrivateData;       /* out: handed back in every asynchronous record */
} ImporterAsyncCreateRecord;

/* The host's fields at the head of the records of kAsyncSelInitiateAsyncIO and kAsyncSelCancelAsyncIO; the
 * requester owns the rest of the record. */
typedef struct ImporterAsyncIOHead
{
    void* asyncPrivateData;
    uint8_t requesterFields8[48];
    const void* settings;  /* the file's settings data, or null */
    uint32_t settingsSize; /* 0 without settings */
} ImporterAsyncIOHead;

/* The host's fields at the head of the record of kAsyncSelFindFrame. */
typedef struct ImporterAsyncFindFrameHead
{
    void* asyncPrivateData;
    uint8_t requesterFields8[36];
    const void* settings;
    uint32_t settingsSize;
} ImporterAsyncFindFrameHead;

/* Parameter 2 of kImpSelGetMetaData (parameter 1: the file reference). The host asks twice: first with size 0 and
 * no buffer, and the plug-in answers kImpErrNone with the item's size in bytes (0 when the file has no item of that
 * kind); then with a buffer of that size, which the plug-in fills. */
typedef struct ImporterMetaDataRecord
{
    void* privateData;    /* the opened file's private data (of the first stream group) */
    const void* settings; /* the file's settings data, or null */
    uint32_t kind;        /* four-character code of the item asked for */
    uint32_t size;        /* out on the first call: the item's size */
    void* buffer;         /* null on the first call; then size bytes for the plug-in to fill */
} ImporterMetaDataRecord;

/* Parameter 2 of kImpSelGetTimeInfo (parameter 1: the file reference): the file's start timecodes, tape names and
 * log comment. The host zeroes the record and fills privateData, settings and version; the plug-in fills the rest.
 * Texts are 8-bit and zero-terminated within their fields, without control characters. A timecode text is
 * "hh:mm:ss:ff" (';' separators mark drop frame) or a single number of frames; its time base is scale units a
 * second and sampleSize units a frame (a scale that is not positive leaves the file's own rate). An empty text
 * says that the file has no such timecode. */
typedef struct ImporterTimeInfoRecord
{
    void* privateData;    /* the opened file's private data */
    const void* settings; /* the file's settings data, or null */
    char origTimecode[18];
    int32_t origScale;
    int32_t origSampleSize;
    char altTimecode[18];
    int32_t altScale;
    int32_t altSampleSize;
    char origReel[40];
    char altReel[40];
    char logComment[256];
    int32_t version; /* kImpTimeInfoVersion */
} ImporterTimeInfoRecord;

#define kImpTimeInfoVersion 1

/* ---------------------------------------------------------------------------------------------------------------
 * Analysis of an opened file
 *
 * kImpSelAnalysis asks for the plug-in's lines of the clip report: 8-bit text, one line per line feed, ended by a
 * zero byte. The host's first buffer holds kImpAnalysisFirstBufferSize bytes; a plug-in that needs more writes the
 * size it needs into bufferSize, and the host asks again with a buffer of that size.
 *
 * kImpSelDataRateAnalysis asks for a table of the group's video samples, in their order. The host asks first with
 * bufferSize 0 and no buffer, and the plug-in writes the table's size in bytes (0: it has none); then with a zeroed
 * buffer of that size, which the plug-in fills, and it writes the base rate (time-scale units a second).
 */

#define kImpAnalysisFirstBufferSize 32767

/* Parameter 2 of kImpSelAnalysis (parameter 1: the file reference). */
typedef struct ImporterAnalysisRecord
{
    void* privateData;    /* the group's opened file */
    const void* settings; /* the file's settings data, or null */
    int32_t bufferSize;   /* the buffer's bytes; the plug-in may write the size it needs */
    char* buffer;         /* the text; its first byte is 0 before the plug-in writes */
    int32_t timeFormat;   /* the time display code in which the plug-in writes times (kTimeDisplay values) */
} ImporterAnalysisRecord;

/* One entry of the data-rate table. */
typedef struct ImporterDataRateEntry
{
    uint32_t duration; /* bits 0 to 30: the sample's duration in time-scale units; bit 31: kImpDataRateFlag */
    uint32_t size;     /* the sample's bytes */
} ImporterDataRateEntry;

/* Bit 31 of an entry's duration: the sample is a key frame. */
#define kImpDataRateFlag 0x80000000u

/* Parameter 2 of kImpSelDataRateAnalysis (parameter 1: the file reference). */
typedef struct ImporterDataRateRecord
{
    void* privateData;
    const void* settings;
    int32_t bufferSize;            /* 0 on the first call; the plug-in writes the table's size in bytes */
    ImporterDataRateEntry* buffer; /* null on the first call */
    uint32_t baseRate;             /* out */
} ImporterDataRateRecord;

/* ---------------------------------------------------------------------------------------------------------------
 * Frames of an opened file
 *
 * The host asks an opened file for frames in three ways:
 *   - kImpSelGetFrame: the plug-in renders into a frame that the host made (ImporterFrameRecord);
 *   - kImpSelGetSourceVideo: the plug-in hands over a frame of its own making in a format near the request
 *     (ImporterSourceVideoRecord), when the file information says supportsGetSourceVideo;
 *   - the asynchronous importer (kImpSelCreateAsyncImporter), when the file information says supportsAsyncIO: the
 *     host announces frames it will want and asks for finished ones (ImporterAsyncFrameRecord and
 *     ImporterSourceVideoRecord).
 * Before reading, the host asks once per file and pixel format for the plug-in's lists: the pixel formats it
 * delivers (kImpSelPixelFormatByIndex), its preferred frame sizes for each (kImpSelPreferredFrameSizeByIndex), the
 * colour profiles it fixes (kImpSelFixedColorProfileByIndex, when hasFixedColorProfiles is 1), and, for each
 * distinct request, which format it will deliver (kImpSelSelectFrameFormat).
 *
 * Frames cross as frame handles: a pointer to a pointer to an ImpCPix record. A handle in a record of the host
 * belongs to the host, which frees it after the call; the plug-in writes only the pixels. A handle that the plug-in
 * leaves for the host (kImpSelGetSourceVideo, kAsyncSelFindFrame) passes to the host, which frees it; the plug-in
 * keeps no use of it afterwards.
 *
 * Pixel formats are four-character codes, stored with the first character in the lowest byte (kImpPixelFormat*
 * below); codes whose first character is '@' or '_' are a plug-in's own.
 * kImpPixelFormatAny asks for whatever the plug-in prefers. Rows run top to bottom.
 */

/* The record a frame handle points to. The host fills it; the plug-in reads it and writes only the pixels. */
typedef struct ImpCPix
{
    uint32_t pixelFormat; /* four-character code */
    int32_t width;
    int32_t height;
    uint32_t planeCount;      /* 1 for BGRA, 3 for YUV (Y, Cb, Cr; chroma at half width and height, rounded up) */
    uint64_t planeAddress[3]; /* the top-left byte of each plane; 0 past planeCount */
    int32_t planeRowBytes[3]; /* bytes from one row of the plane to the next */
    uint32_t pixelAspectNum;
    uint32_t pixelAspectDen;
    uint32_t fieldType; /* kImpFieldType* */
    uint32_t alphaType; /* 0 none, 1 straight, 2 premultiplied, 3 present but to be ignored */
} ImpCPix;

typedef ImpCPix** ImpCPixHandle;

#define kImpPixelFormatAny 0u
#define kImpPixelFormatBad 0x66646162u       /* "badf": no format; preset in ImporterPixelFormatRecord */
#define kImpPixelFormatBGRA 0x41524742u      /* "BGRA": 8-bit BGRA */
#define kImpPixelFormatBGRAFloat 0x66524742u /* "BGRf": 32-bit float BGRA */
#define kImpPixelFormatYUV420 0x30323449u    /* "I420": planar YUV 4:2:0, BT.601, video range */
#define kImpPixelFormatYUV420HD 0x30323448u  /* "H420": planar YUV 4:2:0, BT.709, video range */

/* imFileInfoRec8.hasFixedColorProfiles of a stream whose colour profiles the plug-in lists. */
#define kImpHasFixedColorProfiles 1u

/* A field type in frame descriptors beside kImpFieldType*: whatever the stream has. */
#define kImpFieldTypeUnspecified 4

/* Render qualities as plug-ins see them. */
enum
{
    kImpRenderQualityUnspecified = -1,
    kImpRenderQualityDraft = 0, /* also any quality the host has no name for */
    kImpRenderQualityLow = 1,
    kImpRenderQualityMedium = 2,
    kImpRenderQualityHigh = 3,
    kImpRenderQualityMaximum = 4
};

/* Answer of kImpSelPreferredFrameSizeByIndex: this size, and another follows. kImpErrNone: this size is the last.
 * Any other answer ends the list without a size. */
#define kImpPreferredFrameSizeMoreFollow 24

/* Parameter 2 of kImpSelPixelFormatByIndex (parameter 1: the index, 0, 1, 2, ...). The plug-in writes the code of
 * its index-th pixel format, in its order of preference; leaving kImpPixelFormatBad, or any answer but kImpErrNone,
 * ends the list. A plug-in that lists none delivers "BGRA". */
typedef struct ImporterPixelFormatRecord
{
    void* privateData;
    uint32_t pixelFormat; /* preset kImpPixelFormatBad; out */
    const void* settings; /* the file's settings data, or null */
} ImporterPixelFormatRecord;

/* Parameter 1 of kImpSelPreferredFrameSizeByIndex (parameter 2: 0): the index-th frame size the plug-in decodes
 * well in a pixel format (a reduced-resolution decode, for instance). A format without sizes has only its native
 * one. */
typedef struct ImporterPreferredFrameSizeRecord
{
    void* privateData;
    const void* settings;
    uint32_t pixelFormat;
    uint32_t index;
    uint32_t width;  /* out */
    uint32_t height; /* out */
} ImporterPreferredFrameSizeRecord;

/* Parameter 2 of kImpSelFixedColorProfileByIndex (parameter 1: the index). Asked twice per index: first with
 * dataSize 0 and no data, and the plug-in sets dataSize (its answer kImpErrNone); then with a host block of that
 * size, which the plug-in fills, and the profile's name. Any answer but kImpErrNone ends the list; the host
 * releases every name it receives. */
typedef struct ImporterFixedColorProfileRecord
{
    void* privateData;
    int32_t dataSize; /* out on the first call, in on the second */
    void* data;       /* null on the first call */
    CfSDKString name; /* out */
} ImporterFixedColorProfileRecord;

/* A frame's description in requests and answers. */
typedef struct ImporterClipFrameDescriptor
{
    uint32_t pixelFormat; /* kImpPixelFormatAny: no preference */
    int32_t width;
    int32_t height;
    int32_t pixelAspectNum; /* -1:-1 any, 0:0 unknown */
    int32_t pixelAspectDen;
    int32_t fieldType;     /* kImpFieldType*, or kImpFieldTypeUnspecified */
    int32_t renderQuality; /* kImpRenderQuality* */
} ImporterClipFrameDescriptor;

/* Parameter 2 of kImpSelSelectFrameFormat (parameter 1: the file reference). The plug-in says in which format it
 * will deliver a request, by rewriting chosen; its answer for a request is remembered for the file's life. Answer
 * kImpErrUnsupported to leave the host's choice (chosen as the host filled it) in place. */
typedef struct ImporterSelectFrameFormatRecord
{
    void* privateData;
    const void* settings;
    ImporterClipFrameDescriptor requested; /* as asked, with the pixel format settled */
    ImporterClipFrameDescriptor chosen;    /* in: the host's choice; out: the plug-in's */
} ImporterSelectFrameFormatRecord;

/* Bits of ImporterFrameRecord.flags. */
enum
{
    kImpFrameFlagDraft = 1 << 3 /* the request is below medium quality: speed over quality */
};

/* Parameter 2 of kImpSelGetFrame (parameter 1: the file reference). Zeroed. The plug-in renders the frame at time
 * into destination, scaled to the destination's size. Times are in the stream's own units (vidScale units per
 * second, sampleSize units per frame), clamped to the last frame, 0 for a still image. */
typedef struct ImporterFrameRecord
{
    uint32_t reserved0;
    int32_t width; /* of the destination */
    int32_t height;
    int32_t left;
    int32_t top;
    int32_t renderWidth; /* the part of the destination to render: all of it */
    int32_t renderHeight;
    int32_t renderLeft;
    int32_t renderTop;
    ImpCPixHandle destination; /* the host's; valid during the call */
    void* privateData;
    const void* settings;
    uint32_t settingsSize;
    uint32_t flags;       /* kImpFrameFlag* */
    uint32_t pixelFormat; /* of the destination */
    int32_t scale;        /* units per second */
    int32_t sampleSize;   /* units per frame */
    int32_t secondTime;   /* two further times of the back end's request, in the same units */
    int32_t thirdTime;
    int32_t time; /* the frame asked for */
    int32_t fieldType;
    int32_t renderQuality; /* kImpRenderQuality* */
    uint8_t reserved100[24];
    uint32_t isRegion;  /* 1: render region of the picture, through matrix */
    float matrix[9];    /* row by row; zero unless isRegion */
    int32_t regionLeft; /* the region, in the destination's pixels */
    int32_t regionTop;
    int32_t regionRight;
    int32_t regionBottom;
    uint8_t reserved180[74];
} ImporterFrameRecord;

/* One format asked for in ImporterSourceVideoRecord. */
typedef struct ImporterFrameFormatRequest
{
    int32_t width;
    int32_t height;
    uint32_t pixelFormat; /* kImpPixelFormatAny: any */
} ImporterFrameFormatRequest;

/* Parameter 2 of kImpSelGetSourceVideo (parameter 1: the file reference), and the record of kAsyncSelFindFrame.
 * Zeroed. The plug-in makes a frame (through the frame-handle suite), stores its handle in *outFrame and answers
 * kImpErrNone; the handle then belongs to the host. An answer of kImpErrNone without a handle counts as no frame.
 * For kAsyncSelFindFrame the host puts the asynchronous private data in place of privateData, and the plug-in
 * answers kAsyncErrFrameNotCached when the frame is not decoded yet. */
typedef struct ImporterSourceVideoRecord
{
    void* privateData;
    uint32_t streamIndex;
    int64_t time; /* ticks (254016000000 a second), clamped to the stream */
    const ImporterFrameFormatRequest* formats;
    uint32_t formatCount; /* 1 */
    uint32_t reserved32;
    ImpCPixHandle* outFrame; /* the host's slot, null before the call */
    const void* settings;
    uint32_t settingsSize;
    CfSDKString colorProfileName; /* all zero without a profile; the host releases it */
    int32_t renderQuality;        /* kImpRenderQuality* */
} ImporterSourceVideoRecord;

/* The record of kAsyncSelInitiateAsyncIO (a frame the host will want) and of kAsyncSelCancelAsyncIO (one it no
 * longer wants). request.outFrame is null: the frame is handed over later, through kAsyncSelFindFrame. */
typedef struct ImporterAsyncFrameRecord
{
    void* asyncPrivateData;
    uint32_t reserved8;
    ImporterSourceVideoRecord request;
} ImporterAsyncFrameRecord;

/* Kinds of ImporterRollCrawlInfoRecord.kind. */
enum
{
    kImpRollCrawlRoll = 0, /* the page scrolls up */
    kImpRollCrawlCrawl = 1 /* the page moves sideways */
};

/* Parameter 1 of kImpSelGetRollCrawlInfo (parameter 2: 0): the layout of a scrolling title. */
typedef struct ImporterRollCrawlInfoRecord
{
    void* privateData;
    uint32_t kind;          /* out: kImpRollCrawl* */
    int32_t pageWidth;      /* out: the whole page, in pixels */
    int32_t pageHeight;     /* out */
    int32_t preRollFrames;  /* out: frames before the page enters */
    int32_t postRollFrames; /* out: frames after it has left */
} ImporterRollCrawlInfoRecord;

/* Parameter 1 of kImpSelGetRollCrawlFrame (parameter 2: 0): renders the part of the page whose top-left corner is
 * at (pageLeft, pageTop) into the host's pixels. */
typedef struct ImporterRollCrawlPageRecord
{
    void* privateData;
    void* pixels; /* the first byte of the top row */
    int32_t rowBytes;
    uint32_t pixelFormat;
    int32_t left; /* the bounds of the pixels */
    int32_t top;
    int32_t right;
    int32_t bottom;
    int32_t pageLeft;
    int32_t pageTop;
} ImporterRollCrawlPageRecord;

/* ---------------------------------------------------------------------------------------------------------------
 * Closed captions
 *
 * A plug-in whose capability record sets canProvideClosedCaptions hands the captions of a file over in a scan:
 * kImpSelInitiateCaptionScan once, then kImpSelNextCaption block by block until it answers with a failure (that is
 * the normal end), then kImpSelCompleteCaptionScan. The host runs the scan on a background thread of its own while
 * the file stays open; the plug-in may keep what it needs in scanData.
 */

/* Caption formats of ImporterNextCaptionRecord.captionFormat. */
enum
{
    kImpCaptionFormat608 = 608,         /* CEA-608 blocks in the data buffer */
    kImpCaptionFormat708 = 708,         /* CEA-708 blocks in the data buffer */
    kImpCaptionFormatTTML = 0x54544D4C, /* 'TTML': a piece of Timed Text Markup Language text in the text area */
};

/* Sizes of the host's buffers in ImporterNextCaptionRecord. */
enum
{
    kImpCaptionDataBufferSize = 259, /* data: at most 86 cc_data entries */
    kImpCaptionTextAreaSize = 512
};

/* The bytes of a 608 or a 708 caption block (kImpSelNextCaption, caption format 608 or 708): a run of three-byte
 * cc_data entries, as a DTV stream carries them, at most 86 of them in the host's 259-byte buffer.
 *   byte 0: 0xF8 | cc_valid << 2 | cc_type
 *           cc_type 0: a 608 byte pair of field 1 (CC1, CC2); 1: field 2 (CC3, CC4);
 *           3: the first two bytes of a 708 caption channel packet; 2: the next two bytes of that packet;
 *           an entry with cc_valid 0 is padding
 *   bytes 1, 2: the pair as received, 608 with its odd-parity bits; or two packet bytes for 708
 * Every entry of a block takes effect at the block's time (sample position x sample duration / time scale). A 708
 * packet may continue into later blocks and counts from the block that completes it. A plug-in that reads 608 pairs
 * alone (an ".scc" line, a 'c608' sample) sends each as 0xFC, byte 1, byte 2 (0xFD for field 2); 608 and 708 entries
 * may share a block, and the host keeps those of the block's format. A trailing partial entry is ignored. */

/* Parameter 1 of kImpSelInitiateCaptionScan (parameter 2: 0). The host sets the record to 0 and fills the first two
 * fields; the plug-in fills the rest. When timeScale, sampleDuration and sampleCount are all above 0, the host takes
 * sampleCount x sampleDuration / timeScale seconds as the captions' duration until the scan has ended. */
typedef struct imInitiateAsyncClosedCaptionScanRec /* NOLINT(readability-identifier-naming): its published name */
{
    void* privateData;      /* the file's private data, as the file-information record holds it */
    const void* settings;   /* the settings bytes, or null when there are none */
    void* scanData;         /* out: the plug-in's own data of this scan, handed back with the next two selectors */
    int64_t timeScale;      /* out: units per second */
    int64_t sampleDuration; /* out: in timeScale units */
    int64_t sampleCount;    /* out: the number of caption samples */
} imInitiateAsyncClosedCaptionScanRec;

/* Parameter 1 of kImpSelNextCaption (parameter 2: 0): one block of caption data. The host sets the record to 0 once
 * before the first call and sets byteCount to the size of its data buffer before every call. A 608 or 708 block
 * goes to the data buffer (the layout above); a TTML piece to the text area, the pieces of one scan being joined in
 * the order they come. The plug-in sets byteCount to the number of bytes it delivered; a block of another format,
 * one with no bytes or one with no time scale is dropped. Any failure ends the scan. */
typedef struct ImporterNextCaptionRecord
{
    void* privateData;      /* from the scan record */
    const void* settings;   /* from the scan record */
    void* scanData;         /* from the scan record */
    float progress;         /* out: how far the scan has come, 0 to 1 */
    int64_t samplePosition; /* out: the block's time is samplePosition x sampleDuration / timeScale seconds */
    int64_t timeScale;      /* out: units per second */
    int64_t sampleDuration; /* out: in timeScale units */
    uint32_t captionFormat; /* out: kImpCaptionFormat* */
    uint8_t* data;          /* the host's kImpCaptionDataBufferSize bytes for 608 and 708 blocks */
    char text[kImpCaptionTextAreaSize]; /* out: a TTML piece, in 8-bit text, not terminated */
    uint64_t byteCount;                 /* in: the buffer's size; out: the bytes delivered */
} ImporterNextCaptionRecord;

/* Parameter 1 of kImpSelCompleteCaptionScan (parameter 2: 0): the scan is over; the plug-in frees its scanData. */
typedef struct ImporterCompleteCaptionScanRecord
{
    void* privateData;    /* from the scan record */
    const void* settings; /* from the scan record */
    void* scanData;       /* from the scan record */
    uint32_t completed;   /* 1 when the last kImpSelNextCaption succeeded, else 0: a scan that ran to its end sends 0 */
} ImporterCompleteCaptionScanRecord;

/* ---------------------------------------------------------------------------------------------------------------
 * The usage-reporting suite
 *
 * While the host's usage logger is on, every media file that it opens is reported once per process, with a hash of
 * its path (never the path itself) and what is known of its container and codecs. A plug-in adds what only it knows
 * while it opens the file. Texts are NUL-terminated UTF-16. The path must be spelled as the host gave it in the open
 * record, or the values land in an entry of their own that is never reported. Every entry answers 0 on success,
 * kSuiteErrBadParameter for a null text and kSuiteErrInternal for an error caught while storing. Any thread may call.
 */
#define kImpUsageReportingSuiteName "Stratum Importer Usage Reporting Suite"
#define kImpUsageReportingSuiteVersion 1

typedef struct ImporterUsageReportingSuite
{
    int32_t (*SetVideoCodec)(const ImpUTF16Char* inPath, const ImpUTF16Char* inCodecName, uint32_t inFourCC);
    int32_t (*SetAudioCodec)(const ImpUTF16Char* inPath, const ImpUTF16Char* inCodecName, uint32_t inFourCC);
    int32_t (*SetFileContainerType)(const ImpUTF16Char* inPath, const ImpUTF16Char* inContainerType);
    int32_t (*SetAdditionalDetails)(const ImpUTF16Char* inPath, const ImpUTF16Char* inDetails);
} ImporterUsageReportingSuite;

/* ---------------------------------------------------------------------------------------------------------------
 * The deferred-processing suite
 *
 * For slow work on a file after it has opened, such as building an index. A plug-in asks for it with the importer's
 * callback instance ID (the open record's callbackInstanceID) and a task, the index of the stream group to work on.
 * The host does the work on a second importer of the same file: an importer's first request only opens that one,
 * and the requests that follow (the second importer's own open may make one) are queued. For each, the host calls
 * kImpSelDeferredProcessing of the second importer on a background thread with an ImporterDeferredProcessingRecord,
 * again and again while the plug-in asks to be called again, and between calls only while background work is not
 * paused. It reports the progress and, when the plug-in says that the file's information changed, reads the file
 * of the first importer again. SetImporterPending marks the importer as not yet usable (non-zero) or usable (0).
 * Both entries answer 0, also for an ID that names no importer any more; kSuiteErrBadParameter for an ID of 0;
 * kSuiteErrExceptionCaught when the host caught an error. Any thread may call.
 */
#define kImpDeferredProcessingSuiteName "Cinefold Deferred Processing Suite"
#define kImpDeferredProcessingSuiteVersion 1

typedef struct ImporterDeferredProcessingSuite
{
    /* inUnused is not read. */
    int32_t (*QueueDeferredProcessing)(uint32_t inImporterID, uint32_t inTask, uint32_t inUnused);
    int32_t (*SetImporterPending)(uint32_t inImporterID, uint8_t inPending);
} ImporterDeferredProcessingSuite;

/* Parameter 1 of kImpSelDeferredProcessing (parameter 2: 0). One record serves every call of a run. */
typedef struct ImporterDeferredProcessingRecord
{
    void* privateData;        /* the opened file's private data */
    float progress;           /* -1 before each call; the plug-in sets 0 to 1 to report how far the work is */
    uint8_t refreshRequested; /* 0 at the start of a run and kept across its calls; 1: the file's information changed */
    uint8_t callAgain;        /* 0 before each call; non-zero: call again */
} ImporterDeferredProcessingRecord;

/* ---------------------------------------------------------------------------------------------------------------
 * The file-registration suite
 *
 * While the host reads a file's information or settings, a plug-in may keep named values about the file (the other
 * files it depends on, say) in the dependency registry of that read, reached through the callback instance ID of
 * the call. Keys and values are NUL-terminated texts in the system code page. Every entry answers 0 on success,
 * kSuiteErrBadParameter for an ID of 0 or a null text or buffer, and kSuiteErrInternal when the ID names no registry,
 * the value is empty or does not fit, or the host caught an error.
 */
#define kImpFileRegistrationSuiteName "Cinefold File Registration Suite"
#define kImpFileRegistrationSuiteVersion 1

typedef struct ImporterFileRegistrationSuite
{
    int32_t (*SetRegisteredValue)(uint32_t inInstanceID, const char* inKey, const char* inValue);
    /* Copies the value and its NUL only when both fit in inBufferSize bytes; the buffer is untouched otherwise. */
    int32_t (*GetRegisteredValue)(uint32_t inInstanceID, const char* inKey, char* outBuffer, uint32_t inBufferSize);
    int32_t (*RemoveRegisteredValue)(uint32_t inInstanceID, const char* inKey);
} ImporterFileRegistrationSuite;

/* ---------------------------------------------------------------------------------------------------------------
 * The file suite
 *
 * The host's importable file extensions ("MOV;MP4;", in ascending order, each followed by ';') and its file-dialog
 * filter text for a category, in the system code page: a plug-in asks for the size (the text's bytes and its NUL),
 * then for the text into a buffer of at least that size. Version 1 has only the filter entries; its table's last two
 * entries are null. Answers: 0; kSuiteErrBadParameter for a null pointer or buffer, a buffer size of 0, or an
 * unknown category in a text entry; kFileSuiteErrUnknownCategory (with a size of 0) for an unknown category in a
 * size entry; kFileSuiteErrBufferTooSmall, with the buffer untouched; kSuiteErrInternal when the host caught an error.
 */
#define kImpFileSuiteName "Cinefold File Suite"
#define kImpFileSuiteVersion1 1
#define kImpFileSuiteVersion 2

#define kFileSuiteErrBufferTooSmall ((int32_t)0x80040000)
#define kFileSuiteErrUnknownCategory ((int32_t)0x80040001)

/* Categories of the file suite. */
enum
{
    kImpFileCategoryStill = 0,
    kImpFileCategoryAudio = 1,
    kImpFileCategoryMovie = 2,
    kImpFileCategoryAllSupported = 3
};

typedef struct ImporterFileSuite
{
    int32_t (*GetImportableFileFilterSize)(uint32_t inCategory, int32_t* outSize);
    int32_t (*GetImportableFileFilterText)(uint32_t inCategory, uint32_t inBufferSize, char* outBuffer);
    int32_t (*GetImportableExtensionsSize)(uint32_t inCategory, int32_t* outSize);
    int32_t (*GetImportableExtensionsText)(uint32_t inCategory, uint32_t inBufferSize, char* outBuffer);
} ImporterFileSuite;

/* ---------------------------------------------------------------------------------------------------------------
 * The file-manager suite
 *
 * For plug-ins whose files change while they are open: media made of several files per stream, and files that are
 * still being written. SetStreamFileCount and RefreshFile take effect later, on threads of the host's; their answer
 * only says whether the work was taken. Versions 2 and 3 answer the same table. Answers: 0; kSuiteErrBadParameter
 * for an importer ID of 0 or one that names no importer, and for a null pointer; kSuiteErrInternal when the work
 * could not be posted; kSuiteErrExceptionCaught when the host caught an error.
 */
#define kImpFileManagerSuiteName "Importer File Manager Suite"
#define kImpFileManagerSuiteVersion2 2
#define kImpFileManagerSuiteVersion 3

typedef struct ImporterFileManagerSuite
{
    /* The stream group inStreamIndex of the importer (its callback instance ID) now spans inFileCount files. */
    int32_t (*SetStreamFileCount)(uint32_t inImporterID, int32_t inStreamIndex, int32_t inFileCount);
    /* The file at the NUL-terminated path may have changed: the host looks at it again. */
    int32_t (*RefreshFile)(const ImpUTF16Char* inPath);
    /* How many seconds apart a growing file is looked at again; 0 when growing files are not followed. */
    int32_t (*GetGrowingFileRefreshInterval)(int32_t* outSeconds);
} ImporterFileManagerSuite;

/* ---------------------------------------------------------------------------------------------------------------
 * The frame-handle suite and the frame-cache suite
 *
 * Through the frame-handle suite a plug-in makes frames of its own (to hand the host, or to keep in the host's
 * caches) and frees them. A handle that NewCPix made is the plug-in's until it disposes it or leaves it for the
 * host in a record that says the handle passes (kImpSelGetSourceVideo, kAsyncSelFindFrame).
 *
 * Through the frame-cache suite a plug-in keeps frames that it decoded in the host's caches, so that it need not
 * decode them twice:
 *   - frames of a stream, in the cache of the importer that the host's callback instance ID names (the open
 *     record's callbackInstanceID), keyed by stream group, frame number, format, per-frame data and colour profile;
 *   - raw frames, under a number of the plug-in's choosing, in a cache of that importer that lives until the file
 *     is quieted (kImpSelQuietFile) and gives frames back when the host runs short of memory;
 *   - named frames, shared by every importer, under a Guid text that the plug-in chooses, with dependencies that
 *     keep a frame and expiry that drops it.
 * Adding never takes the plug-in's handle: the host keeps a reference to the frame, and the plug-in still disposes
 * its handle. From then on the frame is read-only: the plug-in must not write its pixels again. A frame that is
 * added under a key that is present already is not kept; the first one stays. A handle that a get answers is new
 * and the plug-in's, to be disposed through the frame-handle suite; a frame that the host gives back is read-only.
 *
 * Every entry answers 0 on success, kSuiteErrBadParameter for a bad argument (nothing is then done),
 * kSuiteErrInternal when the operation failed (no such importer, stream group or frame) and
 * kSuiteErrExceptionCaught when the host caught an error. Any thread may call.
 */

#define kCPixSuiteName "Cinefold CPix Suite"
#define kCPixSuiteVersion 1

typedef struct CPixSuite
{
    /* A new frame: opaque black, square pixels, progressive. kSuiteErrBadParameter for a null out pointer, a width
     * or height outside 1 to 32768 or a pixel format without pixel access; kSuiteErrInternal when no memory. */
    int32_t (*NewCPix)(uint32_t inPixelFormat, int32_t inWidth, int32_t inHeight, ImpCPixHandle* outFrame);
    /* Frees a handle; the frame lives on while the host holds it. kSuiteErrBadParameter for a handle not live. */
    int32_t (*DisposeCPix)(ImpCPixHandle inFrame);
} CPixSuite;

#define kCPixCacheSuiteName "Cinefold CPix Cache Suite"
#define kCPixCacheSuiteVersion1 1 /* CPixCacheSuiteV1 */
#define kCPixCacheSuiteVersion 6  /* CPixCacheSuite; versions 2 to 5 answer the same table */

/* Answer of a host suite that caught an error while serving the call. */
#define kSuiteErrExceptionCaught ((int32_t)-1)

/* One format a get asks for, tried in list order. */
typedef ImporterFrameFormatRequest FrameFormatRequest;

typedef struct CPixCacheSuiteV1
{
    /* As AddFrameToCache of CPixCacheSuite without per-frame data; an unknown importer ID is a bad argument. */
    int32_t (*AddFrameToCacheV1)(uint32_t inImporterID, int32_t inStreamIndex, ImpCPixHandle inFrame,
                                 int32_t inFrameNumber);
    /* As GetFrameFromCache of CPixCacheSuite, without per-frame data. */
    int32_t (*GetFrameFromCacheV1)(uint32_t inImporterID, int32_t inStreamIndex, int32_t inFrameNumber,
                                   int32_t inFormatCount, const FrameFormatRequest* inFormats, ImpCPixHandle* outFrame);
    /* Keeps the frame under inKey (the plug-in's number) in the importer's raw-frame cache. */
    int32_t (*AddRawFrameToCache)(uint32_t inImporterID, ImpCPixHandle inFrame, int32_t inKey);
    /* A new handle on the frame under inKey; kSuiteErrInternal, *outFrame untouched, when there is none. */
    int32_t (*GetRawFrameFromCache)(uint32_t inImporterID, int32_t inKey, ImpCPixHandle* outFrame);
} CPixCacheSuiteV1;

typedef struct CPixCacheSuite
{
    /* AddFrameToCacheWithQuality at kImpRenderQualityUnspecified, without a colour profile. */
    int32_t (*AddFrameToCache)(uint32_t inImporterID, int32_t inStreamIndex, ImpCPixHandle inFrame,
                               int32_t inFrameNumber, const void* inData, int32_t inDataSize);
    /* GetFrameFromCacheWithQuality at kImpRenderQualityUnspecified, without a colour profile. */
    int32_t (*GetFrameFromCache)(uint32_t inImporterID, int32_t inStreamIndex, int32_t inFrameNumber,
                                 int32_t inFormatCount, const FrameFormatRequest* inFormats, ImpCPixHandle* outFrame,
                                 const void* inData, int32_t inDataSize);
    int32_t (*AddRawFrameToCache)(uint32_t inImporterID, ImpCPixHandle inFrame, int32_t inKey);
    int32_t (*GetRawFrameFromCache)(uint32_t inImporterID, int32_t inKey, ImpCPixHandle* outFrame);
    /* Shares the frame under a Guid text ("{...}" or without braces; the all-zero Guid is a bad argument). */
    int32_t (*AddNamedFrameToCache)(const char* inFrameID, ImpCPixHandle inFrame);
    /* A new handle on the frame, or null in *outFrame when there is none; both answer 0. */
    int32_t (*GetNamedFrameFromCache)(const char* inFrameID, ImpCPixHandle* outFrame);
    /* Keeps the frame under the Guid (present or still to come) until the matching unregistration; counted. */
    int32_t (*RegisterDependencyOnFrame)(const char* inFrameID);
    int32_t (*UnregisterDependencyOnFrame)(const char* inFrameID);
    /* Drops the named frame now, or, while something depends on it, when the last dependency goes. */
    int32_t (*ExpireNamedFrameFromCache)(const char* inFrameID);
    int32_t (*ExpireAllFramesFromCache)(void);
    int32_t (*AddFrameToCacheWithColorProfile)(uint32_t inImporterID, int32_t inStreamIndex, ImpCPixHandle inFrame,
                                               int32_t inFrameNumber, const void* inData, int32_t inDataSize,
                                               const CfSDKString* inProfileName, const void* inProfileData,
                                               int32_t inProfileDataSize);
    int32_t (*GetFrameFromCacheWithColorProfile)(uint32_t inImporterID, int32_t inStreamIndex, int32_t inFrameNumber,
                                                 int32_t inFormatCount, const FrameFormatRequest* inFormats,
                                                 ImpCPixHandle* outFrame, const void* inData, int32_t inDataSize,
                                                 const CfSDKString* inProfileName, const void* inProfileData,
                                                 int32_t inProfileDataSize);
    /* Keeps a frame of stream group inStreamIndex as frame inFrameNumber. The per-frame data (null, or inDataSize
     * bytes) and the colour profile (a name known to the host's SDK strings, with its data; a profile without a
     * name is none) take part in the key. kImpRenderQualityUnspecified keys a frame of the stream's size at high
     * quality and any other at draft; an unknown quality counts as draft. */
    int32_t (*AddFrameToCacheWithQuality)(uint32_t inImporterID, int32_t inStreamIndex, ImpCPixHandle inFrame,
                                          int32_t inFrameNumber, int32_t inRenderQuality, const void* inData,
                                          int32_t inDataSize, const CfSDKString* inProfileName,
                                          const void* inProfileData, int32_t inProfileDataSize);
    /* Looks the frame up in each format of the list in turn (a size of 0 x 0 asks for the stream's; pixel format
     * kImpPixelFormatAny matches only a frame kept as such) and answers the first found; kSuiteErrInternal, with
     * *outFrame untouched, when none is. */
    int32_t (*GetFrameFromCacheWithQuality)(uint32_t inImporterID, int32_t inStreamIndex, int32_t inFrameNumber,
                                            int32_t inFormatCount, const FrameFormatRequest* inFormats,
                                            ImpCPixHandle* outFrame, int32_t inRenderQuality, const void* inData,
                                            int32_t inDataSize, const CfSDKString* inProfileName,
                                            const void* inProfileData, int32_t inProfileDataSize);
} CPixCacheSuite;

#pragma pack(pop)

IMP_STATIC_ASSERT(sizeof(CfSDKString) == 16, "CfSDKString is 16 bytes");
IMP_STATIC_ASSERT(sizeof(TDB_TimeRecord) == 12, "TDB_TimeRecord is 12 bytes");
IMP_STATIC_ASSERT(offsetof(TDB_TimeRecord, scale) == 4 && offsetof(TDB_TimeRecord, sampleSize) == 8,
                  "TDB_TimeRecord layout");
IMP_STATIC_ASSERT(sizeof(HostClassDataFuncs) == 16, "HostClassDataFuncs is 16 bytes");

IMP_STATIC_ASSERT(sizeof(ImporterAudioReadRecord) == 36, "the audio read record is 36 bytes");
IMP_STATIC_ASSERT(offsetof(ImporterAudioReadRecord, frameCount) == 8 &&
                      offsetof(ImporterAudioReadRecord, buffers) == 12 &&
                      offsetof(ImporterAudioReadRecord, privateData) == 20 &&
                      offsetof(ImporterAudioReadRecord, settings) == 28,
                  "audio read record layout");
IMP_STATIC_ASSERT(sizeof(ImporterChannelLabelRecord) == 136, "the channel label record is 136 bytes");
IMP_STATIC_ASSERT(sizeof(ImporterPeakAudioRecord) == 48 && offsetof(ImporterPeakAudioRecord, settings) == 8 &&
                      offsetof(ImporterPeakAudioRecord, position) == 16 &&
                      offsetof(ImporterPeakAudioRecord, peakRate) == 24 &&
                      offsetof(ImporterPeakAudioRecord, peakCount) == 28 &&
                      offsetof(ImporterPeakAudioRecord, maxima) == 32 &&
                      offsetof(ImporterPeakAudioRecord, minima) == 40,
                  "peak read record layout");
IMP_STATIC_ASSERT(sizeof(ImporterCallRecord) == 20, "the call record is 20 bytes");
IMP_STATIC_ASSERT(offsetof(ImporterCallRecord, classDataFuncs) == 4, "call record layout");
IMP_STATIC_ASSERT(offsetof(ImporterCallRecord, suites) == 12, "call record layout");

IMP_STATIC_ASSERT(sizeof(PluginUtilityFuncs) == 72, "utility table is 9 entries");
IMP_STATIC_ASSERT(offsetof(PluginUtilityFuncs, importableFileFilter) == 64, "the filter callback is at byte 64");
IMP_STATIC_ASSERT(offsetof(PluginSuiteRecord, acquireSuite) == 8, "suite record layout");
IMP_STATIC_ASSERT(offsetof(PluginSuiteRecord, releaseSuite) == 16, "suite record layout");
IMP_STATIC_ASSERT(offsetof(PluginSuiteRecord, utilityFuncs) == 28, "the utility table is at byte 28");
IMP_STATIC_ASSERT(sizeof(PluginSuiteRecord) == 36, "suite record size");

IMP_STATIC_ASSERT(sizeof(ImporterCapabilities) == 193, "the capability record is 193 bytes");
IMP_STATIC_ASSERT(offsetof(ImporterCapabilities, canSave) == 8, "capability record layout");
IMP_STATIC_ASSERT(offsetof(ImporterCapabilities, noFile) == 28, "capability record layout");
IMP_STATIC_ASSERT(offsetof(ImporterCapabilities, hasSetup) == 36, "capability record layout");
IMP_STATIC_ASSERT(offsetof(ImporterCapabilities, canSetupOnDoubleClick) == 44, "capability record layout");
IMP_STATIC_ASSERT(offsetof(ImporterCapabilities, keepLoaded) == 48, "capability record layout");
IMP_STATIC_ASSERT(offsetof(ImporterCapabilities, priority) == 52, "capability record layout");
IMP_STATIC_ASSERT(offsetof(ImporterCapabilities, canTrim) == 68, "capability record layout");
IMP_STATIC_ASSERT(offsetof(ImporterCapabilities, avoidAudioConform) == 72, "capability record layout");
IMP_STATIC_ASSERT(offsetof(ImporterCapabilities, acceleratorHandlerName) == 76, "capability record layout");
IMP_STATIC_ASSERT(offsetof(ImporterCapabilities, canCopy) == 84, "capability record layout");
IMP_STATIC_ASSERT(offsetof(ImporterCapabilities, hasStreamTitles) == 88, "capability record layout");
IMP_STATIC_ASSERT(offsetof(ImporterCapabilities, canValidatePrefs) == 92, "capability record layout");
IMP_STATIC_ASSERT(offsetof(ImporterCapabilities, canProvidePeakAudio) == 96, "capability record layout");
IMP_STATIC_ASSERT(offsetof(ImporterCapabilities, canProvideFileList) == 100, "capability record layout");
IMP_STATIC_ASSERT(offsetof(ImporterCapabilities, canProvideClosedCaptions) == 104, "capability record layout");
IMP_STATIC_ASSERT(offsetof(ImporterCapabilities, fileInfoVersion) == 108, "capability record layout");

IMP_STATIC_ASSERT(sizeof(ImporterFileTypeRecord) == 764, "the file-type record is 764 bytes");
IMP_STATIC_ASSERT(offsetof(ImporterFileTypeRecord, extraFlagBit9) == 8, "file-type record layout");
IMP_STATIC_ASSERT(offsetof(ImporterFileTypeRecord, shortName) == 12, "file-type record layout");
IMP_STATIC_ASSERT(offsetof(ImporterFileTypeRecord, reserved268) == 268, "file-type record layout");
IMP_STATIC_ASSERT(offsetof(ImporterFileTypeRecord, extensions) == 300, "file-type record layout");
IMP_STATIC_ASSERT(offsetof(ImporterFileTypeRecord, hasReaderBlock) == 556, "file-type record layout");
IMP_STATIC_ASSERT(offsetof(ImporterFileTypeRecord, readerBlock) == 560, "file-type record layout");
IMP_STATIC_ASSERT(offsetof(ImporterFileTypeRecord, canWriteMetadata) == 760, "file-type record layout");

IMP_STATIC_ASSERT(sizeof(ImporterSubtypeEntry) == 516, "a subtype entry is 516 bytes");
IMP_STATIC_ASSERT(sizeof(ImporterReattachAcceleratorRecord) == 16, "reattach record is two pointers");

IMP_STATIC_ASSERT(sizeof(ImporterOpenRecord) == 68, "the open record is 68 bytes");
IMP_STATIC_ASSERT(offsetof(ImporterOpenRecord, fileType) == 8, "open record layout");
IMP_STATIC_ASSERT(offsetof(ImporterOpenRecord, path) == 12, "open record layout");
IMP_STATIC_ASSERT(offsetof(ImporterOpenRecord, fileReference) == 20, "open record layout");
IMP_STATIC_ASSERT(offsetof(ImporterOpenRecord, privateData) == 36, "open record layout");
IMP_STATIC_ASSERT(offsetof(ImporterOpenRecord, openFlag) == 48, "open record layout");
IMP_STATIC_ASSERT(offsetof(ImporterOpenRecord, callbackInstanceID) == 52, "open record layout");
IMP_STATIC_ASSERT(offsetof(ImporterOpenRecord, extraMemory) == 56, "open record layout");
IMP_STATIC_ASSERT(offsetof(ImporterOpenRecord, instanceIndex) == 64, "open record layout");

IMP_STATIC_ASSERT(sizeof(ImporterFileAccessRecord) == 36, "the file access record is 36 bytes");
IMP_STATIC_ASSERT(offsetof(ImporterFileAccessRecord, fileType) == 8, "file access record layout");
IMP_STATIC_ASSERT(offsetof(ImporterFileAccessRecord, path) == 12, "file access record layout");
IMP_STATIC_ASSERT(offsetof(ImporterFileAccessRecord, fileReference) == 20, "file access record layout");
IMP_STATIC_ASSERT(offsetof(ImporterFileAccessRecord, newPath) == 28, "file access record layout");

IMP_STATIC_ASSERT(sizeof(ImporterSyntheticMediaRecord) == 65, "the synthetic media record is 65 bytes");
IMP_STATIC_ASSERT(offsetof(ImporterSyntheticMediaRecord, settingsSize) == 8 &&
                      offsetof(ImporterSyntheticMediaRecord, firstSetup) == 12 &&
                      offsetof(ImporterSyntheticMediaRecord, timelineID) == 13 &&
                      offsetof(ImporterSyntheticMediaRecord, duration) == 21 &&
                      offsetof(ImporterSyntheticMediaRecord, sessionID) == 33,
                  "synthetic media record layout");
IMP_STATIC_ASSERT(offsetof(ImporterSyntheticMediaRecord, width) == 37 &&
                      offsetof(ImporterSyntheticMediaRecord, height) == 41 &&
                      offsetof(ImporterSyntheticMediaRecord, pixelAspectNum) == 45 &&
                      offsetof(ImporterSyntheticMediaRecord, pixelAspectDen) == 49 &&
                      offsetof(ImporterSyntheticMediaRecord, vidScale) == 53 &&
                      offsetof(ImporterSyntheticMediaRecord, vidSampleSize) == 57 &&
                      offsetof(ImporterSyntheticMediaRecord, sampleRate) == 61,
                  "synthetic media record layout");

IMP_STATIC_ASSERT(sizeof(ImporterMetaDataRecord) == 32, "the metadata item record is 32 bytes");
IMP_STATIC_ASSERT(offsetof(ImporterMetaDataRecord, settings) == 8 && offsetof(ImporterMetaDataRecord, kind) == 16 &&
                      offsetof(ImporterMetaDataRecord, size) == 20 && offsetof(ImporterMetaDataRecord, buffer) == 24,
                  "metadata item record layout");

IMP_STATIC_ASSERT(sizeof(ImporterTimeInfoRecord) == 408, "the time information record is 408 bytes");
IMP_STATIC_ASSERT(
    offsetof(ImporterTimeInfoRecord, origTimecode) == 16 && offsetof(ImporterTimeInfoRecord, origScale) == 34 &&
        offsetof(ImporterTimeInfoRecord, origSampleSize) == 38 && offsetof(ImporterTimeInfoRecord, altTimecode) == 42 &&
        offsetof(ImporterTimeInfoRecord, altScale) == 60 && offsetof(ImporterTimeInfoRecord, altSampleSize) == 64 &&
        offsetof(ImporterTimeInfoRecord, origReel) == 68 && offsetof(ImporterTimeInfoRecord, altReel) == 108 &&
        offsetof(ImporterTimeInfoRecord, logComment) == 148 && offsetof(ImporterTimeInfoRecord, version) == 404,
    "time information record layout");

IMP_STATIC_ASSERT(sizeof(imFileInfoRec8) == 4836, "the file-information record is 4836 bytes");
IMP_STATIC_ASSERT(offsetof(imFileInfoRec8, width) == 2 && offsetof(imFileInfoRec8, height) == 6, "file info layout");
IMP_STATIC_ASSERT(offsetof(imFileInfoRec8, depth) == 12 && offsetof(imFileInfoRec8, subType) == 14, "file info layout");
IMP_STATIC_ASSERT(offsetof(imFileInfoRec8, fieldType) == 18 && offsetof(imFileInfoRec8, alphaType) == 22,
                  "file info layout");
IMP_STATIC_ASSERT(offsetof(imFileInfoRec8, matteRed) == 23 && offsetof(imFileInfoRec8, matteBlue) == 24 &&
                      offsetof(imFileInfoRec8, matteGreen) == 25 && offsetof(imFileInfoRec8, alphaInverted) == 26,
                  "file info layout");
IMP_STATIC_ASSERT(offsetof(imFileInfoRec8, isStill) == 31 && offsetof(imFileInfoRec8, durationKind) == 32,
                  "file info layout");
IMP_STATIC_ASSERT(offsetof(imFileInfoRec8, pixelAspectNum) == 34 && offsetof(imFileInfoRec8, pixelAspectDen) == 38,
                  "file info layout");
IMP_STATIC_ASSERT(offsetof(imFileInfoRec8, isRollCrawl) == 42 && offsetof(imFileInfoRec8, callbackInstanceID) == 46,
                  "file info layout");
IMP_STATIC_ASSERT(offsetof(imFileInfoRec8, supportsAsyncIO) == 50 &&
                      offsetof(imFileInfoRec8, supportsGetSourceVideo) == 54 &&
                      offsetof(imFileInfoRec8, hasPulldown) == 58 && offsetof(imFileInfoRec8, pulldownCadence) == 62,
                  "file info layout");
IMP_STATIC_ASSERT(offsetof(imFileInfoRec8, posterFrame) == 66 && offsetof(imFileInfoRec8, canTransform) == 70 &&
                      offsetof(imFileInfoRec8, uncertainty) == 74 &&
                      offsetof(imFileInfoRec8, hasFixedColorProfiles) == 78,
                  "file info layout");
IMP_STATIC_ASSERT(offsetof(imFileInfoRec8, codecDescription) == 82, "file info layout");
IMP_STATIC_ASSERT(offsetof(imFileInfoRec8, vidScale) == 162 && offsetof(imFileInfoRec8, vidSampleSize) == 166 &&
                      offsetof(imFileInfoRec8, vidDuration) == 170,
                  "file info layout");
IMP_STATIC_ASSERT(offsetof(imFileInfoRec8, numChannels) == 174 && offsetof(imFileInfoRec8, sampleRate) == 178 &&
                      offsetof(imFileInfoRec8, sampleType) == 182 && offsetof(imFileInfoRec8, audDuration) == 186 &&
                      offsetof(imFileInfoRec8, accessModes) == 194,
                  "file info layout");
IMP_STATIC_ASSERT(offsetof(imFileInfoRec8, privateData) == 198 && offsetof(imFileInfoRec8, settings) == 206 &&
                      offsetof(imFileInfoRec8, hasDataRate) == 214 && offsetof(imFileInfoRec8, instanceIndex) == 215 &&
                      offsetof(imFileInfoRec8, severalSequences) == 219,
                  "file info layout");
IMP_STATIC_ASSERT(offsetof(imFileInfoRec8, title) == 220 && offsetof(imFileInfoRec8, sessionID) == 732 &&
                      offsetof(imFileInfoRec8, alwaysUnquiet) == 736 && offsetof(imFileInfoRec8, mediaFileName) == 738,
                  "file info layout");
IMP_STATIC_ASSERT(offsetof(imFileInfoRec8, canProvidePeakAudio) == 4834 && offsetof(imFileInfoRec8, isGrowing) == 4835,
                  "file info layout");

IMP_STATIC_ASSERT(sizeof(ImporterStreamLabelRecord) == 36, "the stream label record is 36 bytes");
IMP_STATIC_ASSERT(offsetof(ImporterStreamLabelRecord, settings) == 8, "stream label record layout");
IMP_STATIC_ASSERT(offsetof(ImporterStreamLabelRecord, instanceIndex) == 16, "stream label record layout");
IMP_STATIC_ASSERT(offsetof(ImporterStreamLabelRecord, label) == 20, "stream label record layout");

IMP_STATIC_ASSERT(sizeof(ImporterContentStateRecord) == 45, "the content state record is 45 bytes");
IMP_STATIC_ASSERT(offsetof(ImporterContentStateRecord, contentState) == 8, "content state record layout");

IMP_STATIC_ASSERT(sizeof(ImporterCreationDateTimeRecord) == 188, "the creation date record is 188 bytes");
IMP_STATIC_ASSERT(offsetof(ImporterCreationDateTimeRecord, month) == 4 &&
                      offsetof(ImporterCreationDateTimeRecord, year) == 8 &&
                      offsetof(ImporterCreationDateTimeRecord, hours) == 12 &&
                      offsetof(ImporterCreationDateTimeRecord, minutes) == 16 &&
                      offsetof(ImporterCreationDateTimeRecord, seconds) == 20,
                  "creation date record layout");

IMP_STATIC_ASSERT(sizeof(ImporterAsyncCreateRecord) == 32, "the asynchronous create record is 32 bytes");
IMP_STATIC_ASSERT(offsetof(ImporterAsyncCreateRecord, entry) == 16 &&
                      offsetof(ImporterAsyncCreateRecord, asyncPrivateData) == 24,
                  "asynchronous create record layout");
IMP_STATIC_ASSERT(offsetof(ImporterAsyncIOHead, settings) == 56 && offsetof(ImporterAsyncIOHead, settingsSize) == 64,
                  "asynchronous read record layout");
IMP_STATIC_ASSERT(offsetof(ImporterAsyncFindFrameHead, settings) == 44 &&
                      offsetof(ImporterAsyncFindFrameHead, settingsSize) == 52,
                  "asynchronous find-frame record layout");

IMP_STATIC_ASSERT(sizeof(ImpCPix) == 68 && offsetof(ImpCPix, planeAddress) == 16 &&
                      offsetof(ImpCPix, planeRowBytes) == 40 && offsetof(ImpCPix, pixelAspectNum) == 52,
                  "frame handle record layout");
IMP_STATIC_ASSERT(sizeof(ImporterPixelFormatRecord) == 20 && offsetof(ImporterPixelFormatRecord, pixelFormat) == 8 &&
                      offsetof(ImporterPixelFormatRecord, settings) == 12,
                  "pixel format record layout");
IMP_STATIC_ASSERT(sizeof(ImporterPreferredFrameSizeRecord) == 32 &&
                      offsetof(ImporterPreferredFrameSizeRecord, pixelFormat) == 16 &&
                      offsetof(ImporterPreferredFrameSizeRecord, index) == 20 &&
                      offsetof(ImporterPreferredFrameSizeRecord, width) == 24 &&
                      offsetof(ImporterPreferredFrameSizeRecord, height) == 28,
                  "preferred frame size record layout");
IMP_STATIC_ASSERT(sizeof(ImporterFixedColorProfileRecord) == 36 &&
                      offsetof(ImporterFixedColorProfileRecord, dataSize) == 8 &&
                      offsetof(ImporterFixedColorProfileRecord, data) == 12 &&
                      offsetof(ImporterFixedColorProfileRecord, name) == 20,
                  "fixed colour profile record layout");
IMP_STATIC_ASSERT(sizeof(ImporterClipFrameDescriptor) == 28, "a frame descriptor is 28 bytes");
IMP_STATIC_ASSERT(sizeof(ImporterSelectFrameFormatRecord) == 72 &&
                      offsetof(ImporterSelectFrameFormatRecord, requested) == 16 &&
                      offsetof(ImporterSelectFrameFormatRecord, chosen) == 44,
                  "frame format choice record layout");
IMP_STATIC_ASSERT(sizeof(ImporterFrameRecord) == 254, "the frame record is 254 bytes");
IMP_STATIC_ASSERT(offsetof(ImporterFrameRecord, width) == 4 && offsetof(ImporterFrameRecord, height) == 8 &&
                      offsetof(ImporterFrameRecord, left) == 12 && offsetof(ImporterFrameRecord, top) == 16 &&
                      offsetof(ImporterFrameRecord, renderWidth) == 20 &&
                      offsetof(ImporterFrameRecord, renderTop) == 32,
                  "frame record layout");
IMP_STATIC_ASSERT(offsetof(ImporterFrameRecord, flags) == 64 && offsetof(ImporterFrameRecord, scale) == 72 &&
                      offsetof(ImporterFrameRecord, sampleSize) == 76 &&
                      offsetof(ImporterFrameRecord, secondTime) == 80 &&
                      offsetof(ImporterFrameRecord, thirdTime) == 84 && offsetof(ImporterFrameRecord, time) == 88,
                  "frame record layout");
IMP_STATIC_ASSERT(offsetof(ImporterFrameRecord, isRegion) == 124 && offsetof(ImporterFrameRecord, matrix) == 128 &&
                      offsetof(ImporterFrameRecord, regionLeft) == 164 &&
                      offsetof(ImporterFrameRecord, regionBottom) == 176,
                  "frame record layout");
IMP_STATIC_ASSERT(sizeof(ImporterFrameFormatRequest) == 12, "a format request is 12 bytes");
IMP_STATIC_ASSERT(sizeof(ImporterSourceVideoRecord) == 76, "the source video record is 76 bytes");
IMP_STATIC_ASSERT(offsetof(ImporterSourceVideoRecord, streamIndex) == 8 &&
                      offsetof(ImporterSourceVideoRecord, time) == 12 &&
                      offsetof(ImporterSourceVideoRecord, formats) == 20 &&
                      offsetof(ImporterSourceVideoRecord, formatCount) == 28 &&
                      offsetof(ImporterSourceVideoRecord, outFrame) == 36 &&
                      offsetof(ImporterSourceVideoRecord, settings) == 44 &&
                      offsetof(ImporterSourceVideoRecord, settingsSize) == 52 &&
                      offsetof(ImporterSourceVideoRecord, colorProfileName) == 56 &&
                      offsetof(ImporterSourceVideoRecord, renderQuality) == 72,
                  "source video record layout");
IMP_STATIC_ASSERT(sizeof(ImporterAsyncFrameRecord) == 88 && offsetof(ImporterAsyncFrameRecord, request) == 12,
                  "asynchronous frame record layout");
/* The host's fields of the asynchronous records fall where the asynchronous call writes them. */
IMP_STATIC_ASSERT(offsetof(ImporterAsyncFrameRecord, request.settings) == offsetof(ImporterAsyncIOHead, settings) &&
                      offsetof(ImporterAsyncFrameRecord, request.settingsSize) ==
                          offsetof(ImporterAsyncIOHead, settingsSize),
                  "asynchronous frame record agrees with its head");
IMP_STATIC_ASSERT(offsetof(ImporterSourceVideoRecord, settings) == offsetof(ImporterAsyncFindFrameHead, settings) &&
                      offsetof(ImporterSourceVideoRecord, settingsSize) ==
                          offsetof(ImporterAsyncFindFrameHead, settingsSize),
                  "find-frame record agrees with its head");
IMP_STATIC_ASSERT(sizeof(ImporterRollCrawlInfoRecord) == 28, "the roll/crawl information record is 28 bytes");
IMP_STATIC_ASSERT(sizeof(ImporterRollCrawlPageRecord) == 48 && offsetof(ImporterRollCrawlPageRecord, pageLeft) == 40,
                  "roll/crawl page record layout");

IMP_STATIC_ASSERT(sizeof(imInitiateAsyncClosedCaptionScanRec) == 48 &&
                      offsetof(imInitiateAsyncClosedCaptionScanRec, scanData) == 16 &&
                      offsetof(imInitiateAsyncClosedCaptionScanRec, sampleCount) == 40,
                  "caption scan record layout");
IMP_STATIC_ASSERT(sizeof(ImporterNextCaptionRecord) == 584 && offsetof(ImporterNextCaptionRecord, progress) == 24 &&
                      offsetof(ImporterNextCaptionRecord, samplePosition) == 28 &&
                      offsetof(ImporterNextCaptionRecord, captionFormat) == 52 &&
                      offsetof(ImporterNextCaptionRecord, data) == 56 &&
                      offsetof(ImporterNextCaptionRecord, text) == 64 &&
                      offsetof(ImporterNextCaptionRecord, byteCount) == 576,
                  "caption block record layout");
IMP_STATIC_ASSERT(sizeof(ImporterCompleteCaptionScanRecord) == 28 &&
                      offsetof(ImporterCompleteCaptionScanRecord, completed) == 24,
                  "caption scan completion record layout");

IMP_STATIC_ASSERT(sizeof(ImporterAnalysisRecord) == 32 && offsetof(ImporterAnalysisRecord, settings) == 8 &&
                      offsetof(ImporterAnalysisRecord, bufferSize) == 16 &&
                      offsetof(ImporterAnalysisRecord, buffer) == 20 &&
                      offsetof(ImporterAnalysisRecord, timeFormat) == 28,
                  "analysis record layout");
IMP_STATIC_ASSERT(sizeof(ImporterDataRateEntry) == 8 && offsetof(ImporterDataRateEntry, size) == 4,
                  "data-rate entry layout");
IMP_STATIC_ASSERT(sizeof(ImporterDataRateRecord) == 32 && offsetof(ImporterDataRateRecord, settings) == 8 &&
                      offsetof(ImporterDataRateRecord, bufferSize) == 16 &&
                      offsetof(ImporterDataRateRecord, buffer) == 20 &&
                      offsetof(ImporterDataRateRecord, baseRate) == 28,
                  "data-rate record layout");

IMP_STATIC_ASSERT(sizeof(CPixSuite) == 16, "the frame-handle suite has 2 entries");
IMP_STATIC_ASSERT(sizeof(CPixCacheSuiteV1) == 32, "the first frame-cache suite has 4 entries");
IMP_STATIC_ASSERT(sizeof(CPixCacheSuite) == 112, "the frame-cache suite has 14 entries");
IMP_STATIC_ASSERT(offsetof(CPixCacheSuite, AddNamedFrameToCache) == 32 &&
                      offsetof(CPixCacheSuite, AddFrameToCacheWithColorProfile) == 80 &&
                      offsetof(CPixCacheSuite, GetFrameFromCacheWithQuality) == 104,
                  "frame-cache suite layout");

IMP_STATIC_ASSERT(sizeof(ImporterCopyRecord) == 48 && offsetof(ImporterCopyRecord, sourcePath) == 16 &&
                      offsetof(ImporterCopyRecord, destinationPath) == 24 &&
                      offsetof(ImporterCopyRecord, progress) == 32 &&
                      offsetof(ImporterCopyRecord, progressContext) == 40,
                  "copy record layout");
IMP_STATIC_ASSERT(sizeof(ImporterCopyDestinationRecord) == 40 &&
                      offsetof(ImporterCopyDestinationRecord, destinationBuffer) == 24 &&
                      offsetof(ImporterCopyDestinationRecord, pluginDestination) == 32,
                  "copy destination record layout");
IMP_STATIC_ASSERT(sizeof(ImporterCopyFileListRecord) == 44 && offsetof(ImporterCopyFileListRecord, path) == 16 &&
                      offsetof(ImporterCopyFileListRecord, fileCount) == 32 &&
                      offsetof(ImporterCopyFileListRecord, files) == 36,
                  "copy file list record layout");
IMP_STATIC_ASSERT(sizeof(ImporterSaveRecord) == 49 && offsetof(ImporterSaveRecord, flag) == 32 &&
                      offsetof(ImporterSaveRecord, progress) == 33 &&
                      offsetof(ImporterSaveRecord, progressContext) == 41,
                  "save record layout");
IMP_STATIC_ASSERT(sizeof(ImporterCalcSizeRecord) == 40 && offsetof(ImporterCalcSizeRecord, trimIn) == 16 &&
                      offsetof(ImporterCalcSizeRecord, duration) == 20 &&
                      offsetof(ImporterCalcSizeRecord, size) == 24 && offsetof(ImporterCalcSizeRecord, scale) == 32 &&
                      offsetof(ImporterCalcSizeRecord, sampleSize) == 36,
                  "size record layout");
IMP_STATIC_ASSERT(sizeof(ImporterCheckTrimRecord) == 48 && offsetof(ImporterCheckTrimRecord, trimIn) == 16 &&
                      offsetof(ImporterCheckTrimRecord, keepAudio) == 24 &&
                      offsetof(ImporterCheckTrimRecord, keepVideo) == 28 &&
                      offsetof(ImporterCheckTrimRecord, newTrimIn) == 32 &&
                      offsetof(ImporterCheckTrimRecord, scale) == 40 &&
                      offsetof(ImporterCheckTrimRecord, sampleSize) == 44,
                  "check-trim record layout");
IMP_STATIC_ASSERT(sizeof(ImporterTrimRecord) == 64 && offsetof(ImporterTrimRecord, keepVideo) == 28 &&
                      offsetof(ImporterTrimRecord, destinationPath) == 32 &&
                      offsetof(ImporterTrimRecord, scale) == 40 && offsetof(ImporterTrimRecord, progress) == 48 &&
                      offsetof(ImporterTrimRecord, progressContext) == 56,
                  "trim record layout");
IMP_STATIC_ASSERT(sizeof(ImporterDeleteFileRecord) == 16 && offsetof(ImporterDeleteFileRecord, path) == 4,
                  "delete record layout");
IMP_STATIC_ASSERT(sizeof(ImporterFileRegistrationSuite) == 24, "the file-registration suite has 3 entries");
IMP_STATIC_ASSERT(sizeof(ImporterFileSuite) == 32, "the file suite has 4 entries");
IMP_STATIC_ASSERT(sizeof(ImporterFileManagerSuite) == 24, "the file-manager suite has 3 entries");

IMP_STATIC_ASSERT(sizeof(ImporterDeferredProcessingSuite) == 16, "the deferred-processing suite has 2 entries");
IMP_STATIC_ASSERT(sizeof(ImporterDeferredProcessingRecord) == 14, "the deferred-processing record is 14 bytes");
IMP_STATIC_ASSERT(offsetof(ImporterDeferredProcessingRecord, progress) == 8 &&
                      offsetof(ImporterDeferredProcessingRecord, refreshRequested) == 12 &&
                      offsetof(ImporterDeferredProcessingRecord, callAgain) == 13,
                  "deferred-processing record layout");

#endif /* INTAKEHUB_IMPORTER_PLUGIN_H */
