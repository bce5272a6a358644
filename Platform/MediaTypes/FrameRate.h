#pragma once
// A frame rate as the duration of one frame in ticks (254016000000 per second). kFrameRate_Zero, the largest tick
// count, is "no rate" (a still image, an unset rate); a tick count that is not positive means the same and is
// stored as it. Rates compare by frames per second, so kFrameRate_Zero is the least of all: a check
// "rate > kFrameRate_Zero" asks whether there is a rate at all.
//
// Plain values; any thread.
#include <compare>
#include <cstdint>
#include <limits>

namespace noxmediatypes
{
constexpr std::int64_t kTicksPerSecond = 254016000000;

class FrameRate
{
public:
    /// No rate.
    constexpr FrameRate() = default;
    constexpr explicit FrameRate(std::int64_t inTicksPerFrame)
        : mTicksPerFrame(inTicksPerFrame > 0 ? inTicksPerFrame : kNoRate)
    {
    }
    /// inFrames frames every inSeconds seconds (30000, 1001 for NTSC), rounded to the nearest tick.
    static constexpr FrameRate FromFramesPerSecond(std::int64_t inFrames, std::int64_t inSeconds = 1)
    {
        if (inFrames <= 0 || inSeconds <= 0)
            return FrameRate();
        const __int128 frames = inFrames;
        const __int128 ticks = (static_cast<__int128>(kTicksPerSecond) * inSeconds * 2 + frames) / (2 * frames);
        return ticks > 0 && ticks < kNoRate ? FrameRate(static_cast<std::int64_t>(ticks)) : FrameRate();
    }

    constexpr std::int64_t GetTicksPerFrame() const { return mTicksPerFrame; }
    constexpr bool IsZero() const { return mTicksPerFrame == kNoRate; }
    /// 0.0 for no rate.
    constexpr double GetFramesPerSecond() const
    {
        return IsZero() ? 0.0 : static_cast<double>(kTicksPerSecond) / static_cast<double>(mTicksPerFrame);
    }

    constexpr bool operator==(const FrameRate&) const = default;
    /// By frames per second: fewer ticks per frame is the greater rate.
    constexpr std::strong_ordering operator<=>(const FrameRate& inOther) const
    {
        return inOther.mTicksPerFrame <=> mTicksPerFrame;
    }

private:
    static constexpr std::int64_t kNoRate = std::numeric_limits<std::int64_t>::max();
    std::int64_t mTicksPerFrame = kNoRate;
};

constexpr FrameRate kFrameRate_Zero{};

constexpr FrameRate kFrameRate_23976 = FrameRate::FromFramesPerSecond(24000, 1001);
constexpr FrameRate kFrameRate_Film24 = FrameRate::FromFramesPerSecond(24);
constexpr FrameRate kFrameRate_VideoPAL = FrameRate::FromFramesPerSecond(25);
constexpr FrameRate kFrameRate_VideoNTSC = FrameRate::FromFramesPerSecond(30000, 1001);
constexpr FrameRate kFrameRate_Video30 = FrameRate::FromFramesPerSecond(30);
constexpr FrameRate kFrameRate_VideoPAL_HD = FrameRate::FromFramesPerSecond(50);
constexpr FrameRate kFrameRate_VideoNTSC_HD = FrameRate::FromFramesPerSecond(60000, 1001);
constexpr FrameRate kFrameRate_Video60 = FrameRate::FromFramesPerSecond(60);
constexpr FrameRate kFrameRate_Video1000 = FrameRate::FromFramesPerSecond(1000);

constexpr FrameRate kFrameRate_Audio8000 = FrameRate::FromFramesPerSecond(8000);
constexpr FrameRate kFrameRate_Audio11025 = FrameRate::FromFramesPerSecond(11025);
constexpr FrameRate kFrameRate_Audio16000 = FrameRate::FromFramesPerSecond(16000);
constexpr FrameRate kFrameRate_Audio22050 = FrameRate::FromFramesPerSecond(22050);
constexpr FrameRate kFrameRate_Audio32000 = FrameRate::FromFramesPerSecond(32000);
constexpr FrameRate kFrameRate_Audio44100 = FrameRate::FromFramesPerSecond(44100);
constexpr FrameRate kFrameRate_Audio48000 = FrameRate::FromFramesPerSecond(48000);
constexpr FrameRate kFrameRate_Audio88200 = FrameRate::FromFramesPerSecond(88200);
constexpr FrameRate kFrameRate_Audio96000 = FrameRate::FromFramesPerSecond(96000);
constexpr FrameRate kFrameRate_Audio176400 = FrameRate::FromFramesPerSecond(176400);
constexpr FrameRate kFrameRate_Audio192000 = FrameRate::FromFramesPerSecond(192000);

static_assert(kFrameRate_VideoNTSC.GetTicksPerFrame() == 8475667200);
static_assert(kFrameRate_23976.GetTicksPerFrame() == 10594584000);
static_assert(kFrameRate_Zero < kFrameRate_23976 && kFrameRate_23976 < kFrameRate_Film24);
} // namespace noxmediatypes
