// Libraries that misbehave in ways a well-made plug-in cannot be scripted to: a missing or short importer resource,
// and a file-type list without end. The library object here is the test's own, with its entry point in this file.
#include "ModuleTestSupport.h"

#include "Foundation/RegistryKey.h"

#include <atomic>

namespace
{
/// What the test library answers; one test at a time uses it.
struct LibraryScript
{
    bool mLoads = true;
    bool mHasEntryPoint = true;
    bool mHasResource = true;
    // These four bytes are the bare layout: read lowest byte first, they give the importer ID
    // 0x54455354.
    std::vector<std::uint8_t> mResource{0x54, 0x53, 0x45, 0x54};
    std::atomic<std::uint32_t> mFileTypeCalls{0};
};

// EndlessEntry is a plain function with no context of its own, so it reaches the running test's
// script through this pointer. It is null outside SetUp and TearDown, and a call that reads the
// script then would dereference null.
LibraryScript* sScript = nullptr;

/// Initialises as cacheable, speaks version 8, and describes a file type at every index it is asked.
std::int32_t EndlessEntry(std::int32_t inSelector, ImporterCallRecord*, void*, void* inParam2)
{
    switch (inSelector)
    {
    case kImpSelInit:
        return kImpInitCacheable;
    case kImpSelProbeVersion8:
        return kImpSupportsVersion8;
    case kImpSelFileTypeByIndex:
    {
        // Counting comes before answering, so the last count equals the number of records handed
        // out and can be compared with the length of the module's list.
        ++sScript->mFileTypeCalls;
        auto* record = static_cast<ImporterFileTypeRecord*>(inParam2);
        // The index is ignored and the same type is given each time, so a module that dropped
        // duplicates would end with fewer entries than calls.
        record->fileType = 0x454E444C; // 'ENDL'
        return kImpErrNone;
    }
    default:
        return kImpErrUnsupported;
    }
}

class TestLibrary final : public ZEP::Object<TestLibrary, ML::IPluginLibrary>
{
public:
    bool Load() override { return sScript->mLoads; }
    void* FindSymbol(const char* inName) override
    {
        if (!sScript->mHasEntryPoint || std::string(inName) != kImporterEntryPointName)
            return nullptr;
        // The symbol travels as an untyped pointer and has to be cast back to the entry point's
        // signature before it is called.
        return reinterpret_cast<void*>(&EndlessEntry);
    }
    bool FindResource(const char* inType, std::int32_t inID, std::vector<std::uint8_t>& outData) override
    {
        if (!sScript->mHasResource || std::string(inType) != kImporterResourceType || inID != kImporterResourceID)
            return false;
        outData = sScript->mResource;
        return true;
    }
    UTF16String GetDisplayName() const override { return u"Test Library"; }
    std::string GetMatchName() const override { return "libTest"; }
    UTF16String GetPath() const override { return u"/nowhere/libTest.so"; }
    std::uint64_t GetFileSize() const override { return 1; }
    std::int64_t GetModificationTime() const override { return 1; }
    std::string GetLoadError() const override { return {}; }
    void SetDrawType(std::uint32_t inImporterID) override { mDrawType = inImporterID; }
    std::uint32_t GetDrawType() const override { return mDrawType; }

private:
    std::uint32_t mDrawType = 0;
};

class ImporterModuleLibraryTest : public ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        // The script must be in place before a test makes a module, because TestLibrary and
        // EndlessEntry read it at the moment they are called, not when they are created.
        sScript = &mScript;
        // The key is made after the base SetUp, which creates mFolder; before that the path would
        // be just "/registry".
        mKey = std::make_unique<ZEP::RegistryKey>(noxcore::utility::UTF8to16(mFolder + "/registry"));
    }
    void TearDown() override
    {
        sScript = nullptr;
        ModuleTest::TearDown();
    }

    ZEP::InterfaceRef<ML::ImporterModule> MakeTestModule()
    {
        // Each call gives a fresh module with a fresh library, so nothing learned from an earlier
        // script carries over into the next case.
        auto module = ZEP::MakeObject<ML::ImporterModule>();
        module->SetLibrary(ZEP::InterfaceRef<ML::IPluginLibrary>(ZEP::MakeObject<TestLibrary>()));
        return module;
    }

    LibraryScript mScript;
    std::unique_ptr<ZEP::RegistryKey> mKey;
};

