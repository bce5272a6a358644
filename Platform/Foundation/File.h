#pragma once
// One open file, and the file operations by path. Results are library results: kResultSuccess, or one of the
// failures of Core/GeneralResults.h.
//
// The numeric arguments of Create keep the values that callers store and pass on. Share modes have no force on
// this platform (other processes may always open the file); writers that must not be seen half-done write beside
// the file and rename (WriteFileReplacing).
//
// A File is owned by one holder at a time (movable, not copyable) and closes itself when destroyed. Its calls are
// not synchronised: a holder that shares it between threads locks around it. The static operations may be called
// from any thread.
#include "Core/Export.h"
#include "Core/GeneralResults.h"
#include "Core/Result.h"
#include "Core/Text.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ZEP
{
using noxcore::Result;

namespace FileAccessFlags
{
enum Type : std::uint32_t
{
    kRead = 1,
    kWrite = 2,
    kReadWrite = 3,
};
} // namespace FileAccessFlags

namespace FileShareModeFlags
{
enum Type : std::uint32_t
{
    kExclusive = 0,
    kShareRead = 1,
    kShareWrite = 2,
    kShareReadWrite = 3,
};
} // namespace FileShareModeFlags

namespace FileCreateDispositionFlags
{
enum Type : std::uint32_t
{
    kCreateNew = 1,        // fails when something exists at the path
    kCreateAlways = 2,     // creates, or empties what exists
    kOpenAlways = 4,       // opens, or creates when missing
    kOpenExisting = 8,     // fails when nothing exists
    kTruncateExisting = 16 // opens and empties; fails when nothing exists
};
} // namespace FileCreateDispositionFlags

namespace FileAttributesFlags
{
enum Type : std::uint32_t
{
    kNormal = 1,
    kTemporary = 2,
    kSequentialScan = 4, // the file is read front to back; the system may read ahead further
};
} // namespace FileAttributesFlags

namespace FileSeekMethod
{
enum Type : std::uint32_t
{
    kFromBeginning = 0,
    kFromCurrent = 1,
    kFromEnd = 2,
};
} // namespace FileSeekMethod

/// Faults for tests, in the manner of a failing disk or a process that dies: on the calling thread only, the chosen
/// file operation (Create, Read, Write, Flush, SetFilePointer, SetEndOfFile, Delete, Move, Copy,
/// WriteFileReplacing) fails with kResultFileWriteFailed or kResultFileReadFailed instead of reaching the system.
/// A test fails the first call, then the second, ... until the operation under test gets through.
namespace FileFaults
{
/// Counts this thread's file operations from 0 again; operation number inNth (1 is the next) fails, and with
/// inEveryLater every one after it too (a process that died after the call before). 0 injects nothing.
NOX_PLATFORM_API void FailOnThisThread(std::uint64_t inNth, bool inEveryLater = false);
/// This thread's file operations since the last FailOnThisThread.
NOX_PLATFORM_API std::uint64_t CountOnThisThread();
} // namespace FileFaults

/// The system's handle of an open file (a descriptor; -1 when closed).
using PlatformFileHandle = int;

class NOX_PLATFORM_API File
{
public:
    File() = default;
    ~File();
    File(File&& inOther) noexcept;
    File& operator=(File&& inOther) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    /// Opens or creates the file; closes whatever this object had open first. inNoBuffering asks the system to
    /// bypass its cache where it can. kResultFileNotFound, kResultFileAlreadyExists, kResultFileAccessDenied or
    /// kResultFileOpenFailed on failure.
    Result Create(const UTF16String& inPath, FileAccessFlags::Type inAccess, FileShareModeFlags::Type inShareMode,
                  FileCreateDispositionFlags::Type inDisposition, FileAttributesFlags::Type inAttributes,
                  bool inNoBuffering = false);
    /// An existing file for reading.
    Result Open(const UTF16String& inPath);

    bool IsOpen() const { return mHandle >= 0; }
    Result Close();

    /// Reads up to inSize bytes; fewer only at the end of the file.
    Result Read(void* outData, std::uint64_t inSize, std::uint64_t& outRead);
    /// Writes all bytes or fails.
    Result Write(const void* inData, std::uint64_t inSize, std::uint64_t& outWritten);
    Result Flush();
    Result SetFilePointer(std::int64_t inOffset, FileSeekMethod::Type inMethod, std::int64_t* outPosition = nullptr);
    Result GetFilePointer(std::int64_t& outPosition) const;
    /// Cuts or extends the file at the current position.
    Result SetEndOfFile();
    Result SizeOnDisk(std::uint64_t& outSize) const;

    PlatformFileHandle GetPlatformFileHandle() const { return mHandle; }
    const UTF16String& GetPath() const { return mPath; }

    static Result SizeOnDisk(const UTF16String& inPath, std::uint64_t& outSize);
    /// kResultFileNotFound when nothing is there.
    static Result Delete(const UTF16String& inPath);
    /// Renames, replacing what is at the destination; across file systems it copies and then deletes the source.
    /// kResultMoveFailed when it cannot.
    static Result Move(const UTF16String& inFrom, const UTF16String& inTo);
    /// Copies a file's bytes and permissions, writing beside the destination and renaming at the end, so that a
    /// failed copy never leaves a half file under the destination's name. A copy onto the source itself (same
    /// file, whatever the spelling) is refused with kResultFileCopyOntoItself, and one onto anything but a regular
    /// file (a device, a pipe, a folder; links are followed) with kResultFileNotReplaceable.
    static Result Copy(const UTF16String& inFrom, const UTF16String& inTo);
    /// As Copy, calling inProgress with the fraction done (0 to 1) after each block; a false answer stops the
    /// copy with kResultCancelled and leaves the destination as it was.
    using CopyProgressCallback = bool (*)(float inFraction, void* inContext);
    static Result CopyWithProgress(const UTF16String& inFrom, const UTF16String& inTo, CopyProgressCallback inProgress,
                                   void* inContext);

    /// Whether a file written beside inPath may be renamed onto it: nothing is there, or a regular file is (links
    /// are followed). A device, pipe, socket or folder is never replaced.
    static bool IsReplaceable(const UTF16String& inPath);
    /// A path beside inPath (same folder, so a rename onto inPath stays on one file system) that nothing uses now.
    static UTF16String MakeUniqueTempPath(const UTF16String& inPath);
    /// Writes the bytes to a temporary file beside inPath, flushes it and renames it onto inPath: readers see the
    /// old file or the new one, never a mixture.
    static Result WriteFileReplacing(const UTF16String& inPath, const void* inData, std::size_t inSize);
    /// The whole file.
    static Result ReadWholeFile(const UTF16String& inPath, std::vector<std::uint8_t>& outBytes);

    /// The system's file type code of a file. This platform keeps none: always 0.
    static std::uint32_t GetOSFileType(const UTF16String& inPath);

private:
    PlatformFileHandle mHandle = -1;
    UTF16String mPath;
};
} // namespace ZEP
