// The registry entries of a plug-in's cached description: value files of any bytes read as a value of the kind
// asked for or give a result that says why not, and the cached file-type text either reads or is refused as a whole.
// A text that reads formats back to text that reads as the same file types.
#include "Foundation/RegistryKey.h"
#include "FuzzSupport.h"
#include "Importer/Host/FileTypeCacheText.h"

#include "Core/Text.h"

namespace
{
void ReadValueFile(std::span<const std::uint8_t> inBytes)
{
    static const ZEP::RegistryKey sKey(
        noxcore::utility::UTF8to16((FuzzSupport::ScratchFolder() / "Registry").string()));
    static const std::string sValueFile = [] {
        // A value of any name, written once, tells where the key keeps its values.
        ZEP::RegistryKey key = sKey;
        key.SetUInt32Value(u"Entry", 0);
        return noxcore::utility::UTF16to8(key.GetFolder()) + "/Entry.v";
    }();
    FuzzSupport::WriteFile(sValueFile, inBytes);
    std::uint32_t number = 0;
    sKey.GetUInt32Value(u"Entry", number);
    UTF16String text;
    sKey.GetStringValue(u"Entry", text);
    std::vector<std::uint8_t> block;
    if (noxcore::Succeeded(sKey.GetBinaryValue(u"Entry", block)))
        FUZZ_CHECK(block.size() < inBytes.size());
}

bool SameFileTypes(const std::vector<ML::FileTypeCacheText::CachedFileType>& inLeft,
                   const std::vector<ML::FileTypeCacheText::CachedFileType>& inRight)
{
    return std::equal(inLeft.begin(), inLeft.end(), inRight.begin(), inRight.end(),
                      [](const auto& inA, const auto& inB) {
                          return inA.mFileDesc == inB.mFileDesc && inA.mExtensionFileType == inB.mExtensionFileType;
                      });
}

void ReadFileTypeText(std::span<const std::uint8_t> inBytes)
{
    namespace Text = ML::FileTypeCacheText;
    const auto fileTypes = Text::Parse(Text::Bytes(inBytes.begin(), inBytes.end()));
    if (!fileTypes)
        return;
    ML::FileDescList descriptions;
    for (const Text::CachedFileType& fileType : *fileTypes)
        descriptions.push_back(fileType.mFileDesc);
    Text::Bytes joined;
    for (const Text::Bytes& chunk : Text::ToChunks(Text::Format(descriptions)))
    {
        FUZZ_CHECK(!chunk.empty() && chunk.size() <= Text::kChunkSize);
        joined.insert(joined.end(), chunk.begin(), chunk.end());
    }
    const auto reread = Text::Parse(joined);
    FUZZ_CHECK(reread);
    FUZZ_CHECK(SameFileTypes(*reread, *fileTypes));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* inData, std::size_t inSize)
{
    const std::span<const std::uint8_t> input(inData, inSize);
    ReadValueFile(input);
    ReadFileTypeText(input);
    return 0;
}
