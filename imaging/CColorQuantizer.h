// Octree colour quantizer: streams the pixels of a packed bitmap into a bounded tree of
// colour clusters and writes a palette of the clusters' average colours.
#pragma once

#include "WinTypes.h"

#include <cstdint>

class CColorQuantizer {
public:
    CColorQuantizer(UINT nMaxColors, UINT nColorBits);
    virtual ~CColorQuantizer();

    CColorQuantizer(const CColorQuantizer&) = delete;
    CColorQuantizer& operator=(const CColorQuantizer&) = delete;

    // Adds every pixel of a packed DIB (header, palette, rows bottom-up). False, adding
    // nothing, for bit counts other than 1, 4, 8 and 24.
    bool AddImage(const BITMAPINFOHEADER* pbi);
    // Writes the cluster colours; room for the requested number of colours, zeroed by the caller.
    void BuildPalette(RGBQUAD* pPal) const;

    UINT GetLeafCount() const { return m_nLeafCount; }

private:
    struct Node {
        bool bIsLeaf = false;
        UINT nPixelCount = 0;
        // 64-bit sums: a large flat area would overflow 32 bits (17 million pixels of 255).
        uint64_t nRedSum = 0;
        uint64_t nGreenSum = 0;
        uint64_t nBlueSum = 0;
        uint64_t nAlphaSum = 0;
        Node* pChild[8] = {};
        Node* pNext = nullptr;
    };

    static constexpr int kMaxLevels = 9;

    void AddColor(BYTE r, BYTE g, BYTE b, BYTE a);
    void ReduceTree();
    static void CollectLeaves(const Node* pNode, RGBQUAD* pPal, UINT& nIndex, UINT* pCounts);
    static void FreeTree(Node*& pNode);
    static BYTE ReadDibIndex(const BYTE* pRow, long x, int nBits);

    Node* m_pTree = nullptr;
    UINT m_nLeafCount = 0;
    Node* m_pReducibleNodes[kMaxLevels] = {};
    UINT m_nMaxColors;
    UINT m_nOutputMaxColors;
    UINT m_nColorBits;
};
