// The handler of MPEG-4 movies: a tree of boxes, the packet in a uuid box or in moov/udta/XMP_.
#include "XMPFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* inData, std::size_t inSize)
{
    return FuzzSupport::FuzzMediaFile(inData, inSize, ".mp4", kXMP_MPEG4File);
}
