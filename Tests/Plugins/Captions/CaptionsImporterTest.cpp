// The caption importer spoken to as the host speaks to it: the built plug-in loaded with dlopen and called through
// its entry point with the records of the plug-in interface.
#include "Captioning/EncodedStream.h"
#include "Core/Text.h"
#include "Plugin/ImporterPlugin.h"
#include "Support/ScratchFolder.h"
#include "Support/Shell.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

/// Two pop-on captions, "HELLO" from 1 s to 3.5 s and "WORLD" from 4 s to 6 s, with the bytes' parity bits.
constexpr const char* kScc = "Scenarist_SCC V1.0\r\n\r\n"
                             "00:00:01:00\t9420 9420 94ae 94ae 9452 9452 c845 4c4c 4f80 942f 942f\r\n\r\n"
                             "00:00:03:15\t942c 942c\r\n\r\n"
                             "00:00:04:00\t9420 9420 94ae 94ae 9452 9452 574f 524c c480 942f 942f\r\n\r\n"
                             "00:00:06;00\t942c 942c\r\n";

// One answer to the next-caption call, copied out of the record and the shared buffer so that it
// outlives the scan and the file.
struct Block
{
    // Counted in units of timeScale to the second: position 70 at a time scale of 30 is 2 1/3 s.
    std::int64_t samplePosition;
    std::int64_t timeScale;
    std::uint32_t format;
    std::vector<std::uint8_t> bytes;
};

// The start record is kept with the blocks because it holds the length of the scan, which the
// blocks alone do not tell.
struct ScanResult
{
    imInitiateAsyncClosedCaptionScanRec start{};
    std::vector<Block> blocks;
};

// Each test gets a plug-in that has already answered init. The usual way through is Write, Open,
// ScanAll, Close: Open gives the private data that the later calls pass back, and ScanAll takes
// its scan data from the initiate call and hands it to each next-caption call and to the
// completing one.
class CaptionsImporterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // RTLD_NOW resolves the functions at load, so a missing symbol fails here with the text of
        // dlerror and not in the middle of a test.
        mLibrary = dlopen(INTAKEHUB_PLUGIN_DIR "/HLVN Closed Captions.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_TRUE(mLibrary) << dlerror();
        mEntry = reinterpret_cast<ImporterEntryFunc>(dlsym(mLibrary, kImporterEntryPointName));
        ASSERT_TRUE(mEntry);
        ImporterCapabilities capabilities{};
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // plug-in that did not initialise.
        ASSERT_EQ(Call(kImpSelInit, &capabilities), kImpInitCacheable);
        EXPECT_EQ(capabilities.canProvideClosedCaptions, 1u);
    }

    // The library stays loaded, as the host keeps a plug-in mapped for the life of its module: what the plug-in
    // keeps for the process (its table of handles) must not be unmapped under it.

    std::int32_t Call(std::int32_t inSelector, void* inParam1 = nullptr, void* inParam2 = nullptr)
    {
        return mEntry(inSelector, &mCallRecord, inParam1, inParam2);
    }

    fs::path Write(const std::string& inName, const std::string& inText)
    {
        fs::path path = mFolder.Path() / inName;
        // Binary mode keeps line ends and odd bytes as given. The unnamed stream is closed at the
        // end of this statement, so the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary) << inText;
        return path;
    }

    /// Opens the file; its private data, or null with the plug-in's result in outResult.
    void* Open(const fs::path& inPath, std::int32_t& outResult)
    {
        const UTF16String path = noxcore::utility::UTF8to16(inPath.string());
        // The record only points into path, so the UTF-16 text has to live until the call returns.
        ImporterOpenRecord record{.path = reinterpret_cast<const ImpUTF16Char*>(path.c_str()), .fileReference = -1};
        std::int64_t reference = -1;
        outResult = Call(kImpSelOpenFile, &reference, &record);
        return outResult == kImpErrNone ? record.privateData : nullptr;
    }

    /// Every block of a scan, as the host collects them: until the plug-in fails.
    ScanResult ScanAll(void* inPrivateData)
    {
        ScanResult result;
        result.start.privateData = inPrivateData;
        EXPECT_EQ(Call(kImpSelInitiateCaptionScan, &result.start), kImpErrNone);
        std::vector<std::uint8_t> buffer(kImpCaptionDataBufferSize);
        ImporterNextCaptionRecord next{
            .privateData = inPrivateData, .scanData = result.start.scanData, .data = buffer.data()};
        // A plug-in that never reports an end cannot hang the test: the loop stops after 100000
        // blocks.
        for (int guard = 0; guard < 100000; ++guard)
        {
            // byteCount goes in as the room in the buffer and comes back as the size of the block.
            // Without the reset, the call after a 42-byte block would offer room for 42 bytes
            // only.
            next.byteCount = kImpCaptionDataBufferSize;
            if (Call(kImpSelNextCaption, &next) != kImpErrNone)
                break;
            // TTML text comes in the record's own text field, other formats in the buffer, so both
            // the limit and the source of the copy depend on the format that came back.
            const std::size_t room = next.captionFormat == kImpCaptionFormatTTML
                                         ? sizeof next.text
                                         : static_cast<std::size_t>(kImpCaptionDataBufferSize);
            EXPECT_LE(next.byteCount, room);
            const std::uint8_t* bytes = next.captionFormat == kImpCaptionFormatTTML
                                            ? reinterpret_cast<const std::uint8_t*>(next.text)
                                            : buffer.data();
            result.blocks.push_back({next.samplePosition, next.timeScale, next.captionFormat,
                                     std::vector<std::uint8_t>(bytes, bytes + next.byteCount)});
        }
        // The scan is completed however the loop ended, and before the caller closes the file.
        ImporterCompleteCaptionScanRecord complete{.privateData = inPrivateData, .scanData = result.start.scanData};
        EXPECT_EQ(Call(kImpSelCompleteCaptionScan, &complete), kImpErrNone);
        return result;
    }

    void Close(void* inPrivateData)
    {
        std::int64_t reference = 0;
        EXPECT_EQ(Call(kImpSelCloseFile, &reference, inPrivateData), kImpErrNone);
    }

    TestSupport::ScratchFolder mFolder{"caption-importer"};
    void* mLibrary = nullptr;
    ImporterEntryFunc mEntry = nullptr;
    ImporterCallRecord mCallRecord{.recordVersion = kImporterCallRecordVersion};
};

