#pragma once
// An opened medium that is a file on disk: its path and the identities that its XMP gives it, and what the back end
// asks of it when the file may have changed, is idle or is to be deleted.
#include "BackEnd/PluginDependencyRegistry.h"
#include "Core/Guid.h"
#include "Core/Result.h"
#include "Core/Text.h"
#include "Foundation/Object.h"
#include "MediaFramework/BinaryData.h"

#include <set>

namespace BE
{
/// Orders references by the object they name, so that a set holds each object once.
struct ObjectIdentityLess
{
    bool operator()(const ZEP::InterfaceRef<ZEP::ZEPUnknown>& inLeft,
                    const ZEP::InterfaceRef<ZEP::ZEPUnknown>& inRight) const
    {
        return std::less<const void*>()(inLeft.Get(), inRight.Get());
    }
};

/// The objects that one refresh pass has reached already, each by its ZEP::ZEPUnknown identity.
using RefreshedObjectSet = std::set<ZEP::InterfaceRef<ZEP::ZEPUnknown>, ObjectIdentityLess>;

/// What the back end keeps of a medium that was replaced by another file: the replaced path and the hash
/// information that the medium gave before it was replaced.
struct ReplacedMediaInfoData
{
    UTF16String mPath;
    MF::BinaryData mHashInfo;
};

/// Every operation may be called from any thread.
struct IMediaFile : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IMediaFile, ZEP::ZEPUnknown, "{10df352d-ca53-4bd9-9868-2307eff2aca7}")

    /// The path as it was given to the open.
    virtual UTF16String GetFilePath() = 0;
    virtual noxcore::utility::Guid GetDocumentID() = 0;
    virtual noxcore::utility::Guid GetContentState() = 0;

    /// Looks at the file at inPath again, if it is this medium's: a medium that ioRefreshed holds already is left
    /// alone, any other is added to it. Notices of what changed follow from the medium's station.
    virtual noxcore::Result RefreshFile(const UTF16String& inPath, MF::BinaryData& ioSettings,
                                        DependencyMap& ioInformation, RefreshedObjectSet& ioRefreshed) = 0;
    /// Closes what the medium holds open of its file. With inOnlyIfFree, a medium that is busy is left alone.
    virtual void QuietFile(const UTF16String& inPath, const MF::BinaryData& inSettings, bool inOnlyIfFree) = 0;
    virtual void QuietFile(const UTF16String& inPath, const MF::BinaryData& inSettings) = 0;
    /// Deletes the medium's file (every file of a still sequence), if inPath is this medium's path.
    virtual noxcore::Result DeleteFile(const UTF16String& inPath, const MF::BinaryData& inSettings) = 0;
    /// What tells whether the file changed: the text of its content state.
    virtual noxcore::Result GetHashInfo(MF::BinaryData& outHashInfo) const = 0;
    /// The hash information that a replaced medium gave, as the back end kept it.
    virtual noxcore::Result GetHashInfo(const ReplacedMediaInfoData& inReplaced, MF::BinaryData& outHashInfo) const = 0;
};
} // namespace BE
