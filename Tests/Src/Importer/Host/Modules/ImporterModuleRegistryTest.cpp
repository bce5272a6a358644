// What a module learns from its plug-in, how it caches that in the registry and how it restores it.
#include "ModuleTestSupport.h"

#include "Foundation/RegistryKey.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "MainModule/MainModule.h"

#include <gmock/gmock.h>

#include <cstddef>

namespace
{
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// The first letter sits in the highest byte. Written as a decimal number, which is how instance
// strings carry it, 0x4D4F4F56 is 1297043286.
constexpr std::uint32_t kMovieType = 0x4D4F4F56; // 'MOOV'
constexpr std::uint32_t kStillType = 0x53544C4C; // 'STLL'
constexpr std::uint32_t kPlainType = 0x504C4E20; // 'PLN '

class ImporterModuleRegistryTest : public ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        mKey = std::make_unique<ZEP::RegistryKey>(noxcore::utility::UTF8to16(mFolder + "/registry"));
    }

    void TearDown() override
    {
        // Both settings are process-wide, so they are put back here, where a test that stops early
        // still passes through; otherwise the headless state would leak into the tests that
        // follow.
        CFM::SetIsHeadless(false);
        CFM::SetApplicationType(CFM::kApplicationTypeCinefold);
        ModuleTest::TearDown();
    }

    /// A plug-in that initialises as cacheable, with two file types and a capability or two.
    void ScriptATypicalPlugin()
    {
        Plugin().SetResult(kImpSelInit, kImpInitCacheable);
        // A capability is scripted by its byte offset in ImporterCapabilities. The 7 is a value
        // that a flag reduced to one or zero could not produce, so it shows that the priority
        // keeps its number.
        Plugin().SetCapability(offsetof(ImporterCapabilities, priority), 7);
        Plugin().SetCapability(offsetof(ImporterCapabilities, canTrim), 1);
        Plugin().SetCapability(offsetof(ImporterCapabilities, hasSetup), 1);
        Plugin().SetCapability(offsetof(ImporterCapabilities, canProvideClosedCaptions), 1);
        Plugin().SetAcceleratorName(u"Accelerator");
        Plugin().AddFileType(kMovieType, kImpFileTypeFlagAudioVideo, "Movie", {"mov", "qt"}, true, true);
        Plugin().SetSubtypes(kMovieType, {{1, u"One"}, {2, u"Two"}});
        Plugin().AddFileType(kStillType, kImpFileTypeFlagStill, "Still", {});
    }

    ZEP::InterfaceRef<ML::ImporterModule> DescribedModule(bool* outCacheable = nullptr)
    {
        // The module is described into the shared mKey, so a second call in one test overwrites
        // what the first wrote. Tests that restore from the cache rely on this having filled the
        // key.
        auto module = MakeModule();
        bool cacheable = false;
        EXPECT_EQ(module->SerializeToRegistry(*mKey, cacheable), 0);
        if (outCacheable)
            *outCacheable = cacheable;
        return module;
    }

    std::uint32_t Number(const char16_t* inName) const
    {
        // No test expects this start value, so a result left unwritten cannot pass for an expected
        // 0 or 1.
        std::uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(mKey->GetUInt32Value(inName, value), 0) << noxcore::utility::UTF16to8(inName);
        return value;
    }

    std::unique_ptr<ZEP::RegistryKey> mKey;
};

