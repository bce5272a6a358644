// Planar buffers, windows over them and shells over borrowed planes.
#include "AudioRenderer/AudioBuffer.h"
#include "AllocationCounter.h"
#include "Core/Contract.h"

#include <gmock/gmock.h>

#include <cstdint>
#include <vector>

namespace
{
using AR::AudioBuffer;
using AR::AudioBufferShell;
using AR::AudioSubBuffer;

/// Sample value that tells channel and frame apart.
float Mark(std::uint32_t inChannel, std::uint32_t inFrame)
{
    // Channel 1, frame 5 gives 100006. Marks stay distinct while frames number at most 100,000,
    // and the + 1 keeps the first one from looking like silence.
    return static_cast<float>(inChannel * 100000 + inFrame + 1);
}

void FillMarks(AudioBuffer& ioBuffer)
{
    for (std::uint32_t channel = 0; channel < ioBuffer.GetNumChannels(); ++channel)
        for (std::uint32_t frame = 0; frame < ioBuffer.GetBufferSize(); ++frame)
            ioBuffer[channel][frame] = Mark(channel, frame);
}

class ContractsThrowQuietly : public testing::Test
{
protected:
    void SetUp() override
    {
        // The callback does nothing, and the one it replaces is kept so that TearDown can put it
        // back; otherwise later tests would run with the silent one.
        mPrevious = noxcore::contract::SetContractDialogCallback([](const auto&) {});
    }
    void TearDown() override { noxcore::contract::SetContractDialogCallback(mPrevious); }

private:
    noxcore::contract::ContractDialogCallback mPrevious;
};
using AudioBufferTest = ContractsThrowQuietly;

TEST_F(AudioBufferTest, PlanesAreSilentAlignedAndApart)
{
    struct Case
    {
        std::uint32_t alignment;
        std::uintptr_t expected;
    };
    // An alignment that is not a power of two is expected to round up to one (100 to 128), and
    // none to fall below 16.
    for (const Case& c : {Case{16, 16}, Case{100, 128}, Case{4096, 4096}, Case{65536, 65536}, Case{1, 16}})
    {
        AudioBuffer buffer(c.alignment, true);
        // 1001 floats are 4004 bytes, not a multiple of 16, so the second and third planes are
        // aligned only if the buffer pads between planes.
        buffer.Init(3, 1001);
        ASSERT_EQ(buffer.GetNumChannels(), 3u);
        ASSERT_EQ(buffer.GetBufferSize(), 1001u);
        for (std::uint32_t channel = 0; channel < 3; ++channel)
        {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer[channel]) % c.expected, 0u) << c.alignment;
            EXPECT_EQ(buffer.GetFloatBuffers()[channel], buffer[channel]);
            for (std::uint32_t frame = 0; frame < 1001; ++frame)
                ASSERT_EQ(buffer[channel][frame], 0.0f);
        }
        // Writing every plane whole leaves the others as written: the planes do not overlap.
        FillMarks(buffer);
        // FillMarks writes channel 0 first, so a next plane that started too early would have
        // overwritten this last frame.
        for (std::uint32_t channel = 0; channel < 3; ++channel)
            EXPECT_EQ(buffer[channel][1000], Mark(channel, 1000));
    }
}

TEST_F(AudioBufferTest, InitAgainIsSilentWhetherItReusesOrReallocates)
{
    AudioBuffer buffer;
    buffer.Init(2, 4096);
    // The marks leave the memory dirty, so that the zeros checked at the end must come from Init
    // and not from fresh memory.
    FillMarks(buffer);
    // Four channels of 1024 frames are 4096 samples, half of the 8192 that the first Init asked
    // for.
    buffer.Init(4, 1024); // fits in what it has
    buffer.Init(1, 8192);
    FillMarks(buffer);
    buffer.Init(2, 100000); // does not
    for (std::uint32_t channel = 0; channel < 2; ++channel)
        for (std::uint32_t frame = 0; frame < 100000; frame += 997)
            ASSERT_EQ(buffer[channel][frame], 0.0f);
    EXPECT_GE(buffer.GetAllocatedSize(), 100000u);
}

