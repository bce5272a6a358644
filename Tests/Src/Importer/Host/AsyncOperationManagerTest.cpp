#include "Importer/Host/AsyncOperationManager.h"

#include <gtest/gtest.h>

namespace
{
using IntakeHub::AsyncOperationManager;

struct IProbe : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IProbe, ZEP::ZEPUnknown, "{43360bc3-0edd-46b1-8f96-d655e5c2b761}")
};

int sLivingProbes = 0;

class Probe final : public ZEP::Object<Probe, IProbe>
{
public:
    Probe() { ++sLivingProbes; }
    ~Probe() override { --sLivingProbes; }
};

ZEP::InterfaceRef<ZEP::ZEPUnknown> NewProbe()
{
    return ZEP::InterfaceRef<ZEP::ZEPUnknown>(ZEP::MakeObject<Probe>());
}
} // namespace

TEST(AsyncOperationManagerTest, IDsStartAtOneForEveryNewManager)
{
    {
        const auto manager = AsyncOperationManager::Instance();
        EXPECT_EQ(manager->GetNextOperationID(), 1);
        EXPECT_EQ(manager->GetNextOperationID(), 2);
        EXPECT_EQ(AsyncOperationManager::Instance()->GetNextOperationID(), 3) << "Instance() is one manager";
    }
    EXPECT_EQ(AsyncOperationManager::Instance()->GetNextOperationID(), 1) << "the last release ends the manager";
}

TEST(AsyncOperationManagerTest, AnIDInUseKeepsItsFirstObject)
{
    const auto manager = AsyncOperationManager::Instance();
    const auto first = NewProbe();
    const auto second = NewProbe();

    EXPECT_EQ(manager->AddOperation(7, first), 0);
    EXPECT_EQ(static_cast<std::uint32_t>(manager->AddOperation(7, second)), 0xA00F0001u);
    EXPECT_EQ(manager->FindOperation(7), first);
    EXPECT_FALSE(manager->FindOperation(8));

    EXPECT_EQ(manager->RemoveOperation(7), 0);
    EXPECT_FALSE(manager->FindOperation(7));
    EXPECT_EQ(manager->RemoveOperation(99), 0) << "an ID never added is no error";
}

TEST(AsyncOperationManagerTest, RegistrationHoldsTheObjectUntilRemovedOrTheManagerEnds)
{
    {
        const auto manager = AsyncOperationManager::Instance();
        manager->AddOperation(1, NewProbe());
        manager->AddOperation(2, NewProbe());
        EXPECT_EQ(sLivingProbes, 2);
        manager->RemoveOperation(1);
        EXPECT_EQ(sLivingProbes, 1);
    }
    EXPECT_EQ(sLivingProbes, 0);
}
