#pragma once
// A temporary folder of still files for the tests of this program.
#include "Support/ScratchFolder.h"

#include "Core/Text.h"
#include <filesystem>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

class StillsFolderTest : public ::testing::Test
{
protected:
    void SetUp() override { mFolder = mScratch.Prefix(); }

    /// Writes a file at a path relative to the folder; folders on the way are made.
    void Write(const std::string& inName, const std::string& inBytes = "still") const
    {
        const std::size_t slash = inName.rfind('/');
        if (slash != std::string::npos)
            std::filesystem::create_directories(mFolder + inName.substr(0, slash));
        std::ofstream(mFolder + inName, std::ios::binary) << inBytes;
    }
    void WriteAll(std::initializer_list<const char*> inNames) const
    {
        for (const char* name : inNames)
            Write(name);
    }
    UTF16String Path(const std::string& inName) const { return noxcore::utility::UTF8to16(mFolder + inName); }
    /// A path of the folder without the folder.
    std::string Relative(const UTF16String& inPath) const
    {
        const std::string path = noxcore::utility::UTF16to8(inPath);
        return path.starts_with(mFolder) ? path.substr(mFolder.size()) : path;
    }

    const TestSupport::ScratchFolder mScratch{"intakehub-video"};
    std::string mFolder;
};
