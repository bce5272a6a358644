// A caption scan's data side against a scripted plug-in: what the host collects from the blocks, which format it
// converts, the times it gives them, and the progress notices it posts on the way.
#include "Importer/Core/CaptionScan.h"
#include "../../../Platform/Captioning/CaptionTestSupport.h"
#include "Importer/Core/CaptionProgressReporter.h"
#include "ML/Inc/Importer/CaptionMessages.h"
#include "Messaging/StationRegistry.h"
#include "Messaging/StationUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
using noxcaptioning::kStreamFormat_CEA608;
using noxcaptioning::kStreamFormat_CEA708;
using noxcaptioning::kStreamFormat_TTML;
using noxcaptioning::MakeTrackFormat;
using noxmediatypes::kTime_Invalid;
using noxmediatypes::TickTime;

/// One block that the scripted plug-in delivers.
struct Block
{
    std::uint32_t format;
    std::int64_t position;
    std::string bytes;
    // All ones stands for "not set": the scripted plug-in then claims the bytes it really copied.
    // Zero is a claim of its own, which is how a test delivers a block that has bytes but says it
    // has none.
    std::uint64_t byteCount = ~0ULL; // the count the plug-in claims; the size of bytes unless set
    std::int64_t timeScale = 30000;
};

/// 608 pairs of field 1, as a plug-in that reads them alone sends them.
std::string Field1(std::initializer_list<unsigned> inPairs)
{
    std::string bytes;
    // Each pair becomes three bytes, a marker byte and then the high and the low byte of the pair,
    // so 0x9420 is sent as FC 94 20. In the marker the valid bit is set and the type bits are
    // zero, which means field 1.
    for (const unsigned pair : inPairs)
        bytes += {'\xFC', static_cast<char>(pair >> 8), static_cast<char>(pair & 0xFF)};
    return bytes;
}

std::string Bytes(const std::vector<std::uint8_t>& inBytes)
{
    return std::string(inBytes.begin(), inBytes.end());
}

// Pop-on "HI" shown at sample 30, erased at sample 90 (1001 / 30000 s a sample).
const Block kShowHi = {kImpCaptionFormat608, 30, Field1({0x9420, 0x9420, 0x9470, 0x9470, 0xC849, 0x942F, 0x942F})};
// Sample 90 lies at 90 * 1001 / 30000 = 3.003 s, which is the end the tests expect for "HI"; its
// begin at sample 30 is 1.001 s.
const Block kEraseHi = {kImpCaptionFormat608, 90, Field1({0x942C, 0x942C})};

/// Service 1: window 0 shown at once with "Hello".
const std::vector<std::uint8_t> kHello = {0x98, 0x20, 0x4A, 0x69, 0x71, 0x1F, 0x00, 'H', 'e', 'l', 'l', 'o'};

// The arguments go into the markup unescaped, so they must already be valid XML. The single
// paragraph is followed directly by "</div>", the place where a test can insert another one.
std::string Ttml(const char* inBegin, const char* inEnd, const char* inText)
{
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?><tt xmlns="http://www.w3.org/ns/ttml"><body><div>)") +
           "<p begin=\"" + inBegin + "\" end=\"" + inEnd + "\">" + inText + "</p></div></body></tt>";
}

/// TTML text as the pieces of a plug-in: text-area sized, the last one shorter.
std::vector<Block> TtmlPieces(const std::string& inText, std::size_t inPieceSize = kImpCaptionTextAreaSize)
{
    std::vector<Block> pieces;
    // substr cuts the last piece to what is left, and an empty text gives no blocks. All pieces
    // have position 0, so nothing but their order in the vector tells how they belong together.
    for (std::size_t at = 0; at < inText.size(); at += inPieceSize)
        pieces.push_back({kImpCaptionFormatTTML, 0, inText.substr(at, inPieceSize)});
    return pieces;
}

/// The plug-in side: delivers the blocks in order, then fails. Counts the calls whose record lost the scan's data.
struct ScriptedScan
{
    std::vector<Block> blocks;
    bool scribbleOverAddress = false;
    std::size_t calls = 0;
    std::size_t badRecords = 0;

