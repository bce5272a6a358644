/* Swatch: an importer plug-in built outside the project, against the installed plug-in interface alone.
 *
 * It opens ".swatch" files, a made-up format of two text lines, and shows each as one still picture of one colour:
 *
 *     SWATCH
 *     64 48 ff8000         width, height, and the colour as RRGGBB in hexadecimal
 *
 * The file is read whole when it opens, so nothing of the system's stays open; the picture is rendered into the
 * frames that the host makes (kImpSelGetFrame).
 */
#include "Plugin/ImporterPlugin.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* "SWCH": the importer ID, and the one file type of the importer. */
#define kSwatchID 0x53574348u

enum
{
    kMaxSide = 4096,     /* the largest width or height that a swatch may have */
    kMaxFileBytes = 64,  /* a swatch file is never longer */
    kMaxPathBytes = 4096 /* of a path in UTF-8, terminator included */
};

/* The file reference of an opened swatch, and of one that is not open. The host reads a file's information only
 * while the file is open; a swatch is open from its first read until the host quiets or closes it. */
#define kSwatchOpen ((int64_t)0)
#define kSwatchClosed ((int64_t)-1)

/* One opened swatch: the plug-in's private data for the file. */
typedef struct Swatch
{
    int32_t width;
    int32_t height;
    uint8_t red;
    uint8_t green;
    uint8_t blue;
} Swatch;

/* Writes the host's zero-terminated UTF-16 path as UTF-8. 0 when it does not fit or is not valid UTF-16. */
static int PathToUTF8(const ImpUTF16Char* inPath, char* outPath, size_t inCapacity)
{
    size_t used = 0;
    for (const ImpUTF16Char* unit = inPath; *unit != 0; ++unit)
    {
        uint32_t code = *unit;
        if (code >= 0xD800 && code <= 0xDBFF)
        {
            if (unit[1] < 0xDC00 || unit[1] > 0xDFFF)
                return 0;
            code = 0x10000 + ((code - 0xD800) << 10) + (uint32_t)(unit[1] - 0xDC00);
            ++unit;
        }
        else if (code >= 0xDC00 && code <= 0xDFFF)
            return 0;
        const size_t length = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        if (used + length >= inCapacity)
            return 0;
        if (length == 1)
            outPath[used++] = (char)code;
        else
        {
            static const uint8_t kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
            for (size_t index = length; index-- > 1;)
            {
                outPath[used + index] = (char)(0x80 | (code & 0x3F));
                code >>= 6;
            }
            outPath[used] = (char)(kLead[length] | code);
            used += length;
        }
    }
    outPath[used] = 0;
    return 1;
}

/* Reads, at *ioText, a number of 1 to inMaxDigits digits in inBase (10 or 16) followed by inEnd, and moves past
 * both. 0 when the text is not such a number. */
static int ReadNumber(const char** ioText, unsigned inBase, unsigned inMaxDigits, char inEnd, uint32_t* outValue)
{
    uint32_t value = 0;
    unsigned digits = 0;
    for (const char* text = *ioText;; ++text, ++digits)
    {
        const char letter = *text;
        unsigned digit = inBase;
        if (letter >= '0' && letter <= '9')
            digit = (unsigned)(letter - '0');
        else if (inBase == 16 && letter >= 'a' && letter <= 'f')
            digit = (unsigned)(letter - 'a' + 10);
        else if (inBase == 16 && letter >= 'A' && letter <= 'F')
            digit = (unsigned)(letter - 'A' + 10);
        if (digit >= inBase)
        {
            if (letter != inEnd || digits == 0)
                return 0;
            *ioText = text + 1;
            *outValue = value;
            return 1;
        }
        if (digits == inMaxDigits)
            return 0;
        value = value * inBase + digit;
    }
}

/* Reads the swatch at inPath. kImpErrNone, kImpErrFileReadFailed or kImpErrBadHeader. */
static int32_t ReadSwatch(const char* inPath, Swatch* outSwatch)
{
    FILE* file = fopen(inPath, "rb");
    if (file == NULL)
        return kImpErrFileReadFailed;
    char text[kMaxFileBytes + 1];
    const size_t length = fread(text, 1, kMaxFileBytes + 1, file);
    const int failed = ferror(file);
    fclose(file);
    if (failed)
        return kImpErrFileReadFailed;
    if (length > kMaxFileBytes)
        return kImpErrBadHeader;
    text[length] = 0;

    static const char kMagic[] = "SWATCH\n";
    const char* cursor = text + sizeof kMagic - 1;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t colour = 0;
    if (strncmp(text, kMagic, sizeof kMagic - 1) != 0 || !ReadNumber(&cursor, 10, 4, ' ', &width) ||
        !ReadNumber(&cursor, 10, 4, ' ', &height) || !ReadNumber(&cursor, 16, 6, '\n', &colour) || *cursor != 0 ||
        width < 1 || width > kMaxSide || height < 1 || height > kMaxSide)
        return kImpErrBadHeader;
    outSwatch->width = (int32_t)width;
    outSwatch->height = (int32_t)height;
    outSwatch->red = (uint8_t)(colour >> 16);
    outSwatch->green = (uint8_t)(colour >> 8);
    outSwatch->blue = (uint8_t)colour;
    return kImpErrNone;
}

