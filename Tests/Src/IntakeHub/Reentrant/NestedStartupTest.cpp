// A start-up step that starts the library again on the same thread: here the initialisation of a plug-in that the
// first start-up loads. A program of its own, because plug-ins are loaded by the first start-up of a process.
#include "IntakeHub/IntakeHub.h"

#include "Importer/Host/AsyncOperationManager.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

namespace
{
TEST(NestedStartupTest, AStartUpFromInsideStartUpKeepsItsOwnCount)
{
    char folder[] = "/tmp/intakehub-nested-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::filesystem::path plugin = std::filesystem::path(folder) / "libReentrantPlugin.so";
    std::filesystem::copy_file(INTAKEHUB_TEST_PLUGIN_DIR "/libReentrantPlugin.so", plugin);
    setenv("INTAKEHUB_PLUGIN_PATH", folder, 1);

    ASSERT_EQ(IntakeHub::Initialize(), 0);

    void* library = dlopen(plugin.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr) << "start-up did not load the plug-in";
    const auto nestedStartUps = reinterpret_cast<std::int32_t (*)()>(dlsym(library, "ReentrantPluginNestedStartUps"));
    ASSERT_NE(nestedStartUps, nullptr);
    const std::int32_t nested = nestedStartUps();
    ASSERT_GE(nested, 1);
    dlclose(library);

    // The nested start-ups are counted: their shutdowns leave the outer start-up's services running.
    const auto first = IntakeHub::AsyncOperationManager::Instance()->GetNextOperationID();
    for (std::int32_t i = 0; i < nested; ++i)
        ASSERT_EQ(IntakeHub::Shutdown(), 0);
    EXPECT_EQ(IntakeHub::AsyncOperationManager::Instance()->GetNextOperationID(), first + 1);

    ASSERT_EQ(IntakeHub::Shutdown(), 0);
    EXPECT_EQ(IntakeHub::AsyncOperationManager::Instance()->GetNextOperationID(), 1);

    unsetenv("INTAKEHUB_PLUGIN_PATH");
    std::filesystem::remove_all(folder);
}
} // namespace
