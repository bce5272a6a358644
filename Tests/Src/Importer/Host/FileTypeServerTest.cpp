#include "ML/Inc/Importer/FileTypeServer.h"

#include "Core/Contract.h"
#include "Src/Importer/Host/FakeMediaModule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
using ML::FileTypeServer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using TestSupport::FakeMediaModule;
using TestSupport::MakeFileDesc;

using ModuleRef = ZEP::InterfaceRef<FakeMediaModule>;

constexpr std::int32_t kMovie = 0x4D4F5620; // 'MOV '
constexpr std::int32_t kQuick = 0x51544D56; // 'QTMV'
constexpr std::int32_t kAudio = 0x57415645; // 'WAVE'

ModuleRef MakeModule(std::int32_t inPriority, const UTF16String& inFilter = u"*.MOV;*.QT")
{
    return ZEP::MakeObject<FakeMediaModule>(inPriority, ML::FileDescList{MakeFileDesc(kMovie, inFilter)});
}

class FileTypeServerTest : public ::testing::Test
{
protected:
    /// Registers inModule for the file type under the extensions, as the factory does for one file description.
    void Register(std::int32_t inFileType, const ModuleRef& inModule,
                  std::initializer_list<const char16_t*> inExtensions, std::uint32_t inFlags = 0)
    {
        for (const char16_t* extension : inExtensions)
            mServer.AddExtension(inFileType, extension);
        mServer.AddCrossReference(inFileType, 0, inFlags, ZEP::InterfaceRef<ML::IMediaModule>(inModule));
    }

    std::vector<std::pair<std::int32_t, ML::IMediaModule*>> Candidates(const UTF16String& inPath)
    {
        FileTypeServer::ModuleCandidateList candidates;
        mServer.GetPriorityOrderedModulesByFilePath(inPath, candidates);
        std::vector<std::pair<std::int32_t, ML::IMediaModule*>> result;
        for (const auto& [fileType, module] : candidates)
            result.emplace_back(fileType, module.Get());
        return result;
    }

    static ML::IMediaModule* Raw(const ModuleRef& inModule) { return inModule.Get(); }

    FileTypeServer mServer;
};
} // namespace

// Ties: a greater file type first, and within one file type the later registration first. Priorities are signed,
// so a negative priority ranks below zero rather than above every positive one.
TEST_F(FileTypeServerTest, CandidatesComeByDescendingSignedPriority)
{
    const auto early = MakeModule(10);
    const auto late = MakeModule(10);
    const auto greaterType = MakeModule(10);
    const auto best = MakeModule(20);
    const auto negative = MakeModule(-1);
    const auto zero = MakeModule(0);
    Register(kMovie, early, {u".mov"});
    Register(kMovie, negative, {u".mov"});
    Register(kMovie, late, {u".mov"});
    Register(kQuick, greaterType, {u".MOV"});
    Register(kMovie, zero, {u".mov"});
    Register(kAudio, best, {u".Mov"});

    EXPECT_THAT(Candidates(u"/media/clip.mov"),
                ElementsAre(Pair(kAudio, Raw(best)), Pair(kQuick, Raw(greaterType)), Pair(kMovie, Raw(late)),
                            Pair(kMovie, Raw(early)), Pair(kMovie, Raw(zero)), Pair(kMovie, Raw(negative))));
}

TEST_F(FileTypeServerTest, OneModuleIsListedForEveryRegistrationThatNamesTheExtension)
{
    const auto module = MakeModule(5);
    Register(kMovie, module, {u".mov"});
    Register(kMovie, module, {});
    Register(kQuick, module, {u".mov"});

    EXPECT_THAT(Candidates(u"a.mov"),
                ElementsAre(Pair(kQuick, Raw(module)), Pair(kMovie, Raw(module)), Pair(kMovie, Raw(module))));
}

