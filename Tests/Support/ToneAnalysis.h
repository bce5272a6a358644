#pragma once
// Measures how cleanly a stretch of samples carries a tone, for tests of whatever resamples or converts audio.
#include "MediaTypes/TickTime.h"

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace TestSupport
{
/// Noise and distortion of a tone in dB below it, over samples [inFrom, inTo): the part of the samples that a sine of
/// the frequency (any amplitude and phase, plus an offset) does not explain. The sine is fitted by least squares.
inline double NoiseAndDistortion(const std::vector<float>& inSamples, std::size_t inFrom, std::size_t inTo,
                                 noxmediatypes::FrameRate inRate, double inFrequency = 1000.0)
{
    const double step = 2.0 * std::numbers::pi * inFrequency / inRate.GetFramesPerSecond();
    double m[3][3] = {};
    double v[3] = {};
    for (std::size_t k = inFrom; k < inTo; ++k)
    {
        const double phase = step * static_cast<double>(k);
        const double basis[3] = {std::sin(phase), std::cos(phase), 1.0};
        for (int i = 0; i < 3; ++i)
        {
            v[i] += basis[i] * inSamples[k];
            for (int j = 0; j < 3; ++j)
                m[i][j] += basis[i] * basis[j];
        }
    }
    // Gaussian elimination of the 3 x 3 normal equations.
    for (int i = 0; i < 3; ++i)
        for (int r = i + 1; r < 3; ++r)
        {
            const double f = m[r][i] / m[i][i];
            for (int c = i; c < 3; ++c)
                m[r][c] -= f * m[i][c];
            v[r] -= f * v[i];
        }
    double x[3];
    for (int i = 2; i >= 0; --i)
    {
        x[i] = v[i];
        for (int c = i + 1; c < 3; ++c)
            x[i] -= m[i][c] * x[c];
        x[i] /= m[i][i];
    }
    double signal = 0.0;
    double residual = 0.0;
    for (std::size_t k = inFrom; k < inTo; ++k)
    {
        const double phase = step * static_cast<double>(k);
        const double fit = x[0] * std::sin(phase) + x[1] * std::cos(phase) + x[2];
        signal += fit * fit;
        residual += (inSamples[k] - fit) * (inSamples[k] - fit);
    }
    return 10.0 * std::log10(residual / signal);
}
} // namespace TestSupport
