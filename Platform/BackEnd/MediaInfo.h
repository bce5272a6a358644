#pragma once
// What the project model asks of an opened medium: its streams and stream groups, its names and state. The
// library's importers implement these interfaces; the application holds them by counted reference.
#include "BackEnd/PluginDependencyRegistry.h"
#include "Core/Guid.h"
#include "Core/Result.h"
#include "Core/Text.h"
#include "Foundation/Object.h"
#include "MediaFramework/BinaryData.h"
#include "MediaFramework/ISource.h"
#include "MediaTypes/TickTime.h"
#include "Messaging/Message.h"
#include "Messaging/StationRegistry.h"

#include <cstdint>
#include <set>
#include <utility>

namespace BE
{
struct ISequence;

/// One opened medium. Every operation may be called from any thread. Stream and group counts never block.
struct IMediaInfo : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IMediaInfo, ZEP::ZEPUnknown, "{44223f44-5a92-4fd9-8d08-2a9599cc5531}")

    /// Streams of a media type (MF::kMediaType_Video or MF::kMediaType_Audio); 0 for any other type.
    virtual std::uint64_t GetStreamCount(const noxcore::utility::Guid& inMediaType) = 0;
    virtual std::uint64_t GetStreamGroupCount() = 0;
    /// The group's audio index, then its video index; both outputs are left alone for a group that does not exist.
    virtual void GetStreamGroupIndices(std::uint64_t inGroup, std::uint64_t& outFirst, std::uint64_t& outSecond) = 0;
    virtual noxcore::utility::Guid GetImplementationID() = 0;
    /// The text that reopens this medium: a path, or the instance string of a synthetic medium.
    virtual UTF16String GetInstanceString() = 0;
    /// The title of the opened plug-in file of a group; empty when there is none.
    virtual UTF16String GetTitle(std::uint64_t inIndex) = 0;
    virtual UTF16String GetImporterDisplayName() = 0;
    /// The station from which the medium's notices come.
    virtual ZEP::StationID GetStationID() = 0;
    virtual noxcore::Result GetModificationState(MF::BinaryData& outState) = 0;
    virtual bool HasSetup() = 0;
    virtual bool CanValidatePrefs() = 0;
    virtual bool CanSetupOnDoubleClick() = 0;
    /// Shows the plug-in's setup of the settings, for the track inImporterTrackIndex of the sequence (which lasts
    /// inDuration). Only on the main thread of an application with a user interface; 0xA00F0001 otherwise.
    virtual noxcore::Result OpenPreferences(MF::BinaryData& ioSettings, DependencyMap& ioDependencies,
                                            std::uint64_t inInstanceIndex,
                                            const ZEP::InterfaceRef<ISequence>& inSequence,
                                            noxmediatypes::TickTime inDuration, std::uint64_t inImporterTrackIndex,
                                            UTF16String& outPath) = 0;
    virtual bool GetIsPending() = 0;
    virtual bool IsMediaInfoUsable() = 0;
    /// The file that a file-information read named; empty when there is none at the index.
    virtual UTF16String GetFilenameForStream(std::uint64_t inIndex) = 0;
    virtual bool IsNotGrowing() = 0;
    virtual noxcore::utility::Guid GetContentState() = 0;
    virtual bool IsStillSequence() = 0;
    /// The video or audio stream at the index (MF::kMediaType_Video, MF::kMediaType_Audio); empty out of range.
    virtual ZEP::InterfaceRef<MF::ISource> GetStreams(const noxcore::utility::Guid& inMediaType,
                                                      std::uint64_t inIndex) = 0;
    /// Hands out the medium itself (not a copy) and answers 0x20070000; the data are not touched.
    virtual noxcore::Result Clone(ZEP::InterfaceRef<IMediaInfo>& outClone, MF::BinaryData& ioData) = 0;
};

/// Streams chosen by the labels that a plug-in gives them.
struct IMediaStreamLabels : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IMediaStreamLabels, ZEP::ZEPUnknown, "{681b2ccd-a1e3-4c55-bd42-eb8aee6811e8}")

    /// The labels that are not empty; none for audio.
    virtual std::set<UTF16String> GetAvailableStreamLabels(const noxcore::utility::Guid& inMediaType) = 0;
    /// The first stream index with the label; all ones when none has it, and always for audio.
    virtual std::uint64_t GetStreamIndexForLabel(const noxcore::utility::Guid& inMediaType,
                                                 const UTF16String& inLabel) = 0;
};

/// Posted from a medium's own station when what it describes has changed: read it again.
class MediaInfoChangedMessage final : public ZEP::MessageImpl<MediaInfoChangedMessage>,
                                      public ZEP::Allocated<MediaInfoChangedMessage>
{
};

/// Posted from a medium's own station when a caption scan has found more caption tracks than the one caption stream
/// it began with, each now a caption stream of the medium.
class AdditionalCaptioningStreamsDecodedMessage final
    : public ZEP::MessageImpl<AdditionalCaptioningStreamsDecodedMessage>,
      public ZEP::Allocated<AdditionalCaptioningStreamsDecodedMessage>
{
public:
    explicit AdditionalCaptioningStreamsDecodedMessage(ZEP::InterfaceRef<IMediaInfo> inMediaInfo)
        : mMediaInfo(std::move(inMediaInfo))
    {
    }
    ZEP::InterfaceRef<IMediaInfo> mMediaInfo;
};
} // namespace BE
