#pragma once
#include "Core/Result.h"
#include "Core/Text.h"
#include "Foundation/File.h"
#include "Foundation/Object.h"

#include <cstdint>

namespace BE
{
/// One file by path, as the back end works with files: opened, moved, closed and deleted through the object, which
/// keeps the path. The numeric arguments are values of the foundation's file enumerations (Foundation/File.h).
/// Results are library results. An object is used by one holder at a time; it is not synchronised.
struct IFile : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IFile, ZEP::ZEPUnknown, "{eeb95a78-8ef6-44b9-8994-f7afbb8844d9}")

    /// Opens the existing file for inAccess, shared for reading, as a normal file.
    virtual noxcore::Result OpenForRead(std::uint32_t inAccess) = 0;
    virtual noxcore::Result Open(std::uint32_t inAccess, std::uint32_t inDisposition, std::uint32_t inShareMode) = 0;
    /// As Open, for a file read front to back.
    virtual noxcore::Result OpenWithAttributes(std::uint32_t inAccess, std::uint32_t inDisposition,
                                               std::uint32_t inShareMode) = 0;
    /// Moves the file; the object's path follows only a move that succeeded.
    virtual noxcore::Result Move(const UTF16String& inNewPath) = 0;
    virtual noxcore::Result Close() = 0;
    /// Closes the file if it is open, then deletes it.
    virtual noxcore::Result Delete() = 0;
    virtual UTF16String GetPath() const = 0;
    /// The size of the open file; 0 when it is not open.
    virtual std::uint64_t SizeOnDisk() const = 0;
    virtual void SetPath(const UTF16String& inPath) = 0;
    /// The system's handle of the open file.
    virtual ZEP::PlatformFileHandle GetPlatformFileHandle() const = 0;
};
} // namespace BE
