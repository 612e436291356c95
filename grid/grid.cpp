#include "grid/grid.h"

dbGrid::dbGrid(wxWindow* parent, wxWindowID id)
    : wxGrid(parent, id, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS)
{
}

dbGrid::~dbGrid() = default;
