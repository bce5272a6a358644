#pragma once
// What a project manager asks of an opened file before it copies, trims or saves it, and the operations that do it.
// The file importer answers from its plug-in's capabilities. Any thread; one progress-reporting operation (copy,
// trim or save) at a time on one importer.
#include "BackEnd/IMedia.h"
#include "BackEnd/Project/Sequence.h"
#include "Core/Result.h"
#include "Core/Text.h"
#include "Foundation/Object.h"
#include "MediaFramework/BinaryData.h"
#include "MediaTypes/TickTime.h"

#include <cstdint>
#include <vector>

namespace ML
{
/// A caller's progress callback: the fraction done (0 to 1) and the caller's context; false stops the work. It is
/// called only when both it and the context are given, from whatever thread does the work.
using MediaProgressCallback = bool (*)(float inFraction, void* inContext);

/// A trim without media to trim: no media, no media information, or no stream to take trim units from.
constexpr noxcore::Result kResultNothingToTrim = noxcore::MakeResult(0xA00F0001);

struct IMediaTrim : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IMediaTrim, ZEP::ZEPUnknown, "{33657e8f-bba6-419f-a039-e85762a7f52b}")

    virtual bool CanCalcSizes() const = 0;
    virtual bool CanTrim() const = 0;
    virtual bool CanSave() const = 0;
    virtual bool CanCopy() const = 0;
    virtual bool CanProvideFileList() const = 0;

    // Copying (FileImporter_Copy.cpp). A destination that is one of the media's own files, also through a link,
    // is refused with noxcore::kResultFileCopyOntoItself before anything is written; a copy that fails or is
    // stopped leaves no partial file under a destination name.

    /// Copies the media to ioDestination: a still sequence file by file (the destination's number raised for each
    /// further frame), through the plug-in when it can copy, else byte for byte. ioDestination may be replaced by
    /// the path that the plug-in really wrote. kResultFileNotFound when the media's file is gone; a stop gives
    /// noxcore::kResultCancelled.
    virtual std::int32_t CopyMediaFile(const MF::BinaryData& inSettings, UTF16String& ioDestination,
                                       MediaProgressCallback inProgress, void* inContext) = 0;
    /// Every file that makes up the media, for a caller that copies them itself. A plug-in list that cannot be
    /// read, or with an entry that is not a string the host holds, gives noxcore::kResultBusy and an empty list.
    virtual std::int32_t GetFilePathListForCopy(const MF::BinaryData& inSettings,
                                                std::vector<UTF16String>& outPaths) = 0;

    // Trimming (FileImporter_Trim.cpp). inKeepVideo and inKeepAudio are handed to the plug-in as they are; the
    // whole-media question takes the length of the video when inKeepVideo is set, else of the audio.

    /// Whether inMedia (opened by this importer) can be trimmed to [ioStart, ioStart + ioDuration). On true the
    /// range may have been moved to where the plug-in can cut: to whole frames, cut at the media's end, then as
    /// the plug-in moved it. Numbered stills are always trimmable, a single still never. A plug-in that refuses,
    /// fails or crashes gives false. Throws ZEP::NullInterfaceException without inMedia.
    virtual bool CanBeTrimmed(ZEP::InterfaceRef<BE::IProject> inProject, ZEP::InterfaceRef<BE::IMedia> inMedia,
                              const MF::BinaryData& inSettings, bool inKeepVideo, bool inKeepAudio,
                              noxmediatypes::TickTime& ioStart, noxmediatypes::TickTime& ioDuration) = 0;
    /// The same question for the whole media; false without inMedia.
    virtual bool CanBeTrimmed(ZEP::InterfaceRef<BE::IProject> inProject, ZEP::InterfaceRef<BE::IMedia> inMedia,
                              const MF::BinaryData& inSettings, bool inKeepVideo, bool inKeepAudio) = 0;
    /// Writes [inStart, inStart + inDuration) of inMedia to a new file at inDestination: numbered stills file by
    /// file (files inStart to the end of the range, numbered from the destination's name on), anything else
    /// through the plug-in, after which the new file is given the media's time information with its start moved
    /// by inStart. Pass a range that CanBeTrimmed answered, so that the new file's time information matches where
    /// the plug-in cut. kResultNothingToTrim without media, media information or trim units; a range that is
    /// negative or that the plug-in's units cannot hold gives noxcore::kResultInvalidArgument; a destination that
    /// is a file of the media, through links too, gives noxcore::kResultFileCopyOntoItself before anything is
    /// written; a stop during numbered stills gives noxcore::kResultCancelled (the files copied so far stay), a
    /// stop at the plug-in's end keeps the new file without time information and answers 0. Violates the input
    /// contract without inProject.
    virtual std::int32_t TrimMediaFile(ZEP::InterfaceRef<BE::IProject> inProject, ZEP::InterfaceRef<BE::IMedia> inMedia,
                                       UTF16String inDestination, const noxmediatypes::TickTime& inStart,
                                       const noxmediatypes::TickTime& inDuration, const MF::BinaryData& inSettings,
                                       bool inKeepVideo, bool inKeepAudio, MediaProgressCallback inProgress,
                                       void* inContext) = 0;

    // Saving (FileImporter_Save.cpp).

    /// Lets the plug-in write the media to inDestination; on success the importer stands for that file.
    virtual std::int32_t SaveMediaFile(const MF::BinaryData& inSettings, const UTF16String& inSource,
                                       const UTF16String& inDestination, bool inFlag, MediaProgressCallback inProgress,
                                       void* inContext) = 0;
    /// The first name of a numbered still sequence beside inMedia's file: inName numbered 1, with as many digits
    /// as inDuration has frames of the media's video. Throws ZEP::NullInterfaceException without media, media
    /// information or video.
    virtual UTF16String MakeNumberedStillsBaseFileName(ZEP::InterfaceRef<BE::IMedia> inMedia, const UTF16String& inName,
                                                       const noxmediatypes::TickTime& inDuration) = 0;

    // Sizes in bytes (FileImporter_Sizes.cpp): the plug-in's when it can tell, else from the files on disk.

    virtual std::int32_t GetMediaSize(const MF::BinaryData& inSettings, std::uint64_t& outSize) = 0;
    /// The bytes of a range: the plug-in's, else the sequence's files of the range, the file's size in the range's
    /// share of the video, or the bytes of the range's audio as uncompressed samples.
    virtual std::int32_t GetTrimmedMediaSize(const MF::BinaryData& inSettings, const noxmediatypes::TickTime& inStart,
                                             const noxmediatypes::TickTime& inDuration, std::uint64_t& outSize) = 0;
};
} // namespace ML
