// One b-tree edit as a whole: a savepoint taken before it and rolled back if it fails
// halfway, so that no call leaves a half-changed tree behind.
#pragma once

#include "db/v2/pages/pager.h"

namespace v2 {

class EditScope {
public:
    // now false: the savepoint is taken by Open, before the edit's first change that
    // another could follow (an edit that changes one page, or none, needs none).
    explicit EditScope(Pager& pager, bool now = true) : m_pager(pager)
    {
        if (now)
            Open();
        else
            m_pager.MakeRoom();  // else a run of such edits would keep every page it changes in memory
    }
    EditScope(const EditScope&) = delete;
    EditScope& operator=(const EditScope&) = delete;

    void Open()
    {
        if (m_savepoint < 0)
            m_savepoint = m_pager.Savepoint();
    }

    // Keeps the edit's changes when it succeeded, else undoes them; returns succeeded.
    bool Finish(bool succeeded)
    {
        if (m_savepoint < 0)
            return succeeded;
        if (!succeeded)
            m_pager.RollbackTo(m_savepoint);
        m_pager.Release(m_savepoint);
        return succeeded;
    }

private:
    Pager& m_pager;
    int m_savepoint = -1;
};

} // namespace v2
