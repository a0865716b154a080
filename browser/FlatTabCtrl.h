// The owner-painted strip of flat tabs across the top of the browser: one tab per page with
// its title, a close glyph on the selected tab, four scroll buttons for tabs that do not fit,
// and the "重刷新" link that reloads the shown page.
#pragma once

#include <vector>
#include <wx/event.h>
#include <wx/font.h>
#include <wx/window.h>

class CLinkStatic;
class CMetaFileButton;

// Sent before (vetoable) and after the selection changes; they travel up to the frame.
wxDECLARE_EVENT(wxEVT_TCN_SELCHANGING, wxNotifyEvent);
wxDECLARE_EVENT(wxEVT_TCN_SELCHANGE, wxNotifyEvent);
#define EVT_TCN_SELCHANGING(id, fn) wx__DECLARE_EVT1(wxEVT_TCN_SELCHANGING, id, wxNotifyEventHandler(fn))
#define EVT_TCN_SELCHANGE(id, fn) wx__DECLARE_EVT1(wxEVT_TCN_SELCHANGE, id, wxNotifyEventHandler(fn))

class CFlatTabCtrl : public wxWindow {
public:
    // Style bits: arrow buttons, home and end buttons, tooltips.
    enum { kStyleArrows = 0x0004, kStyleHomeEnd = 0x0008, kStyleTooltips = 0x4000 };

    static constexpr int kTabAreaStart = 166;   // 1 + 50 for the arrows + 115 for home, end, link
    static constexpr int kLabelWidthCap = 150;
    static constexpr int kShortLabelBytes = 25;
    static constexpr int kCloseBoxWidth = 12;
    static constexpr int kCloseBoxHeight = 14;
    static constexpr const char* kLabelFace = "WenQuanYi Zen Hei";

    CFlatTabCtrl(wxWindow* parent, wxWindowID id,
                 long tabStyle = kStyleArrows | kStyleHomeEnd | kStyleTooltips);

    // Appends a tab whatever the index (which must lie in 0..count); -1 for others. The only
    // tab becomes the selected one.
    virtual int InsertItem(int index, const wxString& label, wxWindow* data);
    // Removes the tab; the selected tab stays selected (the last one when it was the one).
    virtual bool DeleteItem(int index);
    virtual bool GetItemRect(int index, wxRect& rect) const;
    virtual int HitTest(const wxPoint& point) const;
    virtual int GetCurSel() const { return m_nSel; }
    // Selects the tab and scrolls it into view; returns the previous selection, or -1 (and
    // nothing changes) for an index outside the tabs.
    virtual int SetCurSel(int index);
    virtual int GetItemCount() const { return int(m_labels.size()); }
    virtual bool SetTooltipText(int index, const wxString& text);
    bool SetItemText(int index, const wxString& text);
    bool SetItemTextByData(wxWindow* data, const wxString& text);
    bool SelectItemByData(wxWindow* data);

    wxString GetItemText(int index) const;
    wxString GetTooltipText(int index) const;
    wxWindow* GetItemData(int index) const;
    int GetTotalTabWidth() const { return m_nTotalWidth; }
    int GetScrollOffset() const { return m_nScroll; }
    CMetaFileButton* GetButton(int id) const;
    CLinkStatic* GetLink() const { return m_pLink; }
    // The tooltip text the control shows now (empty when none).
    wxString GetShownTooltip() const;

    void SetLabelFontHeight(int pixels);
    // The text drawn for a label wider than the cap: its first 25 bytes (a character outside
    // ASCII counts as two, as in the double-byte code page) and "...".
    static wxString ShortLabel(const wxString& label);

private:
    int LabelTextWidth(int index) const;
    int TabWidth(int index) const;
    int UnscrolledLeft(int index) const;
    // Where the strip draws a tab, unscrolled: side by side, its right edge line included in
    // the width + 2 pixels it covers.
    int DrawnLeft(int index) const;
    // Scrolls the selected tab whole into view (its close box with it).
    void KeepSelectedInView();
    // Where the selected tab's close box is drawn (the strip draws tabs side by side, without
    // the 2-pixel overlap of their hit rectangles); empty when it has none.
    wxRect CloseBoxRect() const;
    void RecomputeTotalWidth();
    void UpdateButtons();
    void RecreateFonts();
    void CreateButtons();
    bool SendSelChanging();
    void SendSelChange();
    int DrawTab(wxDC& dc, int index, int x, bool selected) const;

    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent& event) {}
    void OnSize(wxSizeEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnScrollButton(wxCommandEvent& event);
    void OnRefreshLink(wxCommandEvent& event);

    std::vector<wxString> m_labels;
    std::vector<wxWindow*> m_data;
    std::vector<wxString> m_tooltips;
    long m_tabStyle;
    int m_nSel = -1;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nTotalWidth = 2;
    int m_nScroll = 0;
    int m_nLabelFontHeight = 16;
    wxFont m_fontNormal;
    wxFont m_fontSelected;
    CMetaFileButton* m_pLeft = nullptr;
    CMetaFileButton* m_pRight = nullptr;
    CMetaFileButton* m_pHome = nullptr;
    CMetaFileButton* m_pEnd = nullptr;
    CLinkStatic* m_pLink = nullptr;
    wxString m_shownTooltip;

    wxDECLARE_EVENT_TABLE();
};
