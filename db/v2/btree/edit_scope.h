// One b-tree edit as a whole: a savepoint taken before it and rolled back if it fails
// halfway, so that no call leaves a half-changed tree behind.
#pragma once

#include "db/v2/pages/pager.h"

namespace v2 {

class EditScope {
public:
    explicit EditScope(Pager& pager) : m_pager(pager), m_savepoint(pager.Savepoint()) {}
    EditScope(const EditScope&) = delete;
    EditScope& operator=(const EditScope&) = delete;

    // Keeps the edit's changes when it succeeded, else undoes them; returns succeeded.
    bool Finish(bool succeeded)
    {
        if (!succeeded)
            m_pager.RollbackTo(m_savepoint);
        m_pager.Release(m_savepoint);
        return succeeded;
    }

private:
    Pager& m_pager;
    const int m_savepoint;
};

} // namespace v2
