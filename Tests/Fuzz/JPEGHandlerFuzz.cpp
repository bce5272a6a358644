// The handler of JPEG files: segments, the packet in an APP1 segment.
#include "XMPFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* inData, std::size_t inSize)
{
    return FuzzSupport::FuzzMediaFile(inData, inSize, ".jpg", kXMP_JPEGFile);
}
