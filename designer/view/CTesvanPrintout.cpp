// The picture view's printout.
#include "CTesvanPrintout.h"

#include "CTesvanDoc.h"
#include "CTesvanView.h"
#include "WorkerThreads.h"

CTesvanPrintout::CTesvanPrintout(CTesvanView* view)
    : wxPrintout(view && view->GetDocument() ? view->GetDocument()->GetUserReadableName() : wxString()),
      m_canvas(view ? view->GetCanvas() : nullptr)
{
}

CTesvanPrintout::~CTesvanPrintout()
{
    // A page's picture is large: giving its memory back takes a moment better spent on a worker.
    if (m_page)
        WorkerThreads::Start([page = std::move(m_page)] {});
}

void CTesvanPrintout::GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo)
{
    *minPage = *maxPage = *pageFrom = *pageTo = 1;
}

bool CTesvanPrintout::OnPrintPage(int page)
{
    CTesvanView* view = m_canvas ? m_canvas->GetView() : nullptr;
    wxDC* dc = GetDC();
    if (page != 1 || !view || !dc)
        return false;
    int pageW = 0, pageH = 0, ppiX = 0, ppiY = 0;
    GetPageSizePixels(&pageW, &pageH);
    GetPPIPrinter(&ppiX, &ppiY);
    return view->PrintPage(*dc, wxSize(ppiX, ppiY), wxSize(pageW, pageH), m_page);
}
