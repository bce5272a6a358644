// Times the video frame library's pixel operations on 1080p frames: making a frame, scaling, and converting between
// formats, each beside libyuv doing the same operation where libyuv has one. libyuv's figure is the reference:
// the ratio between the two is what to watch, since both slow down alike on a busy machine.
//
//     build/bin/frame-ops [--benchmark_filter=Scale] [--benchmark_repetitions=5]
//
// Not run by the tests: it only reports.
#include "VideoFrame/VideoFrame.h"
#include "VideoFrame/VideoFrameManipulators.h"

#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <cstdint>
#include <stdexcept>

namespace
{
using FrameRef = ZEP::InterfaceRef<MF::IVideoFrame>;
namespace Manip = VF::VideoFrameManipulators;

// Both sizes divide evenly by four or more, so the halved frames and their chroma planes come out
// whole: 1920x1080 halves to 960x540, whose 4:2:0 chroma planes are 480x270.
constexpr std::int32_t kWidth = 1920;
constexpr std::int32_t kHeight = 1080;

// Throws instead of returning an empty reference, so callers use the frame untested. The first
// flag passed is the one that NewFrameOf calls inClear, so the pixels should be taken as unset
// until something writes them.
FrameRef NewFrame(const noxmediatypes::PixelFormat& inFormat, std::int32_t inWidth, std::int32_t inHeight)
{
    FrameRef frame;
    if (noxcore::Failed(VF::CreateVideoFrame(inFormat, inWidth, inHeight, noxmediatypes::kPixelAspectRatio_Square,
                                             false, true, frame)))
        throw std::runtime_error("cannot make a frame");
    return frame;
}

/// One plane's pixels as libyuv takes them.
struct Plane
{
    // Borrowed from the frame: a Plane holds no reference, so the frame it came from must stay
    // held for as long as the pointer is used.
    std::uint8_t* data;
    int rowBytes;
};

// The interface reference taken here ends on return, so the pointer's life rests on the caller's
// own frame reference. The benchmarks keep theirs as locals until after the timed loop.
Plane PlaneOf(const FrameRef& inFrame, std::uint32_t inPlane)
{
    const ZEP::InterfaceRef<VF::IVideoFramePlanes> planes(inFrame);
    return {reinterpret_cast<std::uint8_t*>(planes->GetPlaneAddress(inPlane)),
            static_cast<int>(planes->GetRowBytes(inPlane))};
}

/// A frame whose bytes vary from pixel to pixel, so that no operation meets only flat colour.
FrameRef PatternFrame(const noxmediatypes::PixelFormat& inFormat, std::int32_t inWidth, std::int32_t inHeight)
{
    // Returns the same bytes for the same format and size, because the noise starts from a fixed
    // seed. A library benchmark and its libyuv partner therefore read identical input.
    FrameRef frame = NewFrame(inFormat, inWidth, inHeight);
    const ZEP::InterfaceRef<VF::IVideoFramePlanes> planes(frame);
    // Only this one format is written as floats. Every other format gets one byte per component,
    // so a format with wider components needs a branch of its own below.
    const bool isFloat = inFormat == MF::kPixelFormat_BGRA_4444_32f;
    std::uint32_t noise = 12345;
    for (std::uint32_t index = 0; index < planes->GetPlaneCount(); ++index)
    {
        const std::int32_t width = planes->GetPlaneWidth(index);
        // The plane width counts pixels, and BGRA interleaves four components in each: a
        // 1920-pixel row takes 7680 values, alpha included. In the planar YUV frames each plane
        // holds one component per sample.
        const std::int32_t components = inFormat.GetLayout() == noxmediatypes::PixelProperty::kLayoutBGRA ? 4 : 1;
        for (std::int32_t y = 0; y < planes->GetPlaneHeight(index); ++y)
        {
            // Rows are found by the plane's own row size, not by width times component size, since
            // a row may be longer than its pixels.
            std::byte* row = planes->GetPlaneAddress(index) + y * planes->GetRowBytes(index);
            for (std::int32_t i = 0; i < width * components; ++i)
            {
                // Unsigned arithmetic wraps modulo 2^32, which is well defined. The state carries
                // on from row to row and plane to plane, so the planes do not repeat one another's
                // noise.
                noise = noise * 1664525u + 1013904223u;
                // A ramp that rises by one every eight components, plus noise of 0 to 15 from the
                // top four bits, which vary better than the low bits in this kind of generator.
                // The cast wraps past 255: with i = 2040, y = 0 and noise 3, 255 + 3 = 258 is
                // stored as 2.
                const auto value = static_cast<std::uint8_t>((i + y) / 8 + (noise >> 28));
                // Dividing by 255 maps the byte range onto 0.0 to 1.0, so the float frame carries
                // the same pattern as the 8-bit one.
                if (isFloat)
                    reinterpret_cast<float*>(row)[i] = static_cast<float>(value) / 255.0f;
                else
                    reinterpret_cast<std::uint8_t*>(row)[i] = value;
            }
        }
    }
    return frame;
}

// Turns a failed result into an exception, so that a failing operation stops the run instead of
// being reported as a fast one.
void Check(noxcore::Result inResult)
{
    if (noxcore::Failed(inResult))
        throw std::runtime_error("the operation failed");
}

void SetBytes(benchmark::State& ioState, const FrameRef& inFrame)
{
    // Called after the loop, when the iteration count is final. Callers pass the source frame, so
    // throughput is in bytes read: enlarging from 960x540 counts a quarter of the pixels that
    // halving 1080p does. Across different sources, compare times rather than rates.
    ioState.SetBytesProcessed(static_cast<std::int64_t>(ioState.iterations()) *
                              static_cast<std::int64_t>(inFrame->GetByteSize()));
}

// ---- making a frame -------------------------------------------------------------------------------------------

void NewFrameOf(benchmark::State& ioState, const noxmediatypes::PixelFormat& inFormat, bool inClear)
{
    for ([[maybe_unused]] auto _ : ioState)
    {
        // Declared inside the loop so that each pass starts with an empty reference and drops its
        // frame at the end; the release is timed together with the creation.
        FrameRef frame;
        Check(VF::CreateVideoFrame(inFormat, kWidth, kHeight, noxmediatypes::kPixelAspectRatio_Square, inClear, true,
                                   frame));
        // Keeps the compiler from treating the otherwise unused frame as removable work.
        benchmark::DoNotOptimize(frame);
    }
}
// The second argument is only a label, giving the name NewFrameOf/BGRA8_opaque for the filter. The
// arguments after it are evaluated when the benchmark runs, not when it is registered.
BENCHMARK_CAPTURE(NewFrameOf, BGRA8_opaque, MF::kPixelFormat_BGRA_4444_8u, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(NewFrameOf, BGRA8_clear, MF::kPixelFormat_BGRA_4444_8u, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(NewFrameOf, YUV420, MF::kPixelFormat_YUV_420_Planar_8u_709, false)->Unit(benchmark::kMillisecond);

void NewFrameForOverwrite(benchmark::State& ioState)
{
    for ([[maybe_unused]] auto _ : ioState)
    {
        FrameRef frame;
        // Same size and format as the two BGRA8 cases above, so the three times compare directly.
        // This call takes no clear flag.
        Check(VF::CreateVideoFrameForOverwrite(MF::kPixelFormat_BGRA_4444_8u, kWidth, kHeight,
                                               noxmediatypes::kPixelAspectRatio_Square, true, frame));
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(NewFrameForOverwrite)->Unit(benchmark::kMillisecond);

// ---- scaling --------------------------------------------------------------------------------------------------

void ScaleBGRA8(benchmark::State& ioState, std::int32_t inFromWidth, std::int32_t inFromHeight, std::int32_t inToWidth,
                std::int32_t inToHeight, noxmediatypes::RenderQuality inQuality)
{
    // Both frames are made before the loop, so neither allocation nor pattern filling is timed.
    // Each pass overwrites the same destination.
    const FrameRef source = PatternFrame(MF::kPixelFormat_BGRA_4444_8u, inFromWidth, inFromHeight);
    const FrameRef destination = NewFrame(MF::kPixelFormat_BGRA_4444_8u, inToWidth, inToHeight);
    for ([[maybe_unused]] auto _ : ioState)
        Check(Manip::CopyFrame(source, destination, inQuality));
    SetBytes(ioState, source);
}
void LibyuvScaleBGRA8(benchmark::State& ioState, std::int32_t inFromWidth, std::int32_t inFromHeight,
                      std::int32_t inToWidth, std::int32_t inToHeight, libyuv::FilterMode inFilter)
{
    const FrameRef source = PatternFrame(MF::kPixelFormat_BGRA_4444_8u, inFromWidth, inFromHeight);
    const FrameRef destination = NewFrame(MF::kPixelFormat_BGRA_4444_8u, inToWidth, inToHeight);
    // The plane lookups stay outside the loop, leaving only libyuv's own work in the timing.
    // libyuv names ARGB by its little-endian word, which lies in memory as B, G, R, A and so
    // matches the BGRA frames.
    const Plane from = PlaneOf(source, 0);
    const Plane to = PlaneOf(destination, 0);
    for ([[maybe_unused]] auto _ : ioState)
        libyuv::ARGBScale(from.data, from.rowBytes, inFromWidth, inFromHeight, to.data, to.rowBytes, inToWidth,
                          inToHeight, inFilter);
    SetBytes(ioState, source);
}
// Each library case shares its label with the libyuv case after it, so filtering on Half_Box runs
// the pair. High quality is set against the box filter when shrinking, and Draft against bilinear.
BENCHMARK_CAPTURE(ScaleBGRA8, Half_Box, kWidth, kHeight, kWidth / 2, kHeight / 2, noxmediatypes::kRenderQuality_High)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LibyuvScaleBGRA8, Half_Box, kWidth, kHeight, kWidth / 2, kHeight / 2, libyuv::kFilterBox)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScaleBGRA8, Half_Bilinear, kWidth, kHeight, kWidth / 2, kHeight / 2,
                  noxmediatypes::kRenderQuality_Draft)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LibyuvScaleBGRA8, Half_Bilinear, kWidth, kHeight, kWidth / 2, kHeight / 2, libyuv::kFilterBilinear)
    ->Unit(benchmark::kMillisecond);
// The ratios are fractional and differ by axis, 1920/720 = 2.67 and 1080/480 = 2.25, unlike the
// exact 2:1 of the halving cases.
BENCHMARK_CAPTURE(ScaleBGRA8, ToSD_Box, kWidth, kHeight, 720, 480, noxmediatypes::kRenderQuality_High)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LibyuvScaleBGRA8, ToSD_Box, kWidth, kHeight, 720, 480, libyuv::kFilterBox)
    ->Unit(benchmark::kMillisecond);
// When enlarging, High is paired with bilinear, not with box as in the shrinking cases.
BENCHMARK_CAPTURE(ScaleBGRA8, Double_Bilinear, kWidth / 2, kHeight / 2, kWidth, kHeight,
                  noxmediatypes::kRenderQuality_High)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LibyuvScaleBGRA8, Double_Bilinear, kWidth / 2, kHeight / 2, kWidth, kHeight, libyuv::kFilterBilinear)
    ->Unit(benchmark::kMillisecond);

