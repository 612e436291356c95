// What a benchmark's child process measures of itself: the time since a start and
// its peak memory.
#pragma once

#include <chrono>
#include <sys/resource.h>

inline long PeakKilobytes()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

inline double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}
