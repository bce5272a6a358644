#include "ML/Inc/Importer/FileObject.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
class FileObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mFolder = std::filesystem::path(::testing::TempDir()) / "file-object";
        std::filesystem::remove_all(mFolder);
        std::filesystem::create_directories(mFolder);
    }

    UTF16String Write(const char* inName, const std::string& inContents)
    {
        std::ofstream(mFolder / inName, std::ios::binary) << inContents;
        return (mFolder / inName).u16string();
    }

    std::filesystem::path mFolder;
};
} // namespace

TEST_F(FileObjectTest, OpensAnExistingFileForReadingThroughTheWrappedFile)
{
    const auto file = ML::FileObject::Create(Write("rules.txt", "0.9091"));
    EXPECT_EQ(file->SizeOnDisk(), 0u) << "not open yet";
    ASSERT_EQ(file->OpenForRead(ZEP::FileAccessFlags::kRead), 0);
    EXPECT_EQ(file->SizeOnDisk(), 6u);
    EXPECT_GE(file->GetPlatformFileHandle(), 0);

    char buffer[8] = {};
    std::uint64_t read = 0;
    ASSERT_EQ(ZEP::InterfaceRef<ML::FileObject>(file)->GetFile()->Read(buffer, sizeof buffer, read), 0);
    EXPECT_EQ(std::string(buffer, read), "0.9091");
    EXPECT_EQ(file->Close(), 0);

    EXPECT_LT(ML::FileObject::Create((mFolder / "missing.txt").u16string())->OpenForRead(ZEP::FileAccessFlags::kRead),
              0);
}

TEST_F(FileObjectTest, ThePathFollowsOnlyAMoveThatSucceeded)
{
    const UTF16String original = Write("a.txt", "a");
    const auto file = ML::FileObject::Create(original);

    EXPECT_LT(file->Move((mFolder / "no-such-folder" / "b.txt").u16string()), 0);
    EXPECT_EQ(file->GetPath(), original);

    const UTF16String moved = (mFolder / "b.txt").u16string();
    EXPECT_EQ(file->Move(moved), 0);
    EXPECT_EQ(file->GetPath(), moved);
    EXPECT_TRUE(std::filesystem::exists(mFolder / "b.txt"));
}

TEST_F(FileObjectTest, DeleteRemovesTheFileOpenOrNot)
{
    const auto neverOpened = ML::FileObject::Create(Write("closed.txt", "x"));
    EXPECT_EQ(neverOpened->Delete(), 0);
    EXPECT_FALSE(std::filesystem::exists(mFolder / "closed.txt"));

    const auto opened = ML::FileObject::Create(Write("open.txt", "x"));
    ASSERT_EQ(opened->Open(ZEP::FileAccessFlags::kReadWrite, ZEP::FileCreateDispositionFlags::kOpenExisting,
                           ZEP::FileShareModeFlags::kShareRead),
              0);
    EXPECT_EQ(opened->Delete(), 0);
    EXPECT_FALSE(std::filesystem::exists(mFolder / "open.txt"));
    EXPECT_EQ(opened->GetPlatformFileHandle(), -1) << "closed by the delete";
}

TEST_F(FileObjectTest, OpenCreatesWhenTheDispositionSaysSo)
{
    const auto file = ML::FileObject::Create((mFolder / "new.bin").u16string());
    ASSERT_EQ(file->OpenWithAttributes(ZEP::FileAccessFlags::kWrite, ZEP::FileCreateDispositionFlags::kCreateNew,
                                       ZEP::FileShareModeFlags::kExclusive),
              0);
    file->Close();
    EXPECT_TRUE(std::filesystem::exists(mFolder / "new.bin"));
}
