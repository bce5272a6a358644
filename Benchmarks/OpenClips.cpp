// open-clips: opens media files through the importer factory in one process and holds them all, as a project
// loads its clips, then prints what that cost.
//
//     open-clips FILE_OR_FOLDER...
//
// A folder stands for the files in it. The one line printed reads
//
//     files=2000 failed=0 seconds=0.412 bytes=51773440 heap=40960000
//
// seconds: the wall time of the opens alone, without start-up and shutdown; bytes: how much the resident memory
// grew from the first open to the last, while every importer was held; heap: how much the memory that the
// allocator has handed out and not taken back grew over the same opens. Either, divided by files - 1, is the
// memory that one more importer takes. A file that does not open is named on standard error and counted as failed.
#include "BackEnd/MediaInfo.h"
#include "Core/Text.h"
#include "Foundation/ClassFactory.h"
#include "IntakeHub/IntakeHub.h"
#include "ML/Inc/Importer/ImporterFactory.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace
{
/// The paths named, a folder by its regular files in name order.
std::vector<std::string> CollectFiles(int argc, char** argv)
{
    std::vector<std::string> files;
    for (int index = 1; index < argc; ++index)
    {
        const std::filesystem::path named = std::filesystem::absolute(argv[index]);
        if (!std::filesystem::is_directory(named))
        {
            files.push_back(named.string());
            continue;
        }
        std::vector<std::string> inFolder;
        for (const auto& entry : std::filesystem::directory_iterator(named))
            if (entry.is_regular_file())
                inFolder.push_back(entry.path().string());
        std::sort(inFolder.begin(), inFolder.end());
        files.insert(files.end(), inFolder.begin(), inFolder.end());
    }
    return files;
}

std::int64_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0;
    std::int64_t resident = 0;
    statm >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

/// The bytes that the allocator has handed out in every arena and not taken back, mapped blocks included.
std::int64_t HeapBytes()
{
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

std::int32_t Open(ML::IMediaInfoFactory& inFactory, const std::string& inPath,
                  ZEP::InterfaceRef<BE::IMediaInfo>& outMedia)
{
    bool oneGroup = false;
    MF::BinaryData settings;
    BE::DependencyMap information;
    return inFactory.CreateMediaInfo(noxcore::utility::UTF8to16(inPath), noxmediatypes::kFrameRate_Zero,
                                     noxmediatypes::kFrameRate_Zero, ML::ParamRect(),
                                     noxmediatypes::kPixelAspectRatio_Unknown, false, oneGroup, outMedia, settings,
                                     information, true, false);
}
} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> files = CollectFiles(argc, argv);
    if (files.empty())
    {
        std::cerr << "usage: open-clips FILE_OR_FOLDER...\n";
        return 1;
    }

    IntakeHub::Initialize();
    int failed = 0;
    double seconds = 0;
    std::int64_t bytes = 0;
    std::int64_t heap = 0;
    {
        const auto factory = ZEP::CreateClassInstanceRef<ML::IMediaInfoFactory>(ML::kImporterFactoryClassID);
        std::vector<ZEP::InterfaceRef<BE::IMediaInfo>> held;
        held.reserve(files.size());
        std::int64_t firstBytes = 0;
        std::int64_t firstHeap = 0;
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& file : files)
        {
            ZEP::InterfaceRef<BE::IMediaInfo> media;
            const std::int32_t result = Open(*factory, file, media);
            if (result < 0 || !media)
            {
                std::fprintf(stderr, "open-clips: %s: 0x%08X\n", file.c_str(), static_cast<unsigned>(result));
                ++failed;
            }
            else
                held.push_back(std::move(media));
            if (held.size() == 1 && firstBytes == 0)
            {
                firstBytes = ResidentBytes();
                firstHeap = HeapBytes();
            }
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        bytes = ResidentBytes() - firstBytes;
        heap = HeapBytes() - firstHeap;
    }
    IntakeHub::Shutdown();

    std::printf("files=%zu failed=%d seconds=%.6f bytes=%lld heap=%lld\n", files.size(), failed, seconds,
                static_cast<long long>(bytes), static_cast<long long>(heap));
    return failed == 0 ? 0 : 1;
}
