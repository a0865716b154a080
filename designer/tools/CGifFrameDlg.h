// The GIF animation maker: a strip docked under the MDI client with one frame button per open
// document. The documents are the frames; "保存GIF" writes them, flattened, as one animation.
#pragma once

#include "CScrollDialog.h"

#include <array>
#include <string>
#include <vector>

class CFrameThumbButton;
class CTesvanView;
class PxImage;
class wxButton;
class wxCommandEvent;

class CGifFrameDlg : public CScrollDialog {
public:
    static constexpr unsigned IDD = 266;
    static constexpr int kMaxFrames = 128;
    enum : int {
        IDC_ADD_FRAME = 1036,
        IDC_INSERT_PICTURE = 1030,
        IDC_APPLY_ALL = 1035,
        IDC_SAVE_GIF = 1031,
        IDC_PREVIEW_GIF = 1032,
        IDC_FRAME_ALL = 1034,
        IDC_OUTPUT_ALL = 1033,
    };

    CGifFrameDlg();
    ~CGifFrameDlg() override;

    bool Create(wxWindow* pParent);

    // What the views call as they come and go.
    void AddViewFrame(CTesvanView* view);
    void RemoveViewFrame(CTesvanView* view);
    void SelectViewFrame(CTesvanView* view);
    void RedrawCurrentFrame();
    void UpdateFrameDelays(int first);

    int GetFrameCount() const;
    CFrameThumbButton* GetFrame(int index) const { return m_frames[size_t(index)]; }

    // Flattens every frame and writes the animation to the path; false with the reason.
    bool BuildGif(const std::string& path, std::string& error);

protected:
    bool OnInitDialog() override;

private:
    void CreateToolButtons();
    void AddFrame(CTesvanView* view, bool checkDuplicate);
    void LayoutFrames(int count);
    void OnFrameCommand(wxCommandEvent& event);
    void OnSaveGif();
    void OnClose();
    // The frames flattened in strip order, with their delays; stops at the first frame whose
    // view has gone.
    std::vector<PxImage*> CollectFrames();

    std::array<CFrameThumbButton*, kMaxFrames> m_frames{};
    std::vector<std::pair<int, wxButton*>> m_tools;
    wxButton* m_pClose = nullptr;
    std::string m_strPath;
};

// The maker while it exists; null otherwise.
extern CGifFrameDlg* g_pGifFrameDlg;

// The main frame's "制作GIF动画": makes the maker, or shows it again when it is hidden.
void OpenGifMaker(wxWindow* mainFrame);
// Binds the main frame's command to the maker and the views' frame hooks to it.
void BindGifMakerCommands(wxWindow* mainFrame);
