// Octree colour quantizer: clusters are merged deepest-first while the image streams through.
#include "CColorQuantizer.h"

#include <algorithm>

// Reduces a picture's colours to a palette by streaming them into an octree whose leaves are
// clusters of similar colours. AddImage decodes the pixels and hands each to AddColor, which walks
// down one level per colour bit and calls ReduceTree whenever there are too many leaves, so the
// tree stays small whatever the picture's size. BuildPalette averages what the tree holds at that
// time, so it comes after AddImage. The working limit is never below 16 leaves; a smaller request
// is met at the end by joining neighbouring leaves.
CColorQuantizer::CColorQuantizer(UINT nMaxColors, UINT nColorBits)
    : m_nMaxColors(std::max<UINT>(nMaxColors, 16)),
      m_nOutputMaxColors(nMaxColors),
      m_nColorBits(nColorBits > 7 ? 8 : nColorBits)
{
}

CColorQuantizer::~CColorQuantizer()
{
    FreeTree(m_pTree);
}

// The leftmost pixel sits in the highest bits: in a 4-bit row x = 5 is the low half of byte 2, in
// a 1-bit row x = 10 is bit 5 of byte 1.
BYTE CColorQuantizer::ReadDibIndex(const BYTE* pRow, long x, int nBits)
{
    switch (nBits) {
    case 8:
        return pRow[x];
    case 4:
        return (x & 1) ? (pRow[x >> 1] & 0x0F) : (pRow[x >> 1] >> 4);
    default:
        return (pRow[x >> 3] >> (7 - (x & 7))) & 1;
    }
}

bool CColorQuantizer::AddImage(const BITMAPINFOHEADER* pbi)
{
    if (!pbi)
        return false;
    const int nBits = pbi->biBitCount;
    if (nBits != 1 && nBits != 4 && nBits != 8 && nBits != 24)
        return false;

    const long width = pbi->biWidth;
    const long height = pbi->biHeight < 0 ? -long(pbi->biHeight) : long(pbi->biHeight);
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 15 bytes but take 16.
    const size_t stride = ((size_t(width) * nBits + 31) / 32) * 4;
    const RGBQUAD* pPal = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(pbi) + 40);
    // biClrUsed must count the palette entries really stored, since the rows are looked for right
    // behind them; zero is not read as a full palette.
    const BYTE* pBits = reinterpret_cast<const BYTE*>(pbi) + pbi->biSize + pbi->biClrUsed * sizeof(RGBQUAD);
    const UINT nPalette = pbi->biClrUsed;

    for (long y = 0; y < height; y++) {
        const BYTE* pRow = pBits + size_t(y) * stride;
        if (nBits == 24) {
            for (long x = 0; x < width; x++, pRow += 3)
                AddColor(pRow[2], pRow[1], pRow[0], 0);
        } else {
            for (long x = 0; x < width; x++) {
                BYTE idx = ReadDibIndex(pRow, x, nBits);
                // An index past the palette counts as black instead of reading into the pixel
                // rows.
                RGBQUAD c = idx < nPalette ? pPal[idx] : RGBQUAD{0, 0, 0, 0};
                AddColor(c.rgbRed, c.rgbGreen, c.rgbBlue, c.rgbReserved);
            }
        }
    }
    return true;
}

void CColorQuantizer::AddColor(BYTE r, BYTE g, BYTE b, BYTE a)
{
    Node** ppNode = &m_pTree;
    for (UINT level = 0;; level++) {
        Node* pNode = *ppNode;
        if (!pNode) {
            pNode = *ppNode = new Node;
            if (level == m_nColorBits) {
                pNode->bIsLeaf = true;
                m_nLeafCount++;
            } else {
                // Inner nodes are listed by level so that ReduceTree finds the deepest one without
                // searching the tree.
                pNode->pNext = m_pReducibleNodes[level];
                m_pReducibleNodes[level] = pNode;
            }
        }
        // A leaf can lie above the last level, where ReduceTree has merged its children; the walk
        // ends there.
        if (pNode->bIsLeaf) {
            pNode->nPixelCount++;
            pNode->nRedSum += r;
            pNode->nGreenSum += g;
            pNode->nBlueSum += b;
            pNode->nAlphaSum += a;
            break;
        }
        const int shift = 7 - int(level);
        // One bit of each channel picks the child: at level 0 the colour (200, 100, 50) has top
        // bits 1, 0, 0 and goes to child 4.
        const int child = (((r >> shift) & 1) << 2) | (((g >> shift) & 1) << 1) | ((b >> shift) & 1);
        ppNode = &pNode->pChild[child];
    }
    // One merge may not be enough: a node with a single child becomes a leaf without lowering the
    // count.
    while (m_nLeafCount > m_nMaxColors)
        ReduceTree();
}