    std::int32_t operator()(ImporterNextCaptionRecord& ioRecord)
    {
        // This is checked on every call, the failing last one included. The plug-in overwrites
        // byteCount in the record, so the host has to fill it in again before each call or the
        // next one counts as bad.
        if (ioRecord.privateData != kPrivate || ioRecord.scanData != kScanData ||
            ioRecord.byteCount != kImpCaptionDataBufferSize || ioRecord.data == nullptr)
            ++badRecords;
        // The failing call returns before calls is raised, so after a full scan calls equals the
        // number of blocks, not one more.
        if (calls == blocks.size())
            return -1;
        const Block& block = blocks[calls++];
        ioRecord.captionFormat = block.format;
        ioRecord.samplePosition = block.position;
        ioRecord.sampleDuration = 1001;
        ioRecord.timeScale = block.timeScale;
        // calls is already raised here, so the last block reports 1.0: two blocks give 0.5 and
        // then 1.0.
        ioRecord.progress = static_cast<float>(calls) / static_cast<float>(blocks.size());
        // A block longer than its target area is cut here, so a test can claim any count without
        // this copy running past the host's memory.
        const std::size_t size = std::min<std::size_t>(block.bytes.size(), block.format == kImpCaptionFormatTTML
                                                                               ? kImpCaptionTextAreaSize
                                                                               : kImpCaptionDataBufferSize);
        std::memcpy(block.format == kImpCaptionFormatTTML ? static_cast<void*>(ioRecord.text) : ioRecord.data,
                    block.bytes.data(), size);
        ioRecord.byteCount = block.byteCount == ~0ULL ? size : block.byteCount;
        // The bytes are already in the host's buffer when the address in the record is spoiled. A
        // host that read through the record, or that did not put its own address back before the
        // next call, would touch address 0x10 and crash the test.
        if (scribbleOverAddress)
            ioRecord.data = reinterpret_cast<std::uint8_t*>(0x10);
        return 0;
    }

    // These two are only compared, never dereferenced. They differ so that a host that mixed them
    // up would be noticed.
    static inline void* const kPrivate = reinterpret_cast<void*>(0x1111);
    static inline void* const kScanData = reinterpret_cast<void*>(0x2222);
};

/// Records the caption notices of its own station, in order, by a letter each.
class NoticeListener final : public ZEP::Listener
{
public:
    // Each listener gets a station of its own, so notices that other tests post to their stations
    // do not show up in its letters.
    NoticeListener() : mStation(ZEP::StationRegistry::RegisterUniqueStation())
    {
        ZEP::StationUtils::AddListener(mStation, this);
    }
    ~NoticeListener() override
    {
        // Listening ends before the station is disposed, so the station does not go away with this
        // listener still attached.
        StopListening();
        ZEP::StationRegistry::DisposeStation(mStation);
    }
    void HandleMessage(const ZEP::Message& inMessage) override
    {
        // Capitals belong to the scan and small letters to the decoding. Messages of other types
        // leave no trace, and the progress of both phases goes into the one mProgress list.
        if (ZEP::MessageCast<ML::ClosedCaptionScanStarted>(inMessage))
            mSeen += 'S';
        else if (const auto* scan = ZEP::MessageCast<ML::ClosedCaptionScanProgress>(inMessage))
            mSeen += 'p', mProgress.push_back(scan->mProgress);
        else if (ZEP::MessageCast<ML::ClosedCaptionScanFinished>(inMessage))
            mSeen += 'F';
        else if (ZEP::MessageCast<ML::ClosedCaptionDecodeStarted>(inMessage))
            mSeen += 's';
        else if (const auto* decode = ZEP::MessageCast<ML::ClosedCaptionDecodeProgress>(inMessage))
            mSeen += 'd', mProgress.push_back(decode->mProgress), mStatus = decode->mStatusText;
        else if (const auto* finished = ZEP::MessageCast<ML::ClosedCaptionDecodeFinished>(inMessage))
            mSeen += 'f', mName = finished->mName;
    }
    // Posted notices have to be flushed before the letters are read, or the latest would be
    // missing. Only the letters are emptied; mProgress, mStatus and mName keep what earlier
    // notices brought.
    std::string Take()
    {
        ZEP::StationUtils::FlushPostedMessagesOnUIThread();
        return std::exchange(mSeen, {});
    }

