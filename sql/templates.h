// The statement templates of the Query choice.
#pragma once

#include <wx/string.h>

struct dbTableInfo;

// The template for choice item (1 Select, 2 Update, 3 Insert, 4 Delete, 5 Drop,
// 6 Create) on the table name with the columns of table; with no table the
// placeholders stand in for the name and the lists. Empty for the empty item 0
// and anything unknown: the editor is then left alone.
wxString StatementTemplate(int item, const wxString& name, const dbTableInfo* table);
