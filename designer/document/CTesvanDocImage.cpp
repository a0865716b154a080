// The document's image commands in the framework: every command reaches the document's rules,
// one update handler keeps them disabled without a picture or while a job runs, and the
// commands' dialogs come from the shell, over the document's frame.
#include "CTesvanDoc.h"

#include "CommandIds.h"
#include "ImageCommands.h"

#include <wx/app.h>

void CTesvanDoc::BindImageCommands()
{
    auto bind = [this](int number) {
        Bind(wxEVT_MENU, [this, number](wxCommandEvent&) { OnImageCommand(number); }, CommandId(number));
        Bind(wxEVT_UPDATE_UI, &CTesvanDoc::OnUpdateImageCommand, this, CommandId(number));
    };
    for (int number : kPlainImageCommands)
        bind(number);
    for (int number : kValueImageCommands)
        bind(number);
}

void CTesvanDoc::OnUpdateImageCommand(wxUpdateUIEvent& event)
{
    event.Enable(HasPicture() && !IsBusy());
}

wxWindow* CTesvanDoc::DialogParent()
{
    if (wxView* view = GetFirstView())
        if (wxWindow* frame = view->GetFrame())
            return frame;
    return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

bool CTesvanDoc::RunRotateDialog(RotateDlgValues& values)
{
    return DocShell()->RunRotateDialog(*this, values);
}

bool CTesvanDoc::RunResizeDialog(ResizeDlgValues& values)
{
    return DocShell()->RunResizeDialog(*this, values);
}

bool CTesvanDoc::RunColorAdjustDialog(PxImage* target, PxImage* backup)
{
    return DocShell()->RunColorAdjustDialog(*this, target, backup);
}

bool CTesvanDoc::RunLevelsDialog(float gamma)
{
    return DocShell()->RunLevelsDialog(*this, gamma);
}
