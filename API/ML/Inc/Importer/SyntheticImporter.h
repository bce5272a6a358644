#pragma once
// ML::SyntheticImporter is the importer of synthetic media: media that a plug-in without files (capability
// noFile) makes instead of reading it, such as colour bars and tone. The importer module makes one for an
// instance string of such a plug-in (ImporterModule::CreateMediaInfo), and the importer factory hands it out
// through CreateImporter and CreateSyntheticImporter. The factory does not pool synthetic importers: every
// request makes a new one.
//
//     ZEP::InterfaceRef<ML::SyntheticImporter> importer =
//         ML::SyntheticImporter::Create(module, fileType, path, videoRate, audioRate, bounds, pixelAspectRatio);
//     if (importer->Open(settings, information, path) >= 0)
//         ... importer->GetStreams(MF::kMediaType_Video, 0) ...
//
// It has exactly one importer instance, which never opens a file: its media information comes from the plug-in's
// file information, its identity (instance string, content state) from its file type and the values it was made
// with, its pixel aspect ratio from the interpretation rules, and its audio is served through a
// SyntheticAudioSource.
//
// Ownership: counted references; Clone answers the importer itself, so every user shares one object.
// Threads: any thread. Open and ReadPixelAspectRatio run under the importer's recursive mutex; the stream counts
// are published atomically, so that readers without the lock see whole values.
#include "IntakeHub/Export.h"
#include "ML/Inc/Importer/Importer.h"

#include <cstdint>

namespace ML
{
/// The class ID of ML::SyntheticImporter, under which lookup answers the object itself.
constexpr noxcore::utility::Guid kSyntheticImporterImplementationID =
    noxcore::utility::Guid::FromString("{42008e7a-de6f-4270-96de-7e287abb9b4b}");
INTAKEHUB_API noxcore::utility::Guid GetSyntheticImporterImplementationID();

class INTAKEHUB_API SyntheticImporter final : public Importer
{
public:
    static constexpr noxcore::utility::Guid kClassID = kSyntheticImporterImplementationID;
    using ClassBase = Importer;

    /// A new importer with its one instance, named after inPath when that is not empty (else after the module's
    /// display name). An empty module violates the input contract.
    static ZEP::InterfaceRef<SyntheticImporter> Create(const ZEP::InterfaceRef<IPluginModule>& inModule,
                                                       std::uint32_t inFileType, const UTF16String& inPath,
                                                       const noxmediatypes::FrameRate& inVideoRate,
                                                       const noxmediatypes::FrameRate& inAudioRate,
                                                       const ParamRect& inBounds,
                                                       const noxmediatypes::PixelAspectRatio& inPixelAspectRatio);

    /// Reads the media information from the plug-in, with the values given to Create. The instance's title
    /// becomes its path. Non-negative on success; on failure the importer is not to be used.
    std::int32_t Open(MF::BinaryData& ioSettings, BE::DependencyMap& ioInformation, UTF16String& ioPath);

    noxcore::Result QueryInterfaceRaw(const noxcore::utility::Guid& inID, void** outInterface) noexcept override;

    // BE::IMediaInfo
    noxcore::utility::Guid GetImplementationID() override;
    /// The file type as signed decimal text ("7"; a type with the top bit set is negative).
    UTF16String GetInstanceString() override;
    /// The 16 bytes of GetContentState.
    noxcore::Result GetModificationState(MF::BinaryData& outState) override;
    /// The importer itself; kResultImporterSuccess.
    noxcore::Result Clone(ZEP::InterfaceRef<BE::IMediaInfo>& outClone, MF::BinaryData& ioData) override;
    /// Empty for every index: synthetic media has no files.
    UTF16String GetFilenameForStream(std::uint64_t inIndex) override;
    /// A hash of the file type, the rates (unless the video is a still image), the bounds and the pixel aspect
    /// ratio that the importer was made with: the same values give the same state in every process.
    noxcore::utility::Guid GetContentState() override;

    /// For MF::kMediaType_Video, the video stream at the index; for MF::kMediaType_Audio, a new synthetic audio
    /// source over the audio stream at the index, at inFrameRate, reading with inSettings. An index out of range,
    /// and for audio a rate that is no rate, violate the input contract. Any other media type leaves outSource
    /// alone. Always kResultImporterSuccess.
    noxcore::Result CreateSourceForStream(const noxcore::utility::Guid& inMediaType, std::uint64_t inIndex,
                                          const MF::BinaryData& inSettings, const noxmediatypes::FrameRate& inFrameRate,
                                          ZEP::InterfaceRef<MF::ISource>& outSource);

    /// What names the media for the back end: the module's match name as multibyte text, without terminator.
    /// Throws ZEP::NullInterfaceException when the module is not an ML::IMediaModule.
    noxcore::Result GetHashInfo(MF::BinaryData& outHashInfo) const;

    // The reads that the importer leaves to its subclass.
    std::int32_t ReadInfo(MF::BinaryData& ioSettings, BE::DependencyMap& ioDependencies,
                          noxmediatypes::FrameRate inVideoRate, noxmediatypes::FrameRate inAudioRate,
                          const ParamRect& inBounds, const noxmediatypes::PixelAspectRatio& inPixelAspectRatio,
                          std::uint64_t inGroupIndex, bool& outMoreFiles, bool& outOneGroup, bool inNoPrompt,
                          UTF16String& outText) override;
    /// The interpretation rules' ratio for the bounds' size; square pixels when no rule names it.
    std::int32_t ReadPixelAspectRatio(const MF::BinaryData& inSettings, const ParamRect& inBounds,
                                      noxmediatypes::PixelAspectRatio& outRatio, bool& outUncertain) override;
    /// Unknown, uncertain.
    std::int32_t ReadFieldType(const MF::BinaryData& inSettings, noxmediatypes::FieldType& outFieldType,
                               bool& outUncertain) override;
    /// An alpha channel to be ignored, matte colour 0, not inverted, uncertain.
    std::int32_t ReadAlphaInfo(const MF::BinaryData& inSettings, noxmediatypes::AlphaChannel& outAlpha,
                               std::uint32_t& outMatteColor, bool& outInverted, bool& outUncertain) override;
    /// The library's lines of the clip report, naming the path of the importer's one instance.
    void ReadDefaultAnalysis(const BE::AnalysisRequest& inRequest, std::vector<UTF16String>& outLines) override;

    /// Removes this importer's own pool entry, if it has one; another importer's entry under the same instance
    /// string stays.
    ~SyntheticImporter() override;

private:
    SyntheticImporter() = default;

    /// The importer's one instance; throws ZEP::NullInterfaceException when it has none.
    ZEP::InterfaceRef<IImporterInstance> FirstInstance();
};
} // namespace ML