static int32_t Initialize(ImporterCapabilities* ioCapabilities)
{
    ioCapabilities->importerID = kSwatchID;
    return kImpInitCacheable;
}

static int32_t DescribeFileType(uint32_t inIndex, ImporterFileTypeRecord* ioRecord)
{
    if (inIndex > 0)
        return kImpNoMoreFileTypes;
    ioRecord->fileType = kSwatchID;
    ioRecord->flags = kImpFileTypeFlagStill;
    strcpy(ioRecord->shortName, "Swatch");
    strcpy(ioRecord->extensions, "swatch"); /* the zeroed record ends the list */
    return kImpErrNone;
}

/* Reads the file at the first open; a reopen after the host quieted the file keeps what was read. */
static int32_t OpenFile(int64_t* outReference, ImporterOpenRecord* ioRecord)
{
    if (ioRecord->privateData != NULL)
    {
        *outReference = kSwatchOpen;
        return kImpErrNone;
    }
    char path[kMaxPathBytes];
    if (!PathToUTF8(ioRecord->path, path, sizeof path))
        return kImpErrFileReadFailed;
    Swatch read;
    const int32_t result = ReadSwatch(path, &read);
    if (result != kImpErrNone)
        return result;
    Swatch* swatch = (Swatch*)malloc(sizeof *swatch);
    if (swatch == NULL)
        return kImpErrOutOfMemory;
    *swatch = read;
    ioRecord->privateData = swatch;
    *outReference = kSwatchOpen;
    return kImpErrNone;
}

static int32_t GetFileInfo(imFileInfoRec8* ioInfo)
{
    const Swatch* swatch = (const Swatch*)ioInfo->privateData;
    if (swatch == NULL)
        return kImpErrFileNotOpen;
    ioInfo->hasVideo = 1;
    ioInfo->isStill = 1;
    ioInfo->width = swatch->width;
    ioInfo->height = swatch->height;
    ioInfo->depth = 24;
    ioInfo->fieldType = kImpFieldTypeProgressive;
    ioInfo->pixelAspectNum = 1;
    ioInfo->pixelAspectDen = 1;
    return kImpErrNone;
}

static int32_t ListPixelFormat(uint32_t inIndex, ImporterPixelFormatRecord* ioRecord)
{
    if (inIndex > 0)
        return kImpErrUnsupported;
    ioRecord->pixelFormat = kImpPixelFormatBGRA;
    return kImpErrNone;
}

static int32_t RenderFrame(const ImporterFrameRecord* inRecord)
{
    const Swatch* swatch = (const Swatch*)inRecord->privateData;
    if (swatch == NULL || inRecord->destination == NULL || *inRecord->destination == NULL)
        return kImpErrOther;
    const ImpCPix* frame = *inRecord->destination;
    if (frame->pixelFormat != kImpPixelFormatBGRA)
        return kImpErrUnsupported;
    for (int32_t row = 0; row < frame->height; ++row)
    {
        uint8_t* pixel = (uint8_t*)(uintptr_t)frame->planeAddress[0] + (int64_t)row * frame->planeRowBytes[0];
        for (int32_t column = 0; column < frame->width; ++column, pixel += 4)
        {
            pixel[0] = swatch->blue;
            pixel[1] = swatch->green;
            pixel[2] = swatch->red;
            pixel[3] = 0xFF; /* opaque */
        }
    }
    return kImpErrNone;
}

IMP_DECLARE_IMPORTER_ID(kSwatchID)

IMP_ENTRY_POINT xImportEntry(int32_t inSelector, ImporterCallRecord* inRecord, void* inParam1, void* inParam2)
{
    (void)inRecord;
    switch (inSelector)
    {
    case kImpSelInit:
        return Initialize((ImporterCapabilities*)inParam1);
    case kImpSelShutdown:
        return kImpErrNone;
    case kImpSelProbeVersion7:
        return kImpSupportsVersion7;
    case kImpSelProbeVersion8:
        return kImpSupportsVersion8;
    case kImpSelFileTypeByIndex:
        return DescribeFileType((uint32_t)(uintptr_t)inParam1, (ImporterFileTypeRecord*)inParam2);
    case kImpSelOpenFile:
        return OpenFile((int64_t*)inParam1, (ImporterOpenRecord*)inParam2);
    case kImpSelQuietFile:
        *(int64_t*)inParam1 = kSwatchClosed; /* what was read stays in the private data */
        return kImpErrNone;
    case kImpSelCloseFile:
        *(int64_t*)inParam1 = kSwatchClosed;
        free(inParam2); /* the file's private data */
        return kImpErrNone;
    case kImpSelGetFileInfo:
        return GetFileInfo((imFileInfoRec8*)inParam2);
    case kImpSelPixelFormatByIndex:
        return ListPixelFormat((uint32_t)(uintptr_t)inParam1, (ImporterPixelFormatRecord*)inParam2);
    case kImpSelGetFrame:
        return RenderFrame((const ImporterFrameRecord*)inParam2);
    default:
        return kImpErrUnsupported;
    }
}
