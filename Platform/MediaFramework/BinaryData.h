#pragma once
// A shared, immutable block of bytes: plug-in settings, media keys, XMP packets.
#include "Core/Contract.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace MF
{
/// Copies share one block, which no one changes after it is made; any thread may read it. A default-made value has
/// no block and reads as empty.
class BinaryData
{
public:
    BinaryData() = default;
    /// Copies inSize bytes. Null data gives an empty value; data that is not null must have bytes.
    BinaryData(const void* inData, std::size_t inSize)
    {
        NOX_INPUT_CONTRACT((inData == NULL) || (inSize > 0)); // NOLINT(modernize-use-nullptr): the report names it so
        if (inData != nullptr)
        {
            const auto* bytes = static_cast<const std::uint8_t*>(inData);
            mBlock = std::make_shared<const std::vector<std::uint8_t>>(bytes, bytes + inSize);
        }
    }
    /// The bytes of a text, without terminator; an empty text gives an empty value.
    static BinaryData FromText(std::string_view inText)
    {
        return inText.empty() ? BinaryData() : BinaryData(inText.data(), inText.size());
    }

    /// The first byte; null when the value has no bytes.
    static const std::uint8_t* GetData(const BinaryData& inData)
    {
        return inData.mBlock && !inData.mBlock->empty() ? inData.mBlock->data() : nullptr;
    }
    static std::size_t GetSize(const BinaryData& inData) { return inData.mBlock ? inData.mBlock->size() : 0; }

    bool IsEmpty() const { return GetSize(*this) == 0; }
    /// The bytes as text.
    std::string AsText() const
    {
        const std::uint8_t* data = GetData(*this);
        return data ? std::string(reinterpret_cast<const char*>(data), GetSize(*this)) : std::string();
    }
    /// The same bytes, whether or not the block is shared.
    bool operator==(const BinaryData& inOther) const
    {
        if (mBlock == inOther.mBlock)
            return true;
        return AsText() == inOther.AsText();
    }

private:
    std::shared_ptr<const std::vector<std::uint8_t>> mBlock;
};
} // namespace MF