void ScaleYUV(benchmark::State& ioState)
{
    const FrameRef source = PatternFrame(MF::kPixelFormat_YUV_420_Planar_8u_709, kWidth, kHeight);
    const FrameRef destination = NewFrame(MF::kPixelFormat_YUV_420_Planar_8u_709, kWidth / 2, kHeight / 2);
    for ([[maybe_unused]] auto _ : ioState)
        Check(Manip::CopyFrame(source, destination, noxmediatypes::kRenderQuality_High));
    SetBytes(ioState, source);
}
void LibyuvScaleYUV(benchmark::State& ioState)
{
    const FrameRef source = PatternFrame(MF::kPixelFormat_YUV_420_Planar_8u_709, kWidth, kHeight);
    const FrameRef destination = NewFrame(MF::kPixelFormat_YUV_420_Planar_8u_709, kWidth / 2, kHeight / 2);
    // Planes 0, 1 and 2 are handed over as Y, U and V. I420Scale takes the luma sizes alone and
    // works out the chroma sizes itself.
    const Plane from[3] = {PlaneOf(source, 0), PlaneOf(source, 1), PlaneOf(source, 2)};
    const Plane to[3] = {PlaneOf(destination, 0), PlaneOf(destination, 1), PlaneOf(destination, 2)};
    for ([[maybe_unused]] auto _ : ioState)
        libyuv::I420Scale(from[0].data, from[0].rowBytes, from[1].data, from[1].rowBytes, from[2].data,
                          from[2].rowBytes, kWidth, kHeight, to[0].data, to[0].rowBytes, to[1].data, to[1].rowBytes,
                          to[2].data, to[2].rowBytes, kWidth / 2, kHeight / 2, libyuv::kFilterBox);
    SetBytes(ioState, source);
}
BENCHMARK(ScaleYUV)->Unit(benchmark::kMillisecond);
BENCHMARK(LibyuvScaleYUV)->Unit(benchmark::kMillisecond);

