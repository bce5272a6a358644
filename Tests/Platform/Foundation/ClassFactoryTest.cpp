/*
 * Registers small classes with the class factory and creates them again by ID, checking interface
 * lookup, unknown IDs, replacement, exceptions and nested creation. The factory is reached through
 * static calls and nothing here removes a registration, so each test that needs the greeter
 * registers it again with a value of its own.
 */
#include "Foundation/ClassFactory.h"

#include <gtest/gtest.h>

namespace
{
struct IGreeter : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IGreeter, ZEP::ZEPUnknown, "{3E0C5D7A-8B21-4F6A-9C3D-5A7B1E2F4C60}")
    virtual int Greet() = 0;
};

// Greeter does not list this interface, so asking a greeter for it has to give an empty reference.
struct IUnoffered : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IUnoffered, ZEP::ZEPUnknown, "{9A4B6C2D-1E3F-4A5B-8C7D-6E5F4A3B2C1D}")
};

class Greeter final : public ZEP::Object<Greeter, IGreeter>
{
public:
    explicit Greeter(int inValue) : mValue(inValue) {}
    int Greet() override { return mValue; }

private:
    int mValue;
};

constexpr ZEP::Guid kGreeterClassID = ZEP::Guid::FromString("{0D6E1F2A-3B4C-4D5E-9F60-718293A4B5C6}");
constexpr ZEP::Guid kFailingClassID = ZEP::Guid::FromString("{1F2E3D4C-5B6A-4978-8695-A4B3C2D1E0F9}");

void CreateGreeter(ZEP::InterfaceRef<ZEP::ZEPUnknown>& outInstance, int inValue)
{
    // Hands the object over as ZEPUnknown; the caller names the interface it wants when it creates
    // the instance.
    outInstance = ZEP::InterfaceRef<ZEP::ZEPUnknown>(ZEP::MakeObject<Greeter>(inValue));
}

TEST(ClassFactoryTest, CreatesARegisteredClassByItsIDUnderTheInterfaceAsked)
{
    ZEP::ClassFactory::RegisterZEPClass(kGreeterClassID, "kGreeterClassID", "test::Greeter", ZEP::ZEPGetClassCategories,
                                        [](auto& outInstance) { CreateGreeter(outInstance, 7); });

    const auto greeter = ZEP::CreateClassInstanceRef<IGreeter>(kGreeterClassID);
    ASSERT_TRUE(greeter);
    EXPECT_EQ(greeter->Greet(), 7);
    EXPECT_FALSE(ZEP::CreateClassInstanceRef<IUnoffered>(kGreeterClassID)) << "an interface the class lacks";

    const auto registration = ZEP::ClassFactory::FindClass(kGreeterClassID);
    ASSERT_TRUE(registration);
    EXPECT_EQ(registration->idName, "kGreeterClassID");
    EXPECT_EQ(registration->className, "test::Greeter");
    EXPECT_TRUE(registration->categories().empty());
}

TEST(ClassFactoryTest, AnUnknownClassGivesAnEmptyReference)
{
    // No test may register this ID, since a registration made in one test can still be there in
    // the next.
    constexpr ZEP::Guid kUnknown = ZEP::Guid::FromString("{7B8C9DAE-BFC0-41D2-A3E4-F5061728394A}");
    EXPECT_FALSE(ZEP::CreateClassInstanceRef(kUnknown));
    EXPECT_FALSE(ZEP::ClassFactory::FindClass(kUnknown));
}

TEST(ClassFactoryTest, ASecondRegistrationReplacesTheFirst)
{
    // The two registrations differ only in their value, 1 or 2, so Greet() tells which create
    // function ran.
    ZEP::ClassFactory::RegisterZEPClass(kGreeterClassID, "kGreeterClassID", "test::Greeter", ZEP::ZEPGetClassCategories,
                                        [](auto& outInstance) { CreateGreeter(outInstance, 1); });
    ZEP::ClassFactory::RegisterZEPClass(kGreeterClassID, "kGreeterClassID", "test::Greeter", ZEP::ZEPGetClassCategories,
                                        [](auto& outInstance) { CreateGreeter(outInstance, 2); });
    EXPECT_EQ(ZEP::CreateClassInstanceRef<IGreeter>(kGreeterClassID)->Greet(), 2);
}

TEST(ClassFactoryTest, TheCreateFunctionsExceptionReachesTheCaller)
{
    ZEP::ClassFactory::RegisterZEPClass(kFailingClassID, "kFailingClassID", "test::Failing", ZEP::ZEPGetClassCategories,
                                        [](auto&) { throw ZEP::InterfaceNotFoundException(); });
    // A failing create function must stay distinct from an unknown ID, which gives an empty
    // reference without throwing.
    EXPECT_THROW(ZEP::CreateClassInstanceRef(kFailingClassID), ZEP::InterfaceNotFoundException);
}

TEST(ClassFactoryTest, ACreateFunctionMayCreateAnotherClass)
{
    constexpr ZEP::Guid kOuterClassID = ZEP::Guid::FromString("{2A3B4C5D-6E7F-4081-92A3-B4C5D6E7F809}");
    ZEP::ClassFactory::RegisterZEPClass(kGreeterClassID, "kGreeterClassID", "test::Greeter", ZEP::ZEPGetClassCategories,
                                        [](auto& outInstance) { CreateGreeter(outInstance, 3); });
    // This create function calls the factory again while the outer creation is still under way.
    // The greeter's 3 then has to come out through both calls, although the caller named only the
    // outer ID.
    ZEP::ClassFactory::RegisterZEPClass(
        kOuterClassID, "kOuterClassID", "test::Outer", ZEP::ZEPGetClassCategories,
        [](auto& outInstance) { outInstance = ZEP::CreateClassInstanceRef(kGreeterClassID); });
    const auto greeter = ZEP::CreateClassInstanceRef<IGreeter>(kOuterClassID);
    ASSERT_TRUE(greeter) << "the factory held a lock while it ran a create function";
    EXPECT_EQ(greeter->Greet(), 3);
}
} // namespace
