#pragma once
// The notice that a stream's waveform may have changed: its conformed audio or its peaks were made afresh, so a
// display that drew it reads it again. Posted to the station of the importer that owns the stream.
#include "Messaging/Message.h"

#include <cstdint>

namespace AR
{
class AudioWaveformChangedMessage final : public ZEP::MessageImpl<AudioWaveformChangedMessage>,
                                          public ZEP::Allocated<AudioWaveformChangedMessage>
{
public:
    explicit AudioWaveformChangedMessage(std::uint64_t inStreamIndex) : mStreamIndex(inStreamIndex) {}
    std::uint64_t mStreamIndex; // the audio stream of the importer
};
} // namespace AR
