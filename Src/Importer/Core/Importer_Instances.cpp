// The importer's instance list: what it hands out of it and what it asks of every instance.
#include "ML/Inc/Importer/Importer.h"

#include "MediaFramework/MediaType.h"

#include <limits>

namespace ML
{
using noxcore::utility::Guid;

ZEP::InterfaceRef<IImporterInstance> Importer::NewImporterInstance()
{
    return ZEP::MakeObject<ImporterInstance>();
}

void Importer::SetInstances(std::vector<ZEP::InterfaceRef<IImporterInstance>> inInstances)
{
    // The old list is released outside the leaf lock: an instance's last release closes its plug-in file.
    {
        std::lock_guard lock(mListMutex);
        mInstances.swap(inInstances);
    }
}

void Importer::AddInstance(ZEP::InterfaceRef<IImporterInstance> inInstance)
{
    std::lock_guard lock(mListMutex);
    mInstances.push_back(std::move(inInstance));
}

std::vector<ZEP::InterfaceRef<IImporterInstance>> Importer::CopyInstances() const
{
    std::lock_guard lock(mListMutex);
    return mInstances;
}

ZEP::InterfaceRef<IImporterInstance> Importer::GetInstance(std::uint64_t inIndex)
{
    std::lock_guard lock(mListMutex);
    return inIndex < mInstances.size() ? mInstances[inIndex] : ZEP::InterfaceRef<IImporterInstance>();
}

bool Importer::GetInstanceSlot(std::uint64_t inIndex, ZEP::InterfaceRef<IImporterInstance>& outInstance) const
{
    std::lock_guard lock(mListMutex);
    if (inIndex >= mInstances.size())
        return false;
    outInstance = mInstances[inIndex];
    return true;
}

UTF16String Importer::GetTitle(std::uint64_t inIndex)
{
    ZEP::InterfaceRef<IImporterInstance> instance;
    if (!GetInstanceSlot(inIndex, instance))
        return UTF16String();
    return instance->GetTitle();
}

void* Importer::GetInstanceData()
{
    ZEP::InterfaceRef<IImporterInstance> instance;
    if (!GetInstanceSlot(0, instance))
        return nullptr;
    return instance->GetPrivateData();
}

std::int32_t Importer::SetStreamFileCount(std::int32_t inIndex, std::uint32_t inCount)
{
    ZEP::InterfaceRef<IImporterInstance> instance;
    if (inIndex < 0 || !GetInstanceSlot(static_cast<std::uint64_t>(inIndex), instance))
        return kImporterNoSuchInstance;
    return instance->SetFileCount(inCount);
}

std::set<UTF16String> Importer::GetAvailableStreamLabels(const Guid& inMediaType)
{
    std::set<UTF16String> labels;
    if (inMediaType == MF::kMediaType_Audio)
        return labels;
    for (const ZEP::InterfaceRef<IImporterInstance>& instance : CopyInstances())
    {
        UTF16String label = instance->GetLabel().AsUTF16String();
        if (!label.empty())
            labels.insert(std::move(label));
    }
    return labels;
}

std::uint64_t Importer::GetStreamIndexForLabel(const Guid& inMediaType, const UTF16String& inLabel)
{
    if (inMediaType == MF::kMediaType_Audio)
        return kStreamIndexNone;
    const std::vector<ZEP::InterfaceRef<IImporterInstance>> instances = CopyInstances();
    for (std::uint64_t index = 0; index < instances.size(); ++index)
        if (instances[index]->GetLabel().AsUTF16String() == inLabel)
            return index;
    return kStreamIndexNone;
}

void Importer::QuietInstances()
{
    for (const ZEP::InterfaceRef<IImporterInstance>& instance : CopyInstances())
        instance->QuietIfPossible(false);
}
} // namespace ML