TEST_F(ImporterModuleLibraryTest, ReadsTheImporterIDFromAResourceOfEitherLayout)
{
    // Four bytes are the ID itself. From six bytes on, the first two are skipped, the next four
    // are the ID and the rest is ignored: AA BB 31 32 33 34 CC DD gives 0x34333231.
    const struct
    {
        std::vector<std::uint8_t> mResource;
        std::uint32_t mImporterID;
    } cases[] = {
        {{0x54, 0x53, 0x45, 0x54}, 0x54455354},
        {{0xAA, 0xBB, 0x31, 0x32, 0x33, 0x34}, 0x34333231},
        {{0xAA, 0xBB, 0x31, 0x32, 0x33, 0x34, 0xCC, 0xDD}, 0x34333231},
    };
    for (const auto& test : cases)
    {
        mScript.mResource = test.mResource;
        auto module = MakeTestModule();
        bool cacheable = false;
        module->SerializeToRegistry(*mKey, cacheable);
        EXPECT_EQ(module->GetImporterID(), test.mImporterID);
    }
}

TEST_F(ImporterModuleLibraryTest, ALibraryThatCannotStandAsAPluginThrows)
{
    // The sizes lie around the two accepted layouts. Three bytes are too few for the bare ID, and
    // five are too many for it yet one short of the two skipped bytes plus four. In the empty case
    // FindResource succeeds but hands over no bytes.
    const struct
    {
        const char* mWhat;
        bool mLoads;
        bool mHasResource;
        std::vector<std::uint8_t> mResource;
    } cases[] = {
        {"not loadable", false, true, {1, 2, 3, 4}},
        {"no resource", true, false, {}},
        {"an empty resource", true, true, {}},
        {"a resource of three bytes", true, true, {1, 2, 3}},
        {"a resource of five bytes", true, true, {1, 2, 3, 4, 5}},
    };
    for (const auto& test : cases)
    {
        mScript.mLoads = test.mLoads;
        mScript.mHasResource = test.mHasResource;
        mScript.mResource = test.mResource;
        auto module = MakeTestModule();
        bool cacheable = false;
        EXPECT_THROW(module->SerializeToRegistry(*mKey, cacheable), ML::ImporterPluginFailure) << test.mWhat;
    }
}

TEST_F(ImporterModuleLibraryTest, ALoadThatCannotFindTheEntryPointAnswersWithoutCalling)
{
    // The two answers tell the failures apart: a library that does not load gives the
    // out-of-memory error, while one that loads without the entry point gives the general error.
    mScript.mLoads = false;
    EXPECT_EQ(MakeTestModule()->CallImportModuleStatic(kImpSelQueryContentState, nullptr, nullptr), kImpErrOutOfMemory);
    mScript.mLoads = true;
    mScript.mHasEntryPoint = false;
    EXPECT_EQ(MakeTestModule()->CallImportModuleStatic(kImpSelQueryContentState, nullptr, nullptr), kImpErrOther);
}

TEST_F(ImporterModuleLibraryTest, AFileTypeListWithoutEndDoesNotHoldStartUp)
{
    auto module = MakeTestModule();
    bool cacheable = false;
    // Cutting the list off does not count as a failure: the result is still 0 and the plug-in
    // stays cacheable.
    EXPECT_EQ(module->SerializeToRegistry(*mKey, cacheable), 0);
    EXPECT_TRUE(cacheable);

    ML::FileDescList fileTypes;
    module->GetSupportedFileTypes(fileTypes);
    EXPECT_GT(fileTypes.size(), 0u);
    EXPECT_EQ(fileTypes.size(), mScript.mFileTypeCalls.load());
    // 4096 is the most this test tolerates; the module may stop sooner, as long as it keeps what
    // it was told.
    EXPECT_LE(fileTypes.size(), 4096u);
}

TEST_F(ImporterModuleLibraryTest, TellsTheLibraryItsImporterID)
{
    auto library = ZEP::MakeObject<TestLibrary>();
    auto module = ZEP::MakeObject<ML::ImporterModule>();
    module->SetLibrary(ZEP::InterfaceRef<ML::IPluginLibrary>(library));
    EXPECT_EQ(library->GetDrawType(), 0u);
    // An empty reference is refused inside SetLibrary itself, not later on first use.
    EXPECT_THROW(ZEP::MakeObject<ML::ImporterModule>()->SetLibrary({}), ZEP::NullInterfaceException);
}
} // namespace
