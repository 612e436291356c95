// When the progress of long work shows, and how often it is brought up to date.
#pragma once

#include <chrono>

// Nothing in the work's first half second, which most work never outlasts; then at
// most every 50 ms, so that the many reports of long work stay cheap.
class dbProgressPace {
public:
    using Duration = std::chrono::steady_clock::duration;

    static constexpr std::chrono::milliseconds kDelay{500};
    static constexpr std::chrono::milliseconds kInterval{50};

    // Whether to show now, given the time since the work started.
    bool IsDue(Duration sinceStart);

private:
    bool m_shown = false;
    Duration m_lastShown{};
};