// The file type's extension list only narrows the search: the module's own filter texts must name the extension.
TEST_F(FileTypeServerTest, AModuleIsACandidateOnlyWhenItsOwnFilterNamesTheExtension)
{
    const auto mp4Only = MakeModule(50, u"*.MP4");
    const auto archive = MakeModule(1, u"*.tar.gz");
    const auto unlisted = ZEP::MakeObject<FakeMediaModule>(
        60, ML::FileDescList{MakeFileDesc(kMovie, u""), MakeFileDesc(kQuick, u"*.AVI")});
    Register(kMovie, mp4Only, {u".mov", u".gz"});
    Register(kMovie, archive, {u".gz", u".tar"});
    Register(kMovie, unlisted, {u".mov"});

    EXPECT_THAT(Candidates(u"clip.mov"), IsEmpty());
    EXPECT_THAT(Candidates(u"backup.tar.gz"), ElementsAre(Pair(kMovie, Raw(archive))));
    EXPECT_THAT(Candidates(u"backup.TAR"), ElementsAre(Pair(kMovie, Raw(archive))));
}

// An extension's list is built once: every spelling of its letters shares it, and a module registered afterwards
// does not join it. An extension without candidates is looked at afresh each time.
TEST_F(FileTypeServerTest, AnExtensionsListIsBuiltOnceAndKept)
{
    const auto first = MakeModule(1);
    Register(kMovie, first, {u".mov"});
    EXPECT_THAT(Candidates(u"clip.MoV"), ElementsAre(Pair(kMovie, Raw(first))));
    const int readsAfterFirstLookup = first->mFileTypeReads;

    const auto later = MakeModule(99);
    Register(kMovie, later, {u".mov", u".qt"});
    EXPECT_THAT(Candidates(u"clip.mov"), ElementsAre(Pair(kMovie, Raw(first))));
    EXPECT_EQ(first->mFileTypeReads, readsAfterFirstLookup) << "served from the cache";

    EXPECT_THAT(Candidates(u"clip.qt"), ElementsAre(Pair(kMovie, Raw(later)), Pair(kMovie, Raw(first))));
    EXPECT_THAT(Candidates(u"noextension"), IsEmpty());
}

TEST_F(FileTypeServerTest, AnEmptyListIsNotCachedSoALaterRegistrationCounts)
{
    Register(kMovie, MakeModule(1, u"*.MP4"), {u".mov"});
    EXPECT_THAT(Candidates(u"clip.mov"), IsEmpty());

    const auto module = MakeModule(2);
    Register(kMovie, module, {});
    EXPECT_THAT(Candidates(u"clip.mov"), ElementsAre(Pair(kMovie, Raw(module))));
}

TEST_F(FileTypeServerTest, AFailingModuleLeavesTheExtensionUncached)
{
    const auto module = MakeModule(1);
    Register(kMovie, module, {u".mov"});
    module->mThrowOnFileTypes = true;
    EXPECT_THROW(Candidates(u"clip.mov"), std::runtime_error);

    module->mThrowOnFileTypes = false;
    EXPECT_THAT(Candidates(u"clip.mov"), ElementsAre(Pair(kMovie, Raw(module))));
}

// Plug-ins name a four-character code in either byte order; some queries try the reversed order, others do not.
TEST_F(FileTypeServerTest, SomeQueriesFindAFileTypeRegisteredInTheOtherByteOrder)
{
    constexpr std::int32_t kRegistered = 0x41424344; // 'ABCD'
    constexpr std::int32_t kReversed = 0x44434241;   // 'DCBA'
    const auto module = MakeModule(3);
    module->mNoFile = true;
    Register(kRegistered, module, {u".abc"},
             ML::kFileTypeFlagStill | ML::kFileTypeFlagAudioOnly | ML::kFileTypeFlagAudioVideo |
                 ML::kFileTypeFlagCanWriteMetadata);

    for (const std::int32_t fileType : {kRegistered, kReversed})
    {
        SCOPED_TRACE(fileType);
        EXPECT_TRUE(mServer.ImporterIsStill(fileType));
        EXPECT_TRUE(mServer.ImporterIsAudioOnly(fileType));
        EXPECT_TRUE(mServer.ImporterIsAudioVideo(fileType));
        EXPECT_EQ(mServer.FindModuleByPriority(fileType, FileTypeServer::kHighestPriority), module);
        EXPECT_EQ(mServer.FindNextModuleByPriority(fileType, 4), module);
    }
    EXPECT_TRUE(mServer.ImporterCanWriteMetaData(kRegistered));
    EXPECT_TRUE(mServer.ImporterIsSynthetic(kRegistered));
    EXPECT_FALSE(mServer.ImporterCanWriteMetaData(kReversed));
    EXPECT_FALSE(mServer.ImporterIsSynthetic(kReversed));
    EXPECT_TRUE(mServer.FindExtensionFromFileType(kReversed).empty());
}

