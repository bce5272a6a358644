// Runs saved inputs through a fuzz harness without the fuzzer: each argument is a file, or a folder whose files run
// in name order. The build replays every harness's regressions this way, under each sanitizer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* inData, std::size_t inSize);

namespace
{
bool RunFile(const std::filesystem::path& inPath)
{
    std::ifstream stream(inPath, std::ios::binary);
    if (!stream)
    {
        std::fprintf(stderr, "cannot read %s\n", inPath.c_str());
        return false;
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    // A copy of its own, so that a read past the input's end is a read past a heap block.
    const std::vector<std::uint8_t> input(bytes);
    LLVMFuzzerTestOneInput(input.data(), input.size());
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    std::size_t runs = 0;
    bool ok = true;
    for (int i = 1; i < argc; ++i)
    {
        const std::filesystem::path argument(argv[i]);
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(argument))
        {
            for (const auto& entry : std::filesystem::directory_iterator(argument))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
        }
        else
            files.push_back(argument);
        for (const std::filesystem::path& file : files)
        {
            ok = RunFile(file) && ok;
            ++runs;
        }
    }
    std::printf("%zu inputs replayed\n", runs);
    return ok ? 0 : 1;
}