TEST_F(AudioBufferTest, GrowingTheUseSizeKeepsTheSamplesAndSilencesTheRest)
{
    // A scratch buffer sized for 65,536 frames must take what a downsampling read asks of it.
    AudioBuffer scratch(16, true);
    scratch.Init(2, 65536);
    FillMarks(scratch);
    // 1,572,869 is 65,536 * 24 + 5: a block's worth of input when going from 192 kHz to 8 kHz, and
    // five frames to spare.
    scratch.SetUseSize(1572869);
    ASSERT_EQ(scratch.GetBufferSize(), 1572869u);
    ASSERT_GE(scratch.GetAllocatedSize(), 1572869u);
    for (std::uint32_t channel = 0; channel < 2; ++channel)
    {
        // Frame 65535 is the last that held a mark, and 65536 the first that the growth added.
        EXPECT_EQ(scratch[channel][65535], Mark(channel, 65535));
        EXPECT_EQ(scratch[channel][65536], 0.0f);
        scratch[channel][1572868] = 1.0f; // the last frame is there to write
    }
    // Shrinking changes only the size in use; the allocated size must stay, so that growing again
    // need not allocate.
    scratch.SetUseSize(10);
    EXPECT_EQ(scratch.GetBufferSize(), 10u);
    EXPECT_GE(scratch.GetAllocatedSize(), 1572869u);
}

TEST_F(AudioBufferTest, AWindowWalksABlockAndNeverLeavesIt)
{
    AudioBuffer block(16, true);
    block.Init(2, 65536);
    FillMarks(block);

    AudioSubBuffer view;
    view.Init(2);
    // The window runs from its start to the end of the block: 65,536 - 65,526 = 10 frames.
    view.Assign(block, 65526);
    EXPECT_EQ(view.GetBufferSize(), 10u);
    EXPECT_EQ(view[1][0], Mark(1, 65526));

    // A read that starts 10 frames before the end of a block takes 10 from it and the rest from the next.
    AudioBuffer next;
    next.Init(2, 65536);
    for (std::uint32_t channel = 0; channel < 2; ++channel)
        std::fill_n(next[channel], 65536, -1.0f);
    AudioBuffer out;
    out.Init(2, 30);
    AudioSubBuffer destination;
    destination.Init(2);
    destination.Assign(out, 0);
    // CopyFrom returns what it copied, the least of the request (30), the source window (10) and
    // the destination window (30).
    EXPECT_EQ(destination.CopyFrom(view, 30), 10u);
    // CopyFrom does not move the window, so the caller does. 20 frames are left, which then limit
    // the second copy although 65,536 are asked for.
    destination.ShiftOffset(10);
    AudioSubBuffer fromNext;
    fromNext.Init(2);
    fromNext.Assign(next, 0);
    EXPECT_EQ(destination.CopyFrom(fromNext, 65536), 20u);
    EXPECT_EQ(out[0][9], Mark(0, 65535));
    EXPECT_EQ(out[1][10], -1.0f);
    EXPECT_EQ(out[1][29], -1.0f);

    // Shifting past the end stops at the end; zeroing from there touches nothing.
    destination.ShiftOffset(1000);
    // 10 + 1000 is cut to 30, the size of the buffer, so the offset stays valid and the window is
    // empty.
    EXPECT_EQ(destination.GetOffset(), 30u);
    EXPECT_EQ(destination.GetBufferSize(), 0u);
    destination.Zero();
    EXPECT_EQ(out[1][29], -1.0f);

    // Zero on a window silences from its start to the buffer's end, and only that.
    destination.Assign(out, 25);
    destination.Zero();
    EXPECT_EQ(out[0][24], -1.0f);
    EXPECT_EQ(out[0][25], 0.0f);
    EXPECT_EQ(out[1][29], 0.0f);

    // A start past the end shows nothing.
    view.Assign(block, 70000);
    EXPECT_EQ(view.GetBufferSize(), 0u);
}

