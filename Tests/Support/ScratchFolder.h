#pragma once
// A folder of a test's own in the system's temporary folder, removed with everything in it when the object goes.
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace TestSupport
{
class ScratchFolder
{
public:
    explicit ScratchFolder(const std::string& inPrefix = "intakehub")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (inPrefix + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a scratch folder for " + inPrefix);
        mPath = pattern;
    }
    ~ScratchFolder() { RemoveAll(); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return mPath; }
    /// The folder's path with a separator at the end, ready for a file name.
    std::string Prefix() const { return mPath.string() + "/"; }

private:
    void RemoveAll() noexcept
    {
        namespace fs = std::filesystem;
        std::error_code ignored;
        // What a test made read-only must be writable again before it can go.
        fs::permissions(mPath, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (fs::recursive_directory_iterator entry(mPath, ignored), end; !ignored && entry != end;
             entry.increment(ignored))
            fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow,
                            ignored);
        fs::remove_all(mPath, ignored);
    }

    std::filesystem::path mPath;
};
} // namespace TestSupport
