// The handler of RIFF wave files: chunks, the packet in a _PMX chunk, the time reference in bext.
#include "XMPFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* inData, std::size_t inSize)
{
    return FuzzSupport::FuzzMediaFile(inData, inSize, ".wav", kXMP_WAVFile);
}