TEST_F(ImporterModuleRegistryTest, ReadsTheFileTypesOfThePlugin)
{
    ScriptATypicalPlugin();
    Plugin().AddFileType(kPlainType, 0, "Plain", {"pln"});
    Plugin().SetSubtypes(kPlainType, {{9, u"Alone"}});
    auto module = DescribedModule();

    ML::FileDescList fileTypes;
    module->GetSupportedFileTypes(fileTypes);
    ASSERT_EQ(fileTypes.size(), 3u);
    // The display name keeps the extensions as given, joined by commas, while the filter has them
    // in upper case, joined by semicolons: mov and qt become (*.mov,*.qt) and *.MOV;*.QT.
    EXPECT_EQ(fileTypes[0], (ML::FileDesc{kMovieType,
                                          u"Movie (*.mov,*.qt)",
                                          u"*.MOV;*.QT",
                                          kImpFileTypeFlagAudioVideo | 0x200 | 0x400,
                                          {{1, u"One"}, {2, u"Two"}}}));
    // Without extensions the type goes by the library's name.
    EXPECT_EQ(fileTypes[1], (ML::FileDesc{kStillType, u"ScriptedModule", u"", kImpFileTypeFlagStill, {}}));
    // A list of a single subtype has always been read as none.
    EXPECT_THAT(fileTypes[2].mSubtypes, IsEmpty());

    std::vector<UTF16String> instanceStrings;
    module->GetSupportedInstanceStrings(instanceStrings);
    // There is one string for each file type, in the plug-in's order, holding the type as a
    // decimal number.
    EXPECT_THAT(instanceStrings, ElementsAre(u"1297043286", u"1398033484", u"1347178016"));
}

TEST_F(ImporterModuleRegistryTest, RegistersTheFileTypesWithTheFactory)
{
    ScriptATypicalPlugin();
    auto module = DescribedModule();

    EXPECT_EQ(mFactory->FindImporterModule(kMovieType), ZEP::InterfaceRef<ML::IMediaModule>(module));
    // Of the two extensions only the first is returned, with its dot and in upper case.
    EXPECT_EQ(mFactory->FindExtensionFromFileType(kMovieType), u".MOV");
    EXPECT_TRUE(mFactory->ImporterIsStill(kStillType));
    EXPECT_EQ(mFactory->FindExtensionFromFileType(kStillType), u"");
}

TEST_F(ImporterModuleRegistryTest, WritesTheCapabilitiesAndSaysWhetherTheyMayBeCached)
{
    ScriptATypicalPlugin();
    bool cacheable = false;
    auto module = DescribedModule(&cacheable);

    EXPECT_TRUE(cacheable);
    EXPECT_TRUE(module->IsNewVersion());
    EXPECT_EQ(Number(u"ImpDrawType"), module->GetImporterID());
    EXPECT_EQ(Number(u"ImpPriority"), 7u);
    EXPECT_EQ(Number(u"ImpCanTrim"), 1u);
    EXPECT_EQ(Number(u"ImpKeepLoaded"), 1u);
    EXPECT_EQ(Number(u"ImpCanSave"), 0u);
    // This is a number of chunks rather than a flag: 1 means that the description fits in ImpDesc0
    // alone. The damaged-cache test raises it to 2 to make a chunk go missing.
    EXPECT_EQ(Number(u"ImpHasDescription"), 1u);
    UTF16String text;
    EXPECT_EQ(mKey->GetStringValue(u"ImpAcceleratorHandler", text), 0);
    EXPECT_EQ(text, u"Accelerator");
    EXPECT_EQ(mKey->GetStringValue(u"ImpFileInfoVersion", text), 0);
    EXPECT_EQ(text, module->GetFileInfoVersion().AsUTF16String());
    // The absence of the value is checked, which reading it as a number could not tell from a
    // stored 0.
    EXPECT_FALSE(mKey->HasValue(u"ImpCanOpen"));
}

TEST_F(ImporterModuleRegistryTest, TakesTheFileInfoVersionFromThePluginOnlyWhenNotCacheable)
{
    const std::string version = "{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}";
    Plugin().SetFileInfoVersion(version);
    bool cacheable = true;
    // No answer to initialisation is scripted yet, so the plug-in does not ask to be cached and
    // its own version is taken over unchanged.
    auto plain = DescribedModule(&cacheable);
    EXPECT_FALSE(cacheable);
    EXPECT_EQ(plain->GetFileInfoVersion().AsString(), version);

    // A cacheable plug-in gets a new version at every description.
    Plugin().SetResult(kImpSelInit, kImpInitCacheable);
    auto first = DescribedModule();
    auto second = DescribedModule();
    // The script still holds its own version here, so the difference shows that a cacheable
    // plug-in's version is passed over and not merely missing.
    EXPECT_NE(first->GetFileInfoVersion().AsString(), version);
    EXPECT_NE(first->GetFileInfoVersion(), second->GetFileInfoVersion());
}

