// The crop view of the picture dialog: the imported picture fitted into the view, a crop frame
// of the page picture's proportions moved and resized with the pointer, the wheel and the
// arrow keys, the area outside the frame dimmed; on replace the framed part is cut out,
// scaled to the page picture's size and saved as a new JPEG in the template's images folder.
#pragma once

#include "CImageTracker.h"
#include "PxImage.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <wx/bitmap.h>
#include <wx/window.h>

class CPicModifyDlg;
class CWorkerLink;

// The reasons a replacement fails, as the dialog shows them.
inline constexpr const char* TEXT_JPEG_NOT_SAVED = "图片保存失败,原图片保持不变:";

class CPicModifyView : public wxWindow {
public:
    explicit CPicModifyView(CPicModifyDlg* dlg);
    ~CPicModifyView() override;

    bool CreateInDialog(wxWindow* parent, const wxRect& rect);
    // Reads the picture on a worker, which also fits it to the view, and shows it once read;
    // until then the view is empty. When the file is no picture, `failed` runs (on this
    // thread) and the view stays empty. A later load or DeletePicture drops the earlier one.
    void LoadPicture(const std::string& path, std::function<void()> failed);
    bool IsLoading() const { return m_loading != nullptr; }
    // Runs step once the picture being read shows (or could not be read); at once when none is.
    void AfterLoading(std::function<void()> step);
    // `fitted`, when given, is the picture already scaled to its drawn size.
    void FitAndFrame(const PxImage* fitted = nullptr);
    void DeletePicture();
    bool HasPicture() const { return m_pImage && m_pImage->IsValid(); }
    // Cuts the frame out (with `crop`) or takes the whole picture and replaces the record's
    // picture; false with the reason in `error` when nothing was replaced. The cut is made from
    // a copy: a replacement that fails leaves the view as the person left it.
    bool CropAndReplace(bool crop, std::string& error);
    bool ReplacePicture(PxImage& picture, std::string& error);

    void OnWheelTurn(int delta);
    void OnArrowKey(int keyCode, bool shift);

    const RECT& GetFrame() const { return m_tracker.m_rect; }
    PxImage* GetImage() const { return m_pImage.get(); }

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnLeftDClick(wxMouseEvent& event);
    void OnWheel(wxMouseEvent& event);
    void OnSetCursor(wxSetCursorEvent& event);

    RECT GetPictureRect();
    void SyncSelection();
    void SetTrackerLimits();
    void StopLoading();
    void FinishLoading(std::unique_ptr<PxImage> picture, std::unique_ptr<PxImage> fitted, bool read);

    CPicModifyDlg* m_pDlg;
    std::unique_ptr<PxImage> m_pImage;
    wxBitmap m_bitmap;   // the picture at its drawn size
    double m_dZoom = 1.0;
    RECT m_rcImage{0, 0, 0, 0};
    CImageTracker m_tracker;
    std::shared_ptr<CWorkerLink> m_loading;   // the worker reading a picture, if one is
    std::vector<std::function<void()>> m_afterLoading;
    std::function<void()> m_loadFailed;

    wxDECLARE_EVENT_TABLE();
};
