#pragma once
// A fixture for file-importer tests: a home folder of the test's own (so the media cache is the test's own), a
// module over a copy of the scripted plug-in, and file importers made and opened the way the importer module makes
// them.
//
// The plug-in opens files of the type 'TST ' (extensions "tst" and "wav"). Every test starts from the same script: the
// plug-in opens any file, describes one stream group of one video stream (720 x 480, 50 frames at 25 a second) and
// tells a content state for it without opening it, which a test changes to stand for a file that changed on disk.
#include "Src/Importer/Host/Modules/ModuleTestSupport.h"

#include "BackEnd/VideoSource.h"
#include "Foundation/PathUtils.h"
#include "Foundation/RegistryKey.h"
#include "ML/Inc/Importer/FileImporter.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "MediaFramework/MediaType.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ML
{
/// What the tests look at inside a file importer.
class FileImporterTestAccess
{
public:
    static std::shared_ptr<noxcore::threads::RecursiveMutex> MutexOf(FileImporter& inImporter)
    {
        return inImporter.GetMutex();
    }
    static FileImporterMembers Members(FileImporter& inImporter)
    {
        const ZEP::SharedObject<FileImporterMembers>::ReadPtr members(inImporter.mMembers);
        return *members;
    }
    static std::int32_t ReadMetaData(FileImporter& inImporter, std::uint32_t inKind, std::vector<std::uint8_t>& outItem)
    {
        return inImporter.ReadMetaData({}, inKind, outItem);
    }
};
} // namespace ML

