// The handler of formats that keep their packet in a sidecar: the input is the sidecar beside a media file.
#include "XMPFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* inData, std::size_t inSize)
{
    using namespace FuzzSupport;
    static const std::string sMediaPath = [] {
        const std::string path = (ScratchFolder() / "media.mxf").string();
        constexpr std::uint8_t kMedia[] = {0x06, 0x0E, 0x2B, 0x34};
        WriteFile(path, kMedia);
        return path;
    }();
    WriteFile(sMediaPath + ".xmp", {inData, inSize});
    FuzzXMPFile(sMediaPath, kXMP_MXFFile);
    return 0;
}