TEST_F(ImporterModuleRegistryTest, APluginThatFailsInitialisationIsMarkedFailed)
{
    struct Case
    {
        const char* mWhat;
        std::int32_t mInitAnswer;
        std::int32_t mVersion7Answer;
        bool mShutDown;
    };
    // Shutdown is owed only after a successful initialisation. The first plug-in fails to
    // initialise and gets none; the second initialises, is then found too old and must be shut
    // down as its last call.
    const Case cases[] = {
        {"an initialisation error", kImpErrBadSettings, kImpSupportsVersion7, false},
        {"a plug-in too old", kImpErrNone, kImpErrUnsupported, true},
    };
    for (const Case& test : cases)
    {
        Plugin().Reset();
        Plugin().SetResult(kImpSelInit, test.mInitAnswer);
        // Version 8 is denied in both cases, so the version 7 probe decides. The first case would
        // pass that probe, which leaves the initialisation error as its only cause of failure.
        Plugin().SetResult(kImpSelProbeVersion8, kImpErrUnsupported);
        Plugin().SetResult(kImpSelProbeVersion7, test.mVersion7Answer);
        // A file type is on offer, so the missing index calls below mean that the module did not
        // ask, not that there was nothing to find.
        Plugin().AddFileType(kMovieType, 0, "Movie", {"mov"});
        // Both cases write to the same key, and values left by the first would spoil the exact
        // list of names expected from the second.
        mKey->DeleteKey();

        auto module = MakeModule();
        // Starting from true shows that the module itself clears the flag.
        bool cacheable = true;
        // The failure of the plug-in is not a failure of the call: the result is success, and only
        // IsFailed tells the two apart.
        EXPECT_EQ(module->SerializeToRegistry(*mKey, cacheable), ML::kResultImporterSuccess) << test.mWhat;
        EXPECT_FALSE(cacheable) << test.mWhat;
        EXPECT_TRUE(module->IsFailed()) << test.mWhat;
        EXPECT_THAT(mKey->GetValueNames(), ElementsAre(u"ImpDrawType")) << test.mWhat;
        EXPECT_THAT(Plugin().Calls(), Not(Contains(kImpSelFileTypeByIndex))) << test.mWhat;
        // The check for an empty list comes first because back() on an empty vector is undefined.
        EXPECT_EQ(!Plugin().Calls().empty() && Plugin().Calls().back() == kImpSelShutdown, test.mShutDown)
            << test.mWhat;
    }
}

TEST_F(ImporterModuleRegistryTest, TheHeadlessEditorKeepsNoCacheButStillRegistersItsFileTypes)
{
    CFM::SetApplicationType(CFM::kApplicationTypeCinefold);
    CFM::SetIsHeadless(true);
    ScriptATypicalPlugin();
    auto module = DescribedModule();

    // Either form of an empty cache passes: a key that was not created, or one without values.
    EXPECT_FALSE(mKey->Exists() && !mKey->GetValueNames().empty());
    EXPECT_EQ(mFactory->FindImporterModule(kMovieType), ZEP::InterfaceRef<ML::IMediaModule>(module));
    // Headless, the plug-in's setup is never offered.
    EXPECT_FALSE(module->HasSetup());
    // The same module now answers differently, so the headless state is consulted at each call and
    // the capability itself was kept.
    CFM::SetIsHeadless(false);
    EXPECT_TRUE(module->HasSetup());
}

