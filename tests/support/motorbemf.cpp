#include "motorbemf.h"

#include <QtGlobal>

#include <cmath>
#include <iterator>

namespace {

// The frequency at which the half-gain reading of coil X reaches about 63 % of full scale.
constexpr double RiseHz = 2500.0;
constexpr int FullScale = 31;
// the scatter of one coil's readings, in turn
constexpr int Scatter[] = {0, 1, -1, 2, 0, -2, 1, -1};

} // namespace

namespace MotorBemf {

int reading(int frequencyHz, int coil, int sample, bool quarterGain)
{
    if (frequencyHz <= 0)
        return 0;
    double value = FullScale * (1.0 - std::exp(-frequencyHz / RiseHz));
    if (coil != 0)
        value *= 0.92;
    if (quarterGain)
        value /= 2;
    const int scatter = Scatter[qAbs(sample) % int(std::size(Scatter))];
    return qBound(0, int(std::lround(value)) + scatter, FullScale);
}

int speed(int frequencyHz)
{
    if (frequencyHz <= 0)
        return 255;
    return qBound(1, int(std::lround(128000.0 / frequencyHz)), 255);
}

} // namespace MotorBemf
