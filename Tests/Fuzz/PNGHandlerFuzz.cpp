// The handler of PNG files: chunks with their CRCs, the packet in an iTXt chunk.
#include "XMPFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* inData, std::size_t inSize)
{
    return FuzzSupport::FuzzMediaFile(inData, inSize, ".png", kXMP_PNGFile);
}
