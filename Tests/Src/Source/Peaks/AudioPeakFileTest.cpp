/*
 * Tests the peak file class end to end: audio goes in through AddAudio, is reduced to one maximum
 * and minimum per 256 frames and channel, and is checked both through GetWaveform and in the raw
 * bytes on disk. The usual path is Init, Preallocate, AddAudio, CommitAudio, and then a second
 * object on the same path that has to accept the file on its own. The fixture supplies the scratch
 * folder and the helpers for that path, while PeakTest builds and decodes files independently, so
 * writer and reader are not merely compared with each other. Other tests cover damaged and older
 * files, failed writes, copies, shared handles and concurrent use.
 */
#include "ML/Inc/Importer/AudioPeakFile.h"

#include "Core/Text.h"
#include "MediaFramework/FileManager.h"
#include "PeakFileBytes.h"
#include "Support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

namespace
{
using noxcore::utility::Guid;
using noxmediatypes::FrameRate;
using PeakTest::Peak;

constexpr Guid kIdentity = Guid::FromString("{11223344-5566-7788-99AA-BBCCDDEEFF00}");
constexpr Guid kOtherIdentity = Guid::FromString("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
constexpr FrameRate kRate = noxmediatypes::kFrameRate_Audio48000;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

using SampleFunction = std::function<float(std::uint32_t inChannel, std::uint32_t inFrame)>;

// Samples are taken at inFirstFrame + frame, not at the position inside the buffer, so a signal
// cut into several buffers is the same signal as in one piece. The sum is 32-bit, so a test has to
// keep its generated frames below 2^32.
std::unique_ptr<AR::AudioBuffer> MakeBuffer(std::uint32_t inChannels, std::uint32_t inFrames,
                                            const SampleFunction& inSample, std::uint32_t inFirstFrame = 0)
{
    auto buffer = std::make_unique<AR::AudioBuffer>();
    buffer->Init(inChannels, inFrames);
    for (std::uint32_t channel = 0; channel < inChannels; ++channel)
        for (std::uint32_t frame = 0; frame < inFrames; ++frame)
            (*buffer)[channel][frame] = inSample(channel, inFirstFrame + frame);
    return buffer;
}

// Turns the library's entries into the test's own Peak, in the order maximum then minimum, so that
// whole vectors can be compared in one EXPECT_EQ.
std::vector<Peak> ToPeaks(const AR::AudioChannelPeaks& inPeaks)
{
    std::vector<Peak> peaks;
    for (const AR::AudioPeak& peak : inPeaks)
        peaks.push_back({peak.mMaximum, peak.mMinimum});
    return peaks;
}

class AudioPeakFileTest : public testing::Test
{
protected:
    std::string PathOf(const std::string& inName) const { return mScratch.Prefix() + inName; }
    static UTF16String Wide(const std::string& inPath) { return noxcore::utility::UTF8to16(inPath); }

    // Sets up an object for a name without committing anything. Calling it again with the same
    // name gives an independent object on the same path, which is how the tests ask whether a file
    // on disk stands up by itself. Channels, rate and identity are what the caller expects of the
    // file: a different identity makes IsValid fail.
    ZEP::InterfaceRef<ML::AudioPeakFile> MakePeakFile(const std::string& inName, std::uint32_t inChannels = 2,
                                                      FrameRate inRate = kRate, const Guid& inIdentity = kIdentity,
                                                      std::uint64_t inStreamIndex = 0) const
    {
        auto peaks = ZEP::MakeObject<ML::AudioPeakFile>();
        peaks->Init(Wide(PathOf(inName)), inChannels, inRate, inStreamIndex, inIdentity, u"/media/Take 1.wav");
        return peaks;
    }

    // Returns inCount entries even when the range runs past the last one; the surplus is {0, 0}. A
    // channel that does not exist throws from at() and so fails the test instead of reading out of
    // bounds.
    static std::vector<Peak> Waveform(ML::AudioPeakFile& inPeaks, std::uint32_t inFirst, std::uint32_t inCount,
                                      std::uint32_t inChannel = 0)
    {
        return ToPeaks(inPeaks.GetWaveform(inFirst, inCount)->GetChannelPeaks().at(inChannel));
    }

    /// Streams the samples through a new peak file in 65,536-frame blocks, as a conform does, and commits it.
    ZEP::InterfaceRef<ML::AudioPeakFile> Conform(const std::string& inName, std::uint32_t inChannels,
                                                 std::uint32_t inBlocks, const SampleFunction& inSample) const
    {
        constexpr std::uint32_t kBlockFrames = 65536;
        // The result comes back with its file still open after the commit, which the handle test
        // depends on.
        auto peaks = MakePeakFile(inName, inChannels);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns one. The count is widened to 64 bits before the multiplication.
        EXPECT_EQ(peaks->Preallocate(std::uint64_t{inBlocks} * kBlockFrames, false), noxcore::kResultSuccess);
        for (std::uint32_t block = 0; block < inBlocks; ++block)
            peaks->AddAudio(*MakeBuffer(inChannels, kBlockFrames, inSample, block * kBlockFrames));
        peaks->CommitAudio({});
        return peaks;
    }

    // Depends on nothing but channel and frame, so a test can compute any sample again later and
    // reduce it separately. The NaN burst, frames 70000 to 70099, lies wholly in entry 273 (frames
    // 69888 to 70143), so that entry also holds ordinary samples and must still give a real
    // maximum and minimum.
    static float Signal(std::uint32_t inChannel, std::uint32_t inFrame)
    {
        // A tone that overshoots full scale, different on every channel, with a burst of NaN.
        if (inFrame >= 70000 && inFrame < 70100)
            return kNaN;
        // The tone reaches 1.3 in both directions and is therefore limited; the added steps of
        // 0.01 make neighbouring frames differ.
        return 1.3f * std::sin(static_cast<float>(inFrame) * 0.0021f * static_cast<float>(inChannel + 1)) +
               0.01f * static_cast<float>(inFrame % 7);
    }

    // gtest constructs a new fixture for each TEST_F, so this member is not shared between tests.
    // Within one test the cases do share the folder, and a file left by one case is still there
    // for the next.
    TestSupport::ScratchFolder mScratch{"peaks"};
};

TEST_F(AudioPeakFileTest, EntriesLimitBothExtremesToFullScaleAndPassOverNaN)
{
    // Expected values are the sample times 32767, rounded: 0.5 gives 16383.5 and so 16384, 0.25
    // gives 8191.75 and so 8192. Negative full scale is -32767, not -32768, which keeps the range
    // symmetric. In the runs wholly beyond full scale both extremes have to be limited, not just
    // the one on the side of the overshoot.
    const struct
    {
        const char* what;
        std::vector<float> run; // repeated over the 256 frames
        Peak expected;
    } cases[] = {
        {"half scale rounds away from zero", {0.5f}, {16384, 16384}},
        {"negative full scale", {-1.0f}, {-32767, -32767}},
        {"overshoot both ways", {1.7f, -2.0f}, {32767, -32767}},
        {"a run wholly above full scale", {1.5f, 3.0f}, {32767, 32767}},
        {"a run wholly below full scale", {-1.5f, -3.0f}, {-32767, -32767}},
        {"NaN among numbers is passed over", {kNaN, 0.25f, -0.5f}, {8192, -16384}},
        {"a run of NaN is silence", {kNaN}, {0, 0}},
        {"silence", {0.0f}, {0, 0}},
    };
    for (const auto& c : cases)
    {
        auto peaks = MakePeakFile("run.pek", 1);
        // Exactly 256 frames complete one entry, so it can be read without a commit.
        peaks->AddAudio(
            *MakeBuffer(1, 256, [&](std::uint32_t, std::uint32_t inFrame) { return c.run[inFrame % c.run.size()]; }));
        EXPECT_EQ(Waveform(*peaks, 0, 1), std::vector<Peak>{c.expected}) << c.what;
    }
}

TEST_F(AudioPeakFileTest, StreamedEntriesCoverTheirFramesAcrossCalls)
{
    // A ramp: an entry's maximum names its last frame and its minimum its first.
    const auto ramp = [](std::uint32_t, std::uint32_t inFrame) { return static_cast<float>(inFrame) / 8192.0f; };
    // One frame of the ramp is worth about 4 units (32767 / 8192), so an entry that starts or ends
    // one frame off gives a different number. For example entry(256, 511) is {2044, 1024}, while
    // frame 255 would give 1020. The longest case ends at frame 1023, or about 0.125, far from the
    // limit.
    const auto entry = [&](std::uint32_t inFirst, std::uint32_t inLast) {
        return Peak{PeakTest::ExpectedPeakValue(ramp(0, inLast)), PeakTest::ExpectedPeakValue(ramp(0, inFirst))};
    };
    // Frames left over from a call stay open for the next one. With {456, 100}, 456 frames give
    // one entry and leave 200 open, 56 of the next 100 complete the second, and 44 remain open.
    // With {456, 20} the second call is shorter than a run and can't fill the entry, so it closes
    // it early at 220 frames; the next entry then starts at frame 476, not at a multiple of 256. A
    // call with no frames doesn't count as a short one.
    const struct
    {
        const char* what;
        std::vector<std::uint32_t> calls; // frames per call
        std::vector<Peak> expected;
    } cases[] = {
        {"whole runs", {1024}, {entry(0, 255), entry(256, 511), entry(512, 767), entry(768, 1023)}},
        {"300 and 300 leave 88 open", {300, 300}, {entry(0, 255), entry(256, 511)}},
        {"100 more complete 200 open frames", {456, 100}, {entry(0, 255), entry(256, 511)}},
        {"a short call closes the open entry", {456, 20}, {entry(0, 255), entry(256, 475)}},
        {"after an early close runs start anew", {456, 20, 256}, {entry(0, 255), entry(256, 475), entry(476, 731)}},
        {"a call shorter than a run is an entry of its own", {100}, {entry(0, 99)}},
        {"an empty call keeps the open frames", {456, 0, 56}, {entry(0, 255), entry(256, 511)}},
    };
    for (const auto& c : cases)
    {
        auto peaks = MakePeakFile("ramp.pek", 1);
        std::uint32_t done = 0;
        for (const std::uint32_t frames : c.calls)
        {
            // The running total keeps the ramp continuous over the calls; starting each buffer at
            // 0 would hide a wrong join between them.
            peaks->AddAudio(*MakeBuffer(1, frames, ramp, done));
            done += frames;
        }
        EXPECT_EQ(Waveform(*peaks, 0, static_cast<std::uint32_t>(c.expected.size())), c.expected) << c.what;
        // Reads the one entry after the expected ones. It has to be silent even where frames are
        // still open, as with the 88 left by {300, 300}.
        EXPECT_EQ(Waveform(*peaks, static_cast<std::uint32_t>(c.expected.size()), 1), std::vector<Peak>{{}})
            << c.what << ": open frames are no entry yet";
    }
}

TEST_F(AudioPeakFileTest, CommittedFileEqualsAnIndependentReductionOfTheAudio)
{
    constexpr std::uint32_t kChannels = 3;
    constexpr std::uint32_t kBlocks = 2;
    auto peaks = Conform("Take 1 48000.pek", kChannels, kBlocks, Signal);

    const PeakTest::Bytes file = PeakTest::ReadBytes(PathOf("Take 1 48000.pek"));
    constexpr std::uint32_t kEntries = kBlocks * 65536 / 256;
    // Each entry takes 4 bytes per channel, two 16-bit values, so 512 entries of 3 channels after
    // the 68-byte header make 6,212 bytes.
    ASSERT_EQ(file.size(), 68u + kEntries * 4 * kChannels) << "a complete file is exactly its header and data";
    EXPECT_EQ(PeakTest::GetU32(file, 0), 0x67235411u);
    EXPECT_EQ(PeakTest::GetU32(file, 4), 8u);
    EXPECT_EQ(PeakTest::GetU32(file, 8), kChannels);
    EXPECT_EQ(PeakTest::GetF64(file, 12), 48000.0);
    EXPECT_EQ(PeakTest::GetU32(file, 56), 0u) << "no extra block";
    EXPECT_EQ(PeakTest::GetU32(file, 60), 1u) << "complete";
    PeakTest::Bytes identity;
    PeakTest::PutGuid(identity, kIdentity);
    // In this version the identity is stored as 16 binary bytes from offset 24.
    EXPECT_TRUE(std::equal(identity.begin(), identity.end(), file.begin() + 24));

    std::vector<float> samples(256);
    for (std::uint32_t channel = 0; channel < kChannels; ++channel)
    {
        std::vector<Peak> expected;
        for (std::uint32_t entry = 0; entry < kEntries; ++entry)
        {
            for (std::uint32_t i = 0; i < 256; ++i)
                samples[i] = Signal(channel, entry * 256 + i);
            expected.push_back(PeakTest::ExpectedPeak(samples.data(), samples.size()));
        }
        // The same expectation is held against three views: the raw bytes, the object that wrote
        // them, and a new object that was given only the path and the expected format. A fault
        // shared by the library's writer and reader would still show in the first.
        EXPECT_EQ(PeakTest::PeaksInFile(file, channel), expected) << "channel " << channel;
        EXPECT_EQ(Waveform(*peaks, 0, kEntries, channel), expected) << "read back from the file, channel " << channel;
        EXPECT_EQ(Waveform(*MakePeakFile("Take 1 48000.pek", kChannels), 100, 10, channel),
                  std::vector<Peak>(expected.begin() + 100, expected.begin() + 110))
            << "another object finds the file by itself, channel " << channel;
    }
}

TEST_F(AudioPeakFileTest, WaveformRequestsBeyondTheEntriesAreSilent)
{
    auto peaks = Conform("short.pek", 2, 1, [](std::uint32_t, std::uint32_t) { return 0.5f; });
    constexpr std::uint32_t kEntries = 65536 / 256;
    const Peak half{16384, 16384};
    // Two of the five entries exist and the other three are filled with silence, so a request
    // across the end is neither shortened nor refused.
    EXPECT_EQ(Waveform(*peaks, kEntries - 2, 5, 1), (std::vector<Peak>{half, half, {}, {}, {}}));
    EXPECT_EQ(Waveform(*peaks, kEntries + 10, 3), std::vector<Peak>(3));
    // First plus count is 2^32 + 1 here. Added in 32 bits it would wrap to 1 and could pass for a
    // range inside the file.
    EXPECT_EQ(Waveform(*peaks, std::numeric_limits<std::uint32_t>::max(), 2), std::vector<Peak>(2))
        << "a request whose end passes 32 bits";
}

TEST_F(AudioPeakFileTest, PreallocatedFileIsSizedAndNeverTakenForComplete)
{
    auto peaks = MakePeakFile("Take 1 48000.pek");
    // A part run at the end still gets an entry: 1,000,000 / 256 is 3906.25, so 3,907 entries of 8
    // bytes for two channels plus the 68-byte header make 31,324.
    EXPECT_EQ(peaks->GetPeakFileSize(1000000), 31324u);
    ASSERT_EQ(peaks->Preallocate(1000000, false), noxcore::kResultSuccess);

    const PeakTest::Bytes file = PeakTest::ReadBytes(PathOf("Take 1 48000.pek"));
    ASSERT_EQ(file.size(), 31324u);
    EXPECT_EQ(PeakTest::GetU32(file, 60), 0u) << "incomplete";
    EXPECT_EQ(PeakTest::GetU32(file, 64), 0u);
    ML::PeakFileHeaderInfo info;
    // The header of an unfinished file is readable and well formed; it is the complete flag that
    // keeps IsValid false. Callers can't take a successful header read as proof that the peaks are
    // there.
    EXPECT_TRUE(ML::AudioPeakFile::ReadPeakHeaderFromPath(Wide(PathOf("Take 1 48000.pek")), info));
    EXPECT_FALSE(info.complete);
    EXPECT_FALSE(MakePeakFile("Take 1 48000.pek")->IsValid());

    // Preallocate reports a folder that doesn't exist rather than creating it.
    EXPECT_EQ(MakePeakFile("missing/folder.pek")->Preallocate(1000, false), noxcore::kResultFileNotFound);
}

TEST_F(AudioPeakFileTest, PositionedEntriesFillTheirPlaceOnly)
{
    auto peaks = MakePeakFile("ondemand.pek", 2);
    constexpr std::uint64_t kFrames = std::uint64_t{4} * 65536;
    // The four blocks of 65,536 frames make 1,024 entries. This is the one test that passes true
    // here, and it goes with AddAudio calls that name their start frame.
    ASSERT_EQ(peaks->Preallocate(kFrames, true), noxcore::kResultSuccess);
    peaks->SetDuration(noxmediatypes::TickTime::FromFrames(kFrames, kRate));

    const auto constant = [](float inValue) { return [inValue](std::uint32_t, std::uint32_t) { return inValue; }; };
    peaks->AddAudio(*MakeBuffer(2, 65536, constant(0.5f)), 65536);
    // 300 frames at frame 196,608 fill entry 768 and leave 44 over. Entry 769 is expected to stay
    // silent, so those 44 frames don't become an entry.
    peaks->AddAudio(*MakeBuffer(2, 300, constant(-1.0f)), std::uint64_t{3} * 65536);
    // A start frame beyond 32 bits must not wrap onto the first entries.
    peaks->AddAudio(*MakeBuffer(2, 65536, constant(1.0f)), std::uint64_t{1} << 32);

    const std::vector<Peak> entries = Waveform(*peaks, 0, 1024, 1);
    for (std::uint32_t entry = 0; entry < 1024; ++entry)
    {
        // Frame 65,536 is entry 256 and the block covers 256 entries, hence 256 to 511. Anything
        // at full scale in entries 0 to 255 would mean that the start frame 2^32 had been cut to
        // 0.
        const Peak expected = entry >= 256 && entry < 512 ? Peak{16384, 16384}
                              : entry == 768              ? Peak{-32767, -32767}
                                                          : Peak{};
        ASSERT_EQ(entries[entry], expected) << "entry " << entry;
    }

    // Held entries stay in memory through a commit with an extra block and come back with it.
    peaks->CommitAudio({1, 0, 1, 0});
    ML::PeakFileExtraBlock flags;
    auto reopened = MakePeakFile("ondemand.pek", 2);
    ASSERT_TRUE(reopened->ValidateAndOpen(flags));
    EXPECT_EQ(flags, (ML::PeakFileExtraBlock{1, 0, 1, 0}));
    EXPECT_EQ(Waveform(*reopened, 0, 1024, 1), entries);
}

TEST_F(AudioPeakFileTest, ReadsVersionsFiveAndSeven)
{
    // Indexed by channel and then entry: two channels of three entries, each written as maximum,
    // minimum. Some are a maximum below zero or a minimum above it, which a reader that starts its
    // extremes at 0 would get wrong.
    const std::vector<std::vector<Peak>> stored{{{100, -100}, {32767, -32767}, {5, 4}},
                                                {{-7, -9}, {0, 0}, {1200, -1300}}};
    // A rate that is not a whole number of ticks per second reads back as itself only when it is rounded.
    const FrameRate oddRate(5759092);
    const struct
    {
        const char* what = nullptr;
        PeakTest::FileImage image;
        FrameRate rate;
    } cases[] = {
        {"version 5", {.version = 5, .identity = kIdentity, .peaks = stored}, kRate},
        {"version 7", {.version = 7, .identity = kIdentity, .peaks = stored}, kRate},
        {"version 7 with an extra block",
         {.version = 7, .identity = kIdentity, .peaks = stored, .extra = {9, 8, 7}},
         kRate},
        {"version 8 at an odd rate",
         {.sampleRate = 254016000000.0 / 5759092.0, .identity = kIdentity, .peaks = stored},
         oddRate},
    };
    for (const auto& c : cases)
    {
        PeakTest::WriteBytes(PathOf("old.pek"), PeakTest::MakeFile(c.image));
        auto peaks = MakePeakFile("old.pek", 2, c.rate);
        ML::PeakFileExtraBlock extra;
        ASSERT_TRUE(peaks->ValidateAndOpen(extra)) << c.what;
        // For the images without an extra block this also checks that the block comes back empty.
        EXPECT_EQ(extra, c.image.extra) << c.what;
        for (std::uint32_t channel = 0; channel < 2; ++channel)
            EXPECT_EQ(Waveform(*peaks, 0, 3, channel), stored[channel]) << c.what << ", channel " << channel;
        EXPECT_FALSE(MakePeakFile("old.pek", 2, c.rate, kOtherIdentity)->IsValid())
            << c.what << ": made for other media";
    }
}

TEST_F(AudioPeakFileTest, DamagedFilesAreInvalidAndRebuilt)
{
    // Two channels of two entries, so a whole file is 68 + 16 = 84 bytes. Each damaged variant
    // starts from this image, so it should fail for its one change only.
    const PeakTest::FileImage good{.identity = kIdentity, .peaks = {{{1, -1}, {2, -2}}, {{3, -3}, {4, -4}}}};
    // Overwrites one 32-bit header field, lowest byte first as the file stores it, and leaves the
    // rest as it was.
    const auto patched = [&](std::size_t inOffset, std::uint32_t inValue) {
        PeakTest::Bytes bytes = PeakTest::MakeFile(good);
        for (int i = 0; i < 4; ++i)
            bytes[inOffset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(inValue >> (8 * i));
        return bytes;
    };
    const auto withRate = [&](double inRate) {
        PeakTest::FileImage image = good;
        image.sampleRate = inRate;
        return PeakTest::MakeFile(image);
    };
    const PeakTest::Bytes whole = PeakTest::MakeFile(good);
    PeakTest::Bytes truncated = whole;
    truncated.pop_back();
    PeakTest::Bytes longer = PeakTest::MakeFile(good);
    longer.push_back(0);
    PeakTest::FileImage badText = good;
    badText.version = 5;
    PeakTest::Bytes v5BadText = PeakTest::MakeFile(badText);
    // Version 5 keeps the identity as text, and byte 30 lies inside it, so the text no longer
    // parses as a Guid.
    v5BadText[30] = 'x';

    // The huge sizes are chosen near 2^32: 0xFFFFFFF0 plus the 68-byte header is 52 in 32-bit
    // arithmetic, so a size check has to add in a wider type. The rate 1e-300 would need about
    // 2.5e311 ticks per frame, more than a double can hold.
    const struct
    {
        const char* what;
        PeakTest::Bytes bytes;
        bool headerValid; // a valid header that is not complete
    } cases[] = {
        {"an empty file (a reserved name)", {}, false},
        {"a header cut short", PeakTest::Bytes(whole.begin(), whole.begin() + 40), false},
        {"one byte short", truncated, false},
        {"one byte long", longer, false},
        {"another magic", patched(0, 0x67235412), false},
        {"version 6", patched(4, 6), false},
        {"version 9", patched(4, 9), false},
        {"a huge data size", patched(64, 0xFFFFFFF0), false},
        {"a huge extra block", patched(56, 0xFFFFFFF0), false},
        {"a NaN rate", withRate(std::numeric_limits<double>::quiet_NaN()), false},
        {"a negative rate", withRate(-48000.0), false},
        {"an infinite rate", withRate(std::numeric_limits<double>::infinity()), false},
        {"a rate too small for a tick count", withRate(1e-300), false},
        {"version 5 identity that is not a Guid", v5BadText, false},
        {"complete flag 2", patched(60, 2), true},
    };
    for (const auto& c : cases)
    {
        PeakTest::WriteBytes(PathOf("damaged.pek"), c.bytes);
        ML::PeakFileHeaderInfo info;
        // Reading the header and opening the file can differ: flag 2 leaves the header valid, but
        // the file isn't complete, since only 1 counts.
        EXPECT_EQ(ML::AudioPeakFile::ReadPeakHeaderFromPath(Wide(PathOf("damaged.pek")), info), c.headerValid)
            << c.what;
        auto peaks = MakePeakFile("damaged.pek");
        ML::PeakFileExtraBlock extra;
        EXPECT_FALSE(peaks->ValidateAndOpen(extra)) << c.what;
        EXPECT_EQ(Waveform(*peaks, 0, 2), std::vector<Peak>(2)) << c.what << ": nothing of it is shown";

        // The owner rebuilds it in place.
        ASSERT_EQ(peaks->Preallocate(512, false), noxcore::kResultSuccess) << c.what;
        peaks->AddAudio(*MakeBuffer(2, 512, [](std::uint32_t, std::uint32_t) { return 0.5f; }));
        peaks->CommitAudio({});
        EXPECT_TRUE(MakePeakFile("damaged.pek")->IsValid()) << c.what;
    }
}

TEST_F(AudioPeakFileTest, ValidatesAgainWhileItsHandleIsOpen)
{
    auto peaks = Conform("open.pek", 2, 1, Signal);
    ML::PeakFileExtraBlock extra;
    ASSERT_TRUE(peaks->ValidateAndOpen(extra));
    Waveform(*peaks, 10, 20); // moves the open handle away from the header
    EXPECT_TRUE(peaks->ValidateAndOpen(extra)) << "the header is read from the start of the file";
}

TEST_F(AudioPeakFileTest, FailedCommitLeavesTheEarlierFile)
{
    const auto quiet = [](std::uint32_t, std::uint32_t) { return 0.25f; };
    const auto loud = [](std::uint32_t, std::uint32_t) { return 0.75f; };

    const struct
    {
        const char* what;
        bool committedBefore;
    } cases[] = {{"a preallocated file stays incomplete", false}, {"a committed file keeps its peaks", true}};
    for (const auto& c : cases)
    {
        const std::string path = PathOf("fail.pek");
        // The cases use one name, so the file of the previous case has to go first.
        std::filesystem::remove(path);
        if (c.committedBefore)
            Conform("fail.pek", 2, 1, quiet);
        const PeakTest::Bytes before = PeakTest::ReadBytes(path);

        auto peaks = MakePeakFile("fail.pek");
        ASSERT_EQ(peaks->Preallocate(std::uint64_t{4} * 65536, false), noxcore::kResultSuccess);
        for (int block = 0; block < 4; ++block)
            peaks->AddAudio(*MakeBuffer(2, 65536, loud));
        // Preallocate has already changed the file under this name, so the committed bytes are put
        // back to give the commit something to preserve.
        if (c.committedBefore)
            PeakTest::WriteBytes(path, before); // the earlier file is back under the name when the commit runs

        // A file-size limit makes every write past 1,000 bytes fail, as a full disk does.
        const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit oldLimit{};
        ::getrlimit(RLIMIT_FSIZE, &oldLimit);
        rlimit limit = oldLimit;
        // Only the soft limit is lowered. A process without privileges can raise that again up to
        // the hard limit, but could not undo a lowered hard limit. The limit holds for the whole
        // process, so it is put back before the checks below.
        limit.rlim_cur = 1000;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        peaks->CommitAudio({});
        ::setrlimit(RLIMIT_FSIZE, &oldLimit);
        ::signal(SIGXFSZ, oldHandler);

        EXPECT_EQ(MakePeakFile("fail.pek")->IsValid(), c.committedBefore) << c.what;
        if (c.committedBefore)
        {
            EXPECT_EQ(PeakTest::ReadBytes(path), before) << c.what;
        }
        // The folder has to hold fail.pek and nothing else, whichever case ran.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mScratch.Path()), {}), 1)
            << c.what << ": no temporary file stays behind";
    }
}

TEST_F(AudioPeakFileTest, CopiesStampTheNewIdentityInTheFormOfTheirVersion)
{
    const std::vector<std::vector<Peak>> stored{{{10, -10}}, {{20, -20}}};
    // Each round writes source.pek again, as the round before changed its identity. From the
    // second round on, same.pek and copy.pek already exist, so CopyTo must also replace an
    // existing target.
    for (const std::uint32_t version : {5u, 7u, 8u})
    {
        PeakTest::WriteBytes(PathOf("source.pek"),
                             PeakTest::MakeFile({.version = version, .identity = kIdentity, .peaks = stored}));
        auto peaks = MakePeakFile("source.pek");
        // An empty identity asks for a plain copy, byte for byte equal to the source.
        ASSERT_EQ(peaks->CopyTo(Wide(PathOf("same.pek")), {}), noxcore::kResultSuccess);
        EXPECT_EQ(PeakTest::ReadBytes(PathOf("same.pek")), PeakTest::ReadBytes(PathOf("source.pek")));

        ASSERT_EQ(peaks->CopyTo(Wide(PathOf("copy.pek")), kOtherIdentity), noxcore::kResultSuccess);
        EXPECT_TRUE(MakePeakFile("copy.pek", 2, kRate, kOtherIdentity)->IsValid()) << "version " << version;
        EXPECT_FALSE(MakePeakFile("copy.pek")->IsValid()) << "version " << version;
        // Version 5 stores the identity as text, so there are no binary bytes to compare; for it
        // the two IsValid checks above carry the test.
        if (version != 5)
        {
            PeakTest::Bytes expected;
            PeakTest::PutGuid(expected, kOtherIdentity);
            const PeakTest::Bytes copy = PeakTest::ReadBytes(PathOf("copy.pek"));
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), copy.begin() + 24)) << "version " << version;
        }

        // Changes the source itself, not a copy; a new object with the other identity then accepts
        // it.
        ASSERT_EQ(peaks->UpdatePeakFileGuid(kOtherIdentity), noxcore::kResultSuccess);
        EXPECT_TRUE(MakePeakFile("source.pek", 2, kRate, kOtherIdentity)->IsValid()) << "version " << version;
    }
    EXPECT_EQ(MakePeakFile("absent.pek")->CopyTo(Wide(PathOf("copy.pek")), {}), ML::kResultPeakFileCopyFailed);
}

