#pragma once
// Debug settings: text values by name, for switches that developers and tests turn ("ML.SimulateGrowingFiles")
// and numbers read once per process ("CloseAlwaysTimeoutInSeconds"). The application sets them at start-up (the
// example host's `--set NAME=VALUE`); the library reads them. Settings live for the process and are not stored.
//
// Any thread may read and set them.
#include "Core/Export.h"
#include "Core/Text.h"

#include <map>
#include <mutex>
#include <optional>
#include <string_view>

namespace noxcore::debug
{
class NOX_PLATFORM_API DebugDatabase
{
public:
    static DebugDatabase& Instance();

    /// The setting's text, or inDefault when it is not set.
    UTF16String GetEntry(std::u16string_view inName, std::u16string_view inDefault = {}) const;
    std::optional<UTF16String> FindEntry(std::u16string_view inName) const;
    /// On exactly when the text is "true".
    bool GetFlag(std::u16string_view inName) const;

    void SetEntry(std::u16string_view inName, std::u16string_view inValue);
    void RemoveEntry(std::u16string_view inName);
    void Clear();

    /// "NAME=VALUE" (UTF-8): sets NAME to VALUE. False, and nothing set, when there is no "=" or NAME is empty.
    bool SetFromAssignment(std::string_view inAssignment);

private:
    mutable std::mutex mMutex;
    std::map<UTF16String, UTF16String, std::less<>> mEntries; // guarded by mMutex
};
} // namespace noxcore::debug
