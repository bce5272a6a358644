#pragma once
// Builders of caption data for the captioning tests: ".scc" text as 608 blocks, 708 packets as blocks, and the
// judge's view of a file through ffmpeg.
#include "Captioning/EncodedData.h"
#include "Captioning/EncodedStream.h"

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace CaptionTest
{
using noxmediatypes::TickTime;

inline TickTime Seconds(double inSeconds)
{
    return TickTime::FromSeconds(inSeconds);
}

inline noxcaptioning::DataChunkRef Chunk(TickTime inTime, const std::vector<std::uint8_t>& inBytes)
{
    return std::make_shared<const noxcaptioning::DataChunk>(
        inTime, noxcaptioning::BinaryData(inBytes.empty() ? nullptr : inBytes.data(), inBytes.size()));
}

/// An ".scc" text as the blocks a reader of it would deliver: one block for each timecode line, at that timecode
/// (frames at 30 a second), holding its pairs as field-1 entries.
inline noxcaptioning::DataChunkList ChunksFromScc(const std::string& inText)
{
    noxcaptioning::DataChunkList chunks;
    std::istringstream lines(inText);
    std::string line;
    while (std::getline(lines, line))
    {
        int hours = 0, minutes = 0, seconds = 0, frames = 0;
        if (std::sscanf(line.c_str(), "%d:%d:%d%*[:;]%d", &hours, &minutes, &seconds, &frames) != 4)
            continue;
        std::istringstream words(line.substr(line.find_first_of(" \t")));
        std::vector<std::uint8_t> bytes;
        std::string word;
        while (words >> word)
        {
            const unsigned pair = static_cast<unsigned>(std::stoul(word, nullptr, 16));
            bytes.insert(bytes.end(), {0xFC, static_cast<std::uint8_t>(pair >> 8), static_cast<std::uint8_t>(pair)});
        }
        chunks.push_back(Chunk(Seconds(hours * 3600 + minutes * 60 + seconds + frames / 30.0), bytes));
    }
    return chunks;
}

/// One 708 caption channel packet holding one service block, as cc_data entries (padded to whole pairs).
inline std::vector<std::uint8_t> ServicePacket(std::uint8_t inService, const std::vector<std::uint8_t>& inBlock,
                                               std::uint8_t inSequence = 0)
{
    std::vector<std::uint8_t> packet = {0, static_cast<std::uint8_t>(inService << 5 | inBlock.size())};
    packet.insert(packet.end(), inBlock.begin(), inBlock.end());
    if (packet.size() % 2)
        packet.push_back(0);
    packet[0] = static_cast<std::uint8_t>(inSequence << 6 | packet.size() / 2);
    std::vector<std::uint8_t> entries;
    for (std::size_t i = 0; i < packet.size(); i += 2)
        entries.insert(entries.end(), {static_cast<std::uint8_t>(i == 0 ? 0xFF : 0xFE), packet[i], packet[i + 1]});
    return entries;
}

/// What a command prints on standard output.
inline std::string Run(const std::string& inCommand)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(inCommand.c_str(), "r"), &::pclose);
    std::string output;
    char buffer[4096];
    while (pipe && !std::feof(pipe.get()))
        output.append(buffer, std::fread(buffer, 1, sizeof buffer, pipe.get()));
    return output;
}
} // namespace CaptionTest
