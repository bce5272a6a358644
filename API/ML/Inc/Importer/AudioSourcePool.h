#pragma once
// The process-wide registry through which audio sources made for imported media are shared. Before making a source
// for a stream, the file importer asks the pool for a live one made earlier for the same media, stream, rate,
// settings and channel layout; a new source is added. The pool holds weak references: a source that nobody uses any
// more simply stops being found.
//
//     const auto pool = ML::AudioSourcePool::Create();
//     if (ML::AudioSourceRef found = pool->FindAudioSource(documentID, index, rate, duration, state, key, layout))
//         return found;
//     pool->AddAudioSource(made, documentID, index, rate, duration, state, key);
//
// Ownership: the pool owns its entries and keeps no source alive; the host builds the one pool at start-up and
// releases it at shutdown, and a later Create builds a new, empty one.
// Threads: any thread. mMutex is held by every operation; sources that a lookup brought to life are let go only
// after it is unlocked, so that a source's last release (whose destructor may remove its own entry) never runs
// inside the pool.
#include "Core/Guid.h"
#include "Core/RecursiveMutex.h"
#include "Core/Text.h"
#include "Foundation/Object.h"
#include "IntakeHub/Export.h"
#include "ML/Inc/Importer/AudioSourceImpl.h"
#include "MediaFramework/BinaryData.h"
#include "MediaTypes/AudioChannelDescription.h"
#include "MediaTypes/FrameRate.h"
#include "MediaTypes/TickTime.h"

#include <cstdint>
#include <map>
#include <vector>

namespace ML
{
class INTAKEHUB_API AudioSourcePool final : public ZEP::Object<AudioSourcePool, ZEP::ZEPUnknown>
{
public:
    ZEP_CLASS_ID("{A361843C-227D-4F1A-AE2C-F3A0BC4E4251}")

    using Guid = noxcore::utility::Guid;

    /// The process-wide pool, built on first use.
    static ZEP::InterfaceRef<AudioSourcePool> Create();

    AudioSourcePool();
    ~AudioSourcePool() override;

    /// Adds inSource under inKey with the given fields and the source's current channel layout, after any entries
    /// of the same key; the entries of the key whose sources have died go. Nothing is checked against the live
    /// entries: the same source may be added twice. A source without weak references adds nothing.
    void AddAudioSource(const AudioSourceRef& inSource, const Guid& inKey, const UTF16String& inPath,
                        const noxmediatypes::FrameRate& inRate, const noxmediatypes::TickTime& inTime,
                        const Guid& inGuid, const MF::BinaryData& inData);
    /// The same with a stream index, which stands for the path of its decimal digits.
    void AddAudioSource(const AudioSourceRef& inSource, const Guid& inKey, std::uint64_t inStreamIndex,
                        const noxmediatypes::FrameRate& inRate, const noxmediatypes::TickTime& inTime,
                        const Guid& inGuid, const MF::BinaryData& inData);

    /// The first live source added under inKey whose fields all equal the arguments; empty when none.
    AudioSourceRef FindAudioSource(const Guid& inKey, const UTF16String& inPath, const noxmediatypes::FrameRate& inRate,
                                   const noxmediatypes::TickTime& inTime, const Guid& inGuid,
                                   const MF::BinaryData& inData, const noxmediatypes::AudioChannelLayout& inLayout);
    AudioSourceRef FindAudioSource(const Guid& inKey, std::uint64_t inStreamIndex,
                                   const noxmediatypes::FrameRate& inRate, const noxmediatypes::TickTime& inTime,
                                   const Guid& inGuid, const MF::BinaryData& inData,
                                   const noxmediatypes::AudioChannelLayout& inLayout);

    /// Erases inSource's own first entry whose fields equal the arguments; another source's entry of the same
    /// fields stays. May be called from inSource's destructor.
    void RemoveAudioSource(AudioSourceImpl& inSource, const Guid& inKey, const UTF16String& inPath,
                           const noxmediatypes::FrameRate& inRate, const noxmediatypes::TickTime& inTime,
                           const Guid& inGuid, const MF::BinaryData& inData,
                           const noxmediatypes::AudioChannelLayout& inLayout);
    void RemoveAudioSource(AudioSourceImpl& inSource, const Guid& inKey, std::uint64_t inStreamIndex,
                           const noxmediatypes::FrameRate& inRate, const noxmediatypes::TickTime& inTime,
                           const Guid& inGuid, const MF::BinaryData& inData,
                           const noxmediatypes::AudioChannelLayout& inLayout);

    /// Entries, live or not.
    std::size_t GetEntryCount() const;
    ZEP::InterfaceRef<AudioSourcePool> GetRef() { return ZEP::InterfaceRef<AudioSourcePool>(this); }

private:
    struct Entry
    {
        ZEP::InterfaceRef<ZEP::ReferenceBroker> mSource; // the source's weak reference
        noxmediatypes::FrameRate mFrameRate;
        noxmediatypes::TickTime mTime;
        UTF16String mPath; // the media path, or a stream index as decimal text
        Guid mGuid;
        MF::BinaryData mData;
        noxmediatypes::AudioChannelLayout mChannelLayout; // the source's own, as it was added
    };
    using Entries = std::multimap<Guid, Entry>; // equal keys keep the order of adding

    /// Erases the entries of inKey whose sources have died; the live ones are handed out, to be let go after the
    /// mutex.
    void ForgetDeadEntriesLocked(const Guid& inKey, std::vector<AudioSourceRef>& outAlive);

    mutable noxcore::threads::RecursiveMutex mMutex;
    Entries mEntries; // guarded by mMutex
};
} // namespace ML
