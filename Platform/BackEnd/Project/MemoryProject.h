#pragma once
// A project model kept in memory: what tests and the example host build to stand where the application's project
// back end would. Each class is the plain holder of what its interface answers.
//
//     auto sequence = ZEP::MakeObject<BE::MemorySequence>(u"Edit", noxmediatypes::kFrameRate_Video25);
//     auto clip = BE::MemoryMasterClip::ForMedia(u"a.mov", ZEP::MakeObject<BE::MemoryMedia>(media));
//     sequence->AddTrack(MF::kMediaType_Video)->AddClip(clip, start, end);
//
// Ownership: a sequence holds its tracks, a track its items, an item its clip and master clip, a master clip its
// medium or sequence. A sequence nested in itself is a cycle of references that ClearContent breaks.
// Threads: build on one thread; once built, any thread may read.
#include "BackEnd/Project/MediaAccess.h"
#include "BackEnd/Project/ProjectItems.h"
#include "BackEnd/Project/Properties.h"
#include "BackEnd/Project/Sequence.h"
#include "Core/Export.h"
#include "MediaTypes/AudioChannelDescription.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace BE
{
/// The values of one object, for the classes below that offer IProperties.
class NOX_PLATFORM_API MemoryPropertyStore
{
public:
    std::optional<PreferenceValue> Find(const noxcore::utility::ImmutableString& inKey) const;
    void Set(const noxcore::utility::ImmutableString& inKey, PreferenceValue inValue);

private:
    std::map<noxcore::utility::ImmutableString, PreferenceValue> mValues;
};

/// A clip item of a bin.
class NOX_PLATFORM_API MemoryClipItem final : public ZEP::Object<MemoryClipItem, IProjectItem, IMasterClipItem>
{
public:
    explicit MemoryClipItem(ZEP::InterfaceRef<IMasterClip> inMasterClip) : mMasterClip(std::move(inMasterClip)) {}

    ProjectItemType GetItemType() const override { return ProjectItemType::Clip; }
    ZEP::InterfaceRef<IMasterClip> GetMasterClip() const override { return mMasterClip; }

private:
    ZEP::InterfaceRef<IMasterClip> mMasterClip;
};

/// A bin: its items in the order they were added.
class NOX_PLATFORM_API MemoryBin final : public ZEP::Object<MemoryBin, IProjectItem, IProjectItemContainer>
{
public:
    ProjectItemType GetItemType() const override { return ProjectItemType::Bin; }
    std::vector<ZEP::InterfaceRef<IProjectItem>> GetItems() const override { return mItems; }

    /// A new bin inside this one.
    ZEP::InterfaceRef<MemoryBin> AddBin();
    /// A new clip item of inMasterClip.
    ZEP::InterfaceRef<MemoryClipItem> AddClip(ZEP::InterfaceRef<IMasterClip> inMasterClip);
    void AddItem(ZEP::InterfaceRef<IProjectItem> inItem) { mItems.push_back(std::move(inItem)); }

private:
    std::vector<ZEP::InterfaceRef<IProjectItem>> mItems;
};

class NOX_PLATFORM_API MemoryProjectItemSelection final
    : public ZEP::Object<MemoryProjectItemSelection, IProjectItemSelection>
{
public:
    explicit MemoryProjectItemSelection(std::vector<ZEP::InterfaceRef<IProjectItem>> inItems)
        : mItems(std::move(inItems))
    {
    }
    std::vector<ZEP::InterfaceRef<IProjectItem>> GetSelectedItems() const override { return mItems; }

private:
    std::vector<ZEP::InterfaceRef<IProjectItem>> mItems;
};

class NOX_PLATFORM_API MemoryTrackItemSelection final
    : public ZEP::Object<MemoryTrackItemSelection, ITrackItemSelection>
{
public:
    explicit MemoryTrackItemSelection(std::vector<ZEP::InterfaceRef<ITrackItem>> inItems) : mItems(std::move(inItems))
    {
    }
    std::vector<ZEP::InterfaceRef<ITrackItem>> GetSelectedTrackItems() const override { return mItems; }

private:
    std::vector<ZEP::InterfaceRef<ITrackItem>> mItems;
};

class NOX_PLATFORM_API MemoryProject final : public ZEP::Object<MemoryProject, IProject, IProperties>
{
public:
    explicit MemoryProject(UTF16String inPath) : mPath(std::move(inPath)), mRoot(ZEP::MakeObject<MemoryBin>()) {}

    UTF16String GetPath() const override { return mPath; }
    ZEP::InterfaceRef<IProjectItem> GetRootItem() const override { return ZEP::InterfaceRef<IProjectItem>(mRoot); }
    /// The root bin, to fill.
    const ZEP::InterfaceRef<MemoryBin>& GetRoot() const { return mRoot; }
    std::optional<PreferenceValue> GetValue(const noxcore::utility::ImmutableString& inKey) const override
    {
        return mProperties.Find(inKey);
    }
    void SetValue(const noxcore::utility::ImmutableString& inKey, PreferenceValue inValue)
    {
        mProperties.Set(inKey, std::move(inValue));
    }

private:
    UTF16String mPath;
    ZEP::InterfaceRef<MemoryBin> mRoot;
    MemoryPropertyStore mProperties;
};

class NOX_PLATFORM_API MemoryMarker final : public ZEP::Object<MemoryMarker, IMarker, ICuePointMarker>
{
public:
    struct Fields
    {
        UTF16String name;
        UTF16String textName;
        UTF16String comment;
        noxmediatypes::TickTime start;
        noxmediatypes::TickTime duration;
        UTF16String type = u"Comment";
        noxcore::utility::Guid guid = noxcore::utility::Guid::CreateUnique();
        bool webLinkEnabled = false;
        UTF16String webLinkURL;
        UTF16String webLinkFrameTarget;
        bool cuePointEnabled = false;
        bool cuePointNavigation = false;
        std::vector<std::pair<UTF16String, UTF16String>> cuePointParameters;
    };
    explicit MemoryMarker(Fields inFields) : mFields(std::move(inFields)) {}

    UTF16String GetName() const override { return mFields.name; }
    UTF16String GetTextName() const override { return mFields.textName; }
    UTF16String GetComment() const override { return mFields.comment; }
    noxmediatypes::TickTime GetStart() const override { return mFields.start; }
    noxmediatypes::TickTime GetDuration() const override { return mFields.duration; }
    UTF16String GetMarkerType() const override { return mFields.type; }
    noxcore::utility::Guid GetGuid() const override { return mFields.guid; }
    bool IsWebLinkEnabled() const override { return mFields.webLinkEnabled; }
    UTF16String GetWebLinkURL() const override { return mFields.webLinkURL; }
    UTF16String GetWebLinkFrameTarget() const override { return mFields.webLinkFrameTarget; }
    bool IsCuePointEnabled() const override { return mFields.cuePointEnabled; }
    bool IsNavigation() const override { return mFields.cuePointNavigation; }
    std::vector<std::pair<UTF16String, UTF16String>> GetParameters() const override
    {
        return mFields.cuePointParameters;
    }

private:
    Fields mFields;
};

class NOX_PLATFORM_API MemoryMarkers final : public ZEP::Object<MemoryMarkers, IMarkers>
{
public:
    std::vector<ZEP::InterfaceRef<IMarker>> GetMarkers() const override { return mMarkers; }
    void Add(ZEP::InterfaceRef<IMarker> inMarker) { mMarkers.push_back(std::move(inMarker)); }

private:
    std::vector<ZEP::InterfaceRef<IMarker>> mMarkers;
};

/// A medium. Its state may change while other threads read it (SetState); the rest is fixed once built.
class NOX_PLATFORM_API MemoryMedia final : public ZEP::Object<MemoryMedia, IMedia, IMediaLoading, IMediaAudioSources>
{
public:
    struct Fields
    {
        UTF16String displayPath;
        noxmediatypes::TickTime startTime;
        bool stillVideo = false;
        ZEP::InterfaceRef<IMediaInfo> mediaInfo;                       // the opened medium, or empty for one offline
        std::vector<ZEP::InterfaceRef<AR::IAudioSource>> audioSources; // one for each audio stream
        MediaState state = MediaState::Ready;
    };
    explicit MemoryMedia(Fields inFields) : mFields(std::move(inFields)), mState(mFields.state) {}

    ZEP::InterfaceRef<IMediaInfo> GetMediaInfo() const override { return mFields.mediaInfo; }
    UTF16String GetDisplayPath() const override { return mFields.displayPath; }
    noxmediatypes::TickTime GetStartTime() const override { return mFields.startTime; }
    bool IsStillVideo() const override { return mFields.stillVideo; }

    MediaState GetState() const override { return mState.load(); }
    /// Counts the request and runs the request handler, if one is set.
    void RequestMedia() override;
    std::uint32_t GetAudioSourceCount() const override
    {
        return static_cast<std::uint32_t>(mFields.audioSources.size());
    }
    ZEP::InterfaceRef<AR::IAudioSource> GetAudioSource(std::uint32_t inIndex) const override
    {
        return inIndex < mFields.audioSources.size() ? mFields.audioSources[inIndex]
                                                     : ZEP::InterfaceRef<AR::IAudioSource>();
    }

    void SetState(MediaState inState) { mState.store(inState); }
    /// What RequestMedia does, such as opening the medium later and then setting the state. Set it while building.
    void SetRequestHandler(std::function<void()> inHandler) { mRequestHandler = std::move(inHandler); }
    std::uint32_t GetRequestCount() const { return mRequests.load(); }

private:
    Fields mFields;
    std::atomic<MediaState> mState;
    std::function<void()> mRequestHandler;
    std::atomic<std::uint32_t> mRequests{0};
};

class NOX_PLATFORM_API MemoryMasterClip final : public ZEP::Object<MemoryMasterClip, IMasterClip, IProperties>
{
public:
    static ZEP::InterfaceRef<MemoryMasterClip> ForMedia(UTF16String inName, ZEP::InterfaceRef<IMedia> inMedia);
    static ZEP::InterfaceRef<MemoryMasterClip> ForSequence(ZEP::InterfaceRef<ISequence> inSequence);
    /// A clip without content of its own, such as a title whose XMP is kept in its values.
    static ZEP::InterfaceRef<MemoryMasterClip> WithoutContent(UTF16String inName);

    UTF16String GetName() const override { return mName; }
    MasterClipContentType GetContentType() const override { return mType; }
    ZEP::InterfaceRef<IMedia> GetMedia() const override { return mMedia; }
    ZEP::InterfaceRef<ISequence> GetSequence() const override { return mSequence; }
    std::optional<PreferenceValue> GetValue(const noxcore::utility::ImmutableString& inKey) const override
    {
        return mProperties.Find(inKey);
    }
    void SetValue(const noxcore::utility::ImmutableString& inKey, PreferenceValue inValue)
    {
        mProperties.Set(inKey, std::move(inValue));
    }
    /// Drops the medium or sequence, as removing the clip from its project does.
    void ClearContent();

private:
    UTF16String mName;
    MasterClipContentType mType = MasterClipContentType::None;
    ZEP::InterfaceRef<IMedia> mMedia;
    ZEP::InterfaceRef<ISequence> mSequence;
    MemoryPropertyStore mProperties;
};

/// A clip's time mapping: source = in point + relative x speed, speed a positive ratio (1 by default).
class NOX_PLATFORM_API MemoryClip final : public ZEP::Object<MemoryClip, IClip>
{
public:
    /// A speed that is not a positive ratio is taken as 1.
    explicit MemoryClip(noxmediatypes::TickTime inInPoint, std::int64_t inSpeedNumerator = 1,
                        std::int64_t inSpeedDenominator = 1);

    noxmediatypes::TickTime GetInPoint() const override { return mInPoint; }
    noxmediatypes::TickTime ToSourceTime(noxmediatypes::TickTime inRelative) const override;
    noxmediatypes::TickTime ToRelativeTime(noxmediatypes::TickTime inSource) const override;

private:
    noxmediatypes::TickTime mInPoint;
    std::int64_t mSpeedNumerator;
    std::int64_t mSpeedDenominator;
};

/// A track item; a clip item is its own child clip.
class NOX_PLATFORM_API MemoryTrackItem final
    : public ZEP::Object<MemoryTrackItem, ITrackItem, IClipTrackItem, IChildClip>
{
public:
    /// A transition of [inStart, inEnd].
    MemoryTrackItem(noxmediatypes::TickTime inStart, noxmediatypes::TickTime inEnd);
    /// A clip item of [inStart, inEnd] that uses inMasterClip through inClip.
    MemoryTrackItem(noxmediatypes::TickTime inStart, noxmediatypes::TickTime inEnd,
                    ZEP::InterfaceRef<IMasterClip> inMasterClip, ZEP::InterfaceRef<IClip> inClip);

    TrackItemType GetItemType() const override { return mType; }
    noxmediatypes::TickTime GetStart() const override { return mStart; }
    noxmediatypes::TickTime GetEnd() const override { return mEnd; }
    ZEP::InterfaceRef<ITrackItem> GetHeadTransition() const override { return mHead; }
    ZEP::InterfaceRef<ITrackItem> GetTailTransition() const override { return mTail; }
    ZEP::InterfaceRef<IChildClip> GetChildClip() const override;
    ZEP::InterfaceRef<IClip> GetClip() const override { return mClip; }
    ZEP::InterfaceRef<IMasterClip> GetMasterClip() const override { return mMasterClip; }

    void SetTransitions(ZEP::InterfaceRef<ITrackItem> inHead, ZEP::InterfaceRef<ITrackItem> inTail);

private:
    TrackItemType mType;
    noxmediatypes::TickTime mStart;
    noxmediatypes::TickTime mEnd;
    ZEP::InterfaceRef<IMasterClip> mMasterClip;
    ZEP::InterfaceRef<IClip> mClip;
    ZEP::InterfaceRef<ITrackItem> mHead;
    ZEP::InterfaceRef<ITrackItem> mTail;
};

class NOX_PLATFORM_API MemoryTrack final : public ZEP::Object<MemoryTrack, ITrack, ITrackState>
{
public:
    std::vector<ZEP::InterfaceRef<ITrackItem>> GetTrackItems() const override { return mItems; }
    bool IsMuted() const override { return mMuted; }
    bool IsDisabled() const override { return mDisabled; }

    /// Appends a clip item of [inStart, inEnd] whose clip maps with inInPoint and the speed ratio.
    ZEP::InterfaceRef<MemoryTrackItem> AddClip(ZEP::InterfaceRef<IMasterClip> inMasterClip,
                                               noxmediatypes::TickTime inStart, noxmediatypes::TickTime inEnd,
                                               noxmediatypes::TickTime inInPoint = {},
                                               std::int64_t inSpeedNumerator = 1, std::int64_t inSpeedDenominator = 1);
    void AddItem(ZEP::InterfaceRef<ITrackItem> inItem) { mItems.push_back(std::move(inItem)); }
    void SetMuted(bool inMuted) { mMuted = inMuted; }
    void SetDisabled(bool inDisabled) { mDisabled = inDisabled; }

private:
    std::vector<ZEP::InterfaceRef<ITrackItem>> mItems;
    bool mMuted = false;
    bool mDisabled = false;
};

class NOX_PLATFORM_API MemoryTrackGroup final : public ZEP::Object<MemoryTrackGroup, ITrackGroup>
{
public:
    std::vector<ZEP::InterfaceRef<ITrack>> GetTracks() const override { return mTracks; }
    void Add(ZEP::InterfaceRef<ITrack> inTrack) { mTracks.push_back(std::move(inTrack)); }

private:
    std::vector<ZEP::InterfaceRef<ITrack>> mTracks;
};

class NOX_PLATFORM_API MemorySequence final : public ZEP::Object<MemorySequence, ISequence, IProperties>
{
public:
    MemorySequence(UTF16String inName, noxmediatypes::FrameRate inFrameRate);

    UTF16String GetName() const override { return mName; }
    noxmediatypes::FrameRate GetFrameRate() const override { return mFrameRate; }
    ZEP::InterfaceRef<ITrackGroup> GetTrackGroup(const noxcore::utility::Guid& inMediaType) const override;
    ZEP::InterfaceRef<IMarkers> GetMarkers() const override { return mMarkers; }
    std::optional<PreferenceValue> GetValue(const noxcore::utility::ImmutableString& inKey) const override
    {
        return mProperties.Find(inKey);
    }
    /// For audio, a SequenceAudioRenderable (SequenceAudio.h) at the sequence's audio rate and layout.
    ZEP::InterfaceRef<ZEP::ZEPUnknown> GetRenderable(const noxcore::utility::Guid& inMediaType) override;
    noxmediatypes::TickTime GetDuration() const override;

    /// The rate and layout that the sequence's audio is mixed in: 48 kHz stereo unless set.
    void SetAudioFormat(noxmediatypes::FrameRate inRate, noxmediatypes::AudioChannelLayout inLayout)
    {
        mAudioRate = inRate;
        mAudioLayout = std::move(inLayout);
    }

    /// A new track of MF::kMediaType_Video or MF::kMediaType_Audio, after the others of its type; empty for
    /// another type.
    ZEP::InterfaceRef<MemoryTrack> AddTrack(const noxcore::utility::Guid& inMediaType);
    void AddMarker(MemoryMarker::Fields inFields);
    void SetValue(const noxcore::utility::ImmutableString& inKey, PreferenceValue inValue)
    {
        mProperties.Set(inKey, std::move(inValue));
    }

private:
    UTF16String mName;
    noxmediatypes::FrameRate mFrameRate;
    ZEP::InterfaceRef<MemoryTrackGroup> mVideo;
    ZEP::InterfaceRef<MemoryTrackGroup> mAudio;
    ZEP::InterfaceRef<MemoryMarkers> mMarkers;
    MemoryPropertyStore mProperties;
    noxmediatypes::FrameRate mAudioRate;
    noxmediatypes::AudioChannelLayout mAudioLayout;
};
} // namespace BE
