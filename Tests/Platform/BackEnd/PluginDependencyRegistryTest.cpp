/*
 * Drives a registry of named values from its two sides. The owner loads it with SetDependencies
 * and reads it back with GetDependencies, while the plug-in side finds the same object through a
 * numeric ID and changes single values. Both work on one shared object, so edits made through the
 * ID show in the owner's next read. The ID has to be created before the lookup and is removed when
 * the plug-in side is done.
 */
#include "BackEnd/PluginDependencyRegistry.h"
#include "PluginSupport/CallbackInstanceID.h"

#include <gtest/gtest.h>

namespace
{
// What an importer makes for one plug-in call: the registry with the object model around it.
class Session final : public ZEP::Object<Session, BE::Utils::PluginDependencyRegistry, ZEP::IWeakReferenceCapable>
{
};

TEST(PluginDependencyRegistryTest, APlugInReachesTheRegistryByItsCallbackID)
{
    const ZEP::InterfaceRef<Session> session = ZEP::MakeObject<Session>();
    session->SetDependencies({{u"proxy", u"/media/proxy.mov"}, {u"sidecar", u"/media/a.xml"}}, true);
    const std::uint32_t id = ML::CreateUniqueCallbackInstanceID(ZEP::InterfaceRef<ZEP::ZEPUnknown>(session));

    // The suite side: from the ID to the interface, as a plug-in call does it.
    const ZEP::InterfaceRef<BE::IPluginDependencyRegistry> registry(ML::GetRefFromCallbackInstanceID(id));
    // The lookup yields a general reference that is turned into the registry interface. The lines
    // below dereference it, so the test stops here if that gave nothing.
    ASSERT_TRUE(registry);
    EXPECT_EQ(registry->GetRegisteredValue(u"proxy"), u"/media/proxy.mov");
    registry->SetRegisteredValue(u"audio", u"/media/a.wav");
    registry->SetRegisteredValue(u"proxy", u"/media/proxy2.mov");
    registry->RemoveRegisteredValue(u"sidecar");
    // Removing a name that was not registered must leave the other values alone. Reading a missing
    // name gives an empty string, as the next line shows.
    registry->RemoveRegisteredValue(u"never there");
    EXPECT_EQ(registry->GetRegisteredValue(u"sidecar"), u"");
    ML::RemoveIDFromInstanceIDMap(id);

    // Starts with an entry the registry does not hold, to show that GetDependencies replaces the
    // map's contents and does not add to them.
    BE::DependencyMap written{{u"stale", u"x"}};
    session->GetDependencies(written);
    EXPECT_EQ(written, (BE::DependencyMap{{u"audio", u"/media/a.wav"}, {u"proxy", u"/media/proxy2.mov"}}));
}

TEST(PluginDependencyRegistryTest, LoadingReplacesOrMerges)
{
    const ZEP::InterfaceRef<Session> session = ZEP::MakeObject<Session>();
    session->SetDependencies({{u"a", u"1"}, {u"b", u"2"}}, true);
    // With false the new values go over the old ones: "b" is in both and becomes 3, "a" stays and
    // "c" is added. With true, as below, "a", "b" and "c" all go.
    session->SetDependencies({{u"b", u"3"}, {u"c", u"4"}}, false);
    BE::DependencyMap merged;
    session->GetDependencies(merged);
    EXPECT_EQ(merged, (BE::DependencyMap{{u"a", u"1"}, {u"b", u"3"}, {u"c", u"4"}}));

    session->SetDependencies({{u"z", u"9"}}, true);
    BE::DependencyMap replaced;
    session->GetDependencies(replaced);
    EXPECT_EQ(replaced, (BE::DependencyMap{{u"z", u"9"}}));

    EXPECT_FALSE(session->GetTrackingFlag());
    session->SetTrackingFlag(true);
    EXPECT_TRUE(session->GetTrackingFlag());
}
} // namespace
