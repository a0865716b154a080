// The alpha steps panel of the cut-out editor: after a manual run the working picture's alpha
// is a raw colour-distance mask, and four guided steps turn it into a clean matte: grey the
// key's tint out of the see-through pixels, choose the black separator (below it everything
// goes), the white separator (above it everything stays) and generate the result. The steps
// unlock one after the other and work on the editor's working picture directly.
#pragma once

#include "CDlgEx.h"
#include "WinTypes.h"

#include <memory>
#include <vector>

class CKTDlg;
class PxImage;
class wxButton;
class wxSlider;
class wxStaticText;

class CAlphaSetion : public CDlgEx {
public:
    explicit CAlphaSetion(CKTDlg* editor);
    ~CAlphaSetion() override;

    // The steps as the panel's controls run them (tests drive the controls' events).
    void OnGreyReleased();
    void OnNext1();
    void OnBlackReleased();
    void OnNext2();
    void OnWhiteReleased();
    void OnNext3();
    void OnGenerate();

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    PxImage* Working() const;
    bool Busy() const;
    void Redraw(int viewMode);
    wxSlider* AddSlider(class wxSizer* sizer, int id, int max, int value, bool enabled, void (CAlphaSetion::*handler)());

    CKTDlg* m_pEditor;
    std::unique_ptr<PxImage> m_pSnapshot;
    std::vector<BYTE> m_blackMask, m_whiteMask;
    wxSlider* m_pGrey = nullptr;
    wxSlider* m_pBlack = nullptr;
    wxSlider* m_pWhite = nullptr;
    wxStaticText* m_pBlackLabel = nullptr;
    wxStaticText* m_pWhiteLabel = nullptr;
    wxStaticText* m_pGenerateLabel = nullptr;
    wxButton* m_pNext2 = nullptr;
    wxButton* m_pNext3 = nullptr;
    wxButton* m_pGenerate = nullptr;
};