TEST_F(AudioPeakFileTest, HandlesAreSharedThroughTheOpenFileManager)
{
    constexpr int kFiles = 10;
    std::vector<ZEP::InterfaceRef<ML::AudioPeakFile>> files;
    files.reserve(kFiles);
    // Each file holds its own constant, i / 16, so an answer read through another file's handle
    // shows up as a wrong value.
    for (int i = 0; i < kFiles; ++i)
        files.push_back(Conform("file" + std::to_string(i) + ".pek", 1, 1,
                                [i](std::uint32_t, std::uint32_t) { return static_cast<float>(i) / 16.0f; }));
    for (const auto& file : files)
        EXPECT_EQ(file->ClosePeakFile(), noxcore::kResultSuccess) << "a commit leaves the file open";
    // Counted once all ten peak files are closed, so it is the baseline for the limit and for the
    // last check.
    const std::uint64_t others = MF::FileManager::GetOpenFileCount();

    // With room for only a few handles, every file still answers, reopening as it needs to.
    MF::FileManager::SetOpenFileLimit(others + 3);
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < kFiles; ++i)
        {
            const std::int16_t value = PeakTest::ExpectedPeakValue(static_cast<float>(i) / 16.0f);
            ASSERT_EQ(Waveform(*files[static_cast<std::size_t>(i)], 7, 1), (std::vector<Peak>{{value, value}}))
                << "file " << i;
            EXPECT_LE(MF::FileManager::GetOpenFileCount(), others + 3);
        }
    MF::FileManager::SetOpenFileLimit(0);

    EXPECT_LT(files[0]->RequestClose(1), 0) << "a handle it does not have";
    // The result is ignored because the limit may have closed this file already. What matters is
    // that it is closed before the next count.
    files[0]->ClosePeakFile();
    const std::uint64_t open = MF::FileManager::GetOpenFileCount();
    ML::PeakFileExtraBlock extra;
    ASSERT_TRUE(files[0]->ValidateAndOpen(extra));
    EXPECT_EQ(MF::FileManager::GetOpenFileCount(), open + 1);
    // A close request gives up the handle at once: the count drops, and an explicit close
    // afterwards finds nothing open.
    EXPECT_EQ(files[0]->RequestClose(0), noxcore::kResultSuccess);
    EXPECT_EQ(MF::FileManager::GetOpenFileCount(), open);
    EXPECT_EQ(files[0]->ClosePeakFile(), ML::kResultPeakFileNotOpen);
    files.clear();
    EXPECT_EQ(MF::FileManager::GetOpenFileCount(), others) << "released files leave no handle";
}

