/*
 * Registers handlers under names and looks them up again, to pin down how the registry decides
 * what a name finds. Names match only when spelt alike, a later registration replaces an earlier
 * one, and the registry holds just a weak reference, so the caller must keep the handler alive.
 */
#include "MediaLayer/MediaAcceleratorDatabase.h"

#include <gtest/gtest.h>

namespace
{
class Handler final : public ZEP::Object<Handler, ML::IMediaAcceleratorCopy>
{
public:
    noxcore::Result ReattachAccelerator(const UTF16String&, const UTF16String&) override { return 0; }
};

ZEP::InterfaceRef<ML::IMediaAcceleratorCopy> Find(const UTF16String& inName)
{
    return ML::MediaAcceleratorDatabase::FindAcceleratorHandler(inName);
}

void Register(const UTF16String& inName, const ZEP::InterfaceRef<Handler>& inHandler)
{
    ML::MediaAcceleratorDatabase::RegisterAcceleratorHandler(inName,
                                                             ZEP::WeakRef<ML::IMediaAcceleratorCopy>(inHandler));
}

TEST(MediaAcceleratorDatabaseTest, FindsTheLatestLivingHandlerOfAName)
{
    auto first = ZEP::MakeObject<Handler>();
    auto second = ZEP::MakeObject<Handler>();
    Register(u"Proxy", first);
    EXPECT_EQ(Find(u"Proxy"), first);
    EXPECT_FALSE(Find(u"proxy")) << "names are compared as they are spelt";

    Register(u"Proxy", second);
    EXPECT_EQ(Find(u"Proxy"), second);

    // Being registered keeps nothing alive.
    second.Reset();
    // There is no fallback to first, which is still alive: registering second took its place for
    // good.
    EXPECT_FALSE(Find(u"Proxy"));

    // first is still alive here, so it is the empty name itself that finds nothing.
    Register(u"", first);
    EXPECT_FALSE(Find(u""));
}
} // namespace
