// PxRowIterator: a row and column cursor over the pixel rows of one image (rows bottom-up).
#pragma once

#include "WinTypes.h"

class PxImage;

class PxRowIterator {
public:
    explicit PxRowIterator(PxImage* image);

    // Makes row n current for 0 <= n <= height (height points just past the rows); other
    // values leave the cursor as it was. Returns the current row pointer.
    BYTE* GetRow(long n);
    BYTE* GetRow() const { return m_pRow; }
    long GetY() const { return m_Y; }
    void Reset();
    // Copies column x of every row (bottom row first) into / out of a contiguous buffer;
    // only for 8 bits per pixel and more.
    bool GetColumn(BYTE* buffer, long x);
    bool SetColumn(const BYTE* buffer, long x);
    void StartAtTop();
    // One row lower; false once the row would go below 0.
    bool NextRowDown();
    bool NextRowUp();
    // Copies into the current row at most a row's bytes; a negative count means the whole row.
    void StoreRow(const BYTE* src, long count = -1);
    void LoadRow(BYTE* dst, long count);

private:
    long m_X = 0;
    long m_Y = 0;
    long m_dX = 0;
    long m_dY = 0;
    BYTE* m_pRow = nullptr;
    PxImage* m_pImage;
};
