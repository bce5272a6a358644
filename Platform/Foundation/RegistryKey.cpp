#include "Foundation/RegistryKey.h"

#include "Foundation/DirectoryRegistry.h"
#include "Foundation/File.h"
#include "Foundation/PathUtils.h"

#include <xxhash.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ZEP
{
using namespace noxcore;

namespace
{
// A value file: the magic, a kind byte, then the value's bytes (a number little-endian, a text as UTF-16LE code
// units, a block as it is).
constexpr char kValueMagic[4] = {'I', 'H', 'R', '1'};
constexpr std::size_t kHeaderSize = sizeof kValueMagic + 1;
constexpr std::size_t kLongestPlainName = 200; // escaped names beyond this are shortened with a hash
constexpr std::string_view kEmptyName = "%";

enum class ValueKind : std::uint8_t
{
    UInt32 = 1,
    String = 2,
    Binary = 3,
};

// File names: values end in ".v", keys in ".k", so that neither is taken for the other or for a temporary file
// (those begin with a dot, which an escaped name never does).
constexpr std::string_view kValueSuffix = ".v";
constexpr std::string_view kKeySuffix = ".k";

bool IsPlain(unsigned char inByte)
{
    return (inByte >= 'a' && inByte <= 'z') || (inByte >= 'A' && inByte <= 'Z') || (inByte >= '0' && inByte <= '9') ||
           inByte == '_' || inByte == '-' || inByte == ' ' || inByte == '.';
}

std::string EscapeName(const UTF16String& inName)
{
    const std::string bytes = utility::UTF16to8(inName);
    std::string escaped;
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // A leading dot would hide the file among temporary files; '%' is the escape itself.
        if (IsPlain(byte) && !(i == 0 && byte == '.'))
            escaped.push_back(static_cast<char>(byte));
        else
        {
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", byte);
            escaped += code;
        }
    }
    // The empty name would leave nothing but the suffix; a lone "%" is no escape of anything else.
    if (escaped.empty())
        escaped.push_back(kEmptyName.front());
    if (escaped.size() > kLongestPlainName)
    {
        char hash[24];
        std::snprintf(hash, sizeof hash, "~%016llx",
                      static_cast<unsigned long long>(XXH3_64bits(bytes.data(), bytes.size())));
        escaped = escaped.substr(0, kLongestPlainName - 20) + hash;
    }
    return escaped;
}

/// The name back from its file name (a shortened name comes back as its shortened form).
UTF16String UnescapeName(std::string_view inEscaped)
{
    if (inEscaped == kEmptyName)
        return {};
    std::string bytes;
    for (std::size_t i = 0; i < inEscaped.size(); ++i)
    {
        if (inEscaped[i] == '%' && i + 2 < inEscaped.size())
        {
            unsigned value = 0;
            if (std::sscanf(std::string(inEscaped.substr(i + 1, 2)).c_str(), "%2X", &value) == 1)
            {
                bytes.push_back(static_cast<char>(value));
                i += 2;
                continue;
            }
        }
        bytes.push_back(inEscaped[i]);
    }
    return utility::UTF8to16(bytes);
}

UTF16String ValuePath(const UTF16String& inFolder, const UTF16String& inName)
{
    return inFolder + u"/" + utility::UTF8to16(EscapeName(inName)) + utility::AsciiToUTF16(kValueSuffix);
}

Result WriteValue(const UTF16String& inFolder, const UTF16String& inName, ValueKind inKind, const void* inData,
                  std::size_t inSize)
{
    if (Failed(PathUtils::PreparePathForWrite(inFolder)))
        return kResultRegistryWriteFailed;
    std::vector<std::uint8_t> bytes(kHeaderSize + inSize);
    std::memcpy(bytes.data(), kValueMagic, sizeof kValueMagic);
    bytes[sizeof kValueMagic] = static_cast<std::uint8_t>(inKind);
    if (inSize > 0)
        std::memcpy(bytes.data() + kHeaderSize, inData, inSize);
    return Succeeded(File::WriteFileReplacing(ValuePath(inFolder, inName), bytes.data(), bytes.size()))
               ? kResultSuccess
               : kResultRegistryWriteFailed;
}

/// The value's bytes, after its header has been checked against the kind asked for.
Result ReadValue(const UTF16String& inFolder, const UTF16String& inName, ValueKind inKind,
                 std::vector<std::uint8_t>& outBytes)
{
    std::vector<std::uint8_t> bytes;
    const Result result = File::ReadWholeFile(ValuePath(inFolder, inName), bytes);
    if (result == kResultFileNotFound)
        return kResultRegistryValueNotFound;
    if (Failed(result))
        return result;
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kValueMagic, sizeof kValueMagic) != 0)
        return kResultRegistryDamagedValue;
    if (bytes[sizeof kValueMagic] != static_cast<std::uint8_t>(inKind))
        return kResultRegistryTypeMismatch;
    outBytes.assign(bytes.begin() + kHeaderSize, bytes.end());
    return kResultSuccess;
}

std::vector<std::string> ListEntries(const UTF16String& inFolder, std::string_view inSuffix, bool inFolders)
{
    std::vector<std::string> names;
    DIR* folder = ::opendir(utility::UTF16to8(inFolder).c_str());
    if (folder == nullptr)
        return names;
    while (const dirent* entry = ::readdir(folder)) // NOLINT(concurrency-mt-unsafe): one reader a stream
    {
        const std::string_view name(entry->d_name);
        if (name.empty() || name.front() == '.' || !name.ends_with(inSuffix))
            continue;
        const bool isFolder = PathUtils::IsDirectory(inFolder + u"/" + utility::UTF8to16(name));
        if (isFolder == inFolders)
            names.emplace_back(name.substr(0, name.size() - inSuffix.size()));
    }
    ::closedir(folder);
    std::sort(names.begin(), names.end());
    return names;
}

