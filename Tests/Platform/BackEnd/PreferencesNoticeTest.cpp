// The notice that the back end posts when a preference takes a new value.
#include "BackEnd/Backend.h"
#include "BackEnd/PreferencesChanged.h"
#include "Messaging/StationUtils.h"

#include <gtest/gtest.h>

namespace
{
// Counts the matching notices on the preferences station for as long as it lives. It registers
// itself by pointer, so the destructor must stop listening before the object goes.
class NoticeCount final : public ZEP::Listener
{
public:
    NoticeCount() { ZEP::StationUtils::AddListener(ZEP::StationID(BE::kPreferencesChangedStationName), this); }
    ~NoticeCount() override { StopListening(); }
    void HandleMessage(const ZEP::Message& inMessage) override
    {
        // The cast lets through just the general preferences message, so another kind of message
        // on the station does not change the count.
        if (ZEP::MessageCast<BE::PreferencesGeneralChangedMessage>(inMessage))
            ++mCount;
    }
    /// The notices delivered since the last call.
    int Take()
    {
        // Notices are posted and not delivered on the spot. Without this flush the count would be
        // read before they arrive.
        ZEP::StationUtils::FlushPostedMessagesOnUIThread();
        return std::exchange(mCount, 0);
    }

private:
    int mCount = 0;
};

TEST(PreferencesNoticeTest, ANewValuePostsOneNoticeAndAnUnchangedOneNone)
{
    const ZEP::InterfaceRef<BE::IPreferences> preferences = BE::GetBackend()->GetPreferences();
    NoticeCount notices;
    // Clears what earlier changes may have left in the queue, so the counts below start from 0.
    notices.Take();

    ASSERT_TRUE(preferences->SetValue(BE::kPrefsGrowingFilesInterval, std::int32_t{30}));
    EXPECT_EQ(notices.Take(), 1);
    // SetValue still returns true here: the result says the value was accepted, not that it
    // changed.
    ASSERT_TRUE(preferences->SetValue(BE::kPrefsGrowingFilesInterval, std::int32_t{30}));
    EXPECT_EQ(notices.Take(), 0) << "the same value again is no change";
    EXPECT_EQ(preferences->SetValueFromText(BE::kPrefsEnableGrowingFiles, "false"), BE::PreferenceTextOutcome::Set);
    EXPECT_EQ(notices.Take(), 1) << "a value set from text is a change too";
    EXPECT_FALSE(preferences->SetValue("NoSuchPreference", std::int32_t{1}));
    EXPECT_THROW(preferences->SetValue(BE::kPrefsGrowingFilesInterval, true), BE::exSerializeableTypeMismatch);
    EXPECT_EQ(notices.Take(), 0) << "a refused value changes nothing";

    // Puts back 60 and true, which other tests in this process expect to find.
    preferences->SetValue(BE::kPrefsGrowingFilesInterval, std::int32_t{60});
    preferences->SetValue(BE::kPrefsEnableGrowingFiles, true);
}
} // namespace
