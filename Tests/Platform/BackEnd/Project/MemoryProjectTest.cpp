// The in-memory project model: a clip's time mapping, and the walks from a track item to what it uses.
#include "BackEnd/Project/MemoryProject.h"
#include "BackEnd/Project/ProjectUtils.h"
#include "MediaFramework/MediaType.h"

#include <gtest/gtest.h>

namespace
{
using noxmediatypes::TickTime;

TEST(MemoryProjectTest, AClipMapsItemTimeToSourceTimeAndBack)
{
    // mNumerator over mDenominator is the speed. mRelative counts from the start of the item, and
    // mSource is the matching time in the medium.
    struct Case
    {
        const char* mName;
        std::int64_t mNumerator;
        std::int64_t mDenominator;
        std::int64_t mRelative;
        std::int64_t mSource;
    };
    // Source time is the in point plus relative time times speed. For two thirds that is 1000 +
    // 300 * 2 / 3 = 1200, and back (1200 - 1000) * 3 / 2 = 300. The rows divide without a
    // remainder, so one pair of numbers can check both directions. A numerator of 0 would make the
    // way back a division by zero, so it counts as speed 1.
    const Case cases[] = {
        {"normal speed", 1, 1, 250, 1250},
        {"double speed", 2, 1, 250, 1500},
        {"two thirds", 2, 3, 300, 1200},
        {"before the item", 1, 2, -10, 995},
        {"no speed is normal speed", 0, 1, 250, 1250},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.mName);
        const BE::MemoryClip clip(TickTime(1000), each.mNumerator, each.mDenominator);
        EXPECT_EQ(clip.ToSourceTime(TickTime(each.mRelative)), TickTime(each.mSource));
        EXPECT_EQ(clip.ToRelativeTime(TickTime(each.mSource)), TickTime(each.mRelative));
    }
    // Between two ticks of item time, the earlier one; far beyond 64 bits, the largest time.
    EXPECT_EQ(BE::MemoryClip(TickTime(0), 3, 1).ToRelativeTime(TickTime(7)), TickTime(2));
    // -7 / 3 is about -2.33. Rounding down gives -3, where C++ integer division would cut to -2.
    EXPECT_EQ(BE::MemoryClip(TickTime(0), 3, 1).ToRelativeTime(TickTime(-7)), TickTime(-3));
    // Half the largest value times 4 does not fit in 64 bits, so the result stops at the maximum
    // and does not wrap to a negative time.
    EXPECT_EQ(BE::MemoryClip(TickTime(0), 4, 1).ToSourceTime(TickTime(INT64_MAX / 2)), TickTime(INT64_MAX));
}

TEST(MemoryProjectTest, OnlyAClipItemLeadsToAClipAndItsContent)
{
    const auto media = ZEP::MakeObject<BE::MemoryMedia>(BE::MemoryMedia::Fields{.displayPath = u"/media/a.wav"});
    const auto masterClip = BE::MemoryMasterClip::ForMedia(u"a", media);
    auto sequence = ZEP::MakeObject<BE::MemorySequence>(u"Edit", noxmediatypes::kFrameRate_VideoPAL);
    const auto track = sequence->AddTrack(MF::kMediaType_Audio);
    // The item runs from 0 to 10 on the track, and the last argument is the clip's in point, which
    // is checked below as 5.
    const ZEP::InterfaceRef<BE::ITrackItem> item = track->AddClip(masterClip, TickTime(0), TickTime(10), TickTime(5));
    // Made directly and without a clip, so both lookups must come back empty for it.
    const ZEP::InterfaceRef<BE::ITrackItem> transition =
        ZEP::MakeObject<BE::MemoryTrackItem>(TickTime(8), TickTime(12));

    EXPECT_EQ(BE::TrackItemUtils::GetMasterClip(item), masterClip);
    EXPECT_EQ(BE::TrackItemUtils::GetClip(item)->GetInPoint(), TickTime(5));
    EXPECT_FALSE(BE::TrackItemUtils::GetMasterClip(transition));
    EXPECT_FALSE(BE::TrackItemUtils::GetClip(transition));
    // An empty item is accepted and gives an empty result, so callers can chain the lookup without
    // a test of their own.
    EXPECT_FALSE(BE::TrackItemUtils::GetMasterClip({}));

    EXPECT_EQ(BE::MasterClipUtils::GetContentType(masterClip), BE::MasterClipContentType::Media);
    EXPECT_EQ(BE::MasterClipUtils::GetMedia(masterClip), media);
    EXPECT_FALSE(BE::MasterClipUtils::GetMediaMetaData(masterClip)); // offline: no opened medium
    const auto nested = BE::MemoryMasterClip::ForSequence(sequence);
    EXPECT_EQ(BE::MasterClipUtils::GetContentType(nested), BE::MasterClipContentType::Sequence);
    EXPECT_EQ(BE::MasterClipUtils::GetSequence(nested)->GetName(), u"Edit");
    // The video group exists although just an audio track was added; it simply holds no tracks.
    EXPECT_FALSE(sequence->GetTrackGroup(MF::kMediaType_Video)->GetTracks().size());
    // An empty Guid names no media type, so no track is made and the returned reference is empty.
    EXPECT_FALSE(sequence->AddTrack(noxcore::utility::Guid()));
}
} // namespace
