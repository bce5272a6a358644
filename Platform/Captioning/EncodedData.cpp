/*
 * Copies the caller's bytes once into a shared buffer, which copies of a BinaryData then share;
 * null data leaves the pointer unset, which reads as size 0.
 */
#include "Captioning/EncodedData.h"

#include "Core/Contract.h"

namespace noxcaptioning
{
BinaryData::BinaryData(const void* inData, std::size_t inSize)
{
    NOX_INPUT_CONTRACT_NAMED(inData == nullptr || inSize > 0, "(inData == NULL) || (inSize > 0)",
                             "noxcaptioning::BinaryData::BinaryData");
    if (inData)
    {
        const auto* bytes = static_cast<const std::uint8_t*>(inData);
        mBytes = std::make_shared<const std::vector<std::uint8_t>>(bytes, bytes + inSize);
    }
}
} // namespace noxcaptioning
