#include "ML/Inc/Importer/ImporterMessages.h"

#include "BackEnd/MediaInfo.h"
#include "Messaging/StationUtils.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{
class RecordingListener final : public ZEP::Listener
{
public:
    explicit RecordingListener(const ZEP::StationID& inStation) { ZEP::StationUtils::AddListener(inStation, this); }
    ~RecordingListener() override { StopListening(); }
    void HandleMessage(const ZEP::Message& inMessage) override { mReceived.push_back(inMessage.GetMessageID()); }
    std::vector<ZEP::MessageID> mReceived;
};
} // namespace

TEST(ImporterMessagesTest, AProgressCloneCarriesItsIDAndFields)
{
    const ML::IndexingProgress original(u"clip.mov", 0.25f);
    const std::unique_ptr<ZEP::Message> clone = original.Clone();
    const auto* progress = ZEP::MessageCast<ML::IndexingProgress>(*clone);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->mTitle, u"clip.mov");
    EXPECT_EQ(progress->mProgress, 0.25f);

    const ML::IndexingFailed failed(u"clip.mov", noxcore::MakeResult(0xA0070065));
    EXPECT_EQ(ZEP::MessageCast<ML::IndexingFailed>(*failed.Clone())->mResult, noxcore::MakeResult(0xA0070065));
}

// Each class has an ID of its own, or a receiver would read one class's fields as another's.
TEST(ImporterMessagesTest, EveryClassHasItsOwnID)
{
    const std::set<ZEP::MessageID> ids{ML::IndexingStarted::ID(),        ML::IndexingProgress::ID(),
                                       ML::IndexingFailed::ID(),         ML::IndexingFinished::ID(),
                                       ML::IndexingRefreshMessage::ID(), BE::MediaInfoChangedMessage::ID()};
    EXPECT_EQ(ids.size(), 6u);
}

TEST(ImporterMessagesTest, ARefreshReachesOnlyTheStationItWasPostedTo)
{
    const ZEP::StationID requester = ZEP::StationRegistry::RegisterUniqueStation();
    const ZEP::StationID bystander = ZEP::StationRegistry::RegisterUniqueStation();
    RecordingListener atRequester(requester);
    RecordingListener atBystander(bystander);

    ASSERT_TRUE(ZEP::StationUtils::PostMessageToUIThread(requester, ML::IndexingRefreshMessage(), false));
    ZEP::StationUtils::FlushPostedMessagesOnUIThread();

    EXPECT_EQ(atRequester.mReceived, std::vector<ZEP::MessageID>{ML::IndexingRefreshMessage::ID()});
    EXPECT_TRUE(atBystander.mReceived.empty());
    ZEP::StationRegistry::DisposeStation(requester);
    ZEP::StationRegistry::DisposeStation(bystander);
}
