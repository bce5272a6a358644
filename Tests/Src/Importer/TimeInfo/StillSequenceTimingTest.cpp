// The frame rate of a numbered still sequence, worked out through the factory from the timecodes that the plug-in
// tells for its first and last files. The files span a drop-frame minute: 00;00;59;28 to 00;01;00;02 is two frames
// at 29.97 drop frame (the labels 00 and 01 of the minute are skipped), four at 29.97 and 30 without drop frame,
// more at 50 and above and fewer than none at 23.976, 24 and 25, so only 29.97 drop frame fits three files. Every
// separator is ";", as a drop-frame text must be for its four fields to be kept.
#include "TimeInfoTestSupport.h"

#include "IntakeHub/IntakeHub.h"
#include "ML/Inc/Importer/ImporterFactory.h"

namespace TimeInfoTests
{
namespace
{
class StillSequenceTimingTest : public TimeInfoTest
{
protected:
    void SetUp() override
    {
        TimeInfoTest::SetUp();
        // The factory's pool lives from start-up to shutdown.
        ASSERT_EQ(IntakeHub::Initialize(), 0);
        // Each file is one still image, which takes the rate that it is opened at.
        WriteInfo<std::uint8_t>(Plugin(), offsetof(imFileInfoRec8, isStill), 1);
        WriteInfo<std::int32_t>(Plugin(), offsetof(imFileInfoRec8, vidDuration), 1);
        Plugin().SetResult(kImpSelGetTimeInfo, kImpErrNone);
    }
    void TearDown() override
    {
        IntakeHub::Shutdown();
        TimeInfoTest::TearDown();
    }

    /// The timecode that the plug-in tells on its next time-information call.
    void QueueTimecode(const std::string& inText)
    {
        Plugin().QueueWrite(kImpSelGetTimeInfo, 2, offsetof(ImporterTimeInfoRecord, origTimecode), inText.c_str(),
                            static_cast<std::uint32_t>(inText.size() + 1));
    }

    FrameRate RateOfSequence(const UTF16String& inFirstFile, FrameRate inGivenRate)
    {
        bool oneGroup = false;
        MF::BinaryData settings;
        BE::DependencyMap information;
        ZEP::InterfaceRef<BE::IMediaInfo> sequence;
        EXPECT_GE(ML::ImporterFactory::GetInstance()->CreateMediaInfo(inFirstFile, inGivenRate, inGivenRate, {}, {},
                                                                      true, oneGroup, sequence, settings, information,
                                                                      true, false),
                  0);
        FrameRate rate;
        if (const ZEP::InterfaceRef<BE::IVideoSource> video(sequence ? sequence->GetStreams(MF::kMediaType_Video, 0)
                                                                     : nullptr);
            video)
            video->GetFrameRate(rate);
        return rate;
    }
};

TEST_F(StillSequenceTimingTest, TheTimecodesOfTheFirstAndLastFilesGiveTheSequencesRate)
{
    const UTF16String first = AddFile("shot_001.tst");
    AddFile("shot_002.tst");
    AddFile("shot_003.tst");
    // The last file is opened before the first.
    QueueTimecode("00;01;00;02");
    QueueTimecode("00;00;59;28");

    EXPECT_EQ(RateOfSequence(first, noxmediatypes::kFrameRate_Zero), noxmediatypes::kFrameRate_VideoNTSC);
}
} // namespace
} // namespace TimeInfoTests
