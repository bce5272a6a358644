// The FFmpeg importer spoken to as the host speaks to it: through its entry point and its resource, with the
// records of the plug-in interface.
#include "PluginCaller.h"

#include "Plugin/ImporterPlugin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
constexpr std::uint32_t kFFmpegImporterID = 0x46464D50; // 'FFMP'

class FFmpegImporterTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(mPlugin.IsLoaded()) << mPlugin.LoadError(); }

    std::int32_t Call(std::int32_t inSelector, void* inParam1 = nullptr, void* inParam2 = nullptr)
    {
        return mPlugin.Call(inSelector, inParam1, inParam2);
    }

    /// Every file type, read as the host reads them: index by index until the end answer, with a bound so that
    /// a list that never ends fails the test instead of hanging it.
    std::vector<ImporterFileTypeRecord> ReadFileTypes()
    {
        std::vector<ImporterFileTypeRecord> types;
        for (std::intptr_t index = 0; index < 100; ++index)
        {
            ImporterFileTypeRecord record{};
            const std::int32_t answer = Call(kImpSelFileTypeByIndex, reinterpret_cast<void*>(index), &record);
            if (answer == kImpNoMoreFileTypes)
                return types;
            EXPECT_EQ(answer, kImpErrNone) << "index " << index;
            types.push_back(record);
        }
        ADD_FAILURE() << "the file-type list does not end";
        return types;
    }

    FFmpegImporterTests::PluginCaller mPlugin;
};

/// The extensions of a record's list: zero-terminated texts ended by an empty one, all inside the field.
std::vector<std::string> ExtensionsOf(const ImporterFileTypeRecord& inRecord)
{
    std::vector<std::string> extensions;
    const char* next = inRecord.extensions;
    const char* const end = inRecord.extensions + sizeof inRecord.extensions;
    while (next < end && *next)
    {
        const std::size_t length = strnlen(next, static_cast<std::size_t>(end - next));
        EXPECT_LT(next + length, end) << "an extension runs past the field";
        extensions.emplace_back(next, length);
        next += length + 1;
    }
    return extensions;
}

TEST_F(FFmpegImporterTest, InitialisesAsCacheableAndNamesItselfInItsResource)
{
    ImporterCapabilities capabilities{};
    capabilities.keepLoaded = 1; // as the host presets it
    EXPECT_EQ(Call(kImpSelInit, &capabilities), kImpInitCacheable);
    // The record is packed: its fields are compared as values of their own, never bound to a reference.
    EXPECT_EQ(std::uint32_t{capabilities.importerID}, kFFmpegImporterID);
    EXPECT_NE(std::uint32_t{capabilities.keepLoaded}, 0u);
    // It opens files, and claims nothing that it does not do with them: it trims, but leaves copies to the host.
    EXPECT_EQ(std::uint32_t{capabilities.noFile}, 0u);
    EXPECT_EQ(std::uint32_t{capabilities.canCopy}, 0u);
    EXPECT_EQ(std::uint32_t{capabilities.canTrim}, 1u);

    const auto* resource =
        static_cast<const PluginResource*>(dlsym(mPlugin.Library(), IMP_RESOURCE_SYMBOL_PREFIX "IMPT_1000"));
    ASSERT_NE(resource, nullptr);
    ASSERT_EQ(resource->size, 4u);
    std::uint32_t resourceID = 0;
    std::memcpy(&resourceID, resource->data, 4);
    EXPECT_EQ(resourceID, kFFmpegImporterID);
}

TEST_F(FFmpegImporterTest, AnswersTheVersionProbesAndRefusesWhatItCannotDo)
{
    EXPECT_EQ(Call(kImpSelProbeVersion8), kImpSupportsVersion8);
    EXPECT_EQ(Call(kImpSelProbeVersion7), kImpSupportsVersion7);
    EXPECT_EQ(Call(kImpSelGetRollCrawlInfo), kImpErrUnsupported);
    EXPECT_EQ(Call(kImpSelCreateAsyncImporter), kImpErrUnsupported);
    EXPECT_EQ(Call(kImpSelShutdown), kImpErrNone);
}

TEST_F(FFmpegImporterTest, ListsMoviesAudioAndStillsByExtension)
{
    // The kind of media that files with each extension hold.
    const std::map<std::string, std::uint32_t> expected = {
        {"mp4", kImpFileTypeFlagAudioVideo},  {"mov", kImpFileTypeFlagAudioVideo}, {"mxf", kImpFileTypeFlagAudioVideo},
        {"mkv", kImpFileTypeFlagAudioVideo},  {"avi", kImpFileTypeFlagAudioVideo}, {"mpg", kImpFileTypeFlagAudioVideo},
        {"mpeg", kImpFileTypeFlagAudioVideo}, {"ts", kImpFileTypeFlagAudioVideo},  {"m2ts", kImpFileTypeFlagAudioVideo},
        {"wav", kImpFileTypeFlagAudioOnly},   {"aif", kImpFileTypeFlagAudioOnly},  {"aiff", kImpFileTypeFlagAudioOnly},
        {"mp3", kImpFileTypeFlagAudioOnly},   {"m4a", kImpFileTypeFlagAudioOnly},  {"flac", kImpFileTypeFlagAudioOnly},
        {"ogg", kImpFileTypeFlagAudioOnly},   {"png", kImpFileTypeFlagStill},      {"jpg", kImpFileTypeFlagStill},
        {"jpeg", kImpFileTypeFlagStill},      {"tif", kImpFileTypeFlagStill},      {"tiff", kImpFileTypeFlagStill},
    };
    constexpr std::uint32_t kKindFlags = kImpFileTypeFlagAudioOnly | kImpFileTypeFlagAudioVideo | kImpFileTypeFlagStill;

    std::map<std::string, std::uint32_t> listed;
    std::set<std::uint32_t> fileTypes;
    for (const ImporterFileTypeRecord& record : ReadFileTypes())
    {
        const std::string name(record.shortName, strnlen(record.shortName, sizeof record.shortName));
        SCOPED_TRACE(name);
        const std::uint32_t fileType = record.fileType;
        EXPECT_NE(fileType, 0u);
        EXPECT_TRUE(fileTypes.insert(fileType).second) << "file type listed twice";
        EXPECT_FALSE(name.empty());
        EXPECT_LT(name.size(), sizeof record.shortName);
        for (const std::string& extension : ExtensionsOf(record))
        {
            EXPECT_EQ(extension.find_first_of(".*;ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos) << extension;
            EXPECT_TRUE(listed.emplace(extension, record.flags & kKindFlags).second) << extension << " listed twice";
        }
    }
    EXPECT_EQ(fileTypes.size(), 16u);
    for (const auto& [extension, kind] : expected)
    {
        ASSERT_TRUE(listed.count(extension)) << extension << " is not listed";
        EXPECT_EQ(listed.at(extension), kind) << extension;
    }
}

TEST_F(FFmpegImporterTest, DeclaresNoSubtypes)
{
    void* block = nullptr;
    EXPECT_EQ(Call(kImpSelSubtypeNameList, reinterpret_cast<void*>(std::uintptr_t{0x4D503420}), &block), kImpErrNone);
    EXPECT_EQ(block, nullptr);
}
} // namespace
