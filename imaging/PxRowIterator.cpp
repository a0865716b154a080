// PxRowIterator: row and column cursor over an image's pixel rows.
#include "PxImage.h"

#include <cstring>

namespace {

// The bottom pixel of column x and the bytes of a pixel; false when the image has no such
// column or packs several pixels into a byte.
bool ColumnStart(PxImage* img, long x, BYTE*& p, DWORD& bytes)
{
    if (!img || !img->IsValid() || img->GetBpp() < 8 || x < 0 || x >= long(img->GetWidth()))
        return false;
    // Below 8 bits this division would give 0, so the check above has to come first. For 24 bits,
    // bytes is 3 and column 5 starts 15 bytes into the bottom row.
    bytes = img->GetBpp() / 8u;
    p = img->GetBits(0) + size_t(x) * bytes;
    return true;
}

}  // namespace

PxRowIterator::PxRowIterator(PxImage* image) : m_pImage(image)
{
    Reset();
}

void PxRowIterator::Reset()
{
    // The row pointer is cached, so call this again once the image's pixel storage has been
    // replaced.
    m_X = m_Y = 0;
    m_pRow = m_pImage ? m_pImage->GetBits(0) : nullptr;
}

BYTE* PxRowIterator::GetRow(long n)
{
    if (!m_pImage || !m_pImage->IsValid())
        return m_pRow;
    long h = long(m_pImage->GetHeight());
    // n equal to the height is accepted, so the pointer may stand past the last row; StoreRow and
    // LoadRow check m_Y before they copy.
    if (n >= 0 && n <= h) {
        m_Y = n;
        m_pRow = m_pImage->GetBits(0) + size_t(n) * m_pImage->GetRowSize();
    }
    return m_pRow;
}

bool PxRowIterator::GetColumn(BYTE* buffer, long x)
{
    BYTE* p;
    DWORD bytes;
    if (!buffer || !ColumnStart(m_pImage, x, p, bytes))
        return false;
    // The buffer must hold height times bytes: 300 for a 24-bit image 100 rows high.
    const DWORD h = m_pImage->GetHeight(), row = m_pImage->GetRowSize();
    for (DWORD y = 0; y < h; ++y, p += row, buffer += bytes)
        memcpy(buffer, p, bytes);
    return true;
}

bool PxRowIterator::SetColumn(const BYTE* buffer, long x)
{
    BYTE* p;
    DWORD bytes;
    if (!buffer || !ColumnStart(m_pImage, x, p, bytes))
        return false;
    const DWORD h = m_pImage->GetHeight(), row = m_pImage->GetRowSize();
    for (DWORD y = 0; y < h; ++y, p += row, buffer += bytes)
        memcpy(p, buffer, bytes);
    return true;
}

void PxRowIterator::StartAtTop()
{
    // An empty image leaves the cursor where it is.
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
    // Stops at the last row, though GetRow would accept one more: with height 10, row 9 returns
    // false and stays current.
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
    // With the default count, src must supply a full GetRowSize() bytes.
    if (count < 0 || count > row)
        count = row;
    memcpy(m_pRow, src, size_t(count));
}

void PxRowIterator::LoadRow(BYTE* dst, long count)
{
    // Unlike in StoreRow, a negative count copies nothing here.
    if (!m_pRow || !dst || count <= 0 || !m_pImage || m_Y >= long(m_pImage->GetHeight()))
        return;
    long row = long(m_pImage->GetRowSize());
    if (count > row)
        count = row;
    memcpy(dst, m_pRow, size_t(count));
}
