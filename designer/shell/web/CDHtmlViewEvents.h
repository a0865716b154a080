// A web view that reads and writes the text of page elements by their id (the page's script
// does the work), for panes whose pages hand values over in marked elements.
#pragma once

#include "CHtmlViewEx.h"

class CDHtmlViewSpec : public CHtmlViewEx {
public:
    // The inner HTML of the element with the id; false (and the text unchanged) when the page
    // has no such element or no page is shown.
    bool ReadElementText(const std::string& id, std::string& text);
    // Writes the inner HTML of the element; a missing element is ignored.
    void WriteElementText(const std::string& id, const std::string& text);

    // The script's text for an id or value: a quoted script string.
    static std::string ScriptString(const std::string& text);
};
