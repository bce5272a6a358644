// Frame handles for plug-ins and the SDK pixel-format codes.
#include "VideoFrame/CPix.h"
#include "FrameTestSupport.h"

#include <gmock/gmock.h>

using namespace VFTest;

namespace
{
TEST(SDKPixelFormat, CodesMapBothWays)
{
    for (const auto& format : noxmediatypes::GetStandardPixelFormats())
    {
        // Going out and back has to return the same format, so no two standard formats may share
        // an SDK code.
        EXPECT_EQ(VF::SDKToBEPixelFormat(VF::BEToSDKPixelFormat(format)), format);
        EXPECT_TRUE(VF::IsStandardBEPixelFormat(format));
        EXPECT_FALSE(VF::IsCustomBEPixelFormat(format));
    }
    const VF::CfPixelFormat custom = noxmediatypes::MakeFourCC('@', 'M', '4', '0');
    // The first character lands in the lowest byte: '@' is 0x40, 'M' 0x4D, '4' 0x34 and '0' 0x30,
    // which gives 0x30344D40.
    EXPECT_EQ(custom, 0x30344D40u);
    const noxmediatypes::PixelFormat customFormat = VF::SDKToBEPixelFormat(custom);
    EXPECT_TRUE(VF::IsCustomBEPixelFormat(customFormat));
    EXPECT_FALSE(VF::IsStandardBEPixelFormat(customFormat));
    // A custom format carries its code with it, so the code comes back without an entry among the
    // standard formats.
    EXPECT_EQ(VF::BEToSDKPixelFormat(customFormat), custom);

    // Any maps in one direction only: it has no code going out, yet the SDK's own Any is
    // understood coming in.
    EXPECT_EQ(VF::BEToSDKPixelFormat(MF::kPixelFormat_Any), VF::kSDKPixelFormat_Invalid);
    EXPECT_EQ(VF::BEToSDKPixelFormat(MF::kPixelFormat_Invalid), 0x66646162u);
    EXPECT_EQ(VF::SDKToBEPixelFormat(VF::kSDKPixelFormat_Any), MF::kPixelFormat_Any);
    // An unknown code becomes Invalid; it is not taken for a custom format.
    EXPECT_EQ(VF::SDKToBEPixelFormat(noxmediatypes::MakeFourCC('x', 'y', 'z', 'w')), MF::kPixelFormat_Invalid);
}

TEST(CPix, AHandleDescribesItsFrameAndKeepsItAlive)
{
    // The odd size 7 by 5 checks that the record gives the frame's true size, not one rounded up
    // for the half-size chroma planes.
    FrameRef frame = MakeFrame(MF::kPixelFormat_YUV_420_Planar_8u_709, 7, 5);
    const VF::CPixHand handle = VF::NewCPixFromVideoFrame(frame);
    ASSERT_NE(handle, nullptr);
    const VF::CPix& record = **handle;
    EXPECT_EQ(record.pixelFormat, noxmediatypes::MakeFourCC('H', '4', '2', '0'));
    EXPECT_EQ(record.width, 7);
    EXPECT_EQ(record.height, 5);
    EXPECT_EQ(record.planeCount, 3u);
    EXPECT_EQ(record.planeAddress[0], reinterpret_cast<std::uintptr_t>(Row8(frame, 0, 0)));
    EXPECT_EQ(record.planeAddress[2], reinterpret_cast<std::uintptr_t>(Row8(frame, 2, 0)));
    // The address plus one row's bytes has to meet row 1 of the plane, which checks address and
    // stride together.
    EXPECT_EQ(record.planeAddress[1] + record.planeRowBytes[1], reinterpret_cast<std::uintptr_t>(Row8(frame, 1, 1)));

    // Kept only to compare identity; it holds no reference, so after the Reset below the handle
    // alone keeps the frame alive.
    MF::IVideoFrame* const raw = frame.Get();
    frame.Reset();
    EXPECT_EQ(VF::GetVideoFrameFromCPix(handle).Get(), raw) << "the handle holds the frame";
    EXPECT_TRUE(ZEP::InterfaceRef<VF::IVideoFrameMemoryAccess>(VF::GetCPixHandFrameMapping(handle)));
    EXPECT_TRUE(VF::DisposeCPix(handle));
    EXPECT_FALSE(VF::GetVideoFrameFromCPix(handle)) << "a disposed handle finds nothing";
    // A second dispose is refused and reports false.
    EXPECT_FALSE(VF::DisposeCPix(handle));
}

TEST(CPix, UnknownAndNullHandlesFindNothing)
{
    VF::CPix record{};
    // This has the shape of a handle, a pointer to a pointer to a record, but was never given out,
    // so it has to be rejected.
    VF::CPix* pointer = &record;
    EXPECT_FALSE(VF::GetCPixHandFrameMapping(&pointer));
    EXPECT_FALSE(VF::GetVideoFrameFromCPix(nullptr));
    EXPECT_FALSE(VF::DisposeCPix(&pointer));
    EXPECT_EQ(VF::NewCPixFromVideoFrame(FrameRef()), nullptr);
    EXPECT_EQ(VF::NewCPixFromVideoMemoryAccess({}), nullptr);
}

TEST(CPix, AMemoryAccessHandleReachesTheSameFrame)
{
    const FrameRef frame = MakeFrame(MF::kPixelFormat_BGRA_4444_8u, 3, 3);
    const VF::CPixHand handle = VF::NewCPixFromVideoMemoryAccess(ZEP::InterfaceRef<VF::IVideoFrameMemoryAccess>(frame));
    ASSERT_NE(handle, nullptr);
    // Both interfaces lead to one object: the handle made from the memory access gives back the
    // original frame, not a copy.
    EXPECT_EQ(VF::GetVideoFrameFromCPix(handle), frame);
    EXPECT_EQ((*handle)->pixelFormat, VF::BEToSDKPixelFormat(MF::kPixelFormat_BGRA_4444_8u));
    EXPECT_TRUE(VF::DisposeCPix(handle));
}

TEST(CPixSuite, APluginMakesWritesAndFreesAFrame)
{
    const VF::CPixSuite& suite = VF::GetCPixSuite();
    // Handles made elsewhere may still be live, so the test compares against this count rather
    // than zero.
    const std::size_t before = VF::GetLiveCPixCount();
    VF::CPixHand handle = nullptr;
    ASSERT_EQ(suite.NewCPix(VF::BEToSDKPixelFormat(MF::kPixelFormat_BGRA_4444_8u), 4, 2, &handle), 0);
    ASSERT_NE(handle, nullptr);
    auto* pixels = reinterpret_cast<std::uint8_t*>((*handle)->planeAddress[0]);
    // The offset is one full row, three pixels of 4 bytes and 2 more to pass blue and green: 14
    // bytes into row 1.
    pixels[(*handle)->planeRowBytes[0] + 4 * 3 + 2] = 200; // red of the last pixel of row 1
    // Only red was written, so blue and green at 0 and alpha at 255 show that a new frame starts
    // as opaque black.
    EXPECT_EQ(PixelAt(VF::GetVideoFrameFromCPix(handle), 3, 1), (Bgra{0, 0, 200, 255}));
    EXPECT_EQ(VF::GetLiveCPixCount(), before + 1);
    EXPECT_EQ(suite.DisposeCPix(handle), 0);
    EXPECT_EQ(VF::GetLiveCPixCount(), before);

    // The variable still holds the old handle; DisposeCPix does not clear it, and using it again
    // gives an error.
    EXPECT_EQ(suite.DisposeCPix(handle), kSuiteErrBadParameter);
    EXPECT_EQ(suite.NewCPix(VF::kSDKPixelFormat_Invalid, 4, 2, &handle), kSuiteErrBadParameter);
    EXPECT_EQ(suite.NewCPix(VF::BEToSDKPixelFormat(MF::kPixelFormat_BGRA_4444_8u), -1, 2, &handle),
              kSuiteErrBadParameter);
    EXPECT_EQ(suite.NewCPix(VF::BEToSDKPixelFormat(MF::kPixelFormat_BGRA_4444_8u), 4, 2, nullptr),
              kSuiteErrBadParameter);
    // None of the refused calls may leave a handle behind.
    EXPECT_EQ(VF::GetLiveCPixCount(), before);
}
} // namespace
