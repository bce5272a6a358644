#pragma once
// What a plug-in's setup may learn of the timeline it is shown for: the sequence, the track of the importer in it
// and why the setup was called. A plug-in reaches it through the callback instance ID that the setup record's
// timeline ID holds, while the setup runs.
#include "BackEnd/Project/Sequence.h"
#include "Foundation/Object.h"

#include <cstdint>

namespace ML
{
/// Why a plug-in's setup runs.
enum class TimelineCallingContext : std::int32_t
{
    /// The application opened the setup of a clip in a sequence.
    OpenPreferences = 7,
};

/// Filled by the caller before the setup and read by the plug-in's suites during it; one thread at a time.
class TimelineSuiteObject final : public ZEP::Object<TimelineSuiteObject, ZEP::IWeakReferenceCapable>
{
public:
    ZEP_CLASS_ID("{6F0D3B8A-2C41-4E7B-9A5D-8E1F3C6B2A94}")

    void SetSequence(ZEP::InterfaceRef<BE::ISequence> inSequence) { mSequence = std::move(inSequence); }
    void SetCallingContext(TimelineCallingContext inContext) { mCallingContext = inContext; }
    void SetImporterTrackIndex(std::uint64_t inIndex) { mImporterTrackIndex = inIndex; }

    const ZEP::InterfaceRef<BE::ISequence>& GetSequence() const { return mSequence; }
    TimelineCallingContext GetCallingContext() const { return mCallingContext; }
    std::uint64_t GetImporterTrackIndex() const { return mImporterTrackIndex; }

private:
    ZEP::InterfaceRef<BE::ISequence> mSequence;
    TimelineCallingContext mCallingContext = TimelineCallingContext::OpenPreferences;
    std::uint64_t mImporterTrackIndex = 0;
};
} // namespace ML