// ---- conversions ----------------------------------------------------------------------------------------------

void Convert(benchmark::State& ioState, const noxmediatypes::PixelFormat& inFrom,
             const noxmediatypes::PixelFormat& inTo)
{
    const FrameRef source = PatternFrame(inFrom, kWidth, kHeight);
    // Source and destination have the same size, so CopyFrame has only the format to change.
    const FrameRef destination = NewFrame(inTo, kWidth, kHeight);
    for ([[maybe_unused]] auto _ : ioState)
        Check(Manip::CopyFrame(source, destination, noxmediatypes::kRenderQuality_High));
    SetBytes(ioState, source);
}
BENCHMARK_CAPTURE(Convert, YUV709_to_BGRA8, MF::kPixelFormat_YUV_420_Planar_8u_709, MF::kPixelFormat_BGRA_4444_8u)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, BGRA8_to_YUV709, MF::kPixelFormat_BGRA_4444_8u, MF::kPixelFormat_YUV_420_Planar_8u_709)
    ->Unit(benchmark::kMillisecond);
// The two float conversions have no libyuv partner here; the two YUV ones are matched by the
// functions below.
BENCHMARK_CAPTURE(Convert, Float_to_BGRA8, MF::kPixelFormat_BGRA_4444_32f, MF::kPixelFormat_BGRA_4444_8u)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, BGRA8_to_Float, MF::kPixelFormat_BGRA_4444_8u, MF::kPixelFormat_BGRA_4444_32f)
    ->Unit(benchmark::kMillisecond);

