// The folders of the user and the registry stored in them.
#include "Foundation/DirectoryRegistry.h"
#include "Foundation/RegistryKey.h"

#include "Support/Environment.h"
#include "Support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

using namespace ZEP;
using noxcore::utility::UTF16to8;
using noxcore::utility::UTF8to16;

namespace
{
using TestSupport::ScopedEnvironment;

TEST(DirectoryRegistryTest, IntakeHubHomeHoldsEveryFolder)
{
    const ScopedEnvironment home("INTAKEHUB_HOME", "/srv/ih/");
    // Set as a rival: the expected folders show that INTAKEHUB_HOME wins over it.
    const ScopedEnvironment cache("XDG_CACHE_HOME", "/xdg/cache");
    // Shared documents and the user cache share one folder, and the trailing slash of the variable
    // does not lead to a double one.
    EXPECT_EQ(DirectoryRegistry::FindDirectory(kDirectorySharedDocuments), u"/srv/ih/cache");
    EXPECT_EQ(DirectoryRegistry::FindDirectory(kDirectoryUserCache), u"/srv/ih/cache");
    EXPECT_EQ(DirectoryRegistry::FindDirectory(kDirectoryUserConfig), u"/srv/ih/config");
    EXPECT_EQ(RegistryKey::Root().GetFolder(), u"/srv/ih/config/Registry");
}

TEST(DirectoryRegistryTest, WithoutItTheXdgFoldersAreUsed)
{
    const ScopedEnvironment home("INTAKEHUB_HOME", std::nullopt);
    const ScopedEnvironment user("HOME", "/home/editor");
    {
        const ScopedEnvironment cache("XDG_CACHE_HOME", "/xdg/cache");
        const ScopedEnvironment config("XDG_CONFIG_HOME", "/xdg/config");
        EXPECT_EQ(DirectoryRegistry::FindDirectory(kDirectorySharedDocuments), u"/xdg/cache/intakehub");
        EXPECT_EQ(DirectoryRegistry::FindDirectory(kDirectoryUserConfig), u"/xdg/config/intakehub");
    }
    const ScopedEnvironment cache("XDG_CACHE_HOME", std::nullopt);
    // A relative value is passed over, and the folder falls back to .config below HOME, just as
    // the missing cache variable falls back to .cache.
    const ScopedEnvironment config("XDG_CONFIG_HOME", "relative/is/ignored");
    EXPECT_EQ(DirectoryRegistry::FindDirectory(kDirectorySharedDocuments), u"/home/editor/.cache/intakehub");
    EXPECT_EQ(DirectoryRegistry::FindDirectory(kDirectoryUserConfig), u"/home/editor/.config/intakehub");
}

TEST(DirectoryRegistryTest, RegisteredFoldersComeFirstAndUnknownNamesGiveNothing)
{
    EXPECT_EQ(DirectoryRegistry::FindDirectory(u"no.such.folder"), u"");
    EXPECT_TRUE(DirectoryRegistry::FindDirectory(kDirectoryPluginsLocalized).ends_with(u"/Plugins"));
    // Registrations outlive this test because they belong to the process. Registering an empty
    // folder, two lines down, takes this one back so that later lookups get the default again.
    DirectoryRegistry::RegisterDirectory(kDirectoryPluginsLocalized, u"/opt/rules/");
    EXPECT_EQ(DirectoryRegistry::FindDirectory(kDirectoryPluginsLocalized), u"/opt/rules");
    DirectoryRegistry::RegisterDirectory(kDirectoryPluginsLocalized, u"");
    EXPECT_NE(DirectoryRegistry::FindDirectory(kDirectoryPluginsLocalized), u"/opt/rules");
}

// Gives each test a scratch folder of its own, so values stored by one test are not seen by
// another.
class RegistryKeyTest : public ::testing::Test
{
protected:
    void SetUp() override { mFolder = UTF8to16(mScratch.Path().string()); }
    // Builds a new key object on each call, so a test can reach the same stored values through
    // separate objects.
    RegistryKey Key() const { return RegistryKey(mFolder + u"/Registry").OpenSubKey(u"Importer"); }