TEST_F(AudioBufferTest, CopiesAndWindowsStopAtTheFewerChannels)
{
    AudioBuffer stereo;
    stereo.Init(2, 64);
    FillMarks(stereo);
    AudioBuffer six;
    six.Init(6, 64);

    // A window set up for six channels over a stereo buffer shows two.
    AudioSubBuffer view;
    view.Init(6);
    view.Assign(stereo, 0);
    EXPECT_EQ(view.GetNumChannels(), 2u);
    // The plane pointers beyond the channels shown are null, not left over or made up.
    EXPECT_EQ(view.GetFloatBuffers()[2], nullptr);

    EXPECT_EQ(six.CopyFrom(stereo, 64), 64u);
    EXPECT_EQ(six[1][63], Mark(1, 63));
    // The copy covers the two channels that both have; the third keeps the silence that Init gave
    // it.
    EXPECT_EQ(six[2][63], 0.0f);
    EXPECT_EQ(stereo.CopyFrom(six, 64), 64u);
    EXPECT_EQ(stereo[1][5], Mark(1, 5));
}

TEST_F(AudioBufferTest, AShellShowsBorrowedPlanesAndCannotGrowPastThem)
{
    std::vector<float> left(128, 0.5f);
    std::vector<float> right(128, -0.5f);
    float* planes[] = {left.data(), right.data()};
    AudioBufferShell shell(2, planes, 128);
    EXPECT_EQ(shell[1], right.data());
    shell.SetUseSize(64);
    // Zero covers the 64 frames in use, so frame 63 is silenced and frame 64 keeps its 0.5.
    shell.Zero();
    EXPECT_EQ(left[63], 0.0f);
    EXPECT_EQ(left[64], 0.5f);
    // The shell owns no memory to grow, so a request for 4096 frames is cut to the 128 it was made
    // with.
    shell.SetUseSize(4096);
    EXPECT_EQ(shell.GetBufferSize(), 128u);
}

TEST_F(AudioBufferTest, ChannelsOutOfRangeAreContractViolations)
{
    AudioBuffer buffer;
    EXPECT_THROW(buffer.Init(AR::kMaxChannels + 1, 16), noxcore::contract::ContractError);
    buffer.Init(AR::kMaxChannels, 16);
    // Valid channels run from 0 to kMaxChannels - 1, so the count itself is the first index that
    // must throw.
    EXPECT_THROW(buffer[AR::kMaxChannels], noxcore::contract::ContractError);
    AudioSubBuffer view;
    EXPECT_THROW(view.Init(AR::kMaxChannels + 1), noxcore::contract::ContractError);
    float* planes[AR::kMaxChannels + 1] = {};
    EXPECT_THROW(AudioBufferShell(AR::kMaxChannels + 1, planes, 16), noxcore::contract::ContractError);
}

TEST_F(AudioBufferTest, WalkingWindowsAllocatesNothing)
{
    if (!ARTest::kCanCountAllocations)
        GTEST_SKIP() << "allocations are not counted under a sanitizer";
    AudioBuffer block;
    block.Init(6, 65536);
    AudioBuffer out;
    out.Init(6, 4096);
    AudioSubBuffer source;
    AudioSubBuffer destination;
    source.Init(6);
    destination.Init(6);

    // Made after the Init calls, which may allocate, so that only the walk is counted.
    const ARTest::AllocationCounter counter;
    // Starts run from 0 to 64,000. The last window still has 1,536 frames, enough for the 100
    // copied.
    for (std::uint32_t start = 0; start < 65536; start += 4000)
    {
        source.Assign(block, start);
        destination.Assign(out, 0);
        destination.CopyFrom(source, 100);
        destination.ShiftOffset(100);
        destination.Zero();
        out.Complete();
    }
    EXPECT_EQ(counter.Count(), 0u);
}
} // namespace
