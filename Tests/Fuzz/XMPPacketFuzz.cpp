// XMP packets: any bytes either read as a tree or raise XMP_Error. A tree that was read writes out as a packet that
// reads back, and writes out again as the same text, so nothing that a packet held is lost by a rewrite.
#include "FuzzSupport.h"
#include "XMP/XMPMeta.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* inData, std::size_t inSize)
{
    SXMPMeta meta;
    try
    {
        meta.ParseFromBuffer(reinterpret_cast<const char*>(inData), inSize);
    }
    catch (const XMP_Error&)
    {
        return 0;
    }

    std::string packet;
    meta.SerializeToBuffer(&packet);
    SXMPMeta reread;
    try
    {
        reread.ParseFromBuffer(packet.data(), packet.size());
    }
    catch (const XMP_Error& inError)
    {
        std::fprintf(stderr, "the written packet does not read (%d: %s):\n%s\n", inError.GetID(), inError.what(),
                     packet.c_str());
        FUZZ_CHECK(false);
    }
    std::string rewritten;
    reread.SerializeToBuffer(&rewritten);
    FUZZ_CHECK(rewritten == packet);
    return 0;
}
