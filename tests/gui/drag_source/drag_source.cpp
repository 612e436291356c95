// Another program for the window tests to drag from, as from a file manager or an
// editor: "drag_source file PATH" offers the file, "drag_source text TEXT" the text.
// Its window, titled "drag source", starts the drag at a press of the left button
// and the program ends once the drag is over.
#include <wx/app.h>
#include <wx/dataobj.h>
#include <wx/dnd.h>
#include <wx/frame.h>

namespace {

class dbDragSourceFrame : public wxFrame {
public:
    dbDragSourceFrame(bool file, const wxString& what)
        : wxFrame(nullptr, wxID_ANY, "drag source", wxPoint(0, 0), wxSize(120, 80))
    {
        Bind(wxEVT_LEFT_DOWN, [this, file, what](wxMouseEvent&) {
            wxFileDataObject files;
            files.AddFile(what);
            wxTextDataObject text(what);
            wxDropSource source(file ? static_cast<wxDataObject&>(files) : text, this);
            source.DoDragDrop(wxDrag_CopyOnly);
            Close();
        });
    }
};

class dbDragSourceApp : public wxApp {
public:
    bool OnInit() override
    {
        if (argc != 3)
            return false;
        (new dbDragSourceFrame(argv[1] == "file", argv[2]))->Show();
        return true;
    }
};

} // namespace

wxIMPLEMENT_APP(dbDragSourceApp);