void CColorQuantizer::ReduceTree()
{
    if (m_nColorBits == 0)
        return;
    // The children of a node on the deepest listed level are all leaves, as an inner child would
    // be listed one level further down. Their sums are therefore complete.
    int level = int(m_nColorBits) - 1;
    while (!m_pReducibleNodes[level] && level > 0)
        level--;
    Node* pNode = m_pReducibleNodes[level];
    if (!pNode)
        return;
    m_pReducibleNodes[level] = pNode->pNext;

    uint64_t red = 0, green = 0, blue = 0, alpha = 0;
    UINT nChildren = 0;
    for (Node*& pChild : pNode->pChild) {
        if (!pChild)
            continue;
        pNode->nPixelCount += pChild->nPixelCount;
        red += pChild->nRedSum;
        green += pChild->nGreenSum;
        blue += pChild->nBlueSum;
        alpha += pChild->nAlphaSum;
        delete pChild;
        pChild = nullptr;
        nChildren++;
    }
    pNode->bIsLeaf = true;
    pNode->nRedSum = red;
    pNode->nGreenSum = green;
    pNode->nBlueSum = blue;
    pNode->nAlphaSum = alpha;
    // The children go and their parent becomes a leaf: three children lower the count by two.
    m_nLeafCount -= nChildren - 1;
}

void CColorQuantizer::CollectLeaves(const Node* pNode, RGBQUAD* pPal, UINT& nIndex, UINT* pCounts)
{
    if (!pNode)
        return;
    if (pNode->bIsLeaf) {
        const uint64_t n = pNode->nPixelCount ? pNode->nPixelCount : 1;
        pPal[nIndex].rgbRed = BYTE(pNode->nRedSum / n);
        pPal[nIndex].rgbGreen = BYTE(pNode->nGreenSum / n);
        pPal[nIndex].rgbBlue = BYTE(pNode->nBlueSum / n);
        pPal[nIndex].rgbReserved = BYTE(pNode->nAlphaSum / n);
        if (pCounts)
            pCounts[nIndex] = pNode->nPixelCount;
        nIndex++;
        return;
    }
    for (const Node* pChild : pNode->pChild)
        CollectLeaves(pChild, pPal, nIndex, pCounts);
}

void CColorQuantizer::BuildPalette(RGBQUAD* pPal) const
{
    if (!pPal)
        return;
    UINT nIndex = 0;
    // From 16 colours up the working limit equals the request, so the leaves fit the caller's
    // palette.
    if (m_nOutputMaxColors >= 16) {
        CollectLeaves(m_pTree, pPal, nIndex, nullptr);
        return;
    }

    RGBQUAD work[16] = {};
    UINT counts[16] = {};
    CollectLeaves(m_pTree, work, nIndex, counts);
    const UINT n = nIndex;
    const UINT r = m_nOutputMaxColors;
    if (r >= n) {
        std::copy(work, work + n, pPal);
        return;
    }
    for (UINT k = 0; k < r; k++) {
        uint64_t sum[4] = {}, total = 0;
        // Splits the leaves, in tree order, into r runs weighted by pixel count: 10 leaves for 4
        // colours give runs starting at 0, 2, 5 and 7.
        for (UINT i = k * n / r; i < (k + 1) * n / r; i++) {
            sum[0] += uint64_t(work[i].rgbBlue) * counts[i];
            sum[1] += uint64_t(work[i].rgbGreen) * counts[i];
            sum[2] += uint64_t(work[i].rgbRed) * counts[i];
            sum[3] += uint64_t(work[i].rgbReserved) * counts[i];
            total += counts[i];
        }
        if (total == 0)
            continue;
        pPal[k] = RGBQUAD{BYTE(sum[0] / total), BYTE(sum[1] / total), BYTE(sum[2] / total),
                          BYTE(sum[3] / total)};
    }
}

void CColorQuantizer::FreeTree(Node*& pNode)
{
    if (!pNode)
        return;
    for (Node*& pChild : pNode->pChild)
        FreeTree(pChild);
    delete pNode;
    pNode = nullptr;
}
