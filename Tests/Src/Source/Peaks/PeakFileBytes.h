#pragma once
// Peak files built byte by byte from the layout in Docs/FileFormats.md, without the code under test, and an
// independent reduction of samples into peak entries to compare what the library writes with.
#include "Core/Guid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace PeakTest
{
using Bytes = std::vector<std::uint8_t>;

struct Peak
{
    std::int16_t maximum = 0;
    std::int16_t minimum = 0;
    bool operator==(const Peak&) const = default;
};

inline void PutU32(Bytes& ioBytes, std::uint32_t inValue)
{
    for (int shift = 0; shift < 32; shift += 8)
        ioBytes.push_back(static_cast<std::uint8_t>(inValue >> shift));
}
inline void PutU16(Bytes& ioBytes, std::uint16_t inValue)
{
    ioBytes.push_back(static_cast<std::uint8_t>(inValue));
    ioBytes.push_back(static_cast<std::uint8_t>(inValue >> 8));
}
inline void PutF64(Bytes& ioBytes, double inValue)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &inValue, sizeof bits);
    for (int shift = 0; shift < 64; shift += 8)
        ioBytes.push_back(static_cast<std::uint8_t>(bits >> shift));
}
/// data1, data2 and data3 little-endian, then data4: the memory order of a Guid.
inline void PutGuid(Bytes& ioBytes, const noxcore::utility::Guid& inGuid)
{
    PutU32(ioBytes, inGuid.data1);
    PutU16(ioBytes, inGuid.data2);
    PutU16(ioBytes, inGuid.data3);
    ioBytes.insert(ioBytes.end(), inGuid.data4.begin(), inGuid.data4.end());
}
inline std::uint32_t GetU32(const Bytes& inBytes, std::size_t inOffset)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | inBytes.at(inOffset + static_cast<std::size_t>(i));
    return value;
}
inline double GetF64(const Bytes& inBytes, std::size_t inOffset)
{
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | inBytes.at(inOffset + static_cast<std::size_t>(i));
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

/// What goes into a hand-made file. Peaks are channel-major: all of channel 0, then channel 1, and so on.
struct FileImage
{
    std::uint32_t version = 8;
    std::uint32_t channelCount = 2;
    double sampleRate = 48000.0;
    std::uint32_t streamIndex = 0;
    noxcore::utility::Guid identity;
    noxcore::utility::Guid instanceHash;
    std::uint32_t completeFlag = 1;
    std::vector<std::vector<Peak>> peaks;
    Bytes extra;
};

/// The file's bytes: version 5 stores the identity as text and has no hash and no extra block.
inline Bytes MakeFile(const FileImage& inImage)
{
    Bytes data;
    for (const auto& channel : inImage.peaks)
        for (const Peak& peak : channel)
        {
            PutU16(data, static_cast<std::uint16_t>(peak.maximum));
            PutU16(data, static_cast<std::uint16_t>(peak.minimum));
        }
    Bytes file;
    PutU32(file, 0x67235411);
    PutU32(file, inImage.version);
    PutU32(file, inImage.channelCount);
    PutF64(file, inImage.sampleRate);
    PutU32(file, inImage.streamIndex);
    if (inImage.version == 5)
    {
        const std::string text = inImage.identity.AsString(false);
        file.insert(file.end(), text.begin(), text.end());
    }
    else
    {
        PutGuid(file, inImage.identity);
        PutGuid(file, inImage.instanceHash);
        PutU32(file, static_cast<std::uint32_t>(inImage.extra.size()));
    }
    PutU32(file, inImage.completeFlag);
    PutU32(file, static_cast<std::uint32_t>(data.size()));
    file.insert(file.end(), data.begin(), data.end());
    file.insert(file.end(), inImage.extra.begin(), inImage.extra.end());
    return file;
}

inline void WriteBytes(const std::string& inPath, const Bytes& inBytes)
{
    std::ofstream out(inPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(inBytes.data()), static_cast<std::streamsize>(inBytes.size()));
}

inline Bytes ReadBytes(const std::string& inPath)
{
    std::ifstream in(inPath, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The peak entries of a channel of a file, read from the bytes.
inline std::vector<Peak> PeaksInFile(const Bytes& inFile, std::uint32_t inChannel)
{
    const std::uint32_t dataSize = GetU32(inFile, 64);
    const std::uint32_t channels = GetU32(inFile, 8);
    const std::size_t entries = dataSize / 4 / channels;
    std::vector<Peak> peaks;
    for (std::size_t i = 0; i < entries; ++i)
    {
        const std::size_t offset = 68 + (inChannel * entries + i) * 4;
        const std::uint32_t word = GetU32(inFile, offset);
        peaks.push_back({static_cast<std::int16_t>(word & 0xFFFF), static_cast<std::int16_t>(word >> 16)});
    }
    return peaks;
}

/// A sample value as a peak value: limited to full scale, times 32767 in single precision, rounded half away
/// from zero.
inline std::int16_t ExpectedPeakValue(float inSample)
{
    const float limited = std::min(1.0f, std::max(-1.0f, inSample));
    return static_cast<std::int16_t>(std::lround(static_cast<double>(limited * 32767.0f)));
}

/// The reduction of one run of samples, NaN passed over; a run with no number is silence.
inline Peak ExpectedPeak(const float* inSamples, std::size_t inCount)
{
    bool any = false;
    float maximum = 0;
    float minimum = 0;
    for (std::size_t i = 0; i < inCount; ++i)
    {
        if (std::isnan(inSamples[i]))
            continue;
        maximum = any ? std::max(maximum, inSamples[i]) : inSamples[i];
        minimum = any ? std::min(minimum, inSamples[i]) : inSamples[i];
        any = true;
    }
    return any ? Peak{ExpectedPeakValue(maximum), ExpectedPeakValue(minimum)} : Peak{};
}
} // namespace PeakTest