TEST_F(FileTypeServerTest, OnlyTheFirstRegistrationDecidesTheFlags)
{
    const auto plain = MakeModule(1);
    const auto synthetic = MakeModule(2);
    synthetic->mNoFile = true;
    Register(kMovie, plain, {}, ML::kFileTypeFlagAudioOnly);
    Register(kMovie, synthetic, {}, ML::kFileTypeFlagStill | ML::kFileTypeFlagCanWriteMetadata);

    EXPECT_TRUE(mServer.ImporterIsAudioOnly(kMovie));
    EXPECT_FALSE(mServer.ImporterIsStill(kMovie));
    EXPECT_FALSE(mServer.ImporterIsAudioVideo(kMovie));
    EXPECT_FALSE(mServer.ImporterCanWriteMetaData(kMovie));
    EXPECT_FALSE(mServer.ImporterIsSynthetic(kMovie));
    EXPECT_FALSE(mServer.ImporterIsStill(kAudio)) << "an unknown file type has no flags";
}

TEST_F(FileTypeServerTest, PriorityLookupsPreferTheEarlierOfEqualModules)
{
    const auto low = MakeModule(1);
    const auto firstTop = MakeModule(7);
    const auto secondTop = MakeModule(7);
    const auto middle = MakeModule(4);
    const auto secondMiddle = MakeModule(4);
    for (const auto& module : {low, firstTop, secondTop, middle, secondMiddle})
        Register(kMovie, module, {});

    struct Case
    {
        const char* what;
        ZEP::InterfaceRef<ML::IMediaModule> found;
        ML::IMediaModule* expected;
    };
    const Case cases[] = {
        {"greatest", mServer.FindModuleByPriority(kMovie, FileTypeServer::kHighestPriority), Raw(firstTop)},
        {"exact", mServer.FindModuleByPriority(kMovie, 4), Raw(middle)},
        {"exact, absent", mServer.FindModuleByPriority(kMovie, 5), nullptr},
        {"below 7", mServer.FindNextModuleByPriority(kMovie, 7), Raw(middle)},
        {"below 4", mServer.FindNextModuleByPriority(kMovie, 4), Raw(low)},
        {"below 1", mServer.FindNextModuleByPriority(kMovie, 1), nullptr},
        {"unknown type", mServer.FindModuleByPriority(kAudio, FileTypeServer::kHighestPriority), nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.found.Get(), c.expected) << c.what;
}

TEST_F(FileTypeServerTest, ExtensionsAreStoredUpperCaseWithTheirDot)
{
    mServer.AddExtension(kQuick, u".mov");
    mServer.AddExtension(kMovie, u".qt");
    mServer.AddExtension(kMovie, u".Mov");
    mServer.AddExtension(kMovie, u".é");

    EXPECT_EQ(mServer.FindExtensionFromFileType(kMovie), u".QT");
    EXPECT_EQ(mServer.FindFileTypeFromExtension(u".mov"), kMovie) << "the smallest file type wins";
    EXPECT_EQ(mServer.FindFileTypeFromExtension(u"mov"), 0) << "the dot is part of the extension";
    EXPECT_EQ(mServer.FindFileTypeFromExtension(u".é"), kMovie) << "only a to z change case";
    EXPECT_EQ(mServer.FindFileTypeFromExtension(u".É"), 0);
    EXPECT_EQ(mServer.FindExtensionFromFileType(kAudio), u"");
}

TEST_F(FileTypeServerTest, AnEmptyModuleIsAContractViolationAndAddsNothing)
{
    const auto previous = noxcore::contract::SetContractDialogCallback([](const auto&) {});
    EXPECT_THROW(mServer.AddCrossReference(kMovie, 0, ML::kFileTypeFlagStill, {}), noxcore::contract::ContractError);
    noxcore::contract::SetContractDialogCallback(previous);

    EXPECT_FALSE(mServer.ImporterIsStill(kMovie));
    EXPECT_FALSE(mServer.FindModuleByPriority(kMovie, FileTypeServer::kHighestPriority));
}
