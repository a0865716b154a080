// The base of modeless panels built from a template: the derived class names its template
// number, CreateWnd makes the window, and OnInitDialog (overridden, base first) fills it.
#pragma once

#include <wx/dialog.h>

class CDlgEx : public wxDialog {
public:
    CDlgEx(unsigned nIDTemplate, wxWindow* pParentWnd);

    // Creates the window modelessly (the parent may be null) and runs OnInitDialog; the
    // caller then shows or places it. False when the window could not be made or
    // OnInitDialog refused.
    bool CreateWnd(wxWindow* pParent);

    unsigned GetTemplateId() const { return m_nIDTemplate; }

protected:
    // The template's frame: derived classes set these before CreateWnd runs.
    wxString m_strTemplateTitle;
    long m_nTemplateStyle = wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU;
    wxSize m_templateSize = wxDefaultSize;

    virtual bool OnInitDialog() { return true; }
    // Enter and Esc: a modal dialog ends, a modeless one hides.
    virtual void OnOK();
    virtual void OnCancel();

private:
    void OnButtonOK(wxCommandEvent& event);
    void OnButtonCancel(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnCloseWindow(wxCloseEvent& event);
    void EndWith(int code);

    unsigned m_nIDTemplate;
    wxWindow* m_pParentWnd;

    wxDECLARE_EVENT_TABLE();
};
