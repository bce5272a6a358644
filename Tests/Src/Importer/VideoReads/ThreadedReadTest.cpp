// Frame reads of several files on several threads while the sweep quiets the files between reads: every read
// reopens what it needs and delivers the picture of its own time, whether the plug-in paints it or the shared
// cache holds it. Run under ThreadSanitizer as well.
#include "VideoReadsTestSupport.h"

#include "VideoFrame/VideoFrameManipulators.h"

#include <atomic>
#include <thread>
#include <vector>

namespace VideoReadsTest
{
namespace
{
using VFTest::PixelAt;

class ThreadedReadTest : public VideoReadsFixture
{
protected:
    struct File
    {
        ZEP::InterfaceRef<ML::ImporterInstance> mInstance;
        ZEP::InterfaceRef<ML::VideoImporterStream> mStream;
    };

    /// An opened file of its own path and mutex, with its video stream.
    File OpenFile(const UTF16String& inPath)
    {
        File file{MakeInstance(0, inPath), ZEP::MakeObject<ML::VideoImporterStream>()};
        EXPECT_EQ(file.mInstance->Open(), 0);
        ML::VideoStreamSetup setup;
        setup.mInstance = AsInterface(file.mInstance);
        setup.mTargetVideoFrameRate = nm::kFrameRate_VideoNTSC;
        setup.mPixelAspectRatio = nm::kPixelAspectRatio_Square;
        imFileInfoRec8 info = StreamInfo();
        EXPECT_EQ(file.mStream->Init(info, setup), ML::kResultImporterSuccess);
        file.mStream->SetContentStateID(kContentState, kContentState);
        return file;
    }
};

TEST_F(ThreadedReadTest, FramesStayRightOnSeveralFilesAndThreadsWhileTheSweepQuietsThem)
{
    const ScopedSweepSetting closeAlways(u"CloseAlwaysTimeoutInSeconds", u"0", u"300");
    Plugin().SetPaintsFrames(true);
    std::vector<File> files;
    for (const char16_t* path : {u"/media/a.tst", u"/media/b.tst", u"/media/c.tst"})
        files.push_back(OpenFile(path));
    Plugin().ForgetCalls();

    constexpr int kReaders = 6;
    constexpr int kReads = 60;
    std::atomic<int> wrong{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    readers.reserve(kReaders);
    for (int reader = 0; reader < kReaders; ++reader)
        readers.emplace_back([&, reader] {
            const File& file = files[static_cast<std::size_t>(reader) % files.size()];
            const FrameRef destination = VFTest::MakeFrame(MF::kPixelFormat_BGRA_4444_8u, kWidth, kHeight);
            for (int read = 0; read < kReads; ++read)
            {
                const std::int32_t frame = (read * 7 + reader * 13) % kFrames;
                if (file.mStream->GetVideo(FrameTime(frame), {}, TickTime(), TickTime(), destination,
                                           nm::kRenderQuality_High, nm::kFieldType_Unspecified, {}, 0.0) != 0 ||
                    PixelAt(destination, 3, 5) != Painted(frame, 3, 5))
                    ++wrong;
                // Half the readers keep what they read, as a plug-in does, so that other reads meet it in the cache.
                if (reader % 2 == 0)
                {
                    const FrameRef kept = VFTest::MakeFrame(MF::kPixelFormat_BGRA_4444_8u, kWidth, kHeight);
                    VF::VideoFrameManipulators::CopyFrame(destination, kept, nm::kRenderQuality_High);
                    file.mStream->AddFrameToCache(kept, frame, {}, {}, nm::kRenderQuality_Unspecified);
                }
            }
        });
    std::thread sweeper([&] {
        while (!done)
        {
            ML::SweepIdleInstances();
            for (const File& file : files)
                (void)file.mInstance->QuietIfPossible(false);
        }
    });
    for (std::thread& reader : readers)
        reader.join();
    done = true;
    sweeper.join();

    EXPECT_EQ(wrong, 0);
    EXPECT_GT(CountCalls(kImpSelQuietFile), 0u) << "the files were quieted between reads";
    // Whatever the last thread left, each file still quiets: 0 when it already was, 0x20070000 when it is now.
    for (const File& file : files)
        EXPECT_GE(file.mInstance->QuietIfPossible(false), 0);
}
} // namespace
} // namespace VideoReadsTest
