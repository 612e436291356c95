#include <wx/app.h>

#include "app/frame.h"

class dbApp : public wxApp {
public:
    bool OnInit() override
    {
        dbFrame* frame = new dbFrame(_("Tabulon"), wxPoint(150, 150), wxSize(750, 550));
        frame->Show(true);
        SetTopWindow(frame);
        return true;
    }
};

wxIMPLEMENT_APP(dbApp);
