// The file importer as an object: its interfaces and identity, its weak references and pool entry, and what it
// answers from its plug-in's capabilities.
#include "FileImporterTestSupport.h"

#include "Importer/Host/ImporterPool.h"

#include <boost/make_shared.hpp>

namespace
{
using namespace FileImporterTests;
using noxcore::utility::Guid;

// In COM, two interface pointers belong to one object when both give the same ZEPUnknown pointer.
// The test takes that identity once from the importer itself and then again through each interface
// it answers to.
TEST_F(FileImporterTest, EveryInterfaceIsOneObjectWhoseIdentityIsItsMediaFileInterface)
{
    const ZEP::InterfaceRef<ML::FileImporter> importer = Make();
    void* unknown = nullptr;
    ASSERT_EQ(importer->QueryInterface(ZEP::ZEPUnknown::kIID, &unknown), 0);
    // Pointers to different bases of one object can differ in value, so the expected identity is
    // reached by the fixed route through IMediaFile and compared as a plain address.
    EXPECT_EQ(unknown, static_cast<void*>(static_cast<ZEP::ZEPUnknown*>(static_cast<BE::IMediaFile*>(importer.Get()))));
    // The reference that QueryInterface handed out is held in a raw pointer, so it has to be given
    // back by hand.
    static_cast<ZEP::ZEPUnknown*>(unknown)->Release();

    const Guid answered[] = {BE::IMediaMetaData::kIID,   BE::IMediaFile::kIID,
                             ML::IMediaTrim::kIID,       ZEP::IWeakReferenceCapable::kIID,
                             BE::IMediaInfo::kIID,       BE::IMediaStreamLabels::kIID,
                             ML::IImporterPrivate::kIID, ML::kFileImporterImplementationID,
                             ML::Importer::kClassID};
    for (const Guid& id : answered)
    {
        void* found = nullptr;
        EXPECT_EQ(importer->QueryInterfaceRaw(id, &found), 0) << id.AsString();
        void* identity = nullptr;
        ASSERT_EQ(static_cast<ZEP::ZEPUnknown*>(found)->QueryInterfaceRaw(ZEP::ZEPUnknown::kIID, &identity), 0);
        EXPECT_EQ(identity,
                  static_cast<void*>(static_cast<ZEP::ZEPUnknown*>(static_cast<BE::IMediaFile*>(importer.Get()))))
            << id.AsString() << ": every interface leads back to the same identity";
    }
    // Starts as a non-null address, so the null check below shows that a refused query clears its
    // output and does not just leave it alone.
    void* notFound = &unknown;
    EXPECT_EQ(importer->QueryInterfaceRaw(Guid::FromString("{00000000-1111-2222-3333-444444444444}"), &notFound),
              ZEP::kResultNoInterface);
    EXPECT_EQ(notFound, nullptr);
    EXPECT_EQ(importer->GetImplementationID(), ML::GetFileImporterImplementationID());
}

TEST_F(FileImporterTest, CloneHandsOutTheImporterItselfAndTheModificationStateIsItsContentStateText)
{
    const Opened opened = Open(AddFile("clip.tst"));
    ASSERT_GE(opened.mResult, 0);
    ZEP::InterfaceRef<BE::IMediaInfo> clone;
    // Clone takes this as an in-out argument; the preset text shows that it is left as it was.
    MF::BinaryData data = MF::BinaryData::FromText("untouched");
    EXPECT_EQ(opened.mImporter->Clone(clone, data), ML::kResultImporterSuccess);
    EXPECT_TRUE(clone == opened.mImporter);
    EXPECT_EQ(data.AsText(), "untouched");

    const Guid contentState = opened.mImporter->GetContentState();
    EXPECT_FALSE(contentState.IsNull());
    MF::BinaryData state;
    EXPECT_EQ(opened.mImporter->GetModificationState(state), 0);
    const std::u16string text = contentState.AsUTF16String();
    // The state is the bare UTF-16 text, two bytes for each code unit and no terminator counted.
    // The size is asserted first because the memcmp reads that many bytes.
    ASSERT_EQ(MF::BinaryData::GetSize(state), text.size() * 2);
    EXPECT_EQ(std::memcmp(MF::BinaryData::GetData(state), text.data(), text.size() * 2), 0);
    EXPECT_EQ(opened.mImporter->GetFilePath(), opened.mImporter->GetInstanceString());
}

TEST_F(FileImporterTest, OnlyAStillSequenceOfAKindIsOne)
{
    EXPECT_FALSE(Make()->IsStillSequence());
    // Passing a sequence object is not enough: the default one still gives false, just as the
    // empty pointer that Make() passes does.
    const auto importer =
        ML::FileImporter::Create(mModule, static_cast<std::int32_t>(kTestFileType), noxmediatypes::kFrameRate_VideoPAL,
                                 noxmediatypes::kFrameRate_VideoPAL, {}, noxmediatypes::kPixelAspectRatio_Square,
                                 MF::StillSequence::MakeDefaultStillSequencePtr(), false);
    EXPECT_FALSE(importer->IsStillSequence());

    for (const char* name : {"frame001.tst", "frame002.tst"})
        AddFile(name);
    // Only the first frame is named. The sequence finds frame002.tst by itself, which is why both
    // files must exist before it is built.
    const auto sequence =
        boost::make_shared<MF::StillSequence>(noxcore::utility::UTF8to16(mMediaFolder), u"frame001.tst");
    ASSERT_EQ(sequence->GetNumberOfFrames(), 2);
    EXPECT_TRUE(ML::FileImporter::Create(mModule, static_cast<std::int32_t>(kTestFileType),
                                         noxmediatypes::kFrameRate_VideoPAL, noxmediatypes::kFrameRate_VideoPAL, {},
                                         noxmediatypes::kPixelAspectRatio_Square, sequence, false)
                    ->IsStillSequence());
}

TEST_F(FileImporterTest, ADyingImporterLeavesTheEntryOfANewerImporterOfThePathInThePool)
{
    const UTF16String clip = AddFile("clip.tst");
    const ZEP::InterfaceRef<ML::ImporterPool> pool = ML::ImporterPool::Instance();
    Opened older = Open(clip);
    const Opened newer = Open(clip);
    // The braced list holds copies of both references, but they end with the loop. After it,
    // older.mImporter is the only strong reference the test has to that importer.
    for (const ZEP::InterfaceRef<ML::FileImporter>& importer : {older.mImporter, newer.mImporter})
        pool->AddImporter(ZEP::InterfaceRef<BE::IMediaInfo>(importer), clip, {}, {}, {}, {}, false);
    ASSERT_EQ(pool->GetEntryCount(clip), 2u);

    const ZEP::WeakRef<BE::IMediaInfo> weakOlder(older.mImporter);
    ASSERT_TRUE(weakOlder.Lock());
    // Drops the last strong reference. The pool still has its entry at this moment, so the failed
    // Lock() below also shows that a pool entry does not keep an importer alive.
    older.mImporter.Reset();
    EXPECT_FALSE(weakOlder.Lock()) << "a weak reference does not keep the importer alive";
    EXPECT_EQ(pool->GetEntryCount(clip), 1u);

    ZEP::InterfaceRef<BE::IMediaInfo> found;
    MF::BinaryData settings;
    ML::InformationMap information;
    bool oneGroup = false;
    pool->FindImporter(found, clip, {}, settings, information, oneGroup);
    // Both entries had the same path and settings, so removal by path alone could have taken the
    // wrong one. The entry that is left must be the newer importer's.
    EXPECT_TRUE(found == newer.mImporter);
}

TEST_F(FileImporterTest, TheTrimCapabilitiesAreThoseOfThePluginsRecord)
{
    using Getter = bool (ML::FileImporter::*)() const;
    // Pairs one field of the plug-in's capability record with the getter that has to report it.
    struct Case
    {
        const char* mWhat;
        std::uint32_t mOffset;
        Getter mGetter;
    };
    const Case cases[] = {
        {"save", offsetof(ImporterCapabilities, canSave), &ML::FileImporter::CanSave},
        {"calculate sizes", offsetof(ImporterCapabilities, canCalcSizes), &ML::FileImporter::CanCalcSizes},
        {"trim", offsetof(ImporterCapabilities, canTrim), &ML::FileImporter::CanTrim},
        {"copy", offsetof(ImporterCapabilities, canCopy), &ML::FileImporter::CanCopy},
        {"file list", offsetof(ImporterCapabilities, canProvideFileList), &ML::FileImporter::CanProvideFileList},
        {"closed captions", offsetof(ImporterCapabilities, canProvideClosedCaptions),
         &ML::FileImporter::CanProvideClosedCaptions},
    };
    for (const Case& test : cases)
    {
        // Clears the capability set by the previous case. The module is then built anew, after
        // SetCapability, because it learns about the plug-in when it loads it.
        Plugin().Reset();
        ScriptDescription(Plugin());
        Plugin().SetCapability(test.mOffset, 1);
        const ZEP::InterfaceRef<ML::ImporterModule> module = DescribedModule(mPluginPath, mFolder);
        const auto importer =
            ML::FileImporter::Create(module, static_cast<std::int32_t>(kTestFileType), {}, {}, {}, {}, {}, false);
        // Every getter is asked in every case, 36 checks in all. The addresses are equal only for
        // the case's own entry, so with "trim" set CanTrim must be true and the other five false,
        // which catches getters that read a neighbour's field.
        for (const Case& other : cases)
            EXPECT_EQ(((*importer).*other.mGetter)(), &other == &test) << test.mWhat << " set, " << other.mWhat;
    }
}
} // namespace