    const TestSupport::ScratchFolder mScratch{"intakehub-registry"};
    UTF16String mFolder;
};

TEST_F(RegistryKeyTest, ValuesPersistAcrossAReRead)
{
    // This sub-key name contains slashes. It must act as one name and not as nested keys, which
    // the GetSubKeyNames check at the end confirms by getting it back whole.
    const UTF16String plugin = u"/usr/lib/intakehub/Plugins/FFmpeg Importer.so";
    {
        // The writing key lives in this block alone, so the reads below go through a newly opened
        // one.
        RegistryKey key = Key().OpenSubKey(plugin);
        ASSERT_EQ(key.SetUInt32Value(u"ImpPriority", 7), noxcore::kResultSuccess);
        ASSERT_EQ(key.SetStringValue(u"ImpFileInfoVersion", u"{9986FB57-E57D-4444-9ACF-1E2BDD7FB278} \u00e9"),
                  noxcore::kResultSuccess);
        const std::vector<std::uint8_t> chunk = {0, 1, 2, 0xFF};
        ASSERT_EQ(key.SetBinaryValue(u"ImpDesc0", chunk), noxcore::kResultSuccess);
        // A null pointer with length 0 stores an empty value, which is different from a missing
        // one: it is listed by name and reads back with success.
        ASSERT_EQ(key.SetBinaryValue(u"ImpDesc1", nullptr, 0), noxcore::kResultSuccess);
        ASSERT_EQ(key.SetUInt32Value(u"ImpPriority", 9), noxcore::kResultSuccess); // replaces
    }
    // The trailing slash differs from the path used for writing and must still lead to the same
    // registry.
    const RegistryKey key = RegistryKey(mFolder + u"/Registry/").OpenSubKey(u"Importer").OpenSubKey(plugin);
    std::uint32_t number = 0;
    EXPECT_EQ(key.GetUInt32Value(u"ImpPriority", number), noxcore::kResultSuccess);
    EXPECT_EQ(number, 9u);
    UTF16String text;
    EXPECT_EQ(key.GetStringValue(u"ImpFileInfoVersion", text), noxcore::kResultSuccess);
    EXPECT_EQ(text, u"{9986FB57-E57D-4444-9ACF-1E2BDD7FB278} \u00e9");
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(key.GetBinaryValue(u"ImpDesc0", bytes), noxcore::kResultSuccess);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0, 1, 2, 0xFF}));
    // The vector still holds four bytes from the previous read, so finding it empty shows that the
    // read replaced its contents.
    EXPECT_EQ(key.GetBinaryValue(u"ImpDesc1", bytes), noxcore::kResultSuccess);
    EXPECT_TRUE(bytes.empty());
    // Names are expected in sorted order, and ImpPriority appears once although it was written
    // twice.
    EXPECT_EQ(key.GetValueNames(),
              (std::vector<UTF16String>{u"ImpDesc0", u"ImpDesc1", u"ImpFileInfoVersion", u"ImpPriority"}));
    EXPECT_EQ(Key().GetSubKeyNames(), std::vector<UTF16String>{plugin});
}

TEST_F(RegistryKeyTest, AbsentAndMismatchedValuesLeaveTheOutputAlone)
{
    RegistryKey key = Key();
    ASSERT_EQ(key.SetStringValue(u"Name", u"text"), noxcore::kResultSuccess);
    // A caller may preload a default: 42 must survive both a missing value and one of another
    // type.
    std::uint32_t number = 42;
    EXPECT_EQ(key.GetUInt32Value(u"Missing", number), noxcore::kResultRegistryValueNotFound);
    EXPECT_EQ(key.GetUInt32Value(u"Name", number), noxcore::kResultRegistryTypeMismatch);
    EXPECT_EQ(number, 42u);
    // Reading below a folder that does not exist gives the same result as a missing value, not an
    // error of its own.
    EXPECT_EQ(RegistryKey(mFolder + u"/nowhere").GetUInt32Value(u"Name", number),
              noxcore::kResultRegistryValueNotFound);
    EXPECT_EQ(key.DeleteValue(u"Name"), noxcore::kResultSuccess);
    EXPECT_FALSE(key.HasValue(u"Name"));
    EXPECT_EQ(key.DeleteValue(u"Name"), noxcore::kResultRegistryValueNotFound);
}

