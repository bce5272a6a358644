#pragma once
// Fixtures of the tests of time information and scenes: the file importer's fixture with the scripted plug-in, wave
// files whose XMP a test writes with the file handlers, and what the plug-in answers for time information.
#include "Src/Importer/File/FileImporterTestSupport.h"

#include "Foundation/Timecode.h"
#include "XMP/Files/XMPFiles.h"
#include "XMP/XMPDocOps.h"
#include "XMP/XMPNamespaces.h"

#include <cstring>
#include <string>

namespace TimeInfoTests
{
using namespace FileImporterTests;
using noxmediatypes::FrameRate;
using noxmediatypes::TickTime;

/// A time from a timecode's frame count at a rate, worked out here rather than by the timecode code.
inline TickTime FramesAt(std::int64_t inFrames, FrameRate inRate)
{
    return TickTime(inFrames * inRate.GetTicksPerFrame());
}

/// An XMP as a program that keeps XMP leaves it: with a document ID and a content state of its own.
inline SXMPMeta SavedDocument()
{
    SXMPMeta xmp;
    SXMPDocOps document;
    document.NewXMP(&xmp, "");
    document.PrepareForSave("");
    return xmp;
}

inline void SetTimecode(SXMPMeta& ioXMP, const char* inTimecode, const std::string& inValue,
                        const std::string& inFormat = "25Timecode")
{
    ioXMP.SetStructField(kXMP_NS_DM, inTimecode, kXMP_NS_DM, "timeValue", inValue);
    ioXMP.SetStructField(kXMP_NS_DM, inTimecode, kXMP_NS_DM, "timeFormat", inFormat);
}

inline void SetTimeBase(SXMPMeta& ioXMP, int inScale, int inSampleSize)
{
    ioXMP.SetProperty(kXMP_NS_DM, "startTimeScale", std::to_string(inScale));
    ioXMP.SetProperty(kXMP_NS_DM, "startTimeSampleSize", std::to_string(inSampleSize));
}

class TimeInfoTest : public FileImporterTest
{
protected:
    /// A short mono wave file (which the scripted plug-in claims), holding inXMP.
    UTF16String WaveWithXMP(const std::string& inName, const SXMPMeta& inXMP)
    {
        UTF16String path = AddFile(inName, WaveBytes());
        PutXMP(path, inXMP);
        return path;
    }

    static void PutXMP(const UTF16String& inPath, const SXMPMeta& inXMP)
    {
        SXMPFiles file;
        ASSERT_TRUE(file.OpenFile(noxcore::utility::UTF16to8(inPath), kXMP_UnknownFile, kXMPFiles_OpenForUpdate));
        file.PutXMP(inXMP);
        file.CloseFile();
    }

    /// The plug-in's answer to the time-information request, for every call from now on.
    void ScriptTimeInfo(const std::string& inTimecode, std::int32_t inScale = 0, std::int32_t inSampleSize = 0,
                        const std::string& inReel = {})
    {
        Plugin().SetResult(kImpSelGetTimeInfo, kImpErrNone);
        WriteText(offsetof(ImporterTimeInfoRecord, origTimecode), inTimecode);
        Plugin().AddWrite(kImpSelGetTimeInfo, 2, offsetof(ImporterTimeInfoRecord, origScale), &inScale, sizeof inScale);
        Plugin().AddWrite(kImpSelGetTimeInfo, 2, offsetof(ImporterTimeInfoRecord, origSampleSize), &inSampleSize,
                          sizeof inSampleSize);
        WriteText(offsetof(ImporterTimeInfoRecord, origReel), inReel);
    }

    /// Bytes of the record as the plug-in writes them, terminator included.
    void WriteText(std::size_t inOffset, const std::string& inText)
    {
        Plugin().AddWrite(kImpSelGetTimeInfo, 2, static_cast<std::uint32_t>(inOffset), inText.c_str(),
                          static_cast<std::uint32_t>(inText.size() + 1));
    }

    static std::string WaveBytes()
    {
        constexpr std::uint32_t kDataSize = 400;
        std::string bytes = "RIFF";
        const auto put = [&](std::uint32_t inValue, int inBytes) {
            for (int at = 0; at < inBytes; ++at)
                bytes.push_back(static_cast<char>((inValue >> (8 * at)) & 0xFF));
        };
        put(4 + 8 + 16 + 8 + kDataSize, 4);
        bytes += "WAVEfmt ";
        put(16, 4);
        put(1, 2);     // PCM
        put(1, 2);     // mono
        put(8000, 4);  // samples a second
        put(16000, 4); // bytes a second
        put(2, 2);     // block align
        put(16, 2);    // bits a sample
        bytes += "data";
        put(kDataSize, 4);
        bytes.append(kDataSize, '\0');
        return bytes;
    }
};
} // namespace TimeInfoTests
