// The document's small commands in the framework: copy, duplicate, zoom, the mouse tools, crop,
// smooth display, the decoration and resource-list pages, the ellipse transform and false
// colour, each with the update handler that enables or ticks its menu item and bar button.
#include "CTesvanDoc.h"

#include "CommandIds.h"
#include "PxImage.h"

namespace {

// Each number goes through CommandId() before it is bound, so the handlers listen on the mapped id
// and not on the raw value. The enum is unscoped, which lets its values convert to int in the
// tools table and in the loop over the page commands.
enum SmallCommand : int {
    CMD_DUPLICATE = 32776,
    CMD_ZOOM_IN = 32786,
    CMD_ZOOM_OUT = 32787,
    CMD_ACTUAL_SIZE = 32788,
    CMD_TOOL_PAN = 32869,
    CMD_TOOL_SELECT = 32871,
    CMD_TOOL_ZOOM = 32874,
    CMD_ADD_TEXT = 32886,
    CMD_CROP = 32848,
    CMD_SMOOTH = 32919,
    CMD_DECORATION = 32938,
    CMD_RESOURCE_LIST = 32921,
    CMD_ELLIPSE = 32772,
    CMD_FALSE_COLOR = 32803,
    CMD_REMOVE_ALPHA = 32850,
};

}  // namespace

// Each command is bound in two halves, an action for wxEVT_MENU and a state for wxEVT_UPDATE_UI.
// The lambdas capture this, and the bindings sit in the document's own event table, so they end
// with the document.
void CTesvanDoc::BindSmallCommands()
{
    // The member pointer is called through this, so an override of a virtual CPictureDoc handler
    // is the one that runs.
    auto command = [this](int id, void (CPictureDoc::*run)()) {
        Bind(wxEVT_MENU, [this, run](wxCommandEvent&) { (this->*run)(); }, id);
    };
    // The handler is captured by value: the std::function passed in is gone once the call returns,
    // while the binding stays.
    auto update = [this](int id, std::function<void(wxUpdateUIEvent&)> handler) {
        Bind(wxEVT_UPDATE_UI, [handler](wxUpdateUIEvent& event) { handler(event); }, id);
    };
    command(wxID_COPY, &CPictureDoc::OnEditCopy);
    // Copying needs only a picture and stays enabled during a job; duplicating, on the next lines,
    // also waits until no job runs.
    update(wxID_COPY, [this](wxUpdateUIEvent& e) { e.Enable(HasPicture()); });
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { DuplicateDocument(); }, CommandId(CMD_DUPLICATE));
    update(CommandId(CMD_DUPLICATE), [this](wxUpdateUIEvent& e) { e.Enable(HasPicture() && !IsBusy()); });
    // The view zooms (it also zooms by the wheel); the items follow the zoom's limits.
    update(CommandId(CMD_ZOOM_IN), [this](wxUpdateUIEvent& e) { e.Enable(CanZoomIn()); });
    update(CommandId(CMD_ZOOM_OUT), [this](wxUpdateUIEvent& e) { e.Enable(CanZoomOut()); });
    command(CommandId(CMD_ACTUAL_SIZE), &CPictureDoc::OnViewActualSize);
    // An exact comparison: the item goes grey at precisely 1.0, and a zoom of 0.99 still leaves it
    // enabled.
    update(CommandId(CMD_ACTUAL_SIZE), [this](wxUpdateUIEvent& e) { e.Enable(m_fZoom != 1.0f); });

    const std::pair<int, void (CPictureDoc::*)()> tools[] = {{CMD_TOOL_PAN, &CPictureDoc::OnToolPan},
                                                             {CMD_TOOL_SELECT, &CPictureDoc::OnToolSelect},
                                                             {CMD_TOOL_ZOOM, &CPictureDoc::OnToolZoom}};
    // Runs parallel to tools: entry i here is the mode that marks tools[i] as chosen. A new tool
    // needs an entry in both arrays, in the same place, and a higher loop bound.
    const int modes[] = {TOOL_PAN, TOOL_SELECT, TOOL_ZOOM};
    for (int i = 0; i < 3; i++) {
        command(CommandId(tools[i].first), tools[i].second);
        // A copy for each round, captured by value, because the handler runs long after the loop
        // and its arrays have gone.
        const int mode = modes[i];
        update(CommandId(tools[i].first), [this, mode](wxUpdateUIEvent& e) {
            e.Enable(true);
            e.Check(m_nToolMode == mode);
        });
    }
    command(CommandId(CMD_ADD_TEXT), &CPictureDoc::OnAddText);
    update(CommandId(CMD_ADD_TEXT), [this](wxUpdateUIEvent& e) {
        e.Enable(true);
        e.Check(m_nToolMode == TOOL_TEXT);
        // This runs on every update event of the item, not just when the tool changes, so the
        // panel is told to hide again and again while another tool is active.
        if (m_nToolMode != TOOL_TEXT)
            DocShell()->HideTextPanel();
    });
    command(CommandId(CMD_CROP), &CPictureDoc::OnCrop);
    update(CommandId(CMD_CROP), [this](wxUpdateUIEvent& e) {
        e.Enable(HasPicture() && !IsBusy());
        e.Check(m_nToolMode == TOOL_CROP);
    });
    command(CommandId(CMD_SMOOTH), &CPictureDoc::OnSmoothDisplay);
    update(CommandId(CMD_SMOOTH), [this](wxUpdateUIEvent& e) {
        e.Enable(true);
        e.Check(m_bSmoothDisplay != 0);
    });
    command(CommandId(CMD_DECORATION), &CPictureDoc::OnInsertDecorationTool);
    command(CommandId(CMD_RESOURCE_LIST), &CPictureDoc::OnResourceList);
    for (int id : {CMD_DECORATION, CMD_RESOURCE_LIST})
        update(CommandId(id), [](wxUpdateUIEvent& e) { e.Enable(true); });
    command(CommandId(CMD_ELLIPSE), &CPictureDoc::OnEllipseTransform);
    update(CommandId(CMD_ELLIPSE), [this](wxUpdateUIEvent& e) { e.Enable(HasPicture() && !IsBusy()); });
    command(CommandId(CMD_FALSE_COLOR), &CPictureDoc::OnFalseColor);
    update(CommandId(CMD_FALSE_COLOR), [this](wxUpdateUIEvent& e) { e.Enable(HasPicture() && !IsBusy()); });
    // The item has no action; it is enabled for a picture with an alpha channel.
    update(CommandId(CMD_REMOVE_ALPHA), [this](wxUpdateUIEvent& e) {
        // The order matters: the picture is asked about its alpha channel only after HasPicture()
        // has held and no job is running.
        e.Enable(HasPicture() && !IsBusy() && m_pImage->AlphaIsValid());
    });
}
