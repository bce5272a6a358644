#include "PluginSupport/PluginImpl.h"

#include "Core/Text.h"
#include "Plugin/ImporterPlugin.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>
#include <string_view>

namespace ML
{
namespace
{
/// A resource larger than this is taken for a damaged symbol rather than copied.
constexpr std::uint32_t kMaximumResourceSize = 1u << 20;
/// What the platform puts after a shared library's name; a match name leaves it out.
constexpr std::string_view kSharedLibrarySuffix = ".so";

std::string_view FileNameOf(std::string_view inPath)
{
    const std::size_t slash = inPath.find_last_of('/');
    return slash == std::string_view::npos ? inPath : inPath.substr(slash + 1);
}
} // namespace

ZEP::InterfaceRef<PluginImpl> PluginImpl::Create(const std::string& inPath)
{
    return ZEP::MakeObject<PluginImpl>(inPath);
}

PluginImpl::PluginImpl(const std::string& inPath) : mPath(inPath)
{
    struct stat status
    {
    };
    if (stat(mPath.c_str(), &status) == 0)
    {
        mFileSize = static_cast<std::uint64_t>(status.st_size);
        mModificationTime = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    }
}

PluginImpl::~PluginImpl()
{
    // The library's code runs no more once the last module that used it has gone.
    if (mHandle)
        dlclose(mHandle);
}

bool PluginImpl::Load()
{
    std::lock_guard lock(mMutex);
    if (mHandle)
        return true;
    dlerror(); // NOLINT(concurrency-mt-unsafe): its state is the thread's own
    // Local binding: copies of one library under different names stay apart, each with its own data.
    mHandle = dlopen(mPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!mHandle)
    {
        const char* message = dlerror(); // NOLINT(concurrency-mt-unsafe): its state is the thread's own
        mLoadError = message ? message : "the library cannot be loaded";
        return false;
    }
    mLoadError.clear();
    return true;
}

void* PluginImpl::FindSymbol(const char* inName)
{
    if (inName == nullptr || !Load())
        return nullptr;
    std::lock_guard lock(mMutex);
    return dlsym(mHandle, inName);
}

bool PluginImpl::FindResource(const char* inType, std::int32_t inID, std::vector<std::uint8_t>& outData)
{
    if (inType == nullptr)
        return false;
    const std::string symbol = std::string(IMP_RESOURCE_SYMBOL_PREFIX) + inType + "_" + std::to_string(inID);
    const auto* resource = static_cast<const PluginResource*>(FindSymbol(symbol.c_str()));
    if (resource == nullptr || resource->data == nullptr || resource->size > kMaximumResourceSize)
        return false;
    const auto* bytes = static_cast<const std::uint8_t*>(resource->data);
    outData.assign(bytes, bytes + resource->size);
    return true;
}

UTF16String PluginImpl::GetDisplayName() const
{
    std::string_view name = FileNameOf(mPath);
    if (name.starts_with("lib") && name.size() > 3)
        name.remove_prefix(3);
    const std::size_t dot = name.find('.');
    if (dot != std::string_view::npos && dot > 0)
        name = name.substr(0, dot);
    return noxcore::utility::UTF8to16(name);
}

std::string PluginImpl::GetMatchName() const
{
    std::string_view name = FileNameOf(mPath);
    if (name.size() > kSharedLibrarySuffix.size() && name.ends_with(kSharedLibrarySuffix))
        name.remove_suffix(kSharedLibrarySuffix.size());
    return std::string(name);
}

UTF16String PluginImpl::GetPath() const
{
    return noxcore::utility::UTF8to16(mPath);
}

std::uint64_t PluginImpl::GetFileSize() const
{
    return mFileSize;
}

std::int64_t PluginImpl::GetModificationTime() const
{
    return mModificationTime;
}

std::string PluginImpl::GetLoadError() const
{
    std::lock_guard lock(mMutex);
    return mLoadError;
}

void PluginImpl::SetDrawType(std::uint32_t inImporterID)
{
    std::lock_guard lock(mMutex);
    mDrawType = inImporterID;
}

std::uint32_t PluginImpl::GetDrawType() const
{
    std::lock_guard lock(mMutex);
    return mDrawType;
}
} // namespace ML
