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

/* Functions of the host's per-class data store. */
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
typedef struct imFileInfoRec8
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

/* Parameter 1 of kImpSelReadAudio, kImpSelResetSequentialAudio and kImpSelReadSequentialAudio (parameter 2: 0).
 * The plug-in fills frameCount frames of every channel of the group's audio. */
typedef struct ImporterAudioReadRecord
{
    int64_t position; /* first sample frame; for in-order reads 0 starts again and -1 goes on */
    uint32_t frameCount;
    float* const* buffers; /* one plane of frameCount floats for each channel */
    void* privateData;
    const void* settings; /* the file's settings data, or null */
} ImporterAudioReadRecord;

/* Parameter 1 of kImpSelGetChannelLabels (parameter 2: 0). Zeroed by the host. */
#define kImpMaxChannelLabels 32
typedef struct ImporterChannelLabelRecord
{
    void* privateData;
    uint32_t labels[kImpMaxChannelLabels]; /* out: the label of each channel of the group, in channel order */
} ImporterChannelLabelRecord;

/* Parameter 1 of the static kImpSelQueryContentState (parameter 2: 0). The plug-in tells, without opening the
 * file, a Guid that changes whenever the file's content may have changed. */
typedef struct ImporterContentStateRecord
{
    const ImpUTF16Char* path; /* zero-terminated, normalized */
    CfPluginID contentState;  /* preset to the all-zero Guid's text; out: the content state as Guid text */
} ImporterContentStateRecord;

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

#endif /* INTAKEHUB_IMPORTER_PLUGIN_H */
