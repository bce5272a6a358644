#pragma once
// The open-file manager: keeps the number of files that the library holds open below what the process may open.
#include "Core/Export.h"
#include "Core/Result.h"
#include "Core/Text.h"
#include "Foundation/Object.h"
#include "MediaFramework/OpenFileOwner.h"

#include <cstdint>

namespace MF
{
/// Every owner that opens a file registers the handle here, touches it on each use and unregisters it when it closes
/// it. While the handles hold more files than the limit, the manager asks the owners of the least recently touched
/// ones to close them (IOpenFileOwner::RequestClose); an owner that is busy is passed over. Writers that need a file
/// closed by everyone who holds it (the metadata write queue) ask by path.
///
/// Owners are held weakly: being registered keeps nothing alive, and a handle whose owner died is forgotten. Owners
/// are asked outside the manager's lock, so an owner may unregister, or register again, from RequestClose.
/// Process-wide; any thread.
class NOX_PLATFORM_API FileManager
{
public:
    /// Registers handle inFileNumber of inOwner on inPath, which holds inFileCount files open (at least one is
    /// counted). A handle registered already keeps its place and takes the new path and count. May ask other owners
    /// to close theirs before it returns. The owner must hand out weak references: a concrete object always can,
    /// an interface only when its object lists ZEP::IWeakReferenceCapable.
    template <class Owner>
    static void RegisterOpenFile(const ZEP::InterfaceRef<Owner>& inOwner, const UTF16String& inPath,
                                 std::uint32_t inFileNumber, std::uint32_t inFileCount)
    {
        const ZEP::InterfaceRef<IOpenFileOwner> owner(inOwner);
        RegisterWeakOwner(owner.Get(), ZEP::WeakRef<IOpenFileOwner>(inOwner), inPath, inFileNumber, inFileCount);
    }
    /// Marks the handle as just used. Unknown handles are ignored.
    static void TouchOpenFile(const IOpenFileOwner* inOwner, std::uint32_t inFileNumber);
    /// Forgets the handle; unknown handles are ignored.
    static void UnregisterOpenFile(const IOpenFileOwner* inOwner, std::uint32_t inFileNumber);

    /// Asks every owner of a handle on inPath (compared in normalized form) to close it, without waiting for any.
    /// kResultSuccess when no handle on the path is left open; kResultBusy when an owner could not close now.
    static noxcore::Result TryToCloseFileWithoutBlocking(const UTF16String& inPath);

    /// Files held open by the registered handles.
    static std::uint64_t GetOpenFileCount();
    /// How many files the handles may hold: half the process's limit of open descriptors (RLIMIT_NOFILE, read
    /// whenever it is needed), at least kMinimumOpenFileLimit, unless SetOpenFileLimit has fixed another.
    static std::uint64_t GetOpenFileLimit();
    /// Fixes the limit; 0 goes back to following the process's limit. Takes effect at the next registration.
    static void SetOpenFileLimit(std::uint64_t inLimit);

    static constexpr std::uint64_t kMinimumOpenFileLimit = 16;

private:
    static void RegisterWeakOwner(const IOpenFileOwner* inOwner, const ZEP::WeakRef<IOpenFileOwner>& inWeakOwner,
                                  const UTF16String& inPath, std::uint32_t inFileNumber, std::uint32_t inFileCount);
};
} // namespace MF
