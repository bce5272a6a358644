// Creator atoms and edit-original: the atom of the running application goes into XMP, and a file's atom starts
// only the program registered for its extension, with an argument vector that the file cannot extend.
#include "ML/Inc/Importer/CreatorAtom.h"
#include "Core/GeneralResults.h"
#include "ML/Inc/Importer/ProjectPath.h"
#include "MainModule/MainModule.h"
#include "MediaLayer/OpenCommands.h"
#include "Support/ScratchFolder.h"
#include "XMP/XMPNamespaces.h"
#include "XMP/XMPUtils.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace
{
namespace fs = std::filesystem;
using noxcore::utility::UTF8to16;

// The bytes come back unchanged. A file that cannot be opened gives an empty string, because the
// iterators of a failed stream meet their end at once.
std::string ReadFile(const fs::path& inPath)
{
    std::ifstream stream(inPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// Each test gets a scratch folder that serves as INTAKEHUB_HOME and holds a shell script that
// records how it was started. A test registers the script for an extension, invokes the creator of
// an XMP and compares the record, so it sees the real argument vector and working folder and not
// only a result code.
class CreatorAtomTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("INTAKEHUB_HOME", mHome.Path().c_str(), 1);
        SXMPMeta::RegisterNamespace(kXMP_NS_CreatorAtom, "creatorAtom", nullptr); // as the library's start-up does
        // The application type outlives a test, and TheRunningApplicationsAtomIsEmbedded changes
        // it, so the value found here is put back in TearDown.
        mApplicationType = CFM::GetApplicationType();
        // A program that writes each argument and its working folder on a line of their own, then a last line.
        mProgram = mHome.Path() / "record args";
        // The script collects its lines in argv.tmp and renames the file last, so Recorded, which
        // waits for argv to exist, cannot read half a record. The stream is a temporary that
        // closes at the end of the statement, so the script is complete on disk before anything
        // starts it.
        std::ofstream(mProgram) << "#!/bin/sh\n"
                                   "out='"
                                << (mHome.Path() / "argv").string()
                                << "'\n"
                                   "pwd > \"$out.tmp\"\n"
                                   "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.tmp\"; done\n"
                                   "mv \"$out.tmp\" \"$out\"\n";
        ::chmod(mProgram.c_str(), 0755);
    }
    void TearDown() override
    {
        CFM::SetApplicationType(mApplicationType);
        ::unsetenv("INTAKEHUB_HOME");
    }

    /// Registers the recording program for the extension, with a command that has arguments of its own.
    void RegisterRecorder(const std::string& inExtension, const std::string& inFlags = "")
    {
        // The command has to quote the program, since its file name "record args" contains a
        // space. The --own-argument must not turn up in any record. A failed ASSERT leaves only
        // this helper, and the calling test goes on.
        ASSERT_EQ(ML::OpenCommands::Register(UTF8to16(inExtension), u"Test.Document",
                                             UTF8to16("\"" + mProgram.string() + "\" --own-argument \"%1\""),
                                             UTF8to16(inFlags)),
                  0);
    }

    /// What the program recorded: its working folder, then one line for each argument; empty when it did not run
    /// within a few seconds.
    std::string Recorded(std::chrono::milliseconds inWait = std::chrono::seconds(10))
    {
        const fs::path out = mHome.Path() / "argv";
        const auto deadline = std::chrono::steady_clock::now() + inWait;
        // The program runs as a process of its own, so its record may appear after the invocation
        // has returned. A test that expects no start waits for the whole of inWait, which is why
        // those tests pass 300 ms.
        while (!fs::exists(out) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return fs::exists(out) ? ReadFile(out) : std::string();
    }

    // Builds the XMP of a file that carries an atom. The application code is zero and the event is
    // fixed, so the cases differ by extension and flags alone. CreatorTool is the property whose
    // text GetEmbeddedCreatorName is expected to return.
    static SXMPMeta AtomXMP(const std::string& inExtension, const std::string& inFlags)
    {
        SXMPMeta xmp;
        CreatorAtom(inExtension.c_str(), inFlags.c_str(), 0, 0x43723872).WriteToXMP(xmp);
        xmp.SetProperty(kXMP_NS_XMP, "CreatorTool", "Maker 9");
        return xmp;
    }

    // The script lies directly in this folder, so its path is also the working folder expected on
    // the first line of most records.
    TestSupport::ScratchFolder mHome{"creator-atom"};
    fs::path mProgram;
    std::int32_t mApplicationType = 0;
};

TEST_F(CreatorAtomTest, ARegisteredCreatorStartsWithTheAtomsFlagsAndTheAbsoluteDocumentPathAlone)
{
    // No flags are registered here, so "-ep" has to be accepted as the flags that belong to
    // ".mvp", the pair listed in the table of TheRunningApplicationsAtomIsEmbedded.
    RegisterRecorder(".mvp");
    const SXMPMeta xmp = AtomXMP(".mvp", "-ep");
    // The quotes, spaces and semicolon would split the path into several recorded lines, or run a
    // second command, if it ever passed through a shell. The folder "sub" is not created here, and
    // "/sub/.." has to be gone from the recorded path.
    const std::string document = mHome.Path().string() + "/sub/../my \"project\"; rm -rf x.mvp";

    EXPECT_TRUE(ML::CanInvokeEmbeddedCreator(xmp.GetInternalRef()));
    EXPECT_EQ(ML::GetEmbeddedCreatorName(xmp.GetInternalRef()), u"Maker 9");
    ASSERT_EQ(ML::InvokeEmbeddedCreator(xmp.GetInternalRef(), UTF8to16(document)), 0);
    // The program's folder, the flags, the document normalized as one argument; not the command's own arguments.
    EXPECT_EQ(Recorded(),
              mHome.Path().string() + "\n-ep\n" + mHome.Path().string() + "/my \"project\"; rm -rf x.mvp\n");
}

TEST_F(CreatorAtomTest, AnEmptyDocumentPathStartsTheProgramWithTheFlagsAlone)
{
    RegisterRecorder(".wvs");
    const SXMPMeta xmp = AtomXMP(".wvs", "-EIW ");
    ASSERT_EQ(ML::InvokeEmbeddedCreator(xmp.GetInternalRef(), u""), 0);
    // The trailing space of "-EIW " is not part of the recorded argument. An empty document must
    // add no argument at all, as an empty one would show up as a further blank line.
    EXPECT_EQ(Recorded(), mHome.Path().string() + "\n-EIW\n");
}

TEST_F(CreatorAtomTest, ACraftedAtomStartsNothing)
{
    // The registration is sound and has flags of its own, so each refusal below is caused by the
    // atom and not by a missing program.
    RegisterRecorder(".mvp", "--registered");
    // Holds an extension and flags that would pass by themselves, but neither the application code
    // nor the Apple event that a CreatorAtom also carries.
    SXMPMeta incomplete;
    incomplete.SetProperty(kXMP_NS_CreatorAtom, "windowsAtom/creatorAtom:extension", ".mvp");
    incomplete.SetProperty(kXMP_NS_CreatorAtom, "windowsAtom/creatorAtom:invocationFlags", "-ep");

    // Each case fails for a different reason. In the second one the flags are known, but they
    // belong to ".wvs" and not to ".mvp", so extension and flags must be judged as a pair.
    const std::pair<const char*, SXMPMeta> cases[] = {
        {"flags of no known atom", AtomXMP(".mvp", "--exec=/bin/sh -c evil")},
        {"another atom's flags", AtomXMP(".mvp", "-EIW ")},
        {"an extension without an open command", AtomXMP(".unknown", "")},
        {"an incomplete atom", incomplete},
    };
    for (const auto& [name, xmp] : cases)
    {
        SCOPED_TRACE(name);
        EXPECT_FALSE(ML::CanInvokeEmbeddedCreator(xmp.GetInternalRef()));
        EXPECT_TRUE(ML::GetEmbeddedCreatorName(xmp.GetInternalRef()).empty());
        EXPECT_EQ(ML::InvokeEmbeddedCreator(xmp.GetInternalRef(), u"/tmp/doc.mvp"), noxcore::kResultBusy);
    }
    EXPECT_EQ(ML::InvokeEmbeddedCreator(nullptr, u"/tmp/doc.mvp"), noxcore::kResultBusy);
    // One wait is enough for all the cases, because nothing removes a record: a start by any of
    // them would still be visible here.
    EXPECT_EQ(Recorded(std::chrono::milliseconds(300)), "") << "a crafted atom started the program";

    // The flags registered for the extension may be asked for.
    ASSERT_EQ(ML::InvokeEmbeddedCreator(AtomXMP(".mvp", "--registered").GetInternalRef(), u"/d.mvp"), 0);
    // This start also proves that the recorder works, so the empty record above means a refusal
    // and not a broken script.
    EXPECT_EQ(Recorded(), mHome.Path().string() + "\n--registered\n/d.mvp\n");
}

TEST_F(CreatorAtomTest, AProgramThatCannotStartIsAFailure)
{
    // Registration succeeds although the program does not exist, so the failure has to come from
    // the attempt to start it.
    ASSERT_EQ(ML::OpenCommands::Register(u".mvp", u"Gone", u"/no/such/program %1", u""), 0);
    EXPECT_EQ(ML::InvokeEmbeddedCreator(AtomXMP(".mvp", "-ep").GetInternalRef(), u"/d.mvp"), noxcore::kResultBusy);
}

TEST_F(CreatorAtomTest, AProgramIsFoundByItsPathOrOnPATHButNeverByABareNameInTheCurrentFolder)
{
    const fs::path bin = mHome.Path() / "bin";
    fs::create_directories(bin);
    fs::copy_file(mProgram, bin / "recorder");
    // The copies have the same name and write to the same argv file, because its path is written
    // into the script. The recorded working folder and the search path of each case show which
    // lookup was used.
    fs::copy_file(mProgram, mHome.Path() / "recorder");
    const char* const searchPath = std::getenv("PATH");
    // The text is copied before the first setenv, which may invalidate the pointer that getenv
    // returned.
    const std::string previousPath = searchPath != nullptr ? searchPath : "";
    // The current folder and PATH come back however the test ends.
    struct Restorer
    {
        fs::path mFolder;
        std::string mPath;
        ~Restorer()
        {
            fs::current_path(mFolder);
            ::setenv("PATH", mPath.c_str(), 1);
        }
    } const restorer{fs::current_path(), previousPath};
    // The restorer has to hold the old folder before this line changes it.
    fs::current_path(mHome.Path());

    struct Case
    {
        const char* name;
        const char* command;
        std::string path;
        std::string folder; // where the program ran; empty: it must not start
    };
    // The second case has a runnable "recorder" in the current folder and still must not start it.
    // The third has a slash in its command, so it is resolved as a path without PATH, and the
    // program runs in bin rather than in the current folder.
    const Case cases[] = {
        {"a bare name on PATH", "recorder \"%1\"", bin.string() + ":" + previousPath, mHome.Path().string()},
        {"a bare name in the current folder only", "recorder \"%1\"", previousPath, ""},
        {"a relative path, started in its own folder", "bin/recorder \"%1\"", previousPath, bin.string()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Without this, Recorded would return the record of the case before at once, and the
        // refused case would look like a start.
        fs::remove(mHome.Path() / "argv");
        ::setenv("PATH", c.path.c_str(), 1);
        ASSERT_EQ(ML::OpenCommands::Register(u".mvp", u"Test.Document", UTF8to16(c.command), u""), 0);
        const std::int32_t result = ML::InvokeEmbeddedCreator(AtomXMP(".mvp", "-ep").GetInternalRef(), u"/d.mvp");
        if (c.folder.empty())
        {
            EXPECT_EQ(result, noxcore::kResultBusy);
            EXPECT_EQ(Recorded(std::chrono::milliseconds(300)), "");
        }
        else
        {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(Recorded(), c.folder + "\n-ep\n/d.mvp\n");
        }
    }
}

TEST_F(CreatorAtomTest, TheRunningApplicationsAtomIsEmbedded)
{
    struct Case
    {
        std::int32_t mType;
        const char* mExtension; // null: no atom
        const char* mFlags;
        std::uint32_t mCode;
        std::uint32_t mEvent;
    };
    // Both Cinefold types share one atom. Wavelorn has an application code of zero, so zero must
    // be read back as a value and not be taken for an incomplete atom.
    const Case cases[] = {
        {CFM::kApplicationTypeMaravex, ".mvp", "-ep", 0x4D727678, 0x43723872},
        {CFM::kApplicationTypeWavelorn, ".wvs", "-EIW ", 0, 0x43723872},
        {CFM::kApplicationTypeCinefold, ".cfproj", "/L", 0x436E6664, 0x43524366},
        {CFM::kApplicationTypeCinefoldSuite, ".cfproj", "/L", 0x436E6664, 0x43524366},
        {CFM::kApplicationTypeMediaService, nullptr, nullptr, 0, 0},
    };
    for (const Case& expected : cases)
    {
        SCOPED_TRACE(expected.mType);
        CFM::SetApplicationType(expected.mType);
        SXMPMeta xmp;
        ML::EmbedCreatorAtom(xmp.GetInternalRef());
        CreatorAtom atom;
        ASSERT_EQ(atom.ReadFromXMP(xmp), expected.mExtension != nullptr);
        // The string pointers of this case are null and must not be compared.
        if (expected.mExtension == nullptr)
            continue;
        EXPECT_EQ(atom.mExtension, expected.mExtension);
        EXPECT_EQ(atom.mInvocationFlags, expected.mFlags);
        EXPECT_EQ(atom.mApplicationCode, expected.mCode);
        EXPECT_EQ(atom.mInvocationAppleEvent, expected.mEvent);
    }
    // A null reference has to be accepted without an effect.
    ML::EmbedCreatorAtom(nullptr);
    SXMPMeta xmp;
    // An atom that was never filled in is refused with an exception instead of being written.
    EXPECT_THROW(CreatorAtom().WriteToXMP(xmp), CreatorAtom::invalid_creator_atom_exception);
}

TEST_F(CreatorAtomTest, TheProjectPathIsEmbeddedBesideTheAtomAndReadBack)
{
    SXMPMeta xmp;
    // The é is outside ASCII, so the path comes back equal only if the conversion between UTF-16
    // and the XMP's UTF-8 is right in both directions.
    ML::EmbedProjectPath(xmp.GetInternalRef(), u"/projects/Harbour é.cfproj");
    EXPECT_EQ(ML::GetEmbeddedProjectPath(xmp.GetInternalRef()), u"/projects/Harbour é.cfproj");
    std::string type;
    ASSERT_TRUE(xmp.GetProperty(kXMP_NS_DM, "projectRef/xmpDM:type", &type, nullptr));
    EXPECT_EQ(type, "movie");

    SXMPMeta atomOnly = AtomXMP(".cfproj", "/L");
    EXPECT_TRUE(ML::GetEmbeddedProjectPath(atomOnly.GetInternalRef()).empty());
    // Here windowsAtom is a plain text value where a structure is expected. The reader must return
    // an empty path and not that text.
    SXMPMeta notAStructure;
    notAStructure.SetProperty(kXMP_NS_CreatorAtom, "windowsAtom", "/projects/a.cfproj");
    EXPECT_TRUE(ML::GetEmbeddedProjectPath(notAStructure.GetInternalRef()).empty());
    EXPECT_TRUE(ML::GetEmbeddedProjectPath(XMPMetaRef{}).empty());
    ML::EmbedProjectPath(nullptr, u"/p.cfproj");
}
} // namespace
