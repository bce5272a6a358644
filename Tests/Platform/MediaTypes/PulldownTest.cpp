// The mapping from film frames to the 29.97 video frames that 3:2 pulldown carries them in.
#include "MediaTypes/Pulldown.h"

#include <gtest/gtest.h>

namespace
{
namespace nm = noxmediatypes;

struct Mapped
{
    std::int64_t mVideoFrame;
    bool mSplit;
};

Mapped Map(std::int64_t inFilmFrame, nm::PulldownCadence inCadence)
{
    bool split = false;
    const nm::TickTime time = nm::MapPulldownFrameTo2997Frame(
        nm::TickTime::FromFrames(inFilmFrame, nm::kFrameRate_23976), nm::kFrameRate_VideoNTSC, inCadence, split);
    return {nm::TickTime::ToFrame64(time, nm::kFrameRate_VideoNTSC), split};
}

TEST(Pulldown, MapsEachFilmFrameOfTheCycleToTheVideoFrameThatShowsIt)
{
    // AA BB BC CD DD: A in 0, B in 1, C split over 2 and 3, D in 4; then the next cycle.
    const Mapped expected[] = {{0, false}, {1, false}, {3, true}, {4, false}, {5, false}, {6, false}, {8, true}};
    for (std::int64_t film = 0; film < 7; ++film)
    {
        SCOPED_TRACE(film);
        const Mapped mapped = Map(film, nm::kPulldownCadence_AA);
        EXPECT_EQ(mapped.mVideoFrame, expected[film].mVideoFrame);
        EXPECT_EQ(mapped.mSplit, expected[film].mSplit);
    }
}

TEST(Pulldown, TheEarlierVideoFrameOfASplitFilmFrameIsNeverBeforeTheClip)
{
    for (nm::PulldownCadence cadence = -1; cadence <= 6; ++cadence)
        for (std::int64_t film = 0; film < 12; ++film)
        {
            SCOPED_TRACE(testing::Message() << "cadence " << cadence << ", film frame " << film);
            const Mapped mapped = Map(film, cadence);
            EXPECT_GE(mapped.mVideoFrame - (mapped.mSplit ? 1 : 0), 0);
        }
    EXPECT_EQ(Map(0, 3).mVideoFrame, 1) << "a clip that starts on CD shows D first";
}
} // namespace
