#include "Importer/Host/ImporterPool.h"

#include "Foundation/Singleton.h"

#include <vector>

namespace ML
{
namespace
{
ZEP::LazySingleton<ImporterPool> sPool;

using StrongReferences = std::vector<ZEP::InterfaceRef<ZEP::ZEPUnknown>>;
} // namespace

ZEP::InterfaceRef<ImporterPool> ImporterPool::Instance()
{
    return sPool.Instance();
}

ZEP::InterfaceRef<ImporterPool> ImporterPool::Existing()
{
    return sPool.Existing();
}

ZEP::InterfaceRef<ImporterPool> ImporterPool::GetMainInterface()
{
    return ZEP::InterfaceRef<ImporterPool>(this);
}

void ImporterPool::AddImporter(const ZEP::InterfaceRef<BE::IMediaInfo>& inImporter, const UTF16String& inPath,
                               const boost::shared_ptr<MF::StillSequence>& inStillSequence,
                               const MF::BinaryData& inSettings, const MF::BinaryData& inRequestedSettings,
                               const InformationMap& inInformationMap, bool inOneGroupFlag)
{
    const ZEP::InterfaceRef<ZEP::IWeakReferenceCapable> capable(inImporter);
    if (!capable)
        return;
    ZEP::InterfaceRef<ZEP::ReferenceBroker> handle = capable->GetWeakReference();
    if (!handle)
        return;

    PoolEntry entry{.mImporter = std::move(handle),
                    .mInformationMap = inInformationMap,
                    .mOneGroupFlag = inOneGroupFlag,
                    .mSettings = inSettings,
                    .mRequestedSettings = inRequestedSettings,
                    .mStillSequence = inStillSequence};

    noxcore::threads::RecursiveMutexLock lock(mMutex, "ImporterPool::AddImporter");
    // A multimap inserts after the entries with an equal key, so a path's entries keep the order they came in.
    mEntries.emplace(inPath, std::move(entry));
}

ZEP::InterfaceRef<BE::IMediaInfo> ImporterPool::FindImporter(
    ZEP::InterfaceRef<BE::IMediaInfo>& outImporter, const UTF16String& inPath,
    const boost::shared_ptr<MF::StillSequence>& inStillSequence, MF::BinaryData& ioSettings,
    InformationMap& outInformationMap, bool& outOneGroupFlag)
{
    outImporter.Reset();
    // Declared before the lock, so that the importers resolved here are released after it: the last reference to
    // one may go here, and its destructor comes back to the pool.
    StrongReferences resolved;
    {
        noxcore::threads::RecursiveMutexLock lock(mMutex, "ImporterPool::FindImporter");
        auto [entry, end] = mEntries.equal_range(inPath);
        while (entry != end)
        {
            ZEP::InterfaceRef<ZEP::ZEPUnknown> strong = entry->second.mImporter->Resolve<ZEP::ZEPUnknown>();
            ZEP::InterfaceRef<BE::IMediaInfo> importer(strong);
            resolved.push_back(std::move(strong));
            if (!importer)
            {
                entry = mEntries.erase(entry);
                continue;
            }
            const PoolEntry& pooled = entry->second;
            if (!StillSequencesMatch(inStillSequence, pooled.mStillSequence))
            {
                ++entry;
                continue;
            }
            const bool sameAsOpened = ioSettings == pooled.mSettings;
            const bool sameAsRequested = !ioSettings.IsEmpty() && ioSettings == pooled.mRequestedSettings;
            if (!sameAsOpened && !sameAsRequested)
            {
                ++entry;
                continue;
            }
            if (!sameAsOpened)
                ioSettings = pooled.mSettings;
            outInformationMap = pooled.mInformationMap;
            outOneGroupFlag = pooled.mOneGroupFlag;
            outImporter = std::move(importer);
            break;
        }
    }
    return outImporter;
}

void ImporterPool::RemoveImporter(const UTF16String& inPath)
{
    noxcore::threads::RecursiveMutexLock lock(mMutex, "ImporterPool::RemoveImporter");
    const auto entry = mEntries.find(inPath);
    if (entry != mEntries.end())
        mEntries.erase(entry);
}

void ImporterPool::RemoveImporter(const UTF16String& inPath, const ZEP::ReferenceBroker* inOwnHandle)
{
    if (inOwnHandle == nullptr)
        return;
    noxcore::threads::RecursiveMutexLock lock(mMutex, "ImporterPool::RemoveImporter");
    auto [entry, end] = mEntries.equal_range(inPath);
    while (entry != end)
    {
        if (entry->second.mImporter.Get() == inOwnHandle)
            entry = mEntries.erase(entry);
        else
            ++entry;
    }
}

std::size_t ImporterPool::GetEntryCount(const UTF16String& inPath) const
{
    noxcore::threads::RecursiveMutexLock lock(mMutex, "ImporterPool::GetEntryCount");
    return mEntries.count(inPath);
}

bool ImporterPool::StillSequencesMatch(const boost::shared_ptr<MF::StillSequence>& inRequested,
                                       const boost::shared_ptr<MF::StillSequence>& inPooled)
{
    const auto typeOf = [](const boost::shared_ptr<MF::StillSequence>& inSequence) {
        return inSequence ? inSequence->GetStillSequenceType() : MF::kStillSequenceType_None;
    };
    if (typeOf(inRequested) != typeOf(inPooled))
        return false;
    if (typeOf(inRequested) == MF::kStillSequenceType_None)
        return true;
    return inRequested->GetModificationState() == inPooled->GetModificationState() &&
           inRequested->GetNumberOfFrames() == inPooled->GetNumberOfFrames();
}
} // namespace ML
