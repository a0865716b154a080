// The base of dialogs that dock as a strip 145 pixels high along the bottom of the MDI client
// area and scroll their content, 8 pixels a step across and 4 down, when the content the
// derived dialog declares is larger than the strip.
#pragma once

#include <wx/dialog.h>

// The scroll arithmetic of the strip, in steps.
struct ScrollSteps {
    static constexpr int kStepX = 8;
    static constexpr int kStepY = 4;

    enum Code { LINE_BACK, LINE_FORWARD, PAGE_BACK, PAGE_FORWARD, THUMB_TRACK, TO_START, TO_END, OTHER };

    int hOverflow = 0, vOverflow = 0;   // may be negative
    int hMax = 0, vMax = 0;
    int hPos = 0, vPos = 0;

    // Overflows from the content and client sizes (truncating toward zero); maxima are the
    // overflows at least 0; the positions are cut to them.
    void UpdateRanges(const wxSize& content, const wxSize& client);
    // The change of position a scroll code asks for, held within the range.
    int HorizontalChange(Code code, int thumb) const;
    int VerticalChange(Code code, int thumb) const;
};

class CScrollDialog : public wxDialog {
public:
    static constexpr int kStripHeight = 145;

    CScrollDialog(unsigned nIDTemplate, wxWindow* pParent);

    // Makes the window (modeless) and runs OnInitDialog.
    bool CreateStrip(wxWindow* pParent, const wxString& title = wxEmptyString);

    // Derived dialogs put their controls here.
    wxWindow* GetContent() const { return m_pContent; }

    // Scrolls back to the origin; positions and bars become 0.
    void ResetScroll();
    // Recomputes the overflows from the content rectangle and sets both bars.
    void UpdateScrollRanges();

    const ScrollSteps& GetSteps() const { return m_steps; }
    wxRect m_rcContent;   // derived dialogs may widen it, then call the two above

protected:
    // Docks the strip under the MDI client and records the content rectangle; derived
    // dialogs call it first from theirs.
    virtual bool OnInitDialog();

private:
    void OnScroll(wxScrollWinEvent& event);
    void OnSize(wxSizeEvent& event);
    static ScrollSteps::Code CodeOf(const wxEventType type);

    unsigned m_nIDTemplate;
    wxWindow* m_pContent = nullptr;
    ScrollSteps m_steps;
    bool m_bInitialized = false;
};
