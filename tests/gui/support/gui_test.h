// Support for tests that build the real main window under Xvfb.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include <wx/string.h>

#include "test_support.h"

class dbFrame;

// Runs each test in a fresh working folder (where the settings files go) with a
// fresh main window, built as the program builds it, and destroys the window after.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Destroys the window as the program does at exit (settings written).
    void DestroyFrame();
    // Builds a new main window in the same working folder.
    void CreateFrame();

    // Lets the window handle what is pending: layout, deferred calls, paints.
    static void Flush();

    // Selects the entry name in the tables list, as a click does.
    static void SelectTable(const wxString& name);

    // Types text into a data-grid cell through the grid's own editor, as the user does.
    static void EditCell(int row, int col, const wxString& text);

    ScratchDir m_dir;
    dbFrame* m_frame = nullptr;

private:
    std::string m_oldDir;
};
