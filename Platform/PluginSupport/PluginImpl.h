#pragma once
// The library object of one plug-in: a shared library on disk, mapped on first use and kept mapped for the
// object's whole life, so that code and data of the plug-in stay valid while a module holds it.
//
// The plug-in loader makes one for each library that it finds and hands it to the module factory; the module
// keeps it. Every operation may be called from any thread.
#include "Core/Export.h"
#include "Core/Result.h"
#include "Core/Text.h"
#include "Foundation/Object.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace ML
{
/// What a module asks of its plug-in library.
struct IPluginLibrary : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IPluginLibrary, ZEP::ZEPUnknown, "{0B6C3D7E-52A1-4F8B-9E0D-6A7B1C2D3E4F}")

    /// Maps the library when it is not mapped yet and answers whether it is. There is nothing to give back: a
    /// mapped library stays mapped until this object dies. A library that cannot be mapped is tried again on the
    /// next call.
    virtual bool Load() = 0;
    /// The address of an exported symbol, or null when it is absent or the library cannot be mapped.
    virtual void* FindSymbol(const char* inName) = 0;
    /// Copies the bytes of the resource inType/inID (an exported data symbol declared with IMP_DECLARE_RESOURCE)
    /// into outData; false when there is none.
    virtual bool FindResource(const char* inType, std::int32_t inID, std::vector<std::uint8_t>& outData) = 0;

    /// The plug-in's name for people: the file name without "lib" in front and without the extension.
    virtual UTF16String GetDisplayName() const = 0;
    /// The name by which a request names this plug-in: the file name without the shared-library suffix, UTF-8.
    virtual std::string GetMatchName() const = 0;
    /// The path of the library, as found.
    virtual UTF16String GetPath() const = 0;
    /// Size in bytes and modification time (nanoseconds since the epoch) of the file as it was when this object
    /// was made: a cached description of the plug-in is valid while both, and the path, are unchanged.
    virtual std::uint64_t GetFileSize() const = 0;
    virtual std::int64_t GetModificationTime() const = 0;
    /// The dynamic loader's message for the last failed Load(), else empty.
    virtual std::string GetLoadError() const = 0;

    /// The plug-in's importer ID, as its module last told it.
    virtual void SetDrawType(std::uint32_t inImporterID) = 0;
    virtual std::uint32_t GetDrawType() const = 0;
};

/// The library object over dlopen.
class NOX_PLATFORM_API PluginImpl final : public ZEP::Object<PluginImpl, IPluginLibrary>
{
public:
    ZEP_CLASS_ID("{9C1D2E3F-4A5B-4C6D-8E7F-0A1B2C3D4E5F}")

    /// inPath is the library's path in the file system's own bytes (UTF-8 as a rule, kept as found).
    static ZEP::InterfaceRef<PluginImpl> Create(const std::string& inPath);

    bool Load() override;
    void* FindSymbol(const char* inName) override;
    bool FindResource(const char* inType, std::int32_t inID, std::vector<std::uint8_t>& outData) override;
    UTF16String GetDisplayName() const override;
    std::string GetMatchName() const override;
    UTF16String GetPath() const override;
    std::uint64_t GetFileSize() const override;
    std::int64_t GetModificationTime() const override;
    std::string GetLoadError() const override;
    void SetDrawType(std::uint32_t inImporterID) override;
    std::uint32_t GetDrawType() const override;

    /// Use Create.
    explicit PluginImpl(const std::string& inPath);
    ~PluginImpl() override;

private:
    const std::string mPath;
    std::uint64_t mFileSize = 0;
    std::int64_t mModificationTime = 0;
    mutable std::mutex mMutex;
    void* mHandle = nullptr;     // guarded by mMutex; set once, closed by the destructor
    std::string mLoadError;      // guarded by mMutex
    std::uint32_t mDrawType = 0; // guarded by mMutex
};
} // namespace ML
