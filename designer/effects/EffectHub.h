// What the photo-effect panel and dialogs ask of the window that runs the effects (the main
// frame): starting an effect on the active document, ending it, and the state of the open
// one. The effects never see that window, so they build and link below it.
#pragma once

#include "WinTypes.h"

class CTesvanDoc;
class wxEvtHandler;

class CEffectHub {
public:
    virtual ~CEffectHub() = default;

    // The document the effects work on; null when there is none.
    virtual CTesvanDoc* GetActiveDoc() const = 0;
    // Shows the resource pane when hidden and activates the page.
    virtual void ShowResourcePage(int page) = 0;

    // The adjustment panel's buttons.
    virtual void RunQuickFix(int kind, int min, int max, int start) = 0;
    virtual void RunSoftLight() = 0;
    virtual void RunColorize() = 0;
    virtual void OpenSoftSkin() = 0;
    virtual void OpenSoftFocus() = 0;
    virtual void OpenColorReveal() = 0;
    virtual void OpenSkinRetouch() = 0;
    virtual void RunOneClick(int button) = 0;
    // Where the effect sliders post their moves.
    virtual wxEvtHandler* SliderTarget() = 0;
    // Puts the document's picture back as it was when its effect began, and ends the effect.
    virtual void CancelEffect(CTesvanDoc* doc) = 0;
    // The effect on the document ended (kept or cancelled): its previews and slider moves stop.
    virtual void EndEffect(CTesvanDoc* doc) = 0;
    // The document the effect in progress works on, whatever document is active; null when
    // none is in progress or it closed.
    virtual CTesvanDoc* EffectDoc() const = 0;

    // The open effect: the zoom before it, the scale of its reduced preview, the chosen skin
    // colour and the centre picked on the preview.
    virtual double SavedZoom() const = 0;
    virtual double PreviewScale() const = 0;
    virtual COLORREF SkinColour() const = 0;
    virtual POINT EffectCentre() const = 0;
};

// The hub of this process; null while there is none.
CEffectHub* EffectHub();
void SetEffectHub(CEffectHub* hub);
