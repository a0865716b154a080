// The GIF animation maker: a strip docked under the MDI client with one frame button per open
// document. The documents are the frames; the strip reorders, copies, deletes and times them,
// adds pictures as frames or as a layer of every frame, copies a layer into all frames, and
// writes them, flattened, as one animation ("保存GIF") or into the preview file ("GIF预览").
#pragma once

#include "CScrollDialog.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CFrameThumbButton;
class CTesvanView;
class PxImage;
class wxButton;
class wxCommandEvent;
class wxString;

class CGifFrameDlg : public CScrollDialog {
public:
    static constexpr unsigned IDD = 266;
    static constexpr int kMaxFrames = 128;
    static constexpr const char* kPreviewFile = "tvc.gif";
    static constexpr const char* kNothingToPreview = "还没有帧：没有可以预览的动画。请先用“添加帧”加入图片。";
    static constexpr const char* kNoFrames = "还没有帧：没有打开的图片。请先用“添加帧”加入图片。";
    enum : int {
        IDC_ADD_FRAME = 1036,
        IDC_INSERT_PICTURE = 1030,
        IDC_APPLY_ALL = 1035,
        IDC_SAVE_GIF = 1031,
        IDC_PREVIEW_GIF = 1032,
        IDC_FRAME_ALL = 1034,
        IDC_OUTPUT_ALL = 1033,
    };

    // The main frame's batch work over all open documents, which "全部输出" and "全部加相框"
    // start; a button stays disabled while its batch is unset.
    struct BatchHooks {
        std::function<void()> saveAll, frameAll;
    };
    static BatchHooks s_batch;

    CGifFrameDlg();
    ~CGifFrameDlg() override;

    bool Create(wxWindow* pParent);

    // What the views call as they come and go.
    void AddViewFrame(CTesvanView* view);
    void RemoveViewFrame(CTesvanView* view);
    void SelectViewFrame(CTesvanView* view);
    void RedrawViewFrame(CTesvanView* view);
    void UpdateFrameDelays(int first);

    int GetFrameCount() const;
    CFrameThumbButton* GetFrame(int index) const { return m_frames[size_t(index)]; }

    // The frame commands of the frame buttons (select, insert, copy, delete, move later, move
    // earlier, delay) on the frame at the index.
    void RunFrameCommand(int command, long index);
    // Swaps two frames' places in the strip.
    void SwapFrames(int a, int b);
    // Moves the last frame to just after the frame at the index.
    void MoveLastFrameAfter(int index);
    // Adds pictures as new frames (addFrame) or as a layer of every frame, asking for them.
    void AddPictures(bool addFrame);
    // The chosen pictures as new frames, or as a layer of every frame (at the bottom unless
    // onTop).
    void AddPictureFiles(const std::vector<std::string>& paths, bool addFrame, bool onTop);
    // Copies the active document's selected layer into every other frame.
    void ApplyLayerToAllFrames();
    // Flattens the frames one at a time between the window's events and writes the animation
    // on a worker, while the progress window shows; preview shows the file once written.
    void StartBuild(const std::string& path, bool preview);

protected:
    bool OnInitDialog() override;

private:
    void CreateToolButtons();
    // A frame for the view at the end of the strip, not yet laid out; false when none was made.
    bool PlaceFrame(CTesvanView* view, bool checkDuplicate);
    void LayoutFrames(int count);
    void RenumberFrame(int slot);
    void OnFrameCommand(wxCommandEvent& event);
    void OnContextMenu(wxMouseEvent& event);
    void OnSaveGif();
    void SayNoFrames(const wxString& what);
    // False, after saying which, while a frame's picture is still being read.
    bool SayFramesBeingRead(const wxString& what);
    // The desktop's opener could not show the preview file (status -1: it did not start).
    static void SayNoViewer(const std::string& path, int status, const wxString& what);
    // False, with a word to the user, while the strip has no frame.
    bool HasFramesOrSay(const wxString& what);
    void OnPreviewGif();
    void OnBatch(const std::function<void()>& batch);
    void OnClose();
    // A build of the animation under way; the frames are flattened in strip order, with
    // their delays, on a worker, which then encodes and writes them.
    struct GifBuild;
    static void BuildAnimation(const std::shared_ptr<GifBuild>& build);

    std::array<CFrameThumbButton*, kMaxFrames> m_frames{};
    std::vector<std::pair<int, wxButton*>> m_tools;
    wxButton* m_pClose = nullptr;
    std::string m_strPath;
};

// The maker while it exists; null otherwise.
extern CGifFrameDlg* g_pGifFrameDlg;

// The main frame's "制作GIF动画": makes the maker, or shows it again when it is hidden.
void OpenGifMaker(wxWindow* mainFrame);
// Binds the main frame's command to the maker, the views' frame hooks to it and the views'
// animation hooks to their GIF players.
void BindGifMakerCommands(wxWindow* mainFrame);
