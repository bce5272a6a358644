#include "ML/Inc/Importer/FileObject.h"

namespace ML
{
ZEP::InterfaceRef<BE::IFile> FileObject::Create(const UTF16String& inPath)
{
    const ZEP::InterfaceRef<FileObject> file = ZEP::MakeObject<FileObject>();
    file->SetPath(inPath);
    return file;
}

noxcore::Result FileObject::OpenForRead(std::uint32_t inAccess)
{
    return CreateFile(inAccess, ZEP::FileCreateDispositionFlags::kOpenExisting, ZEP::FileShareModeFlags::kShareRead,
                      ZEP::FileAttributesFlags::kNormal);
}

noxcore::Result FileObject::Open(std::uint32_t inAccess, std::uint32_t inDisposition, std::uint32_t inShareMode)
{
    return CreateFile(inAccess, inDisposition, inShareMode, ZEP::FileAttributesFlags::kNormal);
}

noxcore::Result FileObject::OpenWithAttributes(std::uint32_t inAccess, std::uint32_t inDisposition,
                                               std::uint32_t inShareMode)
{
    return CreateFile(inAccess, inDisposition, inShareMode, ZEP::FileAttributesFlags::kSequentialScan);
}

noxcore::Result FileObject::Move(const UTF16String& inNewPath)
{
    const noxcore::Result result = ZEP::File::Move(mPath, inNewPath);
    if (result == noxcore::kResultSuccess)
        mPath = inNewPath;
    return result;
}

noxcore::Result FileObject::Close()
{
    return mFile.Close();
}

noxcore::Result FileObject::Delete()
{
    Close();
    return ZEP::File::Delete(mPath);
}

UTF16String FileObject::GetPath() const
{
    return mPath;
}

std::uint64_t FileObject::SizeOnDisk() const
{
    std::uint64_t size = 0;
    if (noxcore::Failed(mFile.SizeOnDisk(size)))
        return 0;
    return size;
}

void FileObject::SetPath(const UTF16String& inPath)
{
    mPath = inPath;
}

ZEP::PlatformFileHandle FileObject::GetPlatformFileHandle() const
{
    return mFile.GetPlatformFileHandle();
}

noxcore::Result FileObject::CreateFile(std::uint32_t inAccess, std::uint32_t inDisposition, std::uint32_t inShareMode,
                                       ZEP::FileAttributesFlags::Type inAttributes)
{
    return mFile.Create(mPath, static_cast<ZEP::FileAccessFlags::Type>(inAccess),
                        static_cast<ZEP::FileShareModeFlags::Type>(inShareMode),
                        static_cast<ZEP::FileCreateDispositionFlags::Type>(inDisposition), inAttributes, false);
}
} // namespace ML