TEST_F(RegistryKeyTest, NamesOfAnyShapeAreStoredApart)
{
    RegistryKey key = Key();
    // These names are hard to map to file names. Escaping the slash alone would make a/b and a%2Fb
    // collide, the dots and the empty name have a special meaning on disk or none, and 300 letters
    // exceed the 255 bytes a file name may hold. The two long names differ in their last letter
    // only, so cutting them short would merge them.
    const UTF16String names[] = {
        u"a/b", u"a%2Fb", u".hidden", u"..", u"", UTF16String(300, u'x'), UTF16String(299, u'x') + u"y", u"caf\u00e9"};
    for (std::size_t i = 0; i < std::size(names); ++i)
        ASSERT_EQ(key.SetUInt32Value(names[i], static_cast<std::uint32_t>(i)), noxcore::kResultSuccess) << i;
    // Reading starts after the last write, so two names sharing one file would show up as a wrong
    // index. The preset 1000 matches no index.
    for (std::size_t i = 0; i < std::size(names); ++i)
    {
        std::uint32_t number = 1000;
        EXPECT_EQ(key.GetUInt32Value(names[i], number), noxcore::kResultSuccess) << i;
        EXPECT_EQ(number, i);
    }
    EXPECT_EQ(key.GetValueNames().size(), std::size(names));
}

TEST_F(RegistryKeyTest, ADamagedValueFileIsReportedNotRead)
{
    RegistryKey key = Key();
    ASSERT_EQ(key.SetUInt32Value(u"ImpCanTrim", 1), noxcore::kResultSuccess);
    // Overwrites the stored value behind the key's back. This relies on a simple name being stored
    // as that name plus .v in the key's folder.
    std::ofstream(UTF16to8(key.GetFolder()) + "/ImpCanTrim.v", std::ios::binary | std::ios::trunc) << "junk";
    std::uint32_t number = 5;
    EXPECT_EQ(key.GetUInt32Value(u"ImpCanTrim", number), kResultRegistryDamagedValue);
    EXPECT_EQ(number, 5u);
}

TEST_F(RegistryKeyTest, DeleteKeyRemovesItsValuesAndSubKeys)
{
    RegistryKey key = Key();
    // Stores a value one level down, so that DeleteKey must remove a folder that is not empty.
    ASSERT_EQ(key.OpenSubKey(u"plugin").SetUInt32Value(u"ImpDrawType", 1), noxcore::kResultSuccess);
    ASSERT_EQ(key.SetUInt32Value(u"Version", 1), noxcore::kResultSuccess);
    EXPECT_TRUE(key.Exists());
    EXPECT_EQ(key.DeleteKey(), noxcore::kResultSuccess);
    EXPECT_FALSE(key.Exists());
    EXPECT_FALSE(key.OpenSubKey(u"plugin").HasValue(u"ImpDrawType"));
}

TEST_F(RegistryKeyTest, TwoProcessesWritingOneValueNeverLeaveItTorn)
{
    // Each writer stores texts of its own length and letter; a reader must only ever see one whole text.
    const RegistryKey key = Key();
    // Runs in a child process and never returns. _exit skips the destructors and exit handlers
    // inherited from the parent, so the child neither cleans up the fixture nor carries on with
    // the tests. Its exit code tells the parent whether a write failed.
    const auto writer = [&](char16_t inLetter, std::size_t inLength) {
        RegistryKey own = key;
        for (int i = 0; i < 300; ++i)
            if (noxcore::Failed(own.SetStringValue(u"ImpDesc0", UTF16String(inLength, inLetter))))
                ::_exit(1);
        ::_exit(0);
    };
    // Written before the forks so that the reader finds a value from its first pass on.
    ASSERT_EQ(RegistryKey(key).SetStringValue(u"ImpDesc0", UTF16String(100, u'a')), noxcore::kResultSuccess);
    // fork returns 0 in the child, which goes into the writer and ends there; only the parent gets
    // past these branches.
    const pid_t first = ::fork();
    if (first == 0)
        writer(u'a', 100);
    const pid_t second = ::fork();
    if (second == 0)
        writer(u'b', 3000);

    // The parent reads while both children write. The lengths 100 and 3000 differ widely, so a mix
    // of the two or a half-written text matches neither.
    int torn = 0;
    for (int i = 0; i < 300; ++i)
    {
        UTF16String text;
        ASSERT_EQ(key.GetStringValue(u"ImpDesc0", text), noxcore::kResultSuccess);
        if (text != UTF16String(100, u'a') && text != UTF16String(3000, u'b'))
            ++torn;
    }
    int status = 0;
    // Both writers must have ended before the folder is examined below, since a running one could
    // still have a temporary file there.
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(::waitpid(second, &status, 0), second);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(torn, 0);
    // Nothing but the value is left in the key's folder: no temporary file survives.
    EXPECT_EQ(key.GetValueNames(), std::vector<UTF16String>{u"ImpDesc0"});
    const std::filesystem::directory_iterator entries(UTF16to8(key.GetFolder()));
    EXPECT_EQ(std::distance(begin(entries), end(entries)), 1);
}
} // namespace
