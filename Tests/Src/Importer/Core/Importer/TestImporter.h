#pragma once
// The smallest concrete importer: what a subclass must supply, and the base's protected setters opened up, so that
// tests reach the base object and the pool without a plug-in.
#include "ML/Inc/Importer/Importer.h"
#include "ML/Inc/Importer/ImporterResults.h"

#include <utility>

namespace ImporterTests
{
class TestImporter final : public ML::Importer
{
public:
    /// inPoolKey: the key under which the importer leaves the pool as it dies (empty: it does not).
    /// inOffersWeakReferences false hides ZEP::IWeakReferenceCapable from lookup.
    explicit TestImporter(UTF16String inPoolKey = {}, bool inOffersWeakReferences = true)
        : mPoolKey(std::move(inPoolKey)), mOffersWeakReferences(inOffersWeakReferences)
    {
    }
    ~TestImporter() override
    {
        if (!mPoolKey.empty())
            RemoveFromPool(mPoolKey);
    }

    noxcore::Result QueryInterfaceRaw(const noxcore::utility::Guid& inID, void** outInterface) noexcept override
    {
        if (!mOffersWeakReferences && inID == ZEP::IWeakReferenceCapable::kIID)
            return ZEP::kResultNoInterface;
        return Importer::QueryInterfaceRaw(inID, outInterface);
    }

    noxcore::utility::Guid GetImplementationID() override { return ML::GetImporterImplementationID(); }
    UTF16String GetInstanceString() override { return mPoolKey; }
    noxcore::Result GetModificationState(MF::BinaryData&) override { return ZEP::kResultSuccess; }
    noxcore::utility::Guid GetContentState() override { return {}; }
    noxcore::Result Clone(ZEP::InterfaceRef<BE::IMediaInfo>& outClone, MF::BinaryData&) override
    {
        outClone = ZEP::InterfaceRef<BE::IMediaInfo>(this);
        return ML::kResultImporterSuccess;
    }

    // Nothing is read through a plug-in here.
    std::int32_t ReadInfo(MF::BinaryData&, BE::DependencyMap&, noxmediatypes::FrameRate, noxmediatypes::FrameRate,
                          const ML::ParamRect&, const noxmediatypes::PixelAspectRatio&, std::uint64_t, bool&, bool&,
                          bool, UTF16String&) override
    {
        return ML::kResultUnsupported;
    }
    std::int32_t ReadPixelAspectRatio(const MF::BinaryData&, const ML::ParamRect&, noxmediatypes::PixelAspectRatio&,
                                      bool&) override
    {
        return ML::kResultUnsupported;
    }
    std::int32_t ReadFieldType(const MF::BinaryData&, noxmediatypes::FieldType&, bool&) override
    {
        return ML::kResultUnsupported;
    }
    std::int32_t ReadAlphaInfo(const MF::BinaryData&, noxmediatypes::AlphaChannel&, std::uint32_t&, bool&,
                               bool&) override
    {
        return ML::kResultUnsupported;
    }

    using Importer::AddInstance;
    using Importer::SetGrowing;
    using Importer::SetMediaFiles;
    using Importer::SetStreamGroups;

private:
    UTF16String mPoolKey;
    bool mOffersWeakReferences;
};
} // namespace ImporterTests
