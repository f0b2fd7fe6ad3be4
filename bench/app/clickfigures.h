#pragma once

#include "pipeclient.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <vector>

// What the benchmarks that click on a real X server share: their clock, their figures in
// milliseconds and percentiles, their "--name N" options, and their baseline of a pipe request.
namespace ClickFigures {

using Clock = std::chrono::steady_clock;

inline double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[at];
}

// The number after name among the arguments (at least 1), or fallback.
inline int option(const QStringList &arguments, const char *name, int fallback)
{
    const qsizetype at = arguments.indexOf(QLatin1String(name));
    return at >= 0 && at + 1 < arguments.size() ? std::max(1, arguments.at(at + 1).toInt())
                                                : fallback;
}

// The median round trip of request on a connection of its own, with the board free, asked count
// times beside the event loop.
inline double medianRequestMs(const QString &pipe, const QByteArray &request, int count = 50)
{
    std::vector<double> requestMs;
    PipeClient::runBesideEventLoop([&] {
        for (int i = 0; i < count; ++i) {
            const Clock::time_point start = Clock::now();
            PipeClient::exchangeHalfClosed(pipe, request);
            requestMs.push_back(ms(Clock::now() - start));
        }
    });
    return percentile(requestMs, 0.5);
}

} // namespace ClickFigures
