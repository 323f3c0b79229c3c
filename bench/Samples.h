#pragma once

#include "FarEndReader.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <termios.h>

inline double micros(BenchClock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// The nearest-rank percentile, p in 0..1.
inline double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const size_t rank = size_t(std::ceil(p * double(v.size())));
    return v[std::min(v.size() - 1, rank > 0 ? rank - 1 : 0)];
}

// The baseline line: a terminal in raw mode, so the kernel passes the bytes untouched.
inline void makeRaw(int fd)
{
    termios raw{};
    tcgetattr(fd, &raw);
    cfmakeraw(&raw);
    tcsetattr(fd, TCSANOW, &raw);
}
