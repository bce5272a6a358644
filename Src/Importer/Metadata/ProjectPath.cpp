// The project path that a rendered file remembers, in its XMP.
#include "ML/Inc/Importer/ProjectPath.h"

#include "BackEnd/MediaMetaData.h"
#include "Foundation/ClassFactory.h"
#include "Importer/Metadata/CreatorAtomNamespace.h"
#include "ML/Inc/Importer/ImporterFactory.h"
#include "XMP/XMPNamespaces.h"
#include "XMP/XMPUtils.h"

namespace ML
{
namespace
{
constexpr char kProjectRef[] = "projectRef";
constexpr char kTypeField[] = "type";
constexpr char kMovieProject[] = "movie";
constexpr char kWindowsAtom[] = "windowsAtom";
constexpr char kProjectPathField[] = "uncProjectPath";

/// The open that a caller without a project makes: NTSC video, 32 kHz audio, 640 x 480, square pixels.
constexpr ParamRect kDefaultBounds{.mLeft = 0, .mTop = 0, .mRight = 640, .mBottom = 480};

// Composes the path of the field inside the windowsAtom structure. The writer and the reader both
// go through here, so they address the same place. The namespace is registered first because the
// XMP toolkit refuses to compose a path with an unregistered one.
std::string ProjectPathField()
{
    ML::RegisterCreatorAtomNamespace();
    std::string path;
    SXMPUtils::ComposeStructFieldPath(kXMP_NS_CreatorAtom, kWindowsAtom, kXMP_NS_CreatorAtom, kProjectPathField, &path);
    return path;
}
} // namespace

void EmbedProjectPath(XMPMetaRef inXMP, const UTF16String& inProjectPath)
{
    if (inXMP == nullptr)
        return;
    // This wraps the caller's object and does not copy it, so the properties set below show up in
    // the caller's XMP.
    SXMPMeta xmp(inXMP);
    std::string typePath;
    SXMPUtils::ComposeStructFieldPath(kXMP_NS_DM, kProjectRef, kXMP_NS_DM, kTypeField, &typePath);
    // Setting a field by its composed path also creates the projectRef structure when the XMP has
    // none.
    xmp.SetProperty(kXMP_NS_DM, typePath, kMovieProject);
    xmp.SetProperty(kXMP_NS_CreatorAtom, ProjectPathField(), noxcore::utility::UTF16to8(inProjectPath));
}

// Returns an empty string for a null reference, an absent field and a malformed windowsAtom alike.
UTF16String GetEmbeddedProjectPath(XMPMetaRef inXMP)
{
    if (inXMP == nullptr)
        return {};
    std::string path;
    try
    {
        if (!SXMPMeta(inXMP).GetProperty(kXMP_NS_CreatorAtom, ProjectPathField(), &path, nullptr))
            return {};
    }
    catch (const XMP_Error&)
    {
        // The file's windowsAtom is no structure: it holds no project path.
        return {};
    }
    return noxcore::utility::UTF8to16(path);
}

// Opens the media through the importer factory, reads its XMP packet and hands the parsed result
// to the overload above. Each failed step gives an empty string, so a caller cannot tell
// unreadable media from media without a project path.
UTF16String GetEmbeddedProjectPath(const UTF16String& inMediaPath)
{
    try
    {
        const auto factory = ZEP::CreateClassInstanceRef<IMediaInfoFactory>(kImporterFactoryClassID);
        if (!factory)
            return {};
        bool oneGroup = false;
        ZEP::InterfaceRef<BE::IMediaInfo> mediaInfo;
        MF::BinaryData settings;
        BE::DependencyMap information;
        if (noxcore::Failed(factory->CreateMediaInfo(inMediaPath, noxmediatypes::kFrameRate_VideoNTSC,
                                                     noxmediatypes::kFrameRate_Audio32000, kDefaultBounds,
                                                     noxmediatypes::kPixelAspectRatio_Square, false, oneGroup,
                                                     mediaInfo, settings, information, true, false)))
            return {};
        const ZEP::InterfaceRef<BE::IMediaMetaData> metadata(mediaInfo);
        if (!metadata)
            return {};
        MF::BinaryData packet;
        if (noxcore::Failed(metadata->ReadMetaDatum({}, BE::kMetaDataType_XMP, nullptr, packet)))
            return {};
        const std::string text = packet.AsText();
        // A packet that does not parse throws here, and the outer catch turns that into an empty
        // string.
        const SXMPMeta xmp(text.data(), text.size());
        return GetEmbeddedProjectPath(xmp.GetInternalRef());
    }
    catch (...)
    {
        return {};
    }
}
} // namespace ML
