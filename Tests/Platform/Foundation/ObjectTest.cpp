/*
 * Checks the lifetime and interface lookup of reference-counted objects through two small classes,
 * Square and Plain. The tests create objects with MakeObject, convert references from one
 * interface to another, and read a shared count of living objects to see when destruction happens.
 * That count is exact, so each test has to let go of its objects before the next one starts.
 */
#include "Foundation/Object.h"
#include "Foundation/Singleton.h"

#include <gtest/gtest.h>

namespace
{
struct IShape : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IShape, ZEP::ZEPUnknown, "{0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0}")
    virtual int Corners() = 0;
};

struct ISquare : IShape
{
    ZEP_INTERFACE(ISquare, IShape, "{1A2B3C4D-5E6F-4A8B-9C0D-1E2F3A4B5C6D}")
    virtual int Side() = 0;
};

struct IColoured : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IColoured, ZEP::ZEPUnknown, "{2B3C4D5E-6F70-4B9C-8D1E-2F3A4B5C6D7E}")
    virtual int Colour() = 0;
};

struct IOther : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IOther, ZEP::ZEPUnknown, "{4D5E6F70-8192-4DBE-8F30-4B5C6D7E8F90}")
};

// Constructors of Square and Plain raise this and their destructors lower it. A reference leaked
// by one test would make the exact counts of a later one fail.
int sLiving = 0;

// IShape is not in this list, yet the lookups below expect to find it as the base of ISquare.
class Square final : public ZEP::Object<Square, ISquare, IColoured, ZEP::IWeakReferenceCapable>
{
public:
    ZEP_CLASS_ID("{3C4D5E6F-7081-4CAD-9E2F-3A4B5C6D7E8F}")
    Square() { ++sLiving; }
    ~Square() override { --sLiving; }
    int Corners() override { return 4; }
    int Side() override { return 3; }
    int Colour() override { return 7; }
};
} // namespace

TEST(ObjectTest, LookupAnswersInterfacesTheirBasesAndTheClass)
{
    ZEP::InterfaceRef<ISquare> square = ZEP::MakeObject<Square>();
    EXPECT_EQ(ZEP::InterfaceRef<IShape>(square)->Corners(), 4);
    EXPECT_EQ(ZEP::InterfaceRef<IColoured>(square)->Colour(), 7);
    // Goes from a second, unrelated interface back to the concrete class, so the lookup must reach
    // the whole object from either side.
    EXPECT_EQ(ZEP::InterfaceRef<Square>(ZEP::InterfaceRef<IColoured>(square))->Side(), 3);
    EXPECT_TRUE(ZEP::InterfaceRef<ZEP::ZEPUnknown>(square));
}

TEST(ObjectTest, MissingInterfaceLeavesTheReferenceEmptyAndDereferenceThrows)
{
    ZEP::InterfaceRef<IShape> shape = ZEP::MakeObject<Square>();
    ZEP::InterfaceRef<IOther> other(shape);
    EXPECT_FALSE(other);
    EXPECT_THROW(other.operator->(), ZEP::NullInterfaceException);
    void* raw = nullptr;
    EXPECT_EQ(shape->QueryInterfaceRaw(IOther::kIID, &raw), ZEP::kResultNoInterface);
}

TEST(ObjectTest, LastReleaseDestroysAndWeakReferencesGoEmpty)
{
    ZEP::WeakRef<IShape> weak;
    {
        ZEP::InterfaceRef<IShape> shape = ZEP::MakeObject<Square>();
        const ZEP::InterfaceRef<IShape> copy = shape;
        weak = ZEP::WeakRef<IShape>(shape);
        shape.Reset();
        // The copy is the last owner now.
        EXPECT_EQ(weak.Lock()->Corners(), 4);
        EXPECT_EQ(copy->Corners(), 4);
        EXPECT_EQ(sLiving, 1);
    }
    EXPECT_EQ(sLiving, 0);
    EXPECT_FALSE(weak.Lock());
}

// Leaves out IWeakReferenceCapable, which Square lists, so the singleton slot is tested with both
// sorts of class.
class Plain final : public ZEP::Object<Plain, IShape>
{
public:
    Plain() { ++sLiving; }
    ~Plain() override { --sLiving; }
    int Corners() override { return 0; }
};

TEST(ObjectTest, LazySingletonOfAClassWithoutWeakLookupIsStillShared)
{
    ZEP::LazySingleton<Plain> slot;
    auto first = slot.Instance();
    EXPECT_EQ(slot.Instance(), first);
    EXPECT_EQ(sLiving, 1);
}

TEST(ObjectTest, LazySingletonIsSharedWhileHeldAndRebuiltAfterwards)
{
    ZEP::LazySingleton<Square> slot;
    auto first = slot.Instance();
    EXPECT_EQ(slot.Instance(), first);
    EXPECT_EQ(sLiving, 1);
    // Dropping the caller's reference destroys the object, so the slot itself must not keep it
    // alive.
    first.Reset();
    EXPECT_EQ(sLiving, 0);
    EXPECT_FALSE(slot.Existing());
    auto second = slot.Instance();
    EXPECT_EQ(sLiving, 1);
}
