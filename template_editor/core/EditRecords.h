// The editable picture and text records of a template page, and their stored form.
#pragma once

#include <string>

class CArchiveReader;
class CArchiveWriter;

// One editable picture: the parent element's HTML as found, its paths and links as found and
// now, the source text as written in the page and the picture's index among the page's IMGs.
struct IMG_STU {
    std::string m_strHtml;
    std::string m_strOldPath;
    std::string m_strNewPath;
    std::string m_strOldLink;
    std::string m_strNewLink;
    std::string m_strSrc;
    int m_nImgIndex = -1;
    int m_nExtra = 0;

    // Six strings, new link first; the integers are not stored.
    void Serialize(CArchiveWriter& ar) const;
    bool Serialize(CArchiveReader& ar);
    static constexpr size_t kMinStoredBytes = 6;
};

// One editable text: the SPAN's inner HTML as found and now, its links, and its index.
struct TEXT_STU {
    std::string m_strOldText;
    std::string m_strNewText;
    std::string m_strOldLink;
    std::string m_strNewLink;
    int m_nSpanIndex = -1;

    void Serialize(CArchiveWriter& ar) const;
    bool Serialize(CArchiveReader& ar);
    static constexpr size_t kMinStoredBytes = 4;
};
