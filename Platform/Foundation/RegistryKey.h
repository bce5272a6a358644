#pragma once
// A registry that persists between runs: keys hold named values (32-bit numbers, UTF-16 texts, byte blocks) and
// sub-keys. A key is a folder and each value a small file in it, under the configuration folder's "Registry"
// (see DirectoryRegistry.h). A value is written beside its file and renamed onto it, so a reader in this or
// another process sees the old value or the new one, never a torn one; of two writers of one value, the last
// rename wins.
//
// Names may hold any characters: they are escaped into file names (long names are shortened with a hash), so
// a plug-in's path can be a key name. A RegistryKey is a light handle (a folder path): copy it freely and use it
// from any thread. Folders are created by the first write.
#include "Core/Export.h"
#include "Core/GeneralResults.h"
#include "Core/Result.h"
#include "Core/Text.h"

#include <cstdint>
#include <vector>

namespace ZEP
{
constexpr noxcore::Result kResultRegistryDamagedValue = noxcore::MakeResult(0xA00F0023);

class NOX_PLATFORM_API RegistryKey
{
public:
    /// The root of the registry.
    static RegistryKey Root();
    /// A key kept in the given folder (a registry of its own, such as a test's).
    explicit RegistryKey(const UTF16String& inFolder);

    RegistryKey OpenSubKey(const UTF16String& inName) const;

    noxcore::Result SetUInt32Value(const UTF16String& inName, std::uint32_t inValue);
    noxcore::Result SetStringValue(const UTF16String& inName, const UTF16String& inValue);
    noxcore::Result SetBinaryValue(const UTF16String& inName, const void* inData, std::size_t inSize);
    noxcore::Result SetBinaryValue(const UTF16String& inName, const std::vector<std::uint8_t>& inData)
    {
        return SetBinaryValue(inName, inData.data(), inData.size());
    }

    /// kResultRegistryValueNotFound when the value is not there, kResultRegistryTypeMismatch when it holds another
    /// kind, kResultRegistryDamagedValue when its file is not a value; the out argument is then untouched.
    noxcore::Result GetUInt32Value(const UTF16String& inName, std::uint32_t& outValue) const;
    noxcore::Result GetStringValue(const UTF16String& inName, UTF16String& outValue) const;
    noxcore::Result GetBinaryValue(const UTF16String& inName, std::vector<std::uint8_t>& outValue) const;

    bool HasValue(const UTF16String& inName) const;
    noxcore::Result DeleteValue(const UTF16String& inName);
    /// Removes the key with its values and sub-keys.
    noxcore::Result DeleteKey();
    bool Exists() const;

    /// Names in byte order of their stored form; a name longer than about 200 bytes comes back shortened.
    std::vector<UTF16String> GetValueNames() const;
    std::vector<UTF16String> GetSubKeyNames() const;

    const UTF16String& GetFolder() const { return mFolder; }

private:
    UTF16String mFolder;
};
} // namespace ZEP
