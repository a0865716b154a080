// PxRowIterator: row and column cursor over an image's pixel rows.
#include "PxImage.h"

#include <cstring>

PxRowIterator::PxRowIterator(PxImage* image) : m_pImage(image)
{
    Reset();
}

void PxRowIterator::Reset()
{
    m_X = m_Y = 0;
    m_pRow = m_pImage ? m_pImage->GetBits(0) : nullptr;
}

BYTE* PxRowIterator::GetRow(long n)
{
    if (!m_pImage || !m_pImage->IsValid())
        return m_pRow;
    long h = long(m_pImage->GetHeight());
    if (n >= 0 && n <= h) {
        m_Y = n;
        m_pRow = m_pImage->GetBits(0) + size_t(n) * m_pImage->GetRowSize();
    }
    return m_pRow;
}

bool PxRowIterator::GetColumn(BYTE* buffer, long x)
{
    if (!m_pImage || !m_pImage->IsValid() || !buffer || m_pImage->GetBpp() < 8)
        return false;
    if (x < 0 || x >= long(m_pImage->GetWidth()))
        return false;
    const DWORD bytes = m_pImage->GetBpp() / 8u;
    const DWORD h = m_pImage->GetHeight();
    const DWORD row = m_pImage->GetRowSize();
    const BYTE* p = m_pImage->GetBits(0) + size_t(x) * bytes;
    for (DWORD y = 0; y < h; ++y, p += row, buffer += bytes)
        memcpy(buffer, p, bytes);
    return true;
}

bool PxRowIterator::SetColumn(const BYTE* buffer, long x)
{
    if (!m_pImage || !m_pImage->IsValid() || !buffer || m_pImage->GetBpp() < 8)
        return false;
    if (x < 0 || x >= long(m_pImage->GetWidth()))
        return false;
    const DWORD bytes = m_pImage->GetBpp() / 8u;
    const DWORD h = m_pImage->GetHeight();
    const DWORD row = m_pImage->GetRowSize();
    BYTE* p = m_pImage->GetBits(0) + size_t(x) * bytes;
    for (DWORD y = 0; y < h; ++y, p += row, buffer += bytes)
        memcpy(p, buffer, bytes);
    return true;
}

void PxRowIterator::StartAtTop()
{
    if (m_pImage && m_pImage->GetHeight() > 0)
        GetRow(long(m_pImage->GetHeight()) - 1);
}

bool PxRowIterator::NextRowDown()
{
    if (m_Y <= 0 || !m_pImage || !m_pImage->IsValid())
        return false;
    GetRow(m_Y - 1);
    return true;
}

bool PxRowIterator::NextRowUp()
{
    if (!m_pImage || !m_pImage->IsValid() || m_Y + 1 >= long(m_pImage->GetHeight()))
        return false;
    GetRow(m_Y + 1);
    return true;
}

void PxRowIterator::StoreRow(const BYTE* src, long count)
{
    if (!m_pRow || !src || !m_pImage || m_Y >= long(m_pImage->GetHeight()))
        return;
    long row = long(m_pImage->GetRowSize());
    if (count < 0 || count > row)
        count = row;
    memcpy(m_pRow, src, size_t(count));
}

void PxRowIterator::LoadRow(BYTE* dst, long count)
{
    if (!m_pRow || !dst || count <= 0 || !m_pImage || m_Y >= long(m_pImage->GetHeight()))
        return;
    long row = long(m_pImage->GetRowSize());
    if (count > row)
        count = row;
    memcpy(dst, m_pRow, size_t(count));
}