    const ZEP::StationID mStation;
    std::string mSeen;
    std::vector<float> mProgress;
    UTF16String mStatus;
    UTF16String mName;
};

// Runs collection and conversion one after the other with one reporter, which is destroyed on
// return, so its closing notices are already posted when the caller looks at the listener. Without
// a station the notices go to one named "none".
ML::ScannedCaptions Scan(ScriptedScan& ioPlugin, const ZEP::StationID& inStation = {})
{
    imInitiateAsyncClosedCaptionScanRec scan{};
    scan.privateData = ScriptedScan::kPrivate;
    scan.scanData = ScriptedScan::kScanData;
    ML::CaptionProgressReporter reporter(u"clip.mov", inStation.IsEmpty() ? ZEP::StationID(u"none") : inStation);
    // std::ref keeps the counting in the caller's object; with a copy, calls and badRecords would
    // still be zero in the test.
    ML::CollectedCaptions data = ML::CollectCaptionData(scan, std::ref(ioPlugin), reporter);
    return ML::ConvertCaptionData(std::move(data), &reporter);
}

// Each UTF-16 unit is narrowed to one char, so this suits ASCII captions only. A track that does
// not exist gives an empty list, the same as a track without captions.
std::vector<std::string> Texts(const ML::ScannedCaptions& inScan, noxcaptioning::StreamFormat inTrack)
{
    std::vector<std::string> texts;
    if (const auto list = inScan.tracks->GetCaptionList(inTrack))
        for (const auto& caption : list->GetCaptions())
        {
            const UTF16String text = noxcaptioning::GetCaptionText(caption);
            texts.emplace_back(text.begin(), text.end());
        }
    return texts;
}

TEST(CaptionScanTest, TimesBlocksAndEstimatesTheScanLength)
{
    // 90 * 1001 / 30000 is 3.003 s, and at 254016000000 ticks a second that is 762810048000 ticks.
    EXPECT_EQ(ML::CaptionBlockTime(90, 1001, 30000), TickTime(762810048000));
    EXPECT_EQ(ML::CaptionBlockTime(90, 1001, 0), kTime_Invalid);
    // The product of position and sample duration does not fit in 64 bits here; the answer has to
    // be an invalid time rather than a wrapped one.
    EXPECT_EQ(ML::CaptionBlockTime(INT64_MAX / 2, 1001, 30000), kTime_Invalid);

    struct Case
    {
        std::int64_t timeScale, sampleDuration, sampleCount;
        TickTime expected;
    };
    // The valid case is 300 * 1001 / 30000 = 10.01 s. The others are an empty scan, a zero time
    // scale, a negative sample duration and a product of four times INT64_MAX / 2, which
    // overflows.
    for (const Case& c : std::vector<Case>{{30000, 1001, 300, TickTime(2542700160000)},
                                           {30000, 1001, 0, kTime_Invalid},
                                           {0, 1001, 300, kTime_Invalid},
                                           {30000, -1, 300, kTime_Invalid},
                                           {1, INT64_MAX / 2, 4, kTime_Invalid}})
    {
        imInitiateAsyncClosedCaptionScanRec scan{};
        scan.timeScale = c.timeScale;
        scan.sampleDuration = c.sampleDuration;
        scan.sampleCount = c.sampleCount;
        EXPECT_EQ(ML::EstimateCaptionDuration(scan), c.expected) << c.timeScale << " " << c.sampleCount;
    }
}

