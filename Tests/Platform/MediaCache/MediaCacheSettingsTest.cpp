// The media cache's folders, as the back end hands them out.
#include "BackEnd/Backend.h"
#include "Core/GeneralResults.h"

#include "Support/Environment.h"
#include "Support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using noxcore::utility::UTF16to8;
namespace fs = std::filesystem;

namespace
{
// Tests set INTAKEHUB_HOME before they call this, as the folders are expected to lie under it.
ZEP::InterfaceRef<BE::IMediaCacheSettings> Settings()
{
    return BE::GetBackend()->GetMediaCacheSettings();
}

TEST(MediaCacheSettingsTest, FoldersLieInTheCacheFolderAndAreMadeWhenAskedFor)
{
    const TestSupport::ScratchFolder home("mediacachesettings");
    // Declared after the folder, so the old value is restored before the folder object goes.
    const TestSupport::ScopedEnvironment environment("INTAKEHUB_HOME", home.Path().string());

    UTF16String audio;
    ASSERT_EQ(Settings()->GetAudioCacheFolder(audio), noxcore::kResultSuccess);
    // The answer ends in a slash, so a caller can append a file name directly.
    EXPECT_EQ(UTF16to8(audio), home.Prefix() + "cache/Audio Cache Files/");
    UTF16String rendered;
    ASSERT_EQ(Settings()->GetFolder(BE::MediaCacheFolderKind::RenderedAudio, rendered), noxcore::kResultSuccess);
    EXPECT_EQ(UTF16to8(rendered), home.Prefix() + "cache/Rendered Audio Files/");
    // Nothing in the test creates these folders, so asking for them must have done it.
    EXPECT_TRUE(fs::is_directory(UTF16to8(audio)));
    EXPECT_TRUE(fs::is_directory(UTF16to8(rendered)));

    UTF16String unknown = u"unchanged";
    // A kind outside the known ones is refused, and the output string is left as it was.
    EXPECT_EQ(Settings()->GetFolder(static_cast<BE::MediaCacheFolderKind>(3), unknown),
              noxcore::kResultInvalidArgument);
    EXPECT_EQ(unknown, u"unchanged");
}

TEST(MediaCacheSettingsTest, AFolderThatCannotBeMadeIsAFailureAndNoFolder)
{
    const TestSupport::ScratchFolder scratch("mediacachesettings");
    // With a plain file in the home folder's place, no folder can be created beneath it.
    std::ofstream(scratch.Path() / "a file").put('x');
    const TestSupport::ScopedEnvironment environment("INTAKEHUB_HOME", (scratch.Path() / "a file").string());

    UTF16String folder = u"unchanged";
    EXPECT_TRUE(noxcore::Failed(Settings()->GetAudioCacheFolder(folder)));
    EXPECT_TRUE(noxcore::Failed(Settings()->GetFolder(BE::MediaCacheFolderKind::RenderedAudio, folder)));
    // Neither failed call may leave a half-built path behind.
    EXPECT_EQ(folder, u"unchanged");
}
} // namespace