TEST_F(ImporterModuleRegistryTest, RestoresWithoutLoadingThePlugin)
{
    ScriptATypicalPlugin();
    auto described = DescribedModule();
    // Describing the plug-in has called it, so the log is emptied to leave only calls caused by
    // restoring.
    Plugin().ForgetCalls();

    auto restored = MakeModule();
    EXPECT_EQ(restored->SerializeFromRegistry(*mKey), 0);
    EXPECT_THAT(Plugin().Calls(), IsEmpty());

    ML::FileDescList describedTypes, restoredTypes;
    described->GetSupportedFileTypes(describedTypes);
    restored->GetSupportedFileTypes(restoredTypes);
    EXPECT_EQ(restoredTypes, describedTypes);
    EXPECT_EQ(restored->GetImporterID(), described->GetImporterID());
    EXPECT_EQ(restored->GetPriority(), 7);
    EXPECT_TRUE(restored->HasSetup());
    EXPECT_EQ(restored->GetFileInfoVersion(), described->GetFileInfoVersion());
    EXPECT_EQ(restored->GetAcceleratorHandlerName(), u"Accelerator");
    // Not cached: known only once the plug-in is loaded again.
    EXPECT_EQ(std::uint32_t{restored->GetCapabilities().canProvideClosedCaptions}, 0u);
    // The record keeps the restored ID with its bytes reversed; matching accepts either order.
    EXPECT_EQ(std::uint32_t{restored->GetCapabilities().importerID}, __builtin_bswap32(described->GetImporterID()));
    // Checked a second time because a getter could have loaded the plug-in on demand; none of
    // those above does.
    EXPECT_THAT(Plugin().Calls(), IsEmpty());
}

TEST_F(ImporterModuleRegistryTest, TheModuleIsItsPluginsAcceleratorHandlerOnceItKnowsTheName)
{
    ScriptATypicalPlugin();
    const auto handlerOf = [](const UTF16String& inName) {
        return ML::MediaAcceleratorDatabase::FindAcceleratorHandler(inName);
    };

    // Named by the plug-in as it is initialised for the cache.
    auto described = DescribedModule();
    EXPECT_EQ(handlerOf(u"Accelerator"), ZEP::InterfaceRef<ML::IMediaAcceleratorCopy>(described));

    // Named by the cache, without loading the plug-in.
    auto restored = MakeModule();
    Plugin().ForgetCalls();
    ASSERT_EQ(restored->SerializeFromRegistry(*mKey), 0);
    const ZEP::InterfaceRef<ML::IMediaAcceleratorCopy> handler = handlerOf(u"Accelerator");
    // The first module is still alive under the same name, so the module registered last takes the
    // name over.
    EXPECT_EQ(handler, ZEP::InterfaceRef<ML::IMediaAcceleratorCopy>(restored));
    EXPECT_THAT(Plugin().Calls(), IsEmpty());

    // Named as a module loads on its first call; the reattachment reaches the plug-in.
    Plugin().SetAcceleratorName(u"Loaded lazily");
    // The answer is scripted ahead of the call so that the error number seen at the end can only
    // have come from the plug-in.
    Plugin().SetResult(kImpSelReattachAccelerator, kImpErrFileAccessDenied);
    auto loaded = MakeModule();
    // Making a module does not load its plug-in, so the new name is not known yet.
    EXPECT_FALSE(handlerOf(u"Loaded lazily"));
    // The call serves only to load the plug-in, and its answer does not matter here.
    loaded->CallImportModuleStatic(kImpSelQueryContentState, nullptr, nullptr);
    ASSERT_EQ(handlerOf(u"Loaded lazily"), ZEP::InterfaceRef<ML::IMediaAcceleratorCopy>(loaded));
    EXPECT_EQ(handlerOf(u"Loaded lazily")->ReattachAccelerator(u"old.mov", u"new.mov"),
              ML::kResultPluginFileAccessDenied);
    EXPECT_EQ(Plugin().Calls().back(), kImpSelReattachAccelerator);
}

TEST_F(ImporterModuleRegistryTest, RestoresFlagsAsOneOrZeroAndThePriorityAsItsNumber)
{
    ScriptATypicalPlugin();
    // The module returned is dropped at once; only the values it left in the key are needed.
    DescribedModule();
    mKey->SetUInt32Value(u"ImpCanTrim", 7);
    // The registry holds unsigned numbers, so a negative priority is stored as its bit pattern:
    // 0xFFFFFFFE read as signed is -2.
    mKey->SetUInt32Value(u"ImpPriority", 0xFFFFFFFE);

    auto restored = MakeModule();
    ASSERT_EQ(restored->SerializeFromRegistry(*mKey), 0);
    EXPECT_EQ(std::uint32_t{restored->GetCapabilities().canTrim}, 1u);
    EXPECT_EQ(restored->GetPriority(), -2);
    EXPECT_TRUE(restored->CheckPriority(-2));
}