void LibyuvYUVToBGRA8(benchmark::State& ioState)
{
    const FrameRef source = PatternFrame(MF::kPixelFormat_YUV_420_Planar_8u_709, kWidth, kHeight);
    const FrameRef destination = NewFrame(MF::kPixelFormat_BGRA_4444_8u, kWidth, kHeight);
    const Plane y = PlaneOf(source, 0);
    const Plane u = PlaneOf(source, 1);
    const Plane v = PlaneOf(source, 2);
    const Plane to = PlaneOf(destination, 0);
    // H420 is libyuv's name for 4:2:0 in BT.709, in keeping with the 709 source format.
    for ([[maybe_unused]] auto _ : ioState)
        libyuv::H420ToARGB(y.data, y.rowBytes, u.data, u.rowBytes, v.data, v.rowBytes, to.data, to.rowBytes, kWidth,
                           kHeight);
    SetBytes(ioState, source);
}
void LibyuvBGRA8ToYUV(benchmark::State& ioState)
{
    const FrameRef source = PatternFrame(MF::kPixelFormat_BGRA_4444_8u, kWidth, kHeight);
    const FrameRef destination = NewFrame(MF::kPixelFormat_YUV_420_Planar_8u_709, kWidth, kHeight);
    const Plane from = PlaneOf(source, 0);
    const Plane y = PlaneOf(destination, 0);
    const Plane u = PlaneOf(destination, 1);
    const Plane v = PlaneOf(destination, 2);
    for ([[maybe_unused]] auto _ : ioState)
        libyuv::ARGBToI420(from.data, from.rowBytes, y.data, y.rowBytes, u.data, u.rowBytes, v.data, v.rowBytes, kWidth,
                           kHeight);
    SetBytes(ioState, source);
}
// These names share no label with the Convert cases, so a filter must match both names to run a
// pair.
BENCHMARK(LibyuvYUVToBGRA8)->Unit(benchmark::kMillisecond);
BENCHMARK(LibyuvBGRA8ToYUV)->Unit(benchmark::kMillisecond);
} // namespace

// Stands outside the unnamed namespace because it defines main, which reads the benchmark flags
// and runs the cases registered above.
BENCHMARK_MAIN();
