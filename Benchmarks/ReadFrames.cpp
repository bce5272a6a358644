// read-frames: reads every frame of a clip's video through the library, front to back, as an editor plays it,
// then reads the last frames again, which the frame cache still holds, and prints what that cost.
//
//     read-frames FILE native|bgra [CACHE_MIB]
//
// native asks for the frames in the clip's own format (the first its stream lists: planar YUV for a YUV clip),
// bgra for 8-bit BGRA.
// CACHE_MIB sets the frame cache's budget (its default otherwise). The one line printed reads
//
//     frames=600 seconds=1.234 again=16 again_seconds=0.001 again_shared=16 peak_bytes=412000000 budget_bytes=...
//
// seconds: the wall time of the first pass (every frame read from the importer); again: how many of the last
// frames were read a second time, again_seconds how long that took, and again_shared how many of them were the
// very frame object that the first pass got, so that the cache hit copied no pixels; peak_bytes: the process's
// peak resident memory (VmHWM).
#include "BackEnd/MediaInfo.h"
#include "BackEnd/VideoSource.h"
#include "Core/Text.h"
#include "Foundation/ClassFactory.h"
#include "IntakeHub/IntakeHub.h"
#include "ML/Inc/Importer/ImporterFactory.h"
#include "MediaFramework/ISource.h"
#include "MediaFramework/MediaType.h"
#include "VideoFrame/SharedVideoFrameCache.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace
{
using FrameRef = ZEP::InterfaceRef<MF::IVideoFrame>;

/// The last frames of the first pass, read again from the cache; few enough to fit any budget.
constexpr std::int64_t kFramesReadAgain = 16;

std::int64_t PeakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atoll(line.c_str() + 6) * 1024;
    return 0;
}

double SecondsSince(std::chrono::steady_clock::time_point inStart)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - inStart).count();
}

/// Reads frame inFrame as the back end does: the format settled first, then the frame in it.
FrameRef ReadFrame(BE::IVideoSource& inSource, std::int64_t inFrame, const noxmediatypes::PixelFormat& inFormat)
{
    noxmediatypes::FrameRate rate;
    inSource.GetFrameRate(rate);
    const noxmediatypes::TickTime time = noxmediatypes::TickTime::FromFrames(inFrame, rate);
    const MF::BinaryData noSettings;
    BE::FrameFormat format{.mPixelFormat = inFormat,
                           .mPixelAspectRatio = noxmediatypes::kPixelAspectRatio_Any,
                           .mRenderQuality = noxmediatypes::kRenderQuality_High};
    FrameRef frame;
    if (noxcore::Failed(inSource.SelectBestFrameFormat(time, format, noSettings)) ||
        noxcore::Failed(inSource.GetSourceVideo(time, format, noSettings, false, frame)))
        return {};
    return frame;
}

int Run(const std::string& inFile, const std::string& inFormat, const char* inBudget)
{
    if (inBudget)
        VF::SharedVideoFrameCache::Instance()->SetBudget(static_cast<std::size_t>(std::atoll(inBudget)) << 20);
    const auto factory = ZEP::CreateClassInstanceRef<ML::IMediaInfoFactory>(ML::kImporterFactoryClassID);
    ZEP::InterfaceRef<BE::IMediaInfo> media;
    bool oneGroup = false;
    MF::BinaryData settings;
    BE::DependencyMap information;
    const std::string path = std::filesystem::absolute(inFile).string();
    if (!factory ||
        noxcore::Failed(factory->CreateMediaInfo(noxcore::utility::UTF8to16(path), noxmediatypes::kFrameRate_Zero,
                                                 noxmediatypes::kFrameRate_Zero, ML::ParamRect(),
                                                 noxmediatypes::kPixelAspectRatio_Unknown, false, oneGroup, media,
                                                 settings, information, true, false)) ||
        !media)
    {
        std::cerr << "read-frames: " << inFile << " does not open\n";
        return 1;
    }
    const ZEP::InterfaceRef<MF::ISource> stream = media->GetStreams(MF::kMediaType_Video, 0);
    const ZEP::InterfaceRef<BE::IVideoSource> source(stream);
    if (!source)
    {
        std::cerr << "read-frames: " << inFile << " has no video\n";
        return 1;
    }
    noxmediatypes::FrameRate rate;
    source->GetFrameRate(rate);
    noxmediatypes::TickTime duration;
    stream->GetDuration(duration);
    const std::int64_t count = noxmediatypes::TickTime::ToFrame64(duration, rate);
    // The clip's own format is the one its stream lists first.
    std::vector<noxmediatypes::PixelFormat> delivered;
    source->GetSupportedPixelFormats(delivered);
    if (delivered.empty())
    {
        std::cerr << "read-frames: " << inFile << " lists no pixel format\n";
        return 1;
    }
    const noxmediatypes::PixelFormat format = inFormat == "bgra" ? MF::kPixelFormat_BGRA_4444_8u : delivered.front();

    // The first pass keeps the last frames only: holding them all would keep them beyond the cache's budget.
    const std::int64_t again = std::min<std::int64_t>(kFramesReadAgain, count);
    std::vector<FrameRef> kept;
    const auto start = std::chrono::steady_clock::now();
    for (std::int64_t frame = 0; frame < count; ++frame)
    {
        const FrameRef read = ReadFrame(*source, frame, format);
        if (!read)
        {
            std::cerr << "read-frames: frame " << frame << " of " << inFile << " cannot be read\n";
            return 1;
        }
        if (frame >= count - again)
            kept.push_back(read);
    }
    const double seconds = SecondsSince(start);

    const auto againStart = std::chrono::steady_clock::now();
    std::int64_t shared = 0;
    for (std::int64_t index = 0; index < again; ++index)
        if (ReadFrame(*source, count - again + index, format) == kept[static_cast<std::size_t>(index)])
            ++shared;
    const double againSeconds = SecondsSince(againStart);

    std::printf("frames=%lld seconds=%.3f again=%lld again_seconds=%.4f again_shared=%lld peak_bytes=%lld "
                "budget_bytes=%zu\n",
                static_cast<long long>(count), seconds, static_cast<long long>(again), againSeconds,
                static_cast<long long>(shared), static_cast<long long>(PeakResidentBytes()),
                VF::SharedVideoFrameCache::Instance()->GetBudget());
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || (std::string(argv[2]) != "native" && std::string(argv[2]) != "bgra"))
    {
        std::cerr << "usage: read-frames FILE native|bgra [CACHE_MIB]\n";
        return 2;
    }
    IntakeHub::Initialize();
    const int status = Run(argv[1], argv[2], argc > 3 ? argv[3] : nullptr);
    IntakeHub::Shutdown();
    return status;
}