TEST_F(ImporterModuleRegistryTest, ADamagedCacheRestoresNothing)
{
    ScriptATypicalPlugin();
    DescribedModule();
    // This drops the fixture's hold on the factory, and with it the types that describing
    // registered. It has to follow the description; otherwise the lookup at the end of each case
    // could find the movie type from there.
    mFactory.Reset();

    struct Case
    {
        const char* mWhat;
        std::function<void(ZEP::RegistryKey&)> mDamage;
    };
    const Case cases[] = {
        {"the version missing", [](ZEP::RegistryKey& ioKey) { ioKey.DeleteValue(u"ImpFileInfoVersion"); }},
        {"the version garbled", [](ZEP::RegistryKey& ioKey) { ioKey.SetStringValue(u"ImpFileInfoVersion", u"x"); }},
        {"a chunk cut short",
         [](ZEP::RegistryKey& ioKey) {
             // Three bytes do not divide into 16-bit units: '1' and 0 make one, and the newline is
             // left as half of another.
             ioKey.SetBinaryValue(u"ImpDesc0", {'1', 0, '\n'});
         }},
        {"a chunk missing", [](ZEP::RegistryKey& ioKey) { ioKey.SetUInt32Value(u"ImpHasDescription", 2); }},
        {"a flag missing", [](ZEP::RegistryKey& ioKey) { ioKey.DeleteValue(u"ImpCanCopy"); }},
    };
    for (const Case& test : cases)
    {
        ZEP::RegistryKey damaged(noxcore::utility::UTF8to16(mFolder + "/damaged"));
        // The path is the same in every case, so values from the previous round are removed before
        // the copy.
        damaged.DeleteKey();
        // Damage is done to a copy, which keeps mKey intact for the next case. A value's kind is
        // not known from its name, so each reader is tried in turn and the first to return 0
        // decides how the value is written.
        for (const UTF16String& name : mKey->GetValueNames())
        {
            std::vector<std::uint8_t> bytes;
            std::uint32_t number = 0;
            UTF16String text;
            if (mKey->GetBinaryValue(name, bytes) == 0)
                damaged.SetBinaryValue(name, bytes);
            else if (mKey->GetUInt32Value(name, number) == 0)
                damaged.SetUInt32Value(name, number);
            else if (mKey->GetStringValue(name, text) == 0)
                damaged.SetStringValue(name, text);
        }
        test.mDamage(damaged);

        // The factory is held for the length of one case, so the lookup below asks the same
        // instance that the module would have registered with.
        const auto factory = ML::ImporterFactory::GetInstance();
        auto module = MakeModule();
        // A cache is taken whole or not at all: a single missing flag is enough for a negative
        // result and leaves no file types in the module.
        EXPECT_LT(module->SerializeFromRegistry(damaged), 0) << test.mWhat;
        ML::FileDescList fileTypes;
        module->GetSupportedFileTypes(fileTypes);
        EXPECT_THAT(fileTypes, IsEmpty()) << test.mWhat;
        EXPECT_FALSE(factory->FindImporterModule(kMovieType)) << test.mWhat << ": nothing reached the factory";
    }
}

TEST_F(ImporterModuleRegistryTest, AFileTypeThatThePluginCannotDescribeIsSkipped)
{
    Plugin().AddFileType(kMovieType, 0, "Movie", {"mov"});
    Plugin().AddFileType(kStillType, 0, "Still", {"stl"});
    // The queued error answers only the first index. The second is described as usual, so the
    // still type alone remains: an error costs one entry and does not end the list.
    Plugin().QueueResult(kImpSelFileTypeByIndex, kImpErrOther);
    auto module = DescribedModule();
    ML::FileDescList fileTypes;
    module->GetSupportedFileTypes(fileTypes);
    ASSERT_EQ(fileTypes.size(), 1u);
    EXPECT_EQ(fileTypes[0].mFileType, kStillType);
}

