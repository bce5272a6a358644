#pragma once
// Fixtures of the tests of an opened file's XMP: small wave files whose packet a test writes with the file handlers
// (keeping or moving the file's modification time), file importers made for them, and the IDs that a packet's texts
// give, worked out here from their definition.
#include "Src/Importer/Metadata/MetadataTestSupport.h"
#include "Support/ScriptedPluginControl.h"

#include "BackEnd/Backend.h"
#include "Foundation/MixHash.h"
#include "Foundation/PathUtils.h"
#include "ML/Inc/Importer/FileImporter.h"
#include "ML/Inc/Importer/ImporterModule.h"
#include "PluginSupport/PluginImpl.h"
#include "XMP/XMPDocOps.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

namespace ML
{
/// What the file importer's open does before it reads the XMP, and a look at the members.
class FileImporterTestAccess
{
public:
    /// The path as an open sets it: as given, and normalized.
    static void PointAt(FileImporter& inImporter, const UTF16String& inPath)
    {
        const ZEP::SharedObject<FileImporterMembers>::WritePtr members(inImporter.mMembers);
        members->mInstanceString = inPath;
        members->mNormalizedPath = ZEP::PathUtils::ToNormalizedPath(inPath);
    }
    static void ReadXMPData(FileImporter& inImporter) { inImporter.ReadXMPData(); }
    /// As a refresh of the file does: the next read loads the XMP again.
    static void ForgetXMPRead(FileImporter& inImporter)
    {
        const ZEP::SharedObject<FileImporterMembers>::WritePtr members(inImporter.mMembers);
        members->mXMPDataRead = false;
    }
    /// Puts another XMP object in the importer, as a write of its XMP would.
    static void ReplaceXMP(FileImporter& inImporter, const SXMPMeta& inXMP)
    {
        const noxcore::threads::RecursiveMutexLock lock(*inImporter.GetMutex());
        inImporter.mXMPMeta = std::make_unique<SXMPMeta>(inXMP);
    }
    static FileImporterMembers Members(FileImporter& inImporter)
    {
        const ZEP::SharedObject<FileImporterMembers>::ReadPtr members(inImporter.mMembers);
        return *members;
    }
};
} // namespace ML

namespace FileXMPTest
{
using noxcore::utility::Guid;

/// The ID that an XMP identifier text stands for: the text's bytes mixed into a fresh hash, nothing else.
inline Guid HashOfText(const std::string& inText)
{
    ZEP::MixHash hash;
    hash.MixInText(inText);
    return ZEP::MixHashToGuid(hash);
}

/// A document as a program that keeps XMP leaves it: created once, then its metadata saved, so that "/content" and
/// "/metadata" have different change IDs.
inline SXMPMeta SavedDocument()
{
    SXMPMeta xmp;
    SXMPDocOps document;
    document.NewXMP(&xmp, "");
    document.PrepareForSave("");
    document.NoteChange("/metadata");
    document.PrepareForSave("");
    return xmp;
}

inline std::string ChangeIDOf(const SXMPMeta& inXMP, const std::string& inPart)
{
    SXMPMeta tree(inXMP);
    SXMPDocOps document;
    document.OpenXMP(&tree, "");
    std::string changeID;
    document.GetPartChangeID(inPart, &changeID);
    return changeID;
}

inline std::string DocumentIDOf(const SXMPMeta& inXMP)
{
    std::string documentID;
    inXMP.GetProperty(kXMP_NS_XMP_MM, "DocumentID", &documentID, nullptr);
    return documentID;
}

inline std::string Serialized(const SXMPMeta& inXMP)
{
    std::string packet;
    inXMP.SerializeToBuffer(&packet);
    return packet;
}

class FileXMPTestBase : public MetadataTest::MetadataTestBase
{
protected:
    void SetUp() override
    {
        MetadataTestBase::SetUp();
        const std::string plugin = ScriptedPlugin::CopyInto((mFolder / "plugins").string(), "libXMPTestModule.so");
        mModule = ZEP::MakeObject<ML::ImporterModule>();
        mModule->SetLibrary(ZEP::InterfaceRef<ML::IPluginLibrary>(ML::PluginImpl::Create(plugin)));
    }
    void TearDown() override
    {
        ML::FileImporter::ShutdownStatics();
        mModule.Reset();
        MetadataTestBase::TearDown();
    }