TEST(CaptionScanTest, DecodesThe608BlocksWithTheirTimesAndDropsBlocksWithoutMeaning)
{
    ScriptedScan plugin;
    plugin.scribbleOverAddress = true;
    Block noBytes = kShowHi;
    noBytes.byteCount = 0;
    Block noTimeScale = kShowHi;
    noTimeScale.timeScale = 0;
    Block overlong = kEraseHi; // claims more than the buffer holds; padding fills the buffer after the pairs
    // The two erase pairs take the first six bytes and must still be decoded, since they alone
    // give the caption its end at sample 90.
    overlong.bytes.resize(kImpCaptionDataBufferSize, '\xF8');
    overlong.byteCount = 1u << 20;
    plugin.blocks = {kShowHi, noBytes, noTimeScale, {0x43363038, 40, "junk"}, overlong};

    const ML::ScannedCaptions scan = Scan(plugin);
    // A dropped block must not end the collection: the erase is the last of the five, so the scan
    // has to get past the three before it.
    EXPECT_EQ(plugin.calls, plugin.blocks.size());
    EXPECT_EQ(plugin.badRecords, 0U);
    const auto list = scan.tracks->GetCaptionList(MakeTrackFormat(kStreamFormat_CEA608, 1));
    ASSERT_TRUE(list);
    ASSERT_EQ(Texts(scan, MakeTrackFormat(kStreamFormat_CEA608, 1)), std::vector<std::string>{"HI"});
    EXPECT_EQ(list->GetCaptions()[0].begin, TickTime::FromRatio(1001, 1000));
    EXPECT_EQ(list->GetCaptions()[0].end, TickTime(762810048000));
    EXPECT_EQ(scan.start, TickTime::FromRatio(1001, 1000));
    EXPECT_EQ(scan.end, TickTime(762810048000));
}

TEST(CaptionScanTest, Prefers708Over608AndBothOverTtml)
{
    ScriptedScan plugin;
    // The document comes first in the delivery, so the choice below cannot come from taking
    // whichever format arrived first.
    plugin.blocks = TtmlPieces(Ttml("1s", "2s", "document"));
    plugin.blocks.insert(plugin.blocks.end(),
                         {kShowHi,
                          {kImpCaptionFormat708, 60, Bytes(CaptionTest::ServicePacket(1, kHello))},
                          kEraseHi,
                          {kImpCaptionFormat708, 120, Bytes(CaptionTest::ServicePacket(1, {0x8C, 0x01}, 1))}});
    const ML::ScannedCaptions scan = Scan(plugin);
    EXPECT_EQ(Texts(scan, MakeTrackFormat(kStreamFormat_CEA708, 1)), std::vector<std::string>{"Hello"});
    // The blocks of the other two formats were delivered too, but none of them may add a track of
    // its own.
    EXPECT_EQ(scan.tracks->GetCaptionTracks().size(), 1U);
    EXPECT_EQ(scan.start, ML::CaptionBlockTime(60, 1001, 30000));
    EXPECT_EQ(scan.end, ML::CaptionBlockTime(120, 1001, 30000));

    // This also sets calls back to zero. With the old count, calls would already be above the new
    // number of blocks and the plug-in would read past the end of the vector.
    plugin = {};
    plugin.blocks = TtmlPieces(Ttml("1s", "2s", "document"));
    plugin.blocks.insert(plugin.blocks.end(), {kShowHi, kEraseHi});
    EXPECT_EQ(Texts(Scan(plugin), MakeTrackFormat(kStreamFormat_CEA608, 1)), std::vector<std::string>{"HI"});
}

TEST(CaptionScanTest, JoinsTtmlPiecesInOrderAndSpansTheirCaptions)
{
    std::string document = Ttml("1.5s", "4s", "first");
    // The added paragraph stands second in the document but begins first, so the expected order
    // shows sorting by begin time. The span runs from the earliest begin, 0.5 s, to the latest
    // end, 4 s.
    document.insert(document.find("</div>"), R"(<p begin="0.5s" end="2s">second</p>)");
    ScriptedScan plugin;
    // The added one keeps the remainder from making a fourth piece: 301 bytes give pieces of 101,
    // 101 and 99. A piece must also fit the text area, since the plug-in copies no more than that.
    plugin.blocks = TtmlPieces(document, document.size() / 3 + 1);
    ASSERT_EQ(plugin.blocks.size(), 3U);
    const ML::ScannedCaptions scan = Scan(plugin);
    EXPECT_EQ(Texts(scan, kStreamFormat_TTML), (std::vector<std::string>{"second", "first"}));
    EXPECT_EQ(scan.start, TickTime::FromSeconds(0.5));
    EXPECT_EQ(scan.end, TickTime::FromSeconds(4));
}