TEST_F(ImporterModuleRegistryTest, ACrashEndsTheFileTypes)
{
    SKIP_UNLESS_PLUGIN_FAULTS_ARE_CAUGHT();
    Plugin().AddFileType(kMovieType, 0, "Movie", {"mov"});
    Plugin().AddFileType(kStillType, 0, "Still", {"stl"});
    ML::FileDescList fileTypes;
    Plugin().SetCrash(kImpSelFileTypeByIndex, kScriptedCrashNullWrite);
    // Only reports from the description below should count.
    mCrashReports.clear();
    auto crashing = DescribedModule();
    crashing->GetSupportedFileTypes(fileTypes);
    EXPECT_THAT(fileTypes, IsEmpty());
    // Two types were on offer, so going on after the crash would have shown as a second report or
    // as an entry in the list.
    EXPECT_EQ(mCrashReports.size(), 1u) << "one crash, and no further index asked";
}

TEST_F(ImporterModuleRegistryTest, ReadsTextFieldsNoFurtherThanTheirEnd)
{
    Plugin().AddFileType(kMovieType, 0, "Movie", {"mov"});
    // The text fills the field to its last byte and leaves no room for a closing zero, so a reader
    // that looked only for the zero would run on into the next field.
    const std::string brimFullName(sizeof(ImporterFileTypeRecord::shortName), 'N');
    const std::string brimFullExtensions(sizeof(ImporterFileTypeRecord::extensions), 'e');
    // The 2 names the parameter written to: the file-type record arrives in the second one, the
    // capabilities of initialisation in the first.
    Plugin().AddWrite(kImpSelFileTypeByIndex, 2, offsetof(ImporterFileTypeRecord, shortName), brimFullName.data(),
                      static_cast<std::uint32_t>(brimFullName.size()));
    Plugin().AddWrite(kImpSelFileTypeByIndex, 2, offsetof(ImporterFileTypeRecord, extensions),
                      brimFullExtensions.data(), static_cast<std::uint32_t>(brimFullExtensions.size()));
    const std::string brimFullVersion(sizeof(ImporterCapabilities::fileInfoVersion), '7');
    Plugin().AddWrite(kImpSelInit, 1, offsetof(ImporterCapabilities, fileInfoVersion), brimFullVersion.data(),
                      static_cast<std::uint32_t>(brimFullVersion.size()));
    auto module = DescribedModule();

    ML::FileDescList fileTypes;
    module->GetSupportedFileTypes(fileTypes);
    ASSERT_EQ(fileTypes.size(), 1u);
    // Widening byte by byte is enough because the text is plain ASCII.
    const UTF16String name(brimFullName.begin(), brimFullName.end());
    const UTF16String extension(brimFullExtensions.begin(), brimFullExtensions.end());
    EXPECT_EQ(fileTypes[0].mDisplayName, name + u" (*." + extension + u")");
    EXPECT_EQ(fileTypes[0].mExtensionFilter, u"*." + noxcore::utility::AsciiToUpper(extension));
    // A field of nothing but sevens is no valid version, and it yields the null version rather
    // than an error.
    EXPECT_TRUE(module->GetFileInfoVersion().IsNull());
}

TEST_F(ImporterModuleRegistryTest, MatchesItsImporterIDInEitherByteOrder)
{
    Plugin().SetImporterID(0x54455354); // 'TEST'
    auto module = DescribedModule();
    ASSERT_EQ(module->GetImporterID(), 0x54455354u);

    // The text is read as a decimal number and compared in both byte orders: 0x54455354 is
    // 1413829460 and its reverse, 0x54534554, is 1414743380. A trailing space is tolerated, but
    // the letters TEST are not taken as an ID, and a number off by one does not match.
    const struct
    {
        const char16_t* mText;
        bool mMatches;
    } cases[] = {
        {u"1414743380", true}, {u"1414743380 ", true}, {u"1413829460", true}, // 0x54534554, reversed
        {u"0", false},         {u"", false},           {u"TEST", false},      {u"1414743381", false},
    };
    for (const auto& test : cases)
        EXPECT_EQ(module->MatchesImporterID(test.mText), test.mMatches) << noxcore::utility::UTF16to8(test.mText);
}
} // namespace
