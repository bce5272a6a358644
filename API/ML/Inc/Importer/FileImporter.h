#pragma once
// ML::FileImporter is the importer of one media file that an importer plug-in opens. The importer module makes
// one with Create and opens it with Open; the importer pool keeps it for reuse. Besides what every importer offers
// (BE::IMediaInfo: streams, groups), it answers BE::IMediaMetaData (start times, reels, how pictures are read, the
// XMP parts' states), BE::IMediaFile (path and identities) and ML::IMediaTrim (what can be copied or trimmed).
//
//     ZEP::InterfaceRef<FileImporter> importer =
//         FileImporter::Create(module, fileType, videoRate, audioRate, bounds, pixelAspectRatio, {}, false);
//     bool oneGroup = false;
//     if (importer->Open(path, oneGroup, settings, informationMap, true) >= 0)
//         ... importer->GetStreamCount(MF::kMediaType_Video) ...
//
// An open of a file whose state record in the media cache still describes it restores everything from the record
// without asking the plug-in; any other open asks the plug-in and saves a new record, a failure included.
//
// Ownership: counted references; a lookup of ZEP::ZEPUnknown answers the BE::IMediaFile interface. The pool and
// the callback-ID map hold the importer weakly.
//
// Threads: any thread. The importer's recursive mutex (shared with instance 0) guards the instances, streams and
// the XMP object; the per-file members have a lock of their own (mMembers), taken for short check-outs only.
// Lock order: the importer's mutex, then the members' lock.
#include "BackEnd/MediaFile.h"
#include "BackEnd/MediaMetaData.h"
#include "Foundation/SharedObject.h"
#include "ML/Inc/Importer/FileImporterMembers.h"
#include "ML/Inc/Importer/Importer.h"
#include "ML/Inc/Importer/ImporterModule.h"
#include "ML/Inc/Importer/MediaTrim.h"
#include "XMP/XMPMeta.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace ML
{
/// The class ID of ML::FileImporter, under which lookup answers the object itself.
constexpr noxcore::utility::Guid kFileImporterImplementationID =
    noxcore::utility::Guid::FromString("{1fa18bfa-255c-44b1-ad73-56bcd99fceaf}");
INTAKEHUB_API noxcore::utility::Guid GetFileImporterImplementationID();

/// The answer of an importer's XMP reads when its XMP holds no such ID or part state.
constexpr std::int32_t kResultNoXMPState = -1;

class INTAKEHUB_API FileImporter final : public Importer,
                                         public BE::IMediaMetaData,
                                         public BE::IMediaFile,
                                         public IMediaTrim
{
public:
    static constexpr noxcore::utility::Guid kClassID = kFileImporterImplementationID;
    using ClassBase = Importer;

    /// XMP part names.
    static constexpr const char* kXMPPartID_Metadata = "/metadata";
    static constexpr const char* kXMPPartID_Content = "/content";

    /// A new importer with its first instance, which shares the importer's mutex. inUniqueMediaState: the file's
    /// media state is new at every computation, so that no state record is read or written.
    static ZEP::InterfaceRef<FileImporter> Create(ZEP::InterfaceRef<ImporterModule> inModule, std::int32_t inFileType,
                                                  const noxmediatypes::FrameRate& inVideoRate,
                                                  const noxmediatypes::FrameRate& inAudioRate,
                                                  const ParamRect& inBounds,
                                                  const noxmediatypes::PixelAspectRatio& inPixelAspectRatio,
                                                  const boost::shared_ptr<MF::StillSequence>& inStillSequence,
                                                  bool inUniqueMediaState);

    /// Opens the file: from its state record when one still describes it, else through the plug-in, group by
    /// group. outOneGroup is written after each read after which exactly one group exists. Non-negative on
    /// success.
    std::int32_t Open(const UTF16String& inFilePath, bool& outOneGroup, MF::BinaryData& ioSettings,
                      BE::DependencyMap& ioInformation, bool inNoPrompt);

    /// The file's media state: new for a simulated growing file or a unique-state importer, else the plug-in's
    /// content state of the path, else a hash of the file's date.
    noxcore::utility::Guid ComputeMediaState(const UTF16String& inNormalizedPath);

    // ZEPUnknown, shared by every interface of the object.
    void AddRef() const noexcept override { Importer::AddRef(); }
    void Release() const noexcept override { Importer::Release(); }
    noxcore::Result QueryInterface(const noxcore::utility::Guid& inID, void** outInterface) noexcept override;
    noxcore::Result QueryInterfaceRaw(const noxcore::utility::Guid& inID, void** outInterface) noexcept override;

    // BE::IMediaInfo
    noxcore::utility::Guid GetImplementationID() override;
    UTF16String GetInstanceString() override;
    ZEP::StationID GetStationID() override;
    noxcore::Result GetModificationState(MF::BinaryData& outState) override;
    noxcore::Result Clone(ZEP::InterfaceRef<BE::IMediaInfo>& outClone, MF::BinaryData& ioData) override;
    bool IsStillSequence() override;

    /// The source object of a stream: the importer's own video stream for MF::kMediaType_Video (an index out of
    /// range violates the input contract). Audio sources are not made here yet: MF::kMediaType_Audio answers
    /// noxcore::kResultNotOffered and leaves outSource alone, as every other media type does with 0x20070000.
    noxcore::Result CreateSourceForStream(const noxcore::utility::Guid& inMediaType, std::uint64_t inIndex,
                                          const MF::BinaryData& inMediaKey, const noxmediatypes::FrameRate& inFrameRate,
                                          const UTF16String& inLabel, ZEP::InterfaceRef<MF::ISource>& outSource);

    // BE::IMediaInfo and BE::IMediaFile
    noxcore::utility::Guid GetContentState() override;

    // BE::IMediaFile
    UTF16String GetFilePath() override;
    noxcore::utility::Guid GetDocumentID() override;

    // BE::IMediaMetaData
    bool CanWriteTimecode() const override;
    noxmediatypes::TickTime GetOrigTime() override;
    noxmediatypes::TickTime GetAltTime() override;
    UTF16String GetLogComment() override;
    UTF16String GetOrigReel() override;
    UTF16String GetAltReel() override;
    bool GetIsDropFrame() override;
    bool GetIsDropnessIndeterminate() override;
    noxmediatypes::PixelAspectRatio GetPixelAspectRatio() override;
    noxmediatypes::FieldType GetFieldType() override;
    bool GetUseAlternateStart() override;
    std::vector<BE::MediaSceneRecord> GetMediaScenes() override;
    bool GetIsPreviewRenderNoAlphaDetected() override;
    noxcore::Result GetMetadataState(noxcore::utility::Guid& outState, const std::string& inPartName) override;
    bool CanWriteXMPToFile() const override;

    // ML::IMediaTrim
    bool CanCalcSizes() const override;
    bool CanTrim() const override;
    bool CanSave() const override;
    bool CanCopy() const override;
    bool CanProvideFileList() const override;

    // ZEP::IWeakReferenceCapable
    ZEP::InterfaceRef<ZEP::ReferenceBroker> GetWeakReference() override;

    // The reads that the importer leaves to its subclass.
    std::int32_t ReadInfo(MF::BinaryData& ioSettings, BE::DependencyMap& ioDependencies,
                          noxmediatypes::FrameRate inVideoRate, noxmediatypes::FrameRate inAudioRate,
                          const ParamRect& inBounds, const noxmediatypes::PixelAspectRatio& inPixelAspectRatio,
                          std::uint64_t inGroupIndex, bool& outMoreFiles, bool& outOneGroup, bool inNoPrompt,
                          UTF16String& outText) override;
    std::int32_t ReadPixelAspectRatio(const MF::BinaryData& inSettings, const ParamRect& inBounds,
                                      noxmediatypes::PixelAspectRatio& outRatio, bool& outUncertain) override;
    std::int32_t ReadFieldType(const MF::BinaryData& inSettings, noxmediatypes::FieldType& outFieldType,
                               bool& outUncertain) override;
    std::int32_t ReadAlphaInfo(const MF::BinaryData& inSettings, noxmediatypes::AlphaChannel& outAlpha,
                               std::uint32_t& outMatteColor, bool& outInverted, bool& outUncertain) override;
    ZEP::InterfaceRef<Importer> CreateDeferredImporter(const noxcore::utility::ImmutableString& inStation) override;

    /// Plug-in capabilities of the module's record.
    bool CanProvideClosedCaptions() const;
    ZEP::InterfaceRef<BE::IMediaFile> GetMediaFileInterface();

    /// The start timecode as read, and the frame rate it was read at.
    void GetRawTimecode(RawTimecodeRec& outTimecode, noxmediatypes::FrameRate& outFrameRate);

    // XMP of the opened file.

    /// The file's XMP as a packet; 0xA00F0001 when there is none.
    std::int32_t ReadXMPBinary(MF::BinaryData& outPacket);
    /// The change state of an XMP part (empty: "/metadata") from the importer's XMP: 0, or -1 without one.
    std::int32_t ReadMetadataState(const std::string& inPartName, noxcore::utility::Guid& outState);
    /// The document ID and content state that the XMP carries: 0, or -1 (both zero) when it carries none.
    static std::int32_t GetDocumentIDAndContentState(const SXMPMeta* inXMP, noxcore::utility::Guid& outDocumentID,
                                                     noxcore::utility::Guid& outContentState);
    /// The document ID and content state of any path, from a process-wide cache while the file's date is unchanged.
    static std::int32_t GetDocumentIDAndContentStateFromPath(const UTF16String& inPath, bool inAllowIDWrite,
                                                             noxcore::utility::Guid& outDocumentID,
                                                             noxcore::utility::Guid& outContentState);
    static void CacheDocumentIDAndContentState(const UTF16String& inPath, const noxcore::utility::Guid& inDocumentID,
                                               const noxcore::utility::Guid& inContentState);
    /// The Guid of a hash of an XMP identifier text; zero for an empty text.
    static noxcore::utility::Guid HashPartChangeID(const std::string& inText);
    /// Two file dates that are both known (not all zero) and stand for the same time.
    static bool XMPDatesEqual(const XMPDate& inLeft, const XMPDate& inRight);
    /// Empties the process-wide caches; called by the library's shutdown.
    static void ShutdownStatics();

    ~FileImporter() override;

private:
    friend class FileImporterTestAccess;

    FileImporter();

    /// Loads the file's XMP into the importer once, and the values derived from it into the members.
    void ReadXMPData();
    void ReadXMPStateID(noxcore::utility::Guid& ioDocumentID, noxcore::utility::Guid& ioContentState,
                        const UTF16String& inPath, bool inReadSucceeded);

    // The importer state record in the media cache.

    /// The record's key: a hash of the path, the settings, the still sequence, the rate and the plug-in library.
    noxcore::utility::Guid GetImporterStateBaseHash2(const UTF16String& inNormalizedPath,
                                                     const MF::BinaryData& inSettings,
                                                     noxmediatypes::FrameRate inFrameRate,
                                                     const UTF16String& inModulePath) const;
    /// Writes the record (the header alone for a negative result); failures are silent.
    void SaveImporterStateToMediaAcceleratorDatabase(const UTF16String& inNormalizedPath,
                                                     const noxcore::utility::Guid& inStateKey,
                                                     const noxcore::utility::Guid& inMediaState,
                                                     std::int32_t inOpenResult);
    /// Restores the importer from its record. True when it did: outResult then holds a stored failure, or is left
    /// alone. outMediaState holds the media state once it was computed (zero before).
    bool RestoreImporterStateFromMediaAcceleratorDatabase(
        const UTF16String& inPath, const UTF16String& inNormalizedPath, const MF::BinaryData& inSettings,
        const noxcore::utility::Guid& inStateKey, noxcore::utility::Guid& outMediaState, std::int32_t& outResult);

    /// Opens the file in the plug-in, one stream group after the other, under the importer's mutex and a metadata
    /// unquiet period of the path. A failure leaves a failure record behind before the lock is let go.
    std::int32_t OpenThroughPlugin(const UTF16String& inFilePath, const UTF16String& inNormalizedPath,
                                   bool& outOneGroup, MF::BinaryData& ioSettings, BE::DependencyMap& ioInformation,
                                   bool inNoPrompt, const noxcore::utility::Guid& inMediaState,
                                   const noxcore::utility::Guid& inStateKey);
    /// Refuses every further plug-in open and file-information read of the instances.
    void DisableInstances();
    std::size_t StreamGroupListSize() const;

    /// One metadata item that the plug-in keeps for the file, by its four-character kind. kResultImporterSuccess
    /// with no bytes when the file has no such item; kResultUnsupported, without asking, once the plug-in said that
    /// it keeps no items. A failure leaves outItem empty.
    std::int32_t ReadMetaData(const MF::BinaryData& inSettings, std::uint32_t inKind,
                              std::vector<std::uint8_t>& outItem);

    /// Frames of the still sequence when it is one (of a type other than none), else 0.
    std::int32_t StillFrameCount() const;
    /// The importer's module as an importer module; throws ZEP::NullInterfaceException without one.
    ZEP::InterfaceRef<ImporterModule> GetImporterModule() const;
    /// The module's capability record; throws ZEP::NullInterfaceException without a module.
    ImporterCapabilities Capabilities() const;

    ZEP::SharedObject<FileImporterMembers> mMembers;
    boost::shared_ptr<MF::StillSequence> mStillSequence; // set by Create
    bool mUniqueMediaState = false;                      // set by Create
    std::unique_ptr<SXMPMeta> mXMPMeta;                  // guarded by the importer's mutex
    bool mXMPNoContentState = false;                     // guarded by the importer's mutex
};
} // namespace ML