namespace FileImporterTests
{
namespace fs = std::filesystem;

constexpr std::uint32_t kTestFileType = 0x54535420; // 'TST '
constexpr std::int32_t kFrameWidth = 720;
constexpr std::int32_t kFrameHeight = 480;
constexpr const char* kFileInfoVersion = "{6B0C1C9E-52B1-4C5E-9A44-0D1F7E2A9C11}";
constexpr const char* kFirstContentState = "11111111-2222-3333-4444-555555555555";
constexpr const char* kSecondContentState = "66666666-7777-8888-9999-AAAAAAAAAAAA";

/// What the module learns when it loads the plug-in.
inline void ScriptDescription(ScriptedPlugin& ioPlugin)
{
    ioPlugin.AddFileType(kTestFileType, 0, "Test", {"tst", "wav"});
    ioPlugin.SetFileInfoVersion(kFileInfoVersion);
}

/// The content state that the plug-in tells from now on (Guid text without braces).
inline void TellContentState(ScriptedPlugin& ioPlugin, const char* inState)
{
    char text[sizeof(CfPluginID)] = {};
    std::copy_n(inState, std::min(std::strlen(inState), sizeof text - 1), text);
    ioPlugin.AddWrite(kImpSelQueryContentState, 1, offsetof(ImporterContentStateRecord, contentState), text,
                      sizeof text);
}

template <class T>
void WriteInfo(ScriptedPlugin& ioPlugin, std::size_t inOffset, T inValue)
{
    ioPlugin.AddWrite(kImpSelGetFileInfo, 2, static_cast<std::uint32_t>(inOffset), &inValue, sizeof inValue);
}

/// Opens any file: one stream group of one progressive video stream, its content state told without an open.
inline void ScriptOpenableFile(ScriptedPlugin& ioPlugin)
{
    static constexpr std::int64_t kFileReference = 42;
    static constexpr std::int64_t kNoFileReference = -1;
    static constexpr std::uint64_t kPrivateData = 0xFEED;
    ioPlugin.SetResult(kImpSelOpenFile, kImpErrNone);
    ioPlugin.AddWrite(kImpSelOpenFile, 1, 0, &kFileReference, sizeof kFileReference);
    ioPlugin.AddWrite(kImpSelOpenFile, 2, offsetof(ImporterOpenRecord, privateData), &kPrivateData,
                      sizeof kPrivateData);
    ioPlugin.SetResult(kImpSelQuietFile, kImpErrNone);
    ioPlugin.AddWrite(kImpSelQuietFile, 1, 0, &kNoFileReference, sizeof kNoFileReference);
    ioPlugin.SetResult(kImpSelCloseFile, kImpErrNone);
    ioPlugin.AddWrite(kImpSelCloseFile, 1, 0, &kNoFileReference, sizeof kNoFileReference);

    ioPlugin.SetResult(kImpSelGetFileInfo, kImpErrNone);
    WriteInfo<std::uint8_t>(ioPlugin, offsetof(imFileInfoRec8, hasVideo), 1);
    WriteInfo<std::int32_t>(ioPlugin, offsetof(imFileInfoRec8, width), kFrameWidth);
    WriteInfo<std::int32_t>(ioPlugin, offsetof(imFileInfoRec8, height), kFrameHeight);
    WriteInfo<std::int16_t>(ioPlugin, offsetof(imFileInfoRec8, depth), 24);
    WriteInfo<std::int8_t>(ioPlugin, offsetof(imFileInfoRec8, fieldType), kImpFieldTypeProgressive);
    WriteInfo<std::int32_t>(ioPlugin, offsetof(imFileInfoRec8, pixelAspectNum), 1);
    WriteInfo<std::int32_t>(ioPlugin, offsetof(imFileInfoRec8, pixelAspectDen), 1);
    WriteInfo<std::int32_t>(ioPlugin, offsetof(imFileInfoRec8, vidScale), 25);
    WriteInfo<std::int32_t>(ioPlugin, offsetof(imFileInfoRec8, vidSampleSize), 1);
    WriteInfo<std::int32_t>(ioPlugin, offsetof(imFileInfoRec8, vidDuration), 50);

    ioPlugin.SetResult(kImpSelQueryContentState, kImpErrNone);
    TellContentState(ioPlugin, kFirstContentState);
}

/// A module over the plug-in at inPath that has loaded it and learnt its file types; its registry is under
/// inFolder.
inline ZEP::InterfaceRef<ML::ImporterModule> DescribedModule(const std::string& inPluginPath,
                                                             const std::string& inFolder)
{
    auto module = ZEP::MakeObject<ML::ImporterModule>();
    module->SetLibrary(ZEP::InterfaceRef<ML::IPluginLibrary>(ML::PluginImpl::Create(inPluginPath)));
    ZEP::RegistryKey key(noxcore::utility::UTF8to16(inFolder + "/registry"));
    bool cacheable = false;
    EXPECT_EQ(module->SerializeToRegistry(key, cacheable), 0);
    return module;
}

inline std::string ReadText(const std::string& inPath)
{
    std::ifstream file(inPath, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline void WriteText(const std::string& inPath, const std::string& inText)
{
    std::ofstream(inPath, std::ios::binary | std::ios::trunc) << inText;
}

/// The frame rectangle of the first video stream; all zero without one.
inline MF::VideoFrameRect FrameRectOf(const ZEP::InterfaceRef<ML::FileImporter>& inImporter)
{
    MF::VideoFrameRect rect{};
    const ZEP::InterfaceRef<BE::IVideoSource> video(inImporter->GetStreams(MF::kMediaType_Video, 0));
    if (video)
        video->GetFrameRect(rect);
    return rect;
}

/// What an open gave back.
struct Opened
{
    std::int32_t mResult = 0;
    ZEP::InterfaceRef<ML::FileImporter> mImporter;
    bool mOneGroup = false;
};

class FileImporterTest : public ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        mMediaFolder = mFolder + "/media/";
        fs::create_directories(mMediaFolder);
        ScriptDescription(Plugin());
        mModule = DescribedModule(mPluginPath, mFolder);
        ScriptOpenableFile(Plugin());
    }

    void TearDown() override
    {
        mModule.Reset();
        ModuleTest::TearDown();
    }

    /// A file of a few bytes; the scripted plug-in never reads it.
    UTF16String AddFile(const std::string& inName, const std::string& inContent = "media")
    {
        const std::string path = mMediaFolder + inName;
        std::ofstream(path, std::ios::binary) << inContent;
        return noxcore::utility::UTF8to16(path);
    }

    ZEP::InterfaceRef<ML::FileImporter> Make(bool inUniqueMediaState = false) const
    {
        return ML::FileImporter::Create(mModule, static_cast<std::int32_t>(kTestFileType),
                                        noxmediatypes::kFrameRate_VideoPAL, noxmediatypes::kFrameRate_VideoPAL, {},
                                        noxmediatypes::kPixelAspectRatio_Square, {}, inUniqueMediaState);
    }

    Opened Open(const UTF16String& inPath, MF::BinaryData inSettings = {})
    {
        Opened opened;
        opened.mImporter = Make();
        BE::DependencyMap information;
        opened.mResult = opened.mImporter->Open(inPath, opened.mOneGroup, inSettings, information, true);
        return opened;
    }

    /// The media cache folder of the test's home.
    std::string CacheFolder() const { return mFolder + "/home/cache/Media Cache Files"; }

    /// The names of the state records in the media cache, sorted.
    std::vector<std::string> RecordNames() const
    {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(CacheFolder(), error))
            if (entry.path().extension() == ".ims")
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    /// The one state record in the media cache; empty when there is not exactly one.
    std::string OnlyRecordPath() const
    {
        const std::vector<std::string> names = RecordNames();
        return names.size() == 1 ? CacheFolder() + "/" + names.front() : std::string();
    }

    std::size_t CountCalls(std::int32_t inSelector) const
    {
        const auto calls = mPlugin->Calls();
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), inSelector));
    }

    /// The plug-in was asked to open a file or to describe one.
    bool PluginOpenedAFile() const { return CountCalls(kImpSelOpenFile) != 0 || CountCalls(kImpSelGetFileInfo) != 0; }

    std::string mMediaFolder;
    ZEP::InterfaceRef<ML::ImporterModule> mModule;
};
} // namespace FileImporterTests