TEST(CaptionScanTest, GarbageGivesNoCaptionsAndNoTimes)
{
    std::string noise;
    // The formula has no random part, so a failure comes back with the same bytes on the next run.
    for (unsigned i = 0; i < 600; ++i)
        noise += static_cast<char>((i * 2654435761u) >> 13);
    struct Case
    {
        const char* name;
        std::vector<Block> blocks;
    };
    for (const Case& c : std::vector<Case>{
             {"nothing at all", {}},
             {"malformed XML", TtmlPieces(R"(<tt xmlns="http://www.w3.org/ns/ttml"><body><p begin="1s">open)")},
             {"a document without captions", TtmlPieces(Ttml("2s", "1s", "backwards"))},
             {"noise as TTML", TtmlPieces(noise)},
             {"noise as 608",
              {{kImpCaptionFormat608, 3, noise.substr(0, 259)}, {kImpCaptionFormat608, 4, noise.substr(259)}}}})
    {
        ScriptedScan plugin;
        plugin.blocks = c.blocks;
        const ML::ScannedCaptions scan = Scan(plugin);
        ASSERT_TRUE(scan.tracks) << c.name;
        bool anyCaption = false;
        for (const auto& [format, list] : scan.tracks->GetCaptionTracks())
            anyCaption |= list && !list->IsEmpty();
        // Noise sent as 608 may happen to decode to something, so for that case it is enough that
        // the scan ends and has tracks. The test for no blocks comes first because blocks[0] needs
        // one. The split at 259 falls inside a group of three bytes.
        if (c.blocks.empty() || c.blocks[0].format == kImpCaptionFormatTTML)
        {
            EXPECT_FALSE(anyCaption) << c.name;
            EXPECT_EQ(scan.start, kTime_Invalid) << c.name;
            EXPECT_EQ(scan.end, kTime_Invalid) << c.name;
        }
    }
}

TEST(CaptionProgressReporterTest, AQuickScanPostsOnlyItsStartsAndEnds)
{
    NoticeListener listener;
    {
        ScriptedScan plugin;
        plugin.blocks = {kShowHi, kEraseHi};
        Scan(plugin, listener.mStation);
    }
    // Collection and conversion post nothing timed within the first interval; the reporter's end closes both again.
    const std::string seen = listener.Take();
    EXPECT_EQ(seen.find_first_of("psd"), std::string::npos) << seen;
    EXPECT_EQ(seen.back(), 'f') << seen;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 'F'), 1) << seen; // the scan task's own would make two
    EXPECT_EQ(listener.mName, u"clip.mov");
}

TEST(CaptionProgressReporterTest, TimedNoticesShareOneIntervalAndCarryTheLatestStatus)
{
    NoticeListener listener;
    {
        ML::CaptionProgressReporter reporter(u"clip.mov", listener.mStation);
        reporter.ReportScanStarted();
        reporter.ReportScanProgress(0.5f);
        reporter.SetStatusText(u"Decoding");
        // The start is posted at once; the progress of 0.5 and the status text fall inside the
        // interval and are held back.
        EXPECT_EQ(listener.Take(), "S");

        std::this_thread::sleep_for(ML::CaptionProgressReporter::kMinimumInterval);
        // A total of zero posts nothing and does not use up the interval, as the next call still
        // gets through with 3 / 4 = 0.75. That notice starts a new interval, so the full 4 / 4 and
        // the scan's 0.9 are dropped.
        reporter.SetProgress(1, 0);
        reporter.SetProgress(3, 4);
        reporter.SetProgress(4, 4);
        reporter.ReportScanProgress(0.9f);
        EXPECT_FALSE(reporter.IsCanceled());
        EXPECT_EQ(listener.Take(), "d");
        // Take does not empty this list, so a single entry also shows that the earlier 0.5 was
        // never posted late.
        EXPECT_EQ(listener.mProgress, std::vector<float>{0.75f});
        EXPECT_EQ(listener.mStatus, u"Decoding");

        std::this_thread::sleep_for(ML::CaptionProgressReporter::kMinimumInterval);
        reporter.SetStatusText(u"Sorting");
        reporter.ReportScanFinished();
        reporter.Finish();
        // Three calls, three letters in their order. The two closing notices follow at once,
        // although the interval has only just been used.
        EXPECT_EQ(listener.Take(), "sFf");
    }
    // The end of the reporter posts both closing notices again, even after ReportScanFinished and
    // Finish have been called.
    EXPECT_EQ(listener.Take(), "Ff");
}
} // namespace
