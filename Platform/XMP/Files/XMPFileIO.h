#pragma once
// The one road of the file handlers to the file system. Every read, write, flush, rename and query of a file that
// the handlers make goes through these functions, so that a test can make any single call fail and check that the
// file is still whole afterwards.
#include "Core/Export.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <sys/stat.h>

namespace XMPFileIO
{
/// How a file is opened.
enum class Access
{
    Read,
    Update,
};

/// What the file system says about a path.
struct PathStatus
{
    bool mIsRegular = false;
    bool mIsDirectory = false;
    std::uint64_t mSize = 0;
    mode_t mMode = 0;
    uid_t mOwner = 0;
    gid_t mGroup = 0;
    struct timespec mModified = {};
};

/// An open file descriptor, closed when the object goes. Failures raise XMP_Error: kXMPErr_ExternalFailure only for
/// conditions that pass by themselves (the file is locked or busy), other numbers for everything else.
/// One thread at a time uses an object.
class NOX_PLATFORM_API File
{
public:
    File() = default;
    ~File();
    File(File&& inOther) noexcept;
    File& operator=(File&& inOther) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    /// Opens an existing regular file.
    static File Open(const std::string& inPath, Access inAccess);
    /// Creates a new file for writing, with inMode filtered by the process's umask. Answers a file that is not
    /// open when something exists at the path already.
    static File CreateNew(const std::string& inPath, mode_t inMode);

    bool IsOpen() const noexcept { return mDescriptor >= 0; }

    /// Takes an exclusive advisory lock without waiting; a lock held elsewhere is kXMPErr_ExternalFailure.
    void LockExclusive();
    std::uint64_t Size();
    /// Reads up to outBuffer.size() bytes at inOffset; answers how many there were before the end of the file.
    std::size_t ReadAt(std::uint64_t inOffset, std::span<std::byte> outBuffer);
    /// Reads exactly outBuffer.size() bytes; a file that ends first is kXMPErr_BadFileFormat.
    void ReadExactly(std::uint64_t inOffset, std::span<std::byte> outBuffer);
    void WriteAt(std::uint64_t inOffset, std::span<const std::byte> inBytes);
    void Truncate(std::uint64_t inSize);
    /// Waits until what was written is on the disk.
    void Sync();
    /// Gives the file the mode, and where the process may, the owner of another file.
    void CopyPermissions(const PathStatus& inFrom);

private:
    explicit File(int inDescriptor) : mDescriptor(inDescriptor) {}

    int mDescriptor = -1;
};

/// The status of a path; empty when nothing is there.
NOX_PLATFORM_API std::optional<PathStatus> StatPath(const std::string& inPath);
/// Whether the process may write the path: by access() and, so that it holds for root too, by the mode bits.
NOX_PLATFORM_API bool IsWritable(const std::string& inPath);
/// The path with every symbolic link resolved; the path itself when nothing is there.
NOX_PLATFORM_API std::string ResolveLinks(const std::string& inPath);
NOX_PLATFORM_API void Rename(const std::string& inFrom, const std::string& inTo);
NOX_PLATFORM_API void Remove(const std::string& inPath);
/// Makes a rename inside the folder durable.
NOX_PLATFORM_API void SyncFolder(const std::string& inFolder);

/// The folder part of a path ("." for a bare name).
NOX_PLATFORM_API std::string FolderOf(std::string_view inPath);

/// Test hook. Each function above that touches the file system is one numbered call. Armed with N, call N fails
/// as an I/O error would; with FailFromThenOn every later call fails too, as though the process had died there.
namespace Faults
{
enum class Mode
{
    FailOnce,
    FailFromThenOn,
};

NOX_PLATFORM_API void Arm(std::uint32_t inCallNumber, Mode inMode);
NOX_PLATFORM_API void Disarm();
/// Whether an armed failure has happened.
NOX_PLATFORM_API bool HasFired();
} // namespace Faults
} // namespace XMPFileIO
