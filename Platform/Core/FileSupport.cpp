#include "Core/FileSupport.h"

#include <dirent.h>
#include <sys/stat.h>

namespace noxcore::filesupport
{
namespace
{
constexpr char16_t kSeparator = u'/';

UTF16String WithTrailingSeparator(const UTF16String& inPath)
{
    if (inPath.empty() || inPath.back() == kSeparator)
        return inPath;
    return inPath + kSeparator;
}
} // namespace

File::File(const UTF16String& inFolder, const UTF16String& inName)
    : mFolder(WithTrailingSeparator(inFolder)), mName(inName)
{
}

UTF16String File::GetPath() const
{
    return mFolder + mName;
}

struct Dir::FileIterator::Walk
{
    explicit Walk(const UTF16String& inFolder)
        : mFolder(inFolder), mNativeFolder(utility::UTF16to8(inFolder)), mHandle(::opendir(mNativeFolder.c_str()))
    {
    }
    ~Walk()
    {
        if (mHandle != nullptr)
            ::closedir(mHandle);
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    /// The next regular file's name; false at the end.
    bool Next(UTF16String& outName)
    {
        if (mHandle == nullptr)
            return false;
        while (const dirent* entry = ::readdir(mHandle)) // NOLINT(concurrency-mt-unsafe): one reader a stream
        {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            if (!IsRegularFile(entry, name))
                continue;
            outName = utility::UTF8to16(name);
            return true;
        }
        return false;
    }

    bool IsRegularFile(const dirent* inEntry, const std::string& inName) const
    {
        if (inEntry->d_type == DT_REG)
            return true;
        if (inEntry->d_type != DT_LNK && inEntry->d_type != DT_UNKNOWN)
            return false;
        struct stat info
        {
        };
        return ::stat((mNativeFolder + inName).c_str(), &info) == 0 && S_ISREG(info.st_mode);
    }

    UTF16String mFolder;
    std::string mNativeFolder;
    DIR* mHandle = nullptr;
};

Dir::FileIterator::FileIterator(const UTF16String& inFolder) : mWalk(std::make_shared<Walk>(inFolder))
{
    ++*this;
}

Dir::FileIterator& Dir::FileIterator::operator++()
{
    UTF16String name;
    if (mWalk != nullptr && mWalk->Next(name))
        mCurrent = File(mWalk->mFolder, name);
    else
    {
        mWalk.reset();
        mCurrent = File();
    }
    return *this;
}

Dir::Dir(const UTF16String& inPath) : mPath(WithTrailingSeparator(inPath)) {}

Dir::FileIterator Dir::BeginFiles() const
{
    if (mPath.empty())
        return FileIterator();
    return FileIterator(mPath);
}
} // namespace noxcore::filesupport
