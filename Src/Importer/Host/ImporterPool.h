#pragma once
// Finds an importer that is already open, by path (or instance string), settings and still-sequence state, so that
// a second open of the same medium reuses it.
//
// Ownership: the pool holds importers weakly: being pooled keeps nothing alive. An entry whose importer has died
// stays until a lookup of its key meets it, its own importer erases it, or the pool goes.
//
// Threads: any thread. One recursive mutex guards the entries. References that a lookup turns strong are released
// only after it is unlocked, so that an importer dying there never re-enters the pool under its lock.
#include "BackEnd/MediaInfo.h"
#include "Core/RecursiveMutex.h"
#include "Core/Text.h"
#include "Foundation/Object.h"
#include "IntakeHub/Export.h"
#include "MediaFramework/BinaryData.h"
#include "MediaFramework/StillSequence.h"

#include <boost/shared_ptr.hpp>
#include <map>

namespace ML
{
using InformationMap = std::map<UTF16String, UTF16String>;

class INTAKEHUB_INSIDE_API ImporterPool final : public ZEP::Object<ImporterPool, ZEP::ZEPUnknown>
{
public:
    ZEP_CLASS_ID("{9f39ecb8-f27c-4819-b50c-33c2ccbc29e9}")

    /// One pooled importer, with what its open produced.
    struct PoolEntry
    {
        /// The importer's weak-reference handle; resolves only while the importer lives.
        ZEP::InterfaceRef<ZEP::ReferenceBroker> mImporter;
        InformationMap mInformationMap;
        bool mOneGroupFlag = false;
        /// The settings as the open left them (a plug-in may change them while it opens).
        MF::BinaryData mSettings;
        /// The settings that the caller asked for, before the open.
        MF::BinaryData mRequestedSettings;
        /// Empty for a single file.
        boost::shared_ptr<MF::StillSequence> mStillSequence;
    };

    /// The process-wide pool, built on first use; it lives while someone holds it.
    static ZEP::InterfaceRef<ImporterPool> Instance();
    /// The pool if one lives, else empty; builds nothing.
    static ZEP::InterfaceRef<ImporterPool> Existing();

    ZEP::InterfaceRef<ImporterPool> GetMainInterface();

    /// Adds an entry after any that the path has; an importer that hands out no weak reference is not pooled.
    void AddImporter(const ZEP::InterfaceRef<BE::IMediaInfo>& inImporter, const UTF16String& inPath,
                     const boost::shared_ptr<MF::StillSequence>& inStillSequence, const MF::BinaryData& inSettings,
                     const MF::BinaryData& inRequestedSettings, const InformationMap& inInformationMap,
                     bool inOneGroupFlag);

    /// The first live entry of the path, in the order added, whose still-sequence state matches and whose settings
    /// equal ioSettings, or whose requested settings equal non-empty ioSettings (then ioSettings becomes the
    /// entry's settings). On a hit the map and the flag are the entry's; otherwise outImporter is empty and the
    /// rest is left alone. Dead entries met on the way are erased. Answers outImporter.
    ZEP::InterfaceRef<BE::IMediaInfo> FindImporter(ZEP::InterfaceRef<BE::IMediaInfo>& outImporter,
                                                   const UTF16String& inPath,
                                                   const boost::shared_ptr<MF::StillSequence>& inStillSequence,
                                                   MF::BinaryData& ioSettings, InformationMap& outInformationMap,
                                                   bool& outOneGroupFlag);

    /// Erases the earliest entry of the path, whoever's it is; the application's request.
    void RemoveImporter(const UTF16String& inPath);
    /// Erases the entries of the path that belong to the importer with this weak-reference handle; the form for
    /// an importer that is being destroyed, which must not erase a live importer's entry.
    void RemoveImporter(const UTF16String& inPath, const ZEP::ReferenceBroker* inOwnHandle);

    /// Entries under the path, dead ones included.
    std::size_t GetEntryCount(const UTF16String& inPath) const;

private:
    static bool StillSequencesMatch(const boost::shared_ptr<MF::StillSequence>& inRequested,
                                    const boost::shared_ptr<MF::StillSequence>& inPooled);

    mutable noxcore::threads::RecursiveMutex mMutex;
    std::multimap<UTF16String, PoolEntry> mEntries; // guarded by mMutex
};
} // namespace ML
