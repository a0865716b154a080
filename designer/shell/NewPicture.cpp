// The new picture.
#include "NewPicture.h"

#include "CPictureDoc.h"
#include "DocServices.h"
#include "PxImage.h"

#include <cstdio>
#include <memory>

CPictureDoc* OpenNewPicture(long width, long height, COLORREF background, std::string* error)
{
    // The picture is made before the document, so a size the library refuses opens nothing.
    auto picture = std::make_unique<PxImage>(DWORD(width), DWORD(height), 24, PXIMAGE_FORMAT_PNG, true, 96);
    if (width <= 0 || height <= 0 || !picture->IsValid()) {
        if (error)
            *error = picture->GetLastError()[0] ? picture->GetLastError() : "cannot make a picture of this size";
        return nullptr;
    }
    picture->FillColor(background);
    CDocApp& app = *DocApp();
    CPictureDoc* doc = DocShell()->OpenNewDocument();
    if (!doc)
        return nullptr;
    app.m_strReturnPath.clear();
    delete doc->m_pImage;
    doc->m_pImage = picture.release();
    // The path names the file Save As proposes; no file is written. Setting it names the
    // document too, so the title comes after it.
    char title[64], file[64];
    std::snprintf(title, sizeof title, "新文档_%d", app.m_nDocNumber);
    app.m_nDocNumber++;
    std::snprintf(file, sizeof file, "新文档_%d.tvc", app.m_nDocNumber);
    doc->SetPathName(app.m_strAppFolder + file);
    doc->SetDocTitle(title);
    doc->FitZoomToWindow();
    doc->UpdateViews(HINT_IMAGE_REPLACED);
    doc->UpdateStatusBar();
    return doc;
}
