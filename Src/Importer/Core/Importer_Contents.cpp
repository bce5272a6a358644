// The importer's lists as one whole: what the state record saves and restores, what a refresh empties, and the
// counts that readers see without a lock.
#include "ML/Inc/Importer/Importer.h"

namespace ML
{
ImporterContents Importer::CopyContents() const
{
    std::lock_guard lock(mListMutex);
    return ImporterContents{.mMediaFiles = mMediaFiles,
                            .mStreamGroups = mStreamGroups,
                            .mInstances = mInstances,
                            .mAudioStreams = mAudioStreams,
                            .mVideoStreams = mVideoStreams};
}

void Importer::SwapContents(ImporterContents& ioContents)
{
    std::lock_guard lock(mListMutex);
    mMediaFiles.swap(ioContents.mMediaFiles);
    mStreamGroups.swap(ioContents.mStreamGroups);
    mInstances.swap(ioContents.mInstances);
    mAudioStreams.swap(ioContents.mAudioStreams);
    mVideoStreams.swap(ioContents.mVideoStreams);
    mVideoCount.store(mVideoStreams.size(), std::memory_order_release);
    mAudioCount.store(mAudioStreams.size(), std::memory_order_release);
    mStreamGroupCount.store(mStreamGroups.size(), std::memory_order_release);
}

void Importer::ClearStreamsAndFiles()
{
    // Released outside the leaf lock: a stream's last release may release its instance and close a plug-in file.
    std::vector<ZEP::InterfaceRef<AudioImporterStream>> audioStreams;
    std::vector<ZEP::InterfaceRef<VideoImporterStream>> videoStreams;
    {
        std::lock_guard lock(mListMutex);
        audioStreams.swap(mAudioStreams);
        videoStreams.swap(mVideoStreams);
        mMediaFiles.clear();
    }
}

void Importer::PublishCounts()
{
    std::lock_guard lock(mListMutex);
    mVideoCount.store(mVideoStreams.size(), std::memory_order_release);
    mAudioCount.store(mAudioStreams.size(), std::memory_order_release);
    mStreamGroupCount.store(mStreamGroups.size(), std::memory_order_release);
}
} // namespace ML
