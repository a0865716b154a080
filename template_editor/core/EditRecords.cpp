// Stored order of the records' strings.
#include "EditRecords.h"

#include "TemplateArchive.h"

// Stores the strings of each record one after another without field names, so the order in a
// writing list must match that of its reading list. Reading stops at the first string that fails,
// leaving the earlier fields filled and the integers untouched.
void IMG_STU::Serialize(CArchiveWriter& ar) const
{
    for (const std::string* s : {&m_strNewLink, &m_strNewPath, &m_strOldLink, &m_strOldPath, &m_strHtml, &m_strSrc})
        ar.WriteString(*s);
}

bool IMG_STU::Serialize(CArchiveReader& ar)
{
    for (std::string* s : {&m_strNewLink, &m_strNewPath, &m_strOldLink, &m_strOldPath, &m_strHtml, &m_strSrc})
        if (!ar.ReadString(*s))
            return false;
    return true;
}

void TEXT_STU::Serialize(CArchiveWriter& ar) const
{
    for (const std::string* s : {&m_strNewLink, &m_strNewText, &m_strOldLink, &m_strOldText})
        ar.WriteString(*s);
}

bool TEXT_STU::Serialize(CArchiveReader& ar)
{
    // Even an empty string takes one length byte, which is where the minimum of four bytes per
    // text record comes from.
    for (std::string* s : {&m_strNewLink, &m_strNewText, &m_strOldLink, &m_strOldText})
        if (!ar.ReadString(*s))
            return false;
    return true;
}