/// The captions of 608 blocks as the host's decoder reads them: begin and end in seconds, and the text.
struct Cue
{
    double begin;
    double end;
    std::string text;
};

std::vector<Cue> Decode(const std::vector<Block>& inBlocks)
{
    noxcaptioning::DataChunkList chunks;
    // Multiplying before dividing keeps the part of a second: position 70 at a time scale of 30
    // gives 70/30 s, where dividing first would leave 2 s.
    for (const Block& block : inBlocks)
        chunks.push_back(std::make_shared<noxcaptioning::DataChunk>(
            noxmediatypes::TickTime{block.samplePosition * noxmediatypes::kTicksPerSecond / block.timeScale},
            noxcaptioning::BinaryData(block.bytes.data(), block.bytes.size())));
    noxcaptioning::EncodedStream stream;
    stream.SetData(noxcaptioning::kStreamFormat_CEA608, std::move(chunks));
    const auto tracks = stream.ConvertToCaptioningDataModel(nullptr);
    std::vector<Cue> cues;
    const auto list = tracks->GetCaptionList(noxcaptioning::MakeTrackFormat(noxcaptioning::kStreamFormat_CEA608, 1));
    // No list for the track means no captions; the empty result then fails the count in the test.
    if (!list)
        return cues;
    for (const auto& caption : list->GetCaptions())
        cues.push_back({static_cast<double>(caption.begin.GetTicks()) / noxmediatypes::kTicksPerSecond,
                        static_cast<double>(caption.end.GetTicks()) / noxmediatypes::kTicksPerSecond,
                        noxcore::utility::UTF16to8(noxcaptioning::GetCaptionText(caption))});
    return cues;
}

