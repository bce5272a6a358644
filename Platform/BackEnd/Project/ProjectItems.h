#pragma once
// The items of a project's bins, and what a user selects: clip items and bins in the project, track items in a
// sequence.
#include "BackEnd/Project/Sequence.h"
#include "Foundation/Object.h"

#include <cstdint>
#include <vector>

namespace BE
{
/// What a project item is.
enum class ProjectItemType : std::int32_t
{
    Clip = 1, // offers IMasterClipItem
    Bin = 2,  // offers IProjectItemContainer
};

/// One item of a bin. Any thread.
struct IProjectItem : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IProjectItem, ZEP::ZEPUnknown, "{8EB7FACF-9B44-462F-B4E2-EE5F003C6E0A}")

    virtual ProjectItemType GetItemType() const = 0;
};

/// Offered through lookup by a bin (the project's root item is one): the items it holds, in order.
struct IProjectItemContainer : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IProjectItemContainer, ZEP::ZEPUnknown, "{8E0DE2F1-A2F2-4F6B-9C4B-81F4AFB10CA0}")

    virtual std::vector<ZEP::InterfaceRef<IProjectItem>> GetItems() const = 0;
};

/// Offered through lookup by a project item of type Clip.
struct IMasterClipItem : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IMasterClipItem, ZEP::ZEPUnknown, "{5F3E2582-307A-4AF4-ADCF-DEE65B0DF1E4}")

    virtual ZEP::InterfaceRef<IMasterClip> GetMasterClip() const = 0;
};

/// The project items that the user selected, in the order of the selection: clip items and bins as they are,
/// without what the bins hold.
struct IProjectItemSelection : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IProjectItemSelection, ZEP::ZEPUnknown, "{4D40B104-E703-472F-A8CF-256213022239}")

    virtual std::vector<ZEP::InterfaceRef<IProjectItem>> GetSelectedItems() const = 0;
};

/// The track items that the user selected in a sequence, in the order of the selection.
struct ITrackItemSelection : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(ITrackItemSelection, ZEP::ZEPUnknown, "{9C4AA72F-96A7-4AF2-AB43-3355FB9A0DC2}")

    virtual std::vector<ZEP::InterfaceRef<ITrackItem>> GetSelectedTrackItems() const = 0;
};
} // namespace BE
