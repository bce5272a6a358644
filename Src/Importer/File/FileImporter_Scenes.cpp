// The scene list that the plug-in keeps for a file, as one of its metadata items: a time base, then the start
// and the duration of each scene in its units.
#include "ML/Inc/Importer/FileImporter.h"

#include "PluginSupport/PluginConversions.h"

#include <cstring>

namespace ML
{
namespace
{
/// The kind of the scene list item.
constexpr std::uint32_t kMetaDataKindScenes = 0x41447363; // 'ADsc'

/// The item's layout: little-endian signed 32-bit values.
struct SceneListHeader
{
    std::int32_t mTimeScale;  // units a second
    std::int32_t mSampleSize; // units a frame
};
struct SceneEntry
{
    std::int32_t mStart;
    std::int32_t mDuration;
};
static_assert(sizeof(SceneListHeader) == 8 && sizeof(SceneEntry) == 8, "the scene list's layout");

/// An item shorter than this holds no scene.
constexpr std::size_t kLeastSceneListSize = sizeof(SceneListHeader) + sizeof(SceneEntry);

template <class Record>
Record RecordAt(const std::vector<std::uint8_t>& inItem, std::size_t inOffset)
{
    Record record{};
    std::memcpy(&record, inItem.data() + inOffset, sizeof record);
    return record;
}
} // namespace

void FileImporter::ReadSceneInfo(const MF::BinaryData& inSettings)
{
    std::vector<std::uint8_t> item;
    if (noxcore::Failed(ReadMetaData(inSettings, kMetaDataKindScenes, item)) || item.size() < kLeastSceneListSize)
        return;
    const auto header = RecordAt<SceneListHeader>(item, 0);
    // A time base that is not positive describes no time: the scenes are not divided by it.
    if (header.mTimeScale <= 0 || header.mSampleSize <= 0)
        return;
    const noxmediatypes::FrameRate frame =
        ConvertTDBToFrameRate(TDB_TimeRecord{0, header.mTimeScale, header.mSampleSize});

    std::vector<BE::MediaSceneRecord> scenes;
    const std::size_t count = (item.size() - sizeof(SceneListHeader)) / sizeof(SceneEntry);
    scenes.reserve(count);
    for (std::size_t index = 0; index < count; ++index)
    {
        const auto entry = RecordAt<SceneEntry>(item, sizeof(SceneListHeader) + index * sizeof(SceneEntry));
        // Whole frames: a start or duration within a frame counts as its beginning.
        scenes.push_back({noxmediatypes::TickTime::FromFrames(entry.mStart / header.mSampleSize, frame),
                          noxmediatypes::TickTime::FromFrames(entry.mDuration / header.mSampleSize, frame)});
    }

    const ZEP::SharedObject<FileImporterMembers>::WritePtr members(mMembers,
                                                                   "SharedObject/FileImporter::ReadSceneInfo");
    members->mScenes = std::move(scenes);
}
} // namespace ML
