#pragma once
// The notices that importers post. Any thread builds and posts them; they are delivered on the user-interface
// thread, and a poster never touches a posted message again.
//
// The indexing notices go to the conformed-audio station (kConformedAudioStationName) and name the title of the
// importer's first instance; IndexingRefreshMessage goes to the station of the importer that asked for the
// indexing. An importer's change notice, BE::MediaInfoChangedMessage, comes from the importer's own station.
#include "Core/ImmutableString.h"
#include "Core/Result.h"
#include "Core/Text.h"
#include "Messaging/Message.h"

#include <utility>

namespace ML
{
class IndexingStarted final : public ZEP::MessageImpl<IndexingStarted>, public ZEP::Allocated<IndexingStarted>
{
public:
    explicit IndexingStarted(UTF16String inTitle) : mTitle(std::move(inTitle)) {}
    UTF16String mTitle;
};

class IndexingProgress final : public ZEP::MessageImpl<IndexingProgress>, public ZEP::Allocated<IndexingProgress>
{
public:
    IndexingProgress(UTF16String inTitle, float inProgress) : mTitle(std::move(inTitle)), mProgress(inProgress) {}
    UTF16String mTitle;
    float mProgress;
};

class IndexingFailed final : public ZEP::MessageImpl<IndexingFailed>, public ZEP::Allocated<IndexingFailed>
{
public:
    IndexingFailed(UTF16String inTitle, noxcore::Result inResult) : mTitle(std::move(inTitle)), mResult(inResult) {}
    UTF16String mTitle;
    noxcore::Result mResult;
};

class IndexingFinished final : public ZEP::MessageImpl<IndexingFinished>, public ZEP::Allocated<IndexingFinished>
{
public:
    explicit IndexingFinished(UTF16String inTitle) : mTitle(std::move(inTitle)) {}
    UTF16String mTitle;
};

/// Asks the receiving importer to refresh, whatever the flag says.
class IndexingRefreshMessage final : public ZEP::MessageImpl<IndexingRefreshMessage>,
                                     public ZEP::Allocated<IndexingRefreshMessage>
{
public:
    explicit IndexingRefreshMessage(bool inFlag = false) : mFlag(inFlag) {}
    bool mFlag;
};
} // namespace ML
