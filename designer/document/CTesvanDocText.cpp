// The document's text command in the framework: the text tool and its tool-bar state, which
// also hides the text panel once another tool is chosen.
#include "CTesvanDoc.h"

#include "CommandIds.h"
#include "DocServices.h"

namespace {
constexpr int ID_ADD_TEXT = 32886;
}  // namespace

void CTesvanDoc::BindTextCommand()
{
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnAddText(); }, CommandId(ID_ADD_TEXT));
    Bind(wxEVT_UPDATE_UI, &CTesvanDoc::OnUpdateAddText, this, CommandId(ID_ADD_TEXT));
}

void CTesvanDoc::OnUpdateAddText(wxUpdateUIEvent& event)
{
    event.Enable(m_pImage != nullptr);
    event.Check(m_nToolMode == TOOL_TEXT);
    if (m_nToolMode != TOOL_TEXT)
        DocShell()->HideTextPanel();
}
