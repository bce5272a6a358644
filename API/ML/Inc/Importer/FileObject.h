#pragma once
#include "IntakeHub/Export.h"

#include "BackEnd/IFile.h"
#include "Foundation/File.h"

namespace ML
{
/// A file of the foundation library and its path behind the back end's file interface, for code that opens, moves,
/// closes and deletes files through BE::IFile. Readers that need more take the wrapped file with GetFile.
/// One holder at a time; not synchronised.
class INTAKEHUB_API FileObject final : public ZEP::Object<FileObject, BE::IFile>
{
public:
    ZEP_CLASS_ID("{56ffd0cf-09bc-4078-8631-a078fff82696}")

    /// A new object for inPath; the file is not opened.
    static ZEP::InterfaceRef<BE::IFile> Create(const UTF16String& inPath);

    noxcore::Result OpenForRead(std::uint32_t inAccess) override;
    noxcore::Result Open(std::uint32_t inAccess, std::uint32_t inDisposition, std::uint32_t inShareMode) override;
    noxcore::Result OpenWithAttributes(std::uint32_t inAccess, std::uint32_t inDisposition,
                                       std::uint32_t inShareMode) override;
    noxcore::Result Move(const UTF16String& inNewPath) override;
    noxcore::Result Close() override;
    noxcore::Result Delete() override;
    UTF16String GetPath() const override;
    std::uint64_t SizeOnDisk() const override;
    void SetPath(const UTF16String& inPath) override;
    ZEP::PlatformFileHandle GetPlatformFileHandle() const override;

    /// The wrapped file; closed until one of the open operations succeeds.
    ZEP::File* GetFile() { return &mFile; }

private:
    noxcore::Result CreateFile(std::uint32_t inAccess, std::uint32_t inDisposition, std::uint32_t inShareMode,
                               ZEP::FileAttributesFlags::Type inAttributes);

    UTF16String mPath;
    ZEP::File mFile;
};
} // namespace ML
