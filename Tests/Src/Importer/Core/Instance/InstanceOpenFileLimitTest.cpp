// Many importer instances under a small limit of open descriptors: the open-file manager has idle instances quiet
// their plug-in files, so that every instance can be held and reopened.
#include "InstanceTestSupport.h"

#include <sys/resource.h>

#include <fstream>

namespace
{
/// Lowers the soft limit of open descriptors for a scope.
class ScopedDescriptorLimit
{
public:
    explicit ScopedDescriptorLimit(rlim_t inLimit)
    {
        ::getrlimit(RLIMIT_NOFILE, &mPrevious);
        rlimit lowered = mPrevious;
        lowered.rlim_cur = std::min(inLimit, mPrevious.rlim_max);
        mSet = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~ScopedDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &mPrevious); }
    bool IsSet() const { return mSet; }

private:
    rlimit mPrevious{};
    bool mSet = false;
};

TEST_F(InstanceTest, TenThousandInstancesAreHeldUnderALimitOf128Descriptors)
{
    constexpr int kInstances = 10000;
    constexpr rlim_t kDescriptorLimit = 128;
    const std::string media = mFolder + "/clip.tst";
    std::ofstream(media) << "media";
    Plugin().SetOpensRealFiles(true);
    std::int32_t mostOpenBefore = 0;
    const std::int32_t openBefore = Plugin().OpenFileCount(&mostOpenBefore);

    const ScopedDescriptorLimit limit(kDescriptorLimit);
    ASSERT_TRUE(limit.IsSet());
    std::vector<ZEP::InterfaceRef<ML::ImporterInstance>> instances;
    instances.reserve(kInstances);
    for (int index = 0; index < kInstances; ++index)
    {
        auto instance = MakeInstance(0, UTF16String(media.begin(), media.end()));
        ASSERT_EQ(instance->Open(), 0) << "instance " << index;
        instances.push_back(std::move(instance));
        if (index % 1000 == 0)
            Plugin().ForgetCalls();
    }
    std::int32_t mostOpen = 0;
    Plugin().OpenFileCount(&mostOpen);
    // The plug-in opens a file before the instance registers it, and the registration closes others: at most the
    // newest file is open beyond the manager's limit.
    EXPECT_LE(static_cast<std::uint64_t>(mostOpen - openBefore), MF::FileManager::GetOpenFileLimit() + 1);
    EXPECT_LE(MF::FileManager::GetOpenFileLimit(), kDescriptorLimit);

    // Every instance, quieted or not, opens again when it is used.
    for (int index = 0; index < kInstances; index += 997)
    {
        const ML::ImporterInstanceUnquieter period(AsInterface(instances[index]));
        EXPECT_EQ(period.GetResult(), ML::kInstanceResultSuccess) << "instance " << index;
        EXPECT_FALSE(instances[index]->IsFileClosed());
    }
    Plugin().ForgetCalls();
    instances.clear();
    EXPECT_EQ(Plugin().OpenFileCount(), openBefore) << "releasing the instances closes every descriptor";
}
} // namespace