/// ffmpeg's reading of a caption file, as SubRip cues without their styling.
std::vector<Cue> DecodeWithFFmpeg(const fs::path& inPath)
{
    const std::string srt = TestSupport::Output("ffmpeg -v error -i '" + inPath.string() + "' -f srt - 2>/dev/null");
    // Groups 1 to 4 are the begin and 5 to 8 the end, each as hours, minutes, seconds and
    // thousandths. Group 9 is the first line of the text, so further lines of a cue are left out.
    const std::regex cue(R"((\d+):(\d+):(\d+),(\d+) --> (\d+):(\d+):(\d+),(\d+)\r?\n([^\r\n]*))");
    std::vector<Cue> cues;
    for (std::sregex_iterator match(srt.begin(), srt.end(), cue), end; match != end; ++match)
    {
        // Reads four groups from inFirst on: 00:00:03,495 becomes 3 + 495 / 1000.0 = 3.495.
        const auto seconds = [&](int inFirst) {
            return std::stoi((*match)[inFirst]) * 3600.0 + std::stoi((*match)[inFirst + 1]) * 60.0 +
                   std::stoi((*match)[inFirst + 2]) + std::stoi((*match)[inFirst + 3]) / 1000.0;
        };
        cues.push_back(
            {seconds(1), seconds(5), std::regex_replace((*match)[9].str(), std::regex(R"(<[^>]*>|\{[^}]*\})"), "")});
    }
    return cues;
}

TEST_F(CaptionsImporterTest, SccCaptionsAgreeWithFFmpegsReading)
{
    if (!TestSupport::RunQuietly("ffmpeg -version"))
        GTEST_SKIP() << "ffmpeg is not installed";
    const fs::path path = Write("two.scc", kScc);
    std::int32_t result = 0;
    void* file = Open(path, result);
    ASSERT_TRUE(file) << result;
    const ScanResult scan = ScanAll(file);
    Close(file);

    const std::vector<Cue> ours = Decode(scan.blocks);
    const std::vector<Cue> judge = DecodeWithFFmpeg(path);
    // The judge's count is fixed first: if neither side found a caption, comparing the two counts
    // alone would pass with nothing tested.
    ASSERT_EQ(judge.size(), 2u) << "the judge read the file";
    ASSERT_EQ(ours.size(), judge.size());
    // ffmpeg counts a timecode frame as 33 ms; a frame is 1/30 s: the two agree within one frame.
    for (std::size_t i = 0; i < ours.size(); ++i)
    {
        EXPECT_EQ(ours[i].text, judge[i].text);
        EXPECT_NEAR(ours[i].begin, judge[i].begin, 1.0 / 30);
        // The first caption ends at 00:00:03:15, which is 3 + 15/30 = 3.5 s here and 3 + 15 x
        // 0.033 = 3.495 s for ffmpeg: 5 ms apart, with 33 ms allowed.
        EXPECT_NEAR(ours[i].end, judge[i].end, 1.0 / 30);
    }
    // The length of the scan is its sample count times the duration of a sample over the time
    // scale, and has to come to the 6 s of the file's last line.
    EXPECT_EQ(scan.start.sampleCount * scan.start.sampleDuration / scan.start.timeScale, 6);
}

