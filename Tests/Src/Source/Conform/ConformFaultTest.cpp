// A conform under failing I/O and under a process that dies: every file operation of the conform fails in turn, once
// (a failing disk) or with every one after it (a kill at that moment), and a later run must never take what is
// left for a complete file: it either reuses a file that holds the right audio or conforms again.
#include "ConformTestSupport.h"

namespace
{
using namespace ConformTest;
namespace Rate = noxmediatypes;

class ConformFaultTest : public ConformFixture
{
};

TEST_F(ConformFaultTest, NoFailingCallOrKillLeavesAFileThatALaterRunTakesForComplete)
{
    const Signal samples = Ramp(2, kBlock + 5000);
    for (const bool killed : {false, true})
    {
        std::uint64_t failing = 1;
        for (;; ++failing)
        {
            SCOPED_TRACE((killed ? "killed at file operation " : "failing file operation ") + std::to_string(failing));
            const Media media = MakeMedia((killed ? "kill" : "fail") + std::to_string(failing), "clip.wav",
                                          static_cast<std::uint32_t>(failing * 2 + killed));
            bool gotThrough = false;
            {
                ZEP::FileFaults::FailOnThisThread(failing, killed);
                const auto source = Conformed(ZEP::MakeObject<KnownStream>(samples, Rate::kFrameRate_Audio48000), media,
                                              Rate::kFrameRate_Audio48000);
                const noxcore::Result result = FileOf(source)->ProcessNow({}, {});
                gotThrough = ZEP::FileFaults::CountOnThisThread() < failing;
                if (gotThrough)
                {
                    EXPECT_EQ(result, noxcore::kResultSuccess);
                }
                else if (!killed && noxcore::Succeeded(result))
                {
                    // A failure that the conform got past must not have cost it any audio.
                    EXPECT_EQ(ReadConformedFile(FilePath(source), 2)[0].size(), 2u * kBlock);
                }
            }
            ZEP::FileFaults::FailOnThisThread(0);

            // The next run: whatever it finds must be the right audio.
            const auto stream = ZEP::MakeObject<KnownStream>(samples, Rate::kFrameRate_Audio48000);
            const auto later = Conformed(stream, media, Rate::kFrameRate_Audio48000);
            ASSERT_EQ(FileOf(later)->ProcessNow({}, {}), noxcore::kResultSuccess);
            const Signal onDisk = ReadConformedFile(FilePath(later), 2);
            ASSERT_EQ(onDisk[1].size(), 2u * kBlock);
            EXPECT_TRUE(std::equal(samples[1].begin(), samples[1].end(), onDisk[1].begin()));
            EXPECT_EQ(ReadThroughSource(*later, Rate::kFrameRate_Audio48000, 0, kBlock + 5000, 2), samples);
            if (gotThrough)
            {
                EXPECT_EQ(stream->ReadCount(), 0) << "a complete conform is reused";
                break;
            }
            ASSERT_LT(failing, 400u) << "the conform never gets through";
        }
        EXPECT_GT(failing, 5u) << "the conform makes file operations";
    }
}
} // namespace
