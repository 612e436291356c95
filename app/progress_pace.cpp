/*
 * Passes the first update at 500 ms, later ones at least 50 apart.
 */
#include "app/progress_pace.h"

bool dbProgressPace::IsDue(Duration sinceStart)
{
    if (sinceStart < kDelay || (m_shown && sinceStart - m_lastShown < kInterval))
        return false;
    m_shown = true;
    m_lastShown = sinceStart;
    return true;
}
