#include <wx/app.h>
#include <wx/filename.h>

#include "app/frame.h"

class dbApp : public wxApp {
public:
    bool OnInit() override
    {
        dbFrame* frame = new dbFrame(_("Tabulon"), wxPoint(150, 150), wxSize(750, 550));
        frame->Show(true);
        SetTopWindow(frame);
        // A file handed over by the desktop (its menu entry opens .db files) replaces the last database.
        if (argc > 1) {
            wxFileName file(argv[1]);
            file.MakeAbsolute();
            frame->OpenDatabase(file.GetFullPath());
        }
        return true;
    }
};

wxIMPLEMENT_APP(dbApp);