    /// An importer of the path whose XMP has been read, as its open leaves it.
    ZEP::InterfaceRef<ML::FileImporter> OpenXMP(const UTF16String& inPath)
    {
        ZEP::InterfaceRef<ML::FileImporter> importer = NewImporter(inPath);
        ML::FileImporterTestAccess::ReadXMPData(*importer);
        return importer;
    }
    ZEP::InterfaceRef<ML::FileImporter> NewImporter(const UTF16String& inPath)
    {
        ZEP::InterfaceRef<ML::FileImporter> importer =
            ML::FileImporter::Create(mModule, 0, noxmediatypes::kFrameRate_Zero, noxmediatypes::kFrameRate_Zero, {},
                                     noxmediatypes::kPixelAspectRatio_Square, {}, false);
        ML::FileImporterTestAccess::PointAt(*importer, inPath);
        return importer;
    }

    /// A wave file holding the packet of inXMP.
    UTF16String MakeWaveWithXMP(const std::string& inName, const SXMPMeta& inXMP)
    {
        UTF16String path = MakeWave(inName);
        PutXMP(path, inXMP);
        return path;
    }

    static void PutXMP(const UTF16String& inPath, const SXMPMeta& inXMP)
    {
        SXMPFiles file;
        ASSERT_TRUE(file.OpenFile(noxcore::utility::UTF16to8(inPath), kXMP_UnknownFile, kXMPFiles_OpenForUpdate));
        file.PutXMP(inXMP);
        file.CloseFile();
    }

    /// Rewrites the file's packet and puts its modification time back, to the nanosecond.
    static void PutXMPKeepingTheDate(const UTF16String& inPath, const SXMPMeta& inXMP)
    {
        const std::string path = noxcore::utility::UTF16to8(inPath);
        struct stat before
        {
        };
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        PutXMP(inPath, inXMP);
        RestoreTimes(path, before);
    }

    /// Appends bytes to the file, so that its size changes, and puts its modification time back.
    static void GrowKeepingTheDate(const UTF16String& inPath)
    {
        const std::string path = noxcore::utility::UTF16to8(inPath);
        struct stat before
        {
        };
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        std::ofstream(path, std::ios::binary | std::ios::app) << std::string(64, '\0');
        RestoreTimes(path, before);
    }

    static void MoveTheDate(const UTF16String& inPath, std::time_t inSeconds)
    {
        const timespec times[2] = {{inSeconds, 0}, {inSeconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, noxcore::utility::UTF16to8(inPath).c_str(), times, 0), 0);
    }

    /// The IDs that a file without usable XMP IDs has: from its path and its date as they are now.
    static std::pair<Guid, Guid> HashedIDsOf(const UTF16String& inPath)
    {
        const XMPDate date = ML::MetadataManager::GetFileModificationDate(inPath);
        std::pair<Guid, Guid> ids;
        ML::MetadataManager::ComputeXMPDocumentAndStateIDs(inPath, &date, &ids.first, &ids.second);
        return ids;
    }

    static std::pair<Guid, Guid> IDsFromPath(const UTF16String& inPath)
    {
        std::pair<Guid, Guid> ids;
        EXPECT_EQ(ML::FileImporter::GetDocumentIDAndContentStateFromPath(inPath, false, ids.first, ids.second), 0);
        return ids;
    }

    static std::pair<Guid, Guid> IDsOf(ML::FileImporter& inImporter)
    {
        const ML::FileImporterMembers members = ML::FileImporterTestAccess::Members(inImporter);
        return {members.mDocumentID, members.mContentStateID};
    }

    ZEP::InterfaceRef<ML::ImporterModule> mModule;

private:
    static void RestoreTimes(const std::string& inPath, const struct stat& inBefore)
    {
        const timespec times[2] = {inBefore.st_atim, inBefore.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, inPath.c_str(), times, 0), 0);
    }
};
} // namespace FileXMPTest