Result RemoveTree(const std::string& inPath)
{
    struct stat info
    {
    };
    if (::lstat(inPath.c_str(), &info) != 0)
        return kResultSuccess;
    if (S_ISDIR(info.st_mode))
    {
        if (DIR* folder = ::opendir(inPath.c_str()))
        {
            std::vector<std::string> children;
            while (const dirent* entry = ::readdir(folder)) // NOLINT(concurrency-mt-unsafe): one reader a stream
            {
                const std::string_view name(entry->d_name);
                if (name != "." && name != "..")
                    children.emplace_back(name);
            }
            ::closedir(folder);
            for (const std::string& child : children)
                RemoveTree(std::string(inPath).append("/").append(child));
        }
        return ::rmdir(inPath.c_str()) == 0 ? kResultSuccess : kResultFileDeleteFailed;
    }
    return ::unlink(inPath.c_str()) == 0 ? kResultSuccess : kResultFileDeleteFailed;
}
} // namespace

RegistryKey RegistryKey::Root()
{
    return RegistryKey(DirectoryRegistry::FindDirectory(kDirectoryUserConfig) + u"/Registry");
}

RegistryKey::RegistryKey(const UTF16String& inFolder) : mFolder(PathUtils::RemoveTrailingSlash(inFolder)) {}

RegistryKey RegistryKey::OpenSubKey(const UTF16String& inName) const
{
    return RegistryKey(mFolder + u"/" + utility::UTF8to16(EscapeName(inName)) + utility::AsciiToUTF16(kKeySuffix));
}

Result RegistryKey::SetUInt32Value(const UTF16String& inName, std::uint32_t inValue)
{
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(inValue), static_cast<std::uint8_t>(inValue >> 8),
                                   static_cast<std::uint8_t>(inValue >> 16), static_cast<std::uint8_t>(inValue >> 24)};
    return WriteValue(mFolder, inName, ValueKind::UInt32, bytes, sizeof bytes);
}

Result RegistryKey::SetStringValue(const UTF16String& inName, const UTF16String& inValue)
{
    std::vector<std::uint8_t> bytes(inValue.size() * 2);
    for (std::size_t i = 0; i < inValue.size(); ++i)
    {
        bytes[2 * i] = static_cast<std::uint8_t>(inValue[i]);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(inValue[i] >> 8);
    }
    return WriteValue(mFolder, inName, ValueKind::String, bytes.data(), bytes.size());
}

Result RegistryKey::SetBinaryValue(const UTF16String& inName, const void* inData, std::size_t inSize)
{
    if (inData == nullptr && inSize > 0)
        return kResultInvalidArgument;
    return WriteValue(mFolder, inName, ValueKind::Binary, inData, inSize);
}

Result RegistryKey::GetUInt32Value(const UTF16String& inName, std::uint32_t& outValue) const
{
    std::vector<std::uint8_t> bytes;
    const Result result = ReadValue(mFolder, inName, ValueKind::UInt32, bytes);
    if (Failed(result))
        return result;
    if (bytes.size() != 4)
        return kResultRegistryDamagedValue;
    outValue = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
               static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    return kResultSuccess;
}

Result RegistryKey::GetStringValue(const UTF16String& inName, UTF16String& outValue) const
{
    std::vector<std::uint8_t> bytes;
    const Result result = ReadValue(mFolder, inName, ValueKind::String, bytes);
    if (Failed(result))
        return result;
    if (bytes.size() % 2 != 0)
        return kResultRegistryDamagedValue;
    UTF16String text(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    outValue = std::move(text);
    return kResultSuccess;
}

Result RegistryKey::GetBinaryValue(const UTF16String& inName, std::vector<std::uint8_t>& outValue) const
{
    std::vector<std::uint8_t> bytes;
    const Result result = ReadValue(mFolder, inName, ValueKind::Binary, bytes);
    if (Succeeded(result))
        outValue = std::move(bytes);
    return result;
}

bool RegistryKey::HasValue(const UTF16String& inName) const
{
    return PathUtils::ExistsOnDisk(ValuePath(mFolder, inName));
}

Result RegistryKey::DeleteValue(const UTF16String& inName)
{
    const Result result = File::Delete(ValuePath(mFolder, inName));
    return result == kResultFileNotFound ? kResultRegistryValueNotFound : result;
}

Result RegistryKey::DeleteKey()
{
    return RemoveTree(utility::UTF16to8(mFolder));
}

bool RegistryKey::Exists() const
{
    return PathUtils::IsDirectory(mFolder);
}

std::vector<UTF16String> RegistryKey::GetValueNames() const
{
    std::vector<UTF16String> names;
    for (const std::string& name : ListEntries(mFolder, kValueSuffix, false))
        names.push_back(UnescapeName(name));
    return names;
}

std::vector<UTF16String> RegistryKey::GetSubKeyNames() const
{
    std::vector<UTF16String> names;
    for (const std::string& name : ListEntries(mFolder, kKeySuffix, true))
        names.push_back(UnescapeName(name));
    return names;
}
} // namespace ZEP
