// XMP of media that keep it beside them: a sidecar file that holds the packet alone. A new sidecar is the media
// path plus ".xmp"; an older one named by the media's stem is read while no such file exists. A write replaces the
// sidecar through a copy beside it and a rename, keeping its mode.
#include "XMP/Files/XMPFilesError.h"
#include "XMP/Files/XMPFormatHandler.h"

namespace XMPFileHandlers
{
namespace
{
class SidecarHandler final : public FormatHandler
{
public:
    explicit SidecarHandler(std::string inMediaPath) : mMediaPath(std::move(inMediaPath)) {}

    std::optional<std::string> ReadPacket() override
    {
        const std::optional<std::string> sidecar = ExistingSidecarFor(mMediaPath);
        if (!sidecar)
            return std::nullopt;
        XMPFileIO::File file = XMPFileIO::File::Open(*sidecar, XMPFileIO::Access::Read);
        return ReadString(file, 0, file.Size());
    }

    void WritePacket(std::string_view inPacket) override
    {
        ReplaceFile(SidecarPathFor(mMediaPath), nullptr, {Piece::Bytes(std::string(inPacket))});
    }

private:
    std::string mMediaPath;
};
} // namespace

std::unique_ptr<FormatHandler> MakeSidecarHandler(const std::string& inMediaPath)
{
    return std::make_unique<SidecarHandler>(inMediaPath);
}
} // namespace XMPFileHandlers
