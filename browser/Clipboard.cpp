// The clipboard helper over wx's clipboard.
#include "Clipboard.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

// Yields at most size - 1 bytes of UTF-8; on failure `text` keeps its old value.
bool CClipboard::GetText(std::string& text, size_t size)
{
    if (size == 0 || !wxTheClipboard->Open())
        return false;
    wxTextDataObject data;
    bool ok = wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data);
    wxTheClipboard->Close();
    if (!ok)
        return false;
    text = std::string(data.GetText().utf8_str());
    if (text.size() > size - 1) {
        // With size 6, "你好" (6 bytes) starts at cut 5, steps back over two continuation bytes to 3
        // and keeps "你".
        size_t cut = size - 1;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;   // not inside a character
        text.resize(cut);
    }
    return true;
}

bool CClipboard::SetText(const wxString& text)
{
    if (!wxTheClipboard->Open())
        return false;
    // The clipboard takes ownership of the data object, so it must not be deleted here.
    bool ok = wxTheClipboard->SetData(new wxTextDataObject(text));
    wxTheClipboard->Close();
    return ok;
}
