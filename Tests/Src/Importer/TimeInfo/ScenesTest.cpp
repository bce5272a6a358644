// The scene list that the plug-in keeps for a file, read when the file opens.
#include "TimeInfoTestSupport.h"

namespace TimeInfoTests
{
namespace
{
// Scripts a scene list as a metadata item of the plug-in, opens a file and compares the scenes
// that the importer reports with tick values counted by hand. One test runs sound and malformed
// lists, each through a newly opened file; the other opens the same file twice and looks at the
// requests that the second importer sends. A list has to be scripted before the call that reads
// it, and the recorded calls are cleared just before the part that is judged.
constexpr std::uint32_t kSceneListKind = 0x41447363;

// The first two values are the units in a second and the units in a frame; each further pair is a
// scene's start and duration in those units.
std::vector<std::uint8_t> SceneList(const std::vector<std::int32_t>& inValues)
{
    std::vector<std::uint8_t> bytes(inValues.size() * 4);
    std::memcpy(bytes.data(), inValues.data(), bytes.size());
    return bytes;
}

TEST_F(TimeInfoTest, ScenesAreWholeFramesOfTheListsTimeBase)
{
    const FrameRate fifteenth = FrameRate(noxmediatypes::kTicksPerSecond / 15);
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> item;
        std::vector<BE::MediaSceneRecord> scenes;
    };
    // In the first list the second scene starts at unit 90, which is frame 45, and lasts 3 units.
    // That is a frame and a half, expected as 1 frame. The malformed lists expect no scenes, while
    // the open itself still succeeds.
    const Case cases[] = {
        // 30 units a second, 2 a frame: a frame lasts 1/15 second, and unit 45 lies in frame 22.
        {"two scenes",
         SceneList({30, 2, 45, 90, 90, 3}),
         {{FramesAt(22, fifteenth), FramesAt(45, fifteenth)}, {FramesAt(45, fifteenth), FramesAt(1, fifteenth)}}},
        {"header alone", SceneList({30, 2}), {}},
        {"half a scene", SceneList({30, 2, 45}), {}},
        {"no sample size", SceneList({30, 0, 45, 90}), {}},
        {"negative sample size", SceneList({30, -2, 45, 90}), {}},
        {"no time scale", SceneList({0, 2, 45, 90}), {}},
    };
    int file = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Plugin().Reset();
        ScriptOpenableFile(Plugin());
        ScriptTimeInfo("");
        Plugin().SetMetaDataItem(kSceneListKind, c.item);
        // A new name for each case matters: opening the same path again restores the earlier
        // importer, as the next test relies on.
        const Opened opened = Open(AddFile("clip" + std::to_string(++file) + ".tst"));
        ASSERT_GE(opened.mResult, 0);
        const std::vector<BE::MediaSceneRecord> scenes = opened.mImporter->GetMediaScenes();
        // The loop below indexes both vectors by one count, so a difference in size has to end the
        // test here.
        ASSERT_EQ(scenes.size(), c.scenes.size());
        for (std::size_t index = 0; index < scenes.size(); ++index)
        {
            EXPECT_EQ(scenes[index].sceneStart, c.scenes[index].sceneStart) << index;
            EXPECT_EQ(scenes[index].sceneDuration, c.scenes[index].sceneDuration) << index;
        }
    }
}

TEST_F(TimeInfoTest, ARestoredImporterAsksForItemsWithThePrivateDataOfItsReopenedFile)
{
    const UTF16String path = AddFile("clip.tst");
    ASSERT_GE(Open(path).mResult, 0);
    // Set only after the first open, so the one scene expected at the end can only come from what
    // the second importer reads.
    Plugin().SetMetaDataItem(kSceneListKind, SceneList({25, 1, 50, 25}));
    Plugin().SetCapture(kImpSelGetMetaData, 2, sizeof(ImporterMetaDataRecord));
    Plugin().ForgetCalls();

    const Opened restored = Open(path);
    ASSERT_GE(restored.mResult, 0);
    restored.mImporter->ReadSceneInfo({});

    std::vector<ScriptedPluginCall> asks;
    for (const ScriptedPluginCall& call : Plugin().CallDetails())
        if (call.selector == kImpSelGetMetaData)
            asks.push_back(call);
    // Without a request the loop below would check nothing and still pass.
    ASSERT_FALSE(asks.empty());
    for (const ScriptedPluginCall& ask : asks)
    {
        ImporterMetaDataRecord record{};
        std::memcpy(&record, ask.captured, sizeof record);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(record.privateData), 0xFEEDu);
    }
    EXPECT_EQ(restored.mImporter->GetMediaScenes().size(), 1u);
}
} // namespace
} // namespace TimeInfoTests
