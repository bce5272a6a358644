/*
 * Checks the map that turns an object into a 32-bit callback ID and back. How an entry holds its
 * object depends on what the object offers: one with weak references may die while its ID exists,
 * and one without them is kept alive until the ID is removed. Whoever creates an ID must therefore
 * also remove it.
 */
#include "PluginSupport/CallbackInstanceID.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
struct IProbe : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IProbe, ZEP::ZEPUnknown, "{8A1B2C3D-4E5F-4061-8273-9A8B7C6D5E4F}")
};

class WeaklyHeld final : public ZEP::Object<WeaklyHeld, IProbe, ZEP::IWeakReferenceCapable>
{
public:
    // Answers the interface's method with the one in the Object base; without the qualifier the
    // call would recurse for ever.
    ZEP::InterfaceRef<ZEP::ReferenceBroker> GetWeakReference() override { return Object::GetWeakReference(); }
};

// Lacks IWeakReferenceCapable, the one difference from WeaklyHeld that decides how the map holds
// it.
class StronglyHeld final : public ZEP::Object<StronglyHeld, IProbe>
{
};
} // namespace

TEST(CallbackInstanceIDTest, AnIDFindsItsObjectOnlyWhileTheObjectLives)
{
    ZEP::InterfaceRef<ZEP::ZEPUnknown> object(ZEP::MakeObject<WeaklyHeld>());
    const std::uint32_t id = ML::CreateUniqueCallbackInstanceID(object);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(ML::GetRefFromCallbackInstanceID(id), object);

    object.Reset(); // the map does not keep it alive
    EXPECT_FALSE(ML::GetRefFromCallbackInstanceID(id));
    ML::RemoveIDFromInstanceIDMap(id);
}

TEST(CallbackInstanceIDTest, AnObjectWithoutWeakReferencesIsHeldUntilItsIDIsRemoved)
{
    ZEP::InterfaceRef<ZEP::ZEPUnknown> object(ZEP::MakeObject<StronglyHeld>());
    const std::uint32_t id = ML::CreateUniqueCallbackInstanceID(object);
    object.Reset();
    // The test has let go of its reference, so the map's own is what keeps the object alive.
    EXPECT_TRUE(ML::GetRefFromCallbackInstanceID(id));
    ML::RemoveIDFromInstanceIDMap(id);
    EXPECT_FALSE(ML::GetRefFromCallbackInstanceID(id));
    ML::RemoveIDFromInstanceIDMap(id); // removing twice is harmless
}

TEST(CallbackInstanceIDTest, IDsAreUniqueAndNeverZero)
{
    ZEP::InterfaceRef<ZEP::ZEPUnknown> object(ZEP::MakeObject<WeaklyHeld>());
    std::set<std::uint32_t> ids;
    for (int i = 0; i < 100; ++i)
        ids.insert(ML::CreateUniqueCallbackInstanceID(object));
    // One object yields 100 different IDs: a new one is made per call, not one per object, and
    // each has to be removed.
    EXPECT_EQ(ids.size(), 100u);
    EXPECT_FALSE(ids.contains(0));
    for (const std::uint32_t id : ids)
        ML::RemoveIDFromInstanceIDMap(id);
    // Zero is the ID of no object: a null reference gets it, and looking it up finds nothing.
    EXPECT_EQ(ML::CreateUniqueCallbackInstanceID({}), 0u);
    EXPECT_FALSE(ML::GetRefFromCallbackInstanceID(0));
}
