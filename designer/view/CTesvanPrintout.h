// The page the framework prints or previews for a picture view: one page, drawn by the view.
#pragma once

#include <memory>

#include <wx/print.h>
#include <wx/weakref.h>

class CViewCanvas;
class CTesvanView;
class PrintedPage;

class CTesvanPrintout : public wxPrintout {
public:
    explicit CTesvanPrintout(CTesvanView* view);
    ~CTesvanPrintout() override;

    void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override;
    bool HasPage(int page) override { return page == 1; }
    bool OnPrintPage(int page) override;

private:
    // The view is reached through its window, which tells when the view has gone.
    wxWeakRef<CViewCanvas> m_canvas;
    // The printed page's picture, which the print run reads until it ends.
    std::shared_ptr<PrintedPage> m_page;
};
