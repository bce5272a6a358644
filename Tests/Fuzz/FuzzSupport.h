#pragma once
// What the fuzz harnesses share: a scratch folder of the process's own for the files a parser reads, a reader that
// cuts an input into the pieces of a structured one, and the check that stops a run when a property breaks.
//
// Each harness defines LLVMFuzzerTestOneInput and is linked either with libFuzzer or with ReplayMain.cpp, which runs
// saved inputs through it. An input's run must leave nothing behind that changes the next one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>

#include <unistd.h>

namespace FuzzSupport
{
/// Stops the run, so that the fuzzer keeps the input, when a property of a successful read does not hold.
#define FUZZ_CHECK(inCondition)                                                                                        \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(inCondition))                                                                                            \
        {                                                                                                              \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #inCondition);                    \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

/// A folder of this process's own in the system's temporary folder, made on first use and removed at exit.
inline const std::filesystem::path& ScratchFolder()
{
    struct Folder
    {
        std::filesystem::path mPath;
        Folder()
        {
            std::string pattern = (std::filesystem::temp_directory_path() / "intakehub-fuzz-XXXXXX").string();
            if (::mkdtemp(pattern.data()) == nullptr)
            {
                std::perror("mkdtemp");
                std::abort();
            }
            mPath = pattern;
        }
        ~Folder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(mPath, ignored);
        }
    };
    static const Folder sFolder;
    return sFolder.mPath;
}

/// Replaces the file's content with the bytes.
inline void WriteFile(const std::filesystem::path& inPath, std::span<const std::uint8_t> inBytes)
{
    std::ofstream stream(inPath, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(inBytes.data()), static_cast<std::streamsize>(inBytes.size()));
    if (!stream)
    {
        std::fprintf(stderr, "cannot write %s\n", inPath.c_str());
        std::abort();
    }
}

/// Takes an input apart front to back; past its end every read gives zeros and empty pieces.
class InputReader
{
public:
    InputReader(const std::uint8_t* inData, std::size_t inSize) : mRest(inData, inSize) {}

    bool AtEnd() const { return mRest.empty(); }

    std::uint8_t Byte()
    {
        if (mRest.empty())
            return 0;
        const std::uint8_t byte = mRest.front();
        mRest = mRest.subspan(1);
        return byte;
    }

    /// Little-endian.
    std::uint64_t Number(std::size_t inBytes)
    {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < inBytes; ++i)
            value |= std::uint64_t{Byte()} << (8 * i);
        return value;
    }

    /// Up to inCount bytes.
    std::span<const std::uint8_t> Bytes(std::size_t inCount)
    {
        const std::span<const std::uint8_t> taken = mRest.first(std::min(inCount, mRest.size()));
        mRest = mRest.subspan(taken.size());
        return taken;
    }

    std::span<const std::uint8_t> Rest() { return Bytes(mRest.size()); }

private:
    std::span<const std::uint8_t> mRest;
};

inline std::string_view AsText(std::span<const std::uint8_t> inBytes)
{
    return {reinterpret_cast<const char*>(inBytes.data()), inBytes.size()};
}
} // namespace FuzzSupport
