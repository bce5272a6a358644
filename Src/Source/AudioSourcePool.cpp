/*
 * Lets requests for the same audio share one live source instead of each making its own. Sources
 * are entered under a key together with the values that describe them, and a lookup hands out a
 * source only when all of those values agree. The pool holds weak references, so it keeps no
 * source alive, and an entry can outlast its source until another source joins the key or the
 * entry is removed. One mutex guards the entries, and the code takes care that no source loses its
 * last reference while it is held. Overloads with a stream index turn it into a path and share the
 * same entries.
 */
#include "ML/Inc/Importer/AudioSourcePool.h"

#include "Foundation/Singleton.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace ML
{
using noxmediatypes::AudioChannelLayout;
using noxmediatypes::FrameRate;
using noxmediatypes::TickTime;

namespace
{
ZEP::LazySingleton<AudioSourcePool> sPool;

/// A stream index stands for the path of its decimal digits.
UTF16String PathOfStreamIndex(std::uint64_t inStreamIndex)
{
    // Index 12 becomes the path "12", so an index and a path with the same digits find the same
    // entry. Digits are plain ASCII, which is why they can be widened one character at a time.
    const std::string digits = std::to_string(inStreamIndex);
    return UTF16String(digits.begin(), digits.end());
}

bool SameBytes(const MF::BinaryData& inOne, const MF::BinaryData& inOther)
{
    const std::size_t size = MF::BinaryData::GetSize(inOne);
    if (size != MF::BinaryData::GetSize(inOther))
        return false;
    // Two empty blobs are equal without a look at their pointers, which memcmp must not be given
    // if they are null.
    return size == 0 || std::memcmp(MF::BinaryData::GetData(inOne), MF::BinaryData::GetData(inOther), size) == 0;
}
} // namespace

ZEP::InterfaceRef<AudioSourcePool> AudioSourcePool::Create()
{
    return sPool.Instance();
}

AudioSourcePool::AudioSourcePool() = default;
AudioSourcePool::~AudioSourcePool() = default;

void AudioSourcePool::AddAudioSource(const AudioSourceRef& inSource, const Guid& inKey, const UTF16String& inPath,
                                     const FrameRate& inRate, const TickTime& inTime, const Guid& inGuid,
                                     const MF::BinaryData& inData)
{
    // A source that offers no weak reference is silently left out, since the pool could only hold
    // it by keeping it alive.
    const ZEP::InterfaceRef<ZEP::IWeakReferenceCapable> capable(inSource);
    if (!capable)
        return;
    Entry entry{.mSource = capable->GetWeakReference(),
                .mFrameRate = inRate,
                .mTime = inTime,
                .mPath = inPath,
                .mGuid = inGuid,
                .mData = inData,
                .mChannelLayout = {}};
    if (!entry.mSource)
        return;
    // Taken from the source rather than from the caller, so the source must have its final layout
    // before it is added; a lookup must name an equal one.
    inSource->GetChannelLayout(entry.mChannelLayout);
    // Declared ahead of the lock because locals are destroyed in reverse order. One of these may
    // turn out to be the last reference, and a destructor run under the recursive mutex could
    // re-enter the pool and change the entries in mid-use.
    std::vector<AudioSourceRef> alive; // the live sources met on the way, let go after the mutex
    const noxcore::threads::RecursiveMutexLock lock(mMutex, "AudioSourcePool::AddAudioSource");
    ForgetDeadEntriesLocked(inKey, alive);
    // The hint places the new entry behind those with the same key, so lookups meet older sources
    // first. Nothing checks for an equal entry: adding the same source twice gives two.
    mEntries.emplace_hint(mEntries.upper_bound(inKey), inKey, std::move(entry));
}

// Expects the caller to hold mMutex, and to let go of outAlive only after releasing it. Entries
// under other keys are not looked at.
void AudioSourcePool::ForgetDeadEntriesLocked(const Guid& inKey, std::vector<AudioSourceRef>& outAlive)
{
    // Not every source removes its entry as it dies (a conformed source removes its own only when it fails), so
    // the entries of a key are pruned whenever a source joins it: a key keeps no dead entry from before that.
    const auto [first, last] = mEntries.equal_range(inKey);
    // No step in the loop header, because erase already returns the next entry; only a kept entry
    // is stepped over by hand.
    for (auto entry = first; entry != last;)
        if (AudioSourceRef source = entry->second.mSource->Resolve<AudioSourceImpl>())
        {
            // Resolving made a strong reference. Moving it out keeps it from being dropped here,
            // under the mutex.
            outAlive.push_back(std::move(source));
            ++entry;
        }
        else
            entry = mEntries.erase(entry);
}

void AudioSourcePool::AddAudioSource(const AudioSourceRef& inSource, const Guid& inKey, std::uint64_t inStreamIndex,
                                     const FrameRate& inRate, const TickTime& inTime, const Guid& inGuid,
                                     const MF::BinaryData& inData)
{
    AddAudioSource(inSource, inKey, PathOfStreamIndex(inStreamIndex), inRate, inTime, inGuid, inData);
}

namespace
{
template <class Entry>
bool Matches(const Entry& inEntry, const UTF16String& inPath, const FrameRate& inRate, const TickTime& inTime,
             const noxcore::utility::Guid& inGuid, const MF::BinaryData& inData, const AudioChannelLayout& inLayout)
{
    // The data bytes come last, so they are compared only once everything else agrees. One
    // difference is enough to refuse: a stereo entry does not answer a request for mono.
    return inEntry.mPath == inPath && inEntry.mFrameRate == inRate && inEntry.mGuid == inGuid &&
           inEntry.mTime == inTime && inEntry.mChannelLayout == inLayout && SameBytes(inEntry.mData, inData);
}
} // namespace

AudioSourceRef AudioSourcePool::FindAudioSource(const Guid& inKey, const UTF16String& inPath, const FrameRate& inRate,
                                                const TickTime& inTime, const Guid& inGuid,
                                                const MF::BinaryData& inData, const AudioChannelLayout& inLayout)
{
    // Only matching entries are brought to life, and the one found leaves with the caller: no source is ever let go
    // inside the pool, where its destructor could come back to remove its entry.
    const noxcore::threads::RecursiveMutexLock lock(mMutex, "AudioSourcePool::FindAudioSource");
    // A matching entry whose source has died is passed over, not erased, and the search goes on,
    // since a live source with equal values may follow it.
    const auto [first, last] = mEntries.equal_range(inKey);
    for (auto entry = first; entry != last; ++entry)
        if (Matches(entry->second, inPath, inRate, inTime, inGuid, inData, inLayout))
            if (AudioSourceRef source = entry->second.mSource->Resolve<AudioSourceImpl>())
                return source;
    // An empty reference tells the caller that there is no live source to share.
    return {};
}

AudioSourceRef AudioSourcePool::FindAudioSource(const Guid& inKey, std::uint64_t inStreamIndex, const FrameRate& inRate,
                                                const TickTime& inTime, const Guid& inGuid,
                                                const MF::BinaryData& inData, const AudioChannelLayout& inLayout)
{
    return FindAudioSource(inKey, PathOfStreamIndex(inStreamIndex), inRate, inTime, inGuid, inData, inLayout);
}

void AudioSourcePool::RemoveAudioSource(AudioSourceImpl& inSource, const Guid& inKey, const UTF16String& inPath,
                                        const FrameRate& inRate, const TickTime& inTime, const Guid& inGuid,
                                        const MF::BinaryData& inData, const AudioChannelLayout& inLayout)
{
    // The broker outlives the source's destruction, so a dying source still knows its own entries.
    const ZEP::InterfaceRef<ZEP::ReferenceBroker> own = inSource.GetWeakReference();
    const noxcore::threads::RecursiveMutexLock lock(mMutex, "AudioSourcePool::RemoveAudioSource");
    const auto [first, last] = mEntries.equal_range(inKey);
    // Brokers are compared instead of resolving the entry, which would fail for a source already
    // being destroyed. Equal values alone are not enough, as another source may have joined with
    // the same ones and must keep its entry.
    const auto entry = std::find_if(first, last, [&](const Entries::value_type& inEntry) {
        return inEntry.second.mSource == own &&
               Matches(inEntry.second, inPath, inRate, inTime, inGuid, inData, inLayout);
    });
    // At most one entry goes per call, and a source that was never added or is already removed is
    // no error.
    if (entry != last)
        mEntries.erase(entry);
}

void AudioSourcePool::RemoveAudioSource(AudioSourceImpl& inSource, const Guid& inKey, std::uint64_t inStreamIndex,
                                        const FrameRate& inRate, const TickTime& inTime, const Guid& inGuid,
                                        const MF::BinaryData& inData, const AudioChannelLayout& inLayout)
{
    RemoveAudioSource(inSource, inKey, PathOfStreamIndex(inStreamIndex), inRate, inTime, inGuid, inData, inLayout);
}

std::size_t AudioSourcePool::GetEntryCount() const
{
    const noxcore::threads::RecursiveMutexLock lock(mMutex, "AudioSourcePool::GetEntryCount");
    // Counts entries, not live sources: those whose source has died are included until they are
    // pruned.
    return mEntries.size();
}
} // namespace ML