TEST_F(AudioPeakFileTest, WaveformsAndCloseRequestsRunWhileAudioIsAdded)
{
    auto peaks = MakePeakFile("busy.pek");
    ASSERT_EQ(peaks->Preallocate(std::uint64_t{64} * 4096, false), noxcore::kResultSuccess);
    std::atomic<bool> done{false};
    // The reader ignores what it gets, since how much audio has arrived by then depends on timing.
    // Its RequestClose calls take the handle away while the main thread adds audio and commits. No
    // ASSERT may stand between here and join(): it would return early, and destroying a thread
    // that can still be joined terminates the process.
    std::thread reader([&] {
        while (!done)
        {
            peaks->GetWaveform(0, 64);
            peaks->RequestClose(0);
        }
    });
    for (std::uint32_t block = 0; block < 64; ++block)
        peaks->AddAudio(*MakeBuffer(2, 4096, [](std::uint32_t, std::uint32_t) { return -0.5f; }));
    peaks->CommitAudio({});
    // Set after the commit, so that the reader may overlap it as well. The full check of 64 * 4096
    // / 256 = 1,024 entries waits until the thread has ended.
    done = true;
    reader.join();
    EXPECT_EQ(Waveform(*peaks, 0, 1024, 1), std::vector<Peak>(1024, Peak{-16384, -16384}));
}
} // namespace
