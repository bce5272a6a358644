#pragma once
// A folder and the files in it, for code that walks a folder by name: still-image sequences list their folder
// to find their members. Only the folder's own entries are seen, never those of its subfolders.
//
// Dir and File are plain values that hold a path; nothing is kept open between calls. A walk reads the folder as
// it is at BeginFiles; files added or removed meanwhile may or may not be seen. Any thread, one walk per iterator.
#include "Core/Export.h"
#include "Core/Text.h"

#include <cstddef>
#include <iterator>
#include <memory>

namespace noxcore::filesupport
{
/// One file of a folder.
class NOX_PLATFORM_API File
{
public:
    File() = default;
    File(const UTF16String& inFolder, const UTF16String& inName);

    /// The name without folder.
    const UTF16String& GetName() const { return mName; }
    /// The folder with a trailing separator, followed by the name.
    UTF16String GetPath() const;

private:
    UTF16String mFolder;
    UTF16String mName;
};

class NOX_PLATFORM_API Dir
{
public:
    /// Walks the regular files of the folder (links are followed; subfolders and other entries are skipped), in
    /// the order in which the file system lists them.
    class NOX_PLATFORM_API FileIterator
    {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = File;
        using difference_type = std::ptrdiff_t;
        using pointer = const File*;
        using reference = const File&;

        /// The end of every walk.
        FileIterator() = default;

        reference operator*() const { return mCurrent; }
        pointer operator->() const { return &mCurrent; }
        FileIterator& operator++();
        /// Two iterators are equal when both have ended (or are the same walk at the same place).
        bool operator==(const FileIterator& inOther) const { return mWalk == inOther.mWalk; }

    private:
        friend class Dir;
        struct Walk;
        explicit FileIterator(const UTF16String& inFolder);

        std::shared_ptr<Walk> mWalk;
        File mCurrent;
    };

    Dir() = default;
    explicit Dir(const UTF16String& inPath);

    /// The folder as given, with a trailing separator (empty for a default folder).
    const UTF16String& GetPath() const { return mPath; }

    /// A folder that cannot be read gives an empty walk.
    FileIterator BeginFiles() const;
    FileIterator EndFiles() const { return FileIterator(); }

private:
    UTF16String mPath;
};
} // namespace noxcore::filesupport