TEST_F(CaptionsImporterTest, SccLinesBecomeFieldOneEntriesInBlocksTheHostsBufferHolds)
{
    std::string longLine = "00:00:02:10\t";
    for (int i = 0; i < 100; ++i)
        longLine += "c1c1 ";
    const fs::path path = Write("long.scc", std::string("Scenarist_SCC V1.0\n\n") + longLine +
                                                "\n00:00:03:00\t9420 zz20 942f\n" // damaged: dropped whole
                                                "00:00:04:00\t942c\n");
    std::int32_t result = 0;
    void* file = Open(path, result);
    ASSERT_TRUE(file) << result;
    const ScanResult scan = ScanAll(file);
    Close(file);

    // Two blocks come from the long line, none from the damaged one and one from the last. The 100
    // byte pairs split into 86 and 14 entries of three bytes: 258 and 42 bytes.
    ASSERT_EQ(scan.blocks.size(), 3u);
    EXPECT_EQ(scan.blocks[0].bytes.size(), 86u * 3);
    EXPECT_EQ(scan.blocks[1].bytes.size(), 14u * 3);
    for (const Block& block : {scan.blocks[0], scan.blocks[1]})
    {
        EXPECT_EQ(block.format, kImpCaptionFormat608);
        // Both pieces keep the time of their line. Going through the time scale lets the check
        // hold for different scales: 70 at 30 and 1400 at 600 both give frame 70.
        EXPECT_EQ(block.samplePosition * 30 / block.timeScale, 2 * 30 + 10);
        EXPECT_EQ(block.bytes[0], 0xFC);
        EXPECT_EQ(block.bytes[1], 0xC1);
    }
    EXPECT_EQ(scan.blocks[2].samplePosition / scan.blocks[2].timeScale, 4);
    EXPECT_EQ(scan.blocks[2].bytes, (std::vector<std::uint8_t>{0xFC, 0x94, 0x2C}));
}

TEST_F(CaptionsImporterTest, ATtmlDocumentArrivesWholeInTextPieces)
{
    std::string document = R"(<?xml version="1.0"?><tt xmlns="http://www.w3.org/ns/ttml"><body><div>)";
    // Forty paragraphs make over 1400 characters, meant to need more than one piece, which is
    // checked below.
    for (int i = 0; i < 40; ++i)
        document += "<p begin=\"" + std::to_string(i) + "s\" end=\"" + std::to_string(i + 1) + "s\">Line " +
                    std::to_string(i) + "</p>";
    document += "</div></body></tt>";
    std::int32_t result = 0;
    void* file = Open(Write("doc.ttml", document), result);
    ASSERT_TRUE(file) << result;
    const ScanResult scan = ScanAll(file);
    Close(file);

    std::string joined;
    for (const Block& block : scan.blocks)
    {
        EXPECT_EQ(block.format, kImpCaptionFormatTTML);
        EXPECT_GT(block.timeScale, 0) << "a block without a time scale would be dropped";
        // The pieces are joined with nothing between them: a cut may fall anywhere, even inside a
        // tag, but no byte may be lost, repeated or added.
        joined.append(block.bytes.begin(), block.bytes.end());
    }
    EXPECT_GT(scan.blocks.size(), 1u);
    EXPECT_EQ(joined, document);
}

TEST_F(CaptionsImporterTest, FilesThatAreNoCaptionFilesAreRefused)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::int32_t expected;
    };
    // Name and content both count: a good SCC header is refused as a bad header in a .ttml file,
    // and as unsupported under .mp4.
    const std::vector<Case> cases{
        {"garbage.scc", "\x01\x02\xFF garbage", kImpErrBadHeader},
        {"empty.scc", "", kImpErrBadHeader},
        {"notxml.ttml", "Scenarist_SCC V1.0\n", kImpErrBadHeader},
        {"movie.mp4", "Scenarist_SCC V1.0\n", kImpErrUnsupported},
    };
    for (const Case& test : cases)
    {
        std::int32_t result = 0;
        EXPECT_FALSE(Open(Write(test.name, test.text), result)) << test.name;
        EXPECT_EQ(result, test.expected) << test.name;
    }
    std::int32_t result = 0;
    EXPECT_FALSE(Open(mFolder.Path() / "missing.scc", result));
    EXPECT_EQ(result, kImpErrFileReadFailed);

    // A scan or a file that the plug-in did not hand out is refused, not followed.
    int notAFile = 0;
    // The pointer leads to real memory that is no file of the plug-in, so a check for null alone
    // would not refuse it.
    imInitiateAsyncClosedCaptionScanRec scan{.privateData = &notAFile};
    EXPECT_EQ(Call(kImpSelInitiateCaptionScan, &scan), kImpErrFileNotOpen);
    ImporterNextCaptionRecord next{.scanData = &notAFile};
    EXPECT_NE(Call(kImpSelNextCaption, &next), kImpErrNone);
}
} // namespace
