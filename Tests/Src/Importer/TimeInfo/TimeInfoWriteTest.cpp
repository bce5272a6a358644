// Setting an opened file's time information: what changes goes into its XMP and its members, what is already there
// queues nothing, and an XMP that could not be loaded is never written over.
#include "TimeInfoTestSupport.h"

#include "ML/Inc/Importer/MetadataManager.h"
#include "Messaging/StationUtils.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace TimeInfoTests
{
namespace
{
// Opens wave files whose XMP is known, calls SetTimeInfo on the importer and checks the count of
// pending writes, the XMP read back and the importer's own values. SetTimeInfo may leave a write
// queued after it returns, so the fixture drains the queue before the base class cleans up.
// HourOnTapeA and SetHourOnTape describe the same values, one as a document and one as a call, and
// the test that expects no write depends on that match.
constexpr FrameRate kPAL = noxmediatypes::kFrameRate_VideoPAL;

class TimeInfoWriteTest : public TimeInfoTest
{
protected:
    /// The XMP that SetTimeInfo writes for a start of one hour at 25 frames a second on tape "A".
    static SXMPMeta HourOnTapeA()
    {
        // Has to agree with SetHourOnTape: 90000 frames at 25 a second are the 01:00:00:00 written
        // here.
        SXMPMeta xmp = SavedDocument();
        SetTimeBase(xmp, 25, 1);
        SetTimecode(xmp, "startTimecode", "01:00:00:00");
        xmp.SetProperty(kXMP_NS_DM, "tapeName", "A");
        return xmp;
    }

    static std::int32_t SetHourOnTape(ML::FileImporter& inImporter, const UTF16String& inTape)
    {
        // The invalid time says that no alternate start is given, which differs from giving one of
        // zero.
        return inImporter.SetTimeInfo({}, FramesAt(90000, kPAL), noxmediatypes::kTime_Invalid, inTape, u"", u"", kPAL,
                                      false);
    }

    // A field that is not there leaves the text empty, so the comparison in the test fails and
    // shows it.
    static std::string StartText(const SXMPMeta& inXMP, const char* inField)
    {
        std::string text;
        inXMP.GetStructField(kXMP_NS_DM, "startTimecode", kXMP_NS_DM, inField, &text, nullptr);
        return text;
    }

    /// Lets the queued writes finish before the test's folder goes.
    void TearDown() override
    {
        std::atomic<bool> done = false;
        ML::MetadataManager::FlushPendingWrites([&done] { done = true; });
        // A write that never finishes fails the test after ten seconds instead of hanging the run.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done && std::chrono::steady_clock::now() < deadline)
        {
            // The loop occupies this thread, so messages posted to the UI thread have to be run
            // from inside it, or anything that waits for them would stand still.
            ZEP::StationUtils::FlushPostedMessagesOnUIThread();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(done);
        // Terminated only after the flush, with one more round of messages for what is still
        // posted, and all of it before the base class tears down what the tests used.
        ML::MetadataManager::Terminate();
        ZEP::StationUtils::FlushPostedMessagesOnUIThread();
        TimeInfoTest::TearDown();
    }
};

TEST_F(TimeInfoWriteTest, ValuesThatTheXMPHoldsAlreadyQueueNothing)
{
    const Opened opened = Open(WaveWithXMP("clip.wav", HourOnTapeA()));
    ASSERT_GE(opened.mResult, 0);
    EXPECT_EQ(SetHourOnTape(*opened.mImporter, u"A"), ML::kResultImporterSuccess);
    EXPECT_EQ(ML::MetadataManager::GetPendingWriteCount(), 0u);
}

TEST_F(TimeInfoWriteTest, NewValuesGoIntoTheXMPAndTheMembers)
{
    const Opened opened = Open(WaveWithXMP("clip.wav", SavedDocument()));
    ASSERT_GE(opened.mResult, 0);
    // Twelve frames past the hour, so the text has to end in :12 and the start has to be frame
    // 90012.
    ASSERT_GE(opened.mImporter->SetTimeInfo({}, FramesAt(90000 + 12, kPAL), noxmediatypes::kTime_Invalid, u"B 7", u"",
                                            u"logged", kPAL, false),
              0);

    MF::BinaryData packet;
    // Read through the importer straight after the call, with no flush between, so the new values
    // must be visible while a write may still be queued.
    ASSERT_EQ(opened.mImporter->ReadXMPBinary(packet), 0);
    const std::string text = packet.AsText();
    const SXMPMeta xmp(text.data(), text.size());
    EXPECT_EQ(StartText(xmp, "timeValue"), "01:00:00:12");
    EXPECT_EQ(StartText(xmp, "timeFormat"), "25Timecode");
    std::string value;
    EXPECT_TRUE(xmp.GetProperty(kXMP_NS_DM, "startTimeScale", &value, nullptr) && value == "25") << value;
    EXPECT_TRUE(xmp.GetProperty(kXMP_NS_DM, "startTimeSampleSize", &value, nullptr) && value == "1") << value;
    EXPECT_TRUE(xmp.GetProperty(kXMP_NS_DM, "tapeName", &value, nullptr) && value == "B 7") << value;
    // Nothing was said of an alternate start, and nothing is written for it.
    EXPECT_FALSE(xmp.DoesPropertyExist(kXMP_NS_DM, "altTimecode"));

    EXPECT_EQ(opened.mImporter->GetOrigTime(), FramesAt(90012, kPAL));
    EXPECT_EQ(opened.mImporter->GetOrigReel(), u"B 7");
    EXPECT_EQ(opened.mImporter->GetLogComment(), u"logged");
    EXPECT_FALSE(opened.mImporter->GetUseAlternateStart());
}

TEST_F(TimeInfoWriteTest, AFileWhosePacketDoesNotReadAsXMPIsNotWrittenOver)
{
    const UTF16String path = WaveWithXMP("clip.wav", SavedDocument());
    {
        SXMPFiles file;
        ASSERT_TRUE(file.OpenFile(noxcore::utility::UTF16to8(path), kXMP_UnknownFile, kXMPFiles_OpenForUpdate));
        file.PutXMP(std::string_view("<x:xmpmeta xmlns:x='adobe:ns:meta/'><unclosed"));
        file.CloseFile();
    }
    // Taken before the open, so the comparison at the end covers both opening the file and the
    // refused change.
    const std::string before = ReadText(noxcore::utility::UTF16to8(path));
    const Opened opened = Open(path);
    ASSERT_GE(opened.mResult, 0);

    // The open succeeds in spite of the broken packet; it is the change that is refused, and
    // nothing is queued.
    EXPECT_EQ(SetHourOnTape(*opened.mImporter, u"A"), noxcore::kResultBusy);
    EXPECT_EQ(ML::MetadataManager::GetPendingWriteCount(), 0u);
    EXPECT_EQ(ReadText(noxcore::utility::UTF16to8(path)), before);
}
} // namespace
} // namespace TimeInfoTests
