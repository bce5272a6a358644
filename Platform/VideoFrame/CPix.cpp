/*
 * Wraps video frames in handles that plug-ins can hold, and finds the frame behind a handle again.
 * Making a handle fills a heap slot with the pixel description and a counted reference to the
 * owner, then files the slot in a mutex-guarded table under the handle's own address. Lookups go
 * through that table, and disposal takes the slot out and drops the reference. The suite functions
 * at the plug-in boundary wrap creation and disposal and turn results and exceptions into suite
 * error codes.
 */
#include "VideoFrame/CPix.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace VF
{
namespace
{
/// What stands behind one handle: the record, the pointer the handle points to, and the owner of the pixels.
struct HandleSlot
{
    CPix record{};
    // The handle is the address of this member, so a slot must stay where it was allocated for as
    // long as its handle lives.
    CPix* recordPointer = nullptr;
    ZEP::InterfaceRef<ZEP::ZEPUnknown> owner;
};

struct HandleTable
{
    std::mutex mutex;
    // Held by unique_ptr so that a rehash moves only the pointers and never the slots that handles
    // point into.
    std::unordered_map<CPixHand, std::unique_ptr<HandleSlot>> slots; // guarded by mutex
};

HandleTable& Table()
{
    // Never destroyed: plug-ins may dispose handles while the process exits.
    static HandleTable* sTable = new HandleTable;
    return *sTable;
}

CPixHand Register(std::unique_ptr<HandleSlot> inSlot)
{
    // Set before the slot enters the table, and the handle is taken before the move below, which
    // leaves inSlot null.
    inSlot->recordPointer = &inSlot->record;
    const CPixHand handle = &inSlot->recordPointer;
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    table.slots.emplace(handle, std::move(inSlot));
    return handle;
}

void Describe(const ZEP::InterfaceRef<MF::IVideoFrame>& inFrame, const IVideoFramePlanes& inPlanes, CPix& outRecord)
{
    const MF::VideoFrameRect bounds = inFrame->GetBounds();
    outRecord.pixelFormat = BEToSDKPixelFormat(inFrame->GetPixelFormat());
    outRecord.width = bounds.Width();
    outRecord.height = bounds.Height();
    // The record's arrays have room for three planes, so a frame reporting four would be described
    // by its first three. Entries past planeCount keep the zeros of the fresh record.
    outRecord.planeCount = std::min(inPlanes.GetPlaneCount(), kCPixMaximumPlanes);
    for (std::uint32_t plane = 0; plane < outRecord.planeCount; ++plane)
    {
        // A bare address that holds no reference: it stays good only because the caller also
        // stores the owner in the same slot.
        outRecord.planeAddress[plane] = reinterpret_cast<std::uintptr_t>(inPlanes.GetPlaneAddress(plane));
        outRecord.planeRowBytes[plane] = static_cast<std::int32_t>(inPlanes.GetRowBytes(plane));
    }
    const noxmediatypes::PixelAspectRatio ratio = inFrame->GetPixelAspectRatio();
    outRecord.pixelAspectNum = static_cast<std::uint32_t>(ratio.GetNumerator());
    outRecord.pixelAspectDen = static_cast<std::uint32_t>(ratio.GetDenominator());
    outRecord.fieldType = inFrame->GetFieldType();
    outRecord.alphaType = inFrame->GetAlphaType();
}

ZEP::InterfaceRef<ZEP::ZEPUnknown> FindOwner(CPixHand inHandle)
{
    // The handle serves only as a key and is never dereferenced, so one that was already disposed
    // can be looked up.
    if (!inHandle)
        return {};
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    const auto found = table.slots.find(inHandle);
    // The reference is copied while the lock is held, so a DisposeCPix on another thread cannot
    // destroy the object before the caller has its own reference.
    return found == table.slots.end() ? ZEP::InterfaceRef<ZEP::ZEPUnknown>() : found->second->owner;
}

std::int32_t SuiteNewCPix(CfPixelFormat inFormat, std::int32_t inWidth, std::int32_t inHeight, CPixHand* outHandle)
{
    try
    {
        if (!outHandle)
            return kSuiteErrBadParameter;
        const noxmediatypes::PixelFormat format = SDKToBEPixelFormat(inFormat);
        ZEP::InterfaceRef<MF::IVideoFrame> frame;
        const Result result =
            CreateVideoFrame(format, inWidth, inHeight, noxmediatypes::kPixelAspectRatio_Square, false, true, frame);
        // These two results come from the size or format that the plug-in passed, so they are
        // reported as its error; other failures count as internal.
        if (result == kResultBadFrameSize || result == kResultUnsupportedPixelFormat)
            return kSuiteErrBadParameter;
        if (noxcore::Failed(result))
            return kSuiteErrInternal;
        *outHandle = NewCPixFromVideoFrame(frame);
        // The local frame reference ends here, and the one in the handle's slot keeps the pixels
        // alive.
        return *outHandle ? 0 : kSuiteErrInternal;
    }
    catch (...)
    {
        return kSuiteErrInternal;
    }
}

std::int32_t SuiteDisposeCPix(CPixHand inHandle)
{
    try
    {
        // Disposing the same handle twice gives 0 and then kSuiteErrBadParameter, as the first
        // call removed it from the table.
        return DisposeCPix(inHandle) ? 0 : kSuiteErrBadParameter;
    }
    catch (...)
    {
        return kSuiteErrInternal;
    }
}

constexpr CPixSuite kSuite{.NewCPix = &SuiteNewCPix, .DisposeCPix = &SuiteDisposeCPix};
} // namespace

CfPixelFormat BEToSDKPixelFormat(const noxmediatypes::PixelFormat& inFormat)
{
    if (IsStandardBEPixelFormat(inFormat) || IsCustomBEPixelFormat(inFormat))
        return inFormat.fourCC;
    return kSDKPixelFormat_Invalid;
}

noxmediatypes::PixelFormat SDKToBEPixelFormat(CfPixelFormat inFormat)
{
    if (inFormat == kSDKPixelFormat_Any)
        return noxmediatypes::kPixelFormat_Any;
    // Compared by code alone, since an SDK code carries no properties. Standard formats are tried
    // first, so they win over a custom reading of the same code.
    for (const noxmediatypes::PixelFormat& standard : noxmediatypes::GetStandardPixelFormats())
        if (standard.fourCC == inFormat)
            return standard;
    // The custom test judges a whole format, so a candidate is built before it is known to be
    // valid.
    const noxmediatypes::PixelFormat custom{inFormat, noxmediatypes::PixelProperty::kAnyColor};
    return IsCustomBEPixelFormat(custom) ? custom : noxmediatypes::kPixelFormat_Invalid;
}

bool IsStandardBEPixelFormat(const noxmediatypes::PixelFormat& inFormat)
{
    return noxmediatypes::IsStandardPixelFormat(inFormat);
}

bool IsCustomBEPixelFormat(const noxmediatypes::PixelFormat& inFormat)
{
    return noxmediatypes::IsCustomPixelFormat(inFormat);
}

CPixHand NewCPixFromVideoFrame(const ZEP::InterfaceRef<MF::IVideoFrame>& inFrame)
{
    // The conversion asks the frame for its planes interface and comes out empty if there is none;
    // an empty frame ends the same way.
    const ZEP::InterfaceRef<IVideoFramePlanes> planes(inFrame);
    if (!planes)
        return nullptr;
    auto slot = std::make_unique<HandleSlot>();
    Describe(inFrame, *planes, slot->record);
    slot->owner = ZEP::InterfaceRef<ZEP::ZEPUnknown>(inFrame);
    return Register(std::move(slot));
}

CPixHand NewCPixFromVideoMemoryAccess(const ZEP::InterfaceRef<IVideoFrameMemoryAccess>& inMemory)
{
    if (!inMemory)
        return nullptr;
    const ZEP::InterfaceRef<MF::IVideoFrame> frame(inMemory);
    const ZEP::InterfaceRef<IVideoFramePlanes> planes(inMemory);
    auto slot = std::make_unique<HandleSlot>();
    if (frame && planes)
        Describe(frame, *planes, slot->record);
    else
    {
        // Without a frame only the base address is known. Width, height and row bytes stay 0, and
        // the format code tells the plug-in not to interpret the pixels.
        slot->record.pixelFormat = kSDKPixelFormat_Invalid;
        slot->record.planeCount = 1;
        slot->record.planeAddress[0] = reinterpret_cast<std::uintptr_t>(inMemory->GetBaseAddress());
    }
    // The view itself is kept, so GetVideoFrameFromCPix gives an empty reference later if the view
    // is not also a frame.
    slot->owner = ZEP::InterfaceRef<ZEP::ZEPUnknown>(inMemory);
    return Register(std::move(slot));
}

ZEP::InterfaceRef<ZEP::ZEPUnknown> GetCPixHandFrameMapping(CPixHand inHandle)
{
    return FindOwner(inHandle);
}

ZEP::InterfaceRef<MF::IVideoFrame> GetVideoFrameFromCPix(CPixHand inHandle)
{
    return ZEP::InterfaceRef<MF::IVideoFrame>(FindOwner(inHandle));
}

bool DisposeCPix(CPixHand inHandle)
{
    if (!inHandle)
        return false;
    // Declared outside the locked block so that it is destroyed after the lock is released. The
    // owner's destructor is foreign code, and if it came back into this table under the lock, the
    // non-recursive mutex would be locked twice.
    std::unique_ptr<HandleSlot> slot;
    {
        HandleTable& table = Table();
        std::lock_guard lock(table.mutex);
        const auto found = table.slots.find(inHandle);
        if (found == table.slots.end())
            return false;
        slot = std::move(found->second);
        table.slots.erase(found);
    }
    // The owner's last reference may go here, outside the table's lock.
    return true;
}

std::size_t GetLiveCPixCount()
{
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    return table.slots.size();
}

const CPixSuite& GetCPixSuite()
{
    return kSuite;
}
} // namespace VF
