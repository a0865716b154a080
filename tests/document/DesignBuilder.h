// A layered design with every attribute away from its default, and a deep comparison of two
// designs, for the serializer and document tests.
#pragma once

#include "PxImage.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>

// Builds a test design with varied pixels, text, frame geometry, paths and nested layers, and
// checks a second design against it piece by piece. BuildFullDesign fills the root, then appends
// its layers in a fixed order that the layer numbers set at its end rely on; small helpers supply
// the blocks used more than once. ExpectSameDesign walks two such trees in step, going down into
// sub-images and layers, and names the place of each mismatch by its path.
inline void FillPattern(PxImage& img, int seed)
{
    // The BYTE casts wrap at 256, and the seed shifts blue and green only: with seed 5, pixel (2,
    // 1) gets blue 19, green 18 and red 3.
    for (DWORD y = 0; y < img.GetHeight(); y++)
        for (DWORD x = 0; x < img.GetWidth(); x++)
            img.SetPixelColor(long(x), long(y),
                              RGBQUAD{BYTE(x * 7 + seed), BYTE(y * 13 + seed), BYTE(x ^ y), 0});
}

inline void SetTextBlock(PxImage& img, const char* text)
{
    PxTextInfo* t = img.GetTextInfo();
    // ExpectSameDesign compares this struct as raw bytes from nRot on, so padding and members not
    // set below must hold known values too.
    std::memset(t, 0, sizeof *t);
    // The copy has no length check: the text and its terminator must fit the array.
    std::strcpy(t->text, text);
    t->nRot = -15;
    t->nLineHeight = 3;
    t->nTextJ = 2;
    t->crYY = 0x112233;
    t->crBorder = 0x445566;
    t->nAlpha = 200;
    t->nYYOffset = 4;
    t->nYYX = -1;
    t->nYYY = 1;
    t->nBorder = 2;
    t->lfont.lfHeight = -48;
    t->lfont.lfWeight = 700;
    t->lfont.lfItalic = 1;
    t->lfont.lfUnderline = 1;
    t->lfont.lfCharSet = 134;
    t->lfont.lfQuality = 2;
    std::strcpy(t->lfont.lfFaceName, "文泉驿正黑");
    t->fcolor = 0xA0FFFF;
    t->align = 2;
    t->flag = 1;
    t->opaque = 1;
    t->bcolor = 0xA05000;
    t->b_opacity = 0.25f;
    t->b_outline = 1;
    t->b_round = 20;
}

inline void SetFrameBlock(PxImage& img)
{
    PxFrameGeometry& g = img.GetFrameGeometry();
    // Each rectangle takes the next four numbers, {1, 2, 3, 4} up to {33, 34, 35, 36}, so no two
    // edges share a value and a swapped edge or rectangle shows.
    LONG v = 1;
    for (RECT* r : {&g.rcTopLeft, &g.rcTopRight, &g.rcBottomLeft, &g.rcBottomRight, &g.rcInset,
                    &g.rcLeft, &g.rcRight, &g.rcTop, &g.rcBottom}) {
        *r = RECT{v, v + 1, v + 2, v + 3};
        v += 4;
    }
    img.SetFrameKind(PXFRAME_ATTACHED);
}

// Attaches a photo frame as the layer's owned sub-image. The library has no call for it yet
// (the frame job attaches frames itself), so the test reaches the member the way a derived
// class may name it.
struct SubImageAccess : PxImage {
    // Access is checked where the member is named, here, and the result is a pointer to a member
    // of PxImage itself. It therefore works on plain PxImage objects, and no SubImageAccess is
    // ever made.
    static constexpr PxImage* PxImage::*member = &SubImageAccess::m_pSubImage;
    static constexpr BYTE PxImage::*frameOutside = &SubImageAccess::m_bFrameOutside;
};

inline PxImage* AddLayer(PxImage& container)
{
    container.LayerCreate(-1);
    return container.GetLayer(-1);
}

// A photo frame: no pixels of its own, eight pieces drawn clockwise from the top-left corner.
inline PxImage* MakeFramePieces()
{
    // The caller takes over this raw pointer; BuildFullDesign hands it to the frame layer.
    auto* frame = new PxImage();
    frame->ResizeHeader(37, 23);
    for (int i = 0; i < 8; i++) {
        PxImage* piece = AddLayer(*frame);
        // The copy gives the layer its size, which FillPattern reads for its loops, so it has to
        // come first. Widths run from 6 to 13, which tells the pieces apart by size as well.
        piece->Copy(PxImage(6 + i, 5, 24));
        FillPattern(*piece, 40 * i);
        piece->AlphaCreate(BYTE(100 + i));
        piece->SetLeftTop(i * 4, i * 2, 0, 0);
    }
    return frame;
}

// A layered design with every attribute a file keeps away from its default: the background
// with alpha and a selection, a photo layer with a nested layer, a palette layer, a text layer
// the frame layer with its eight pieces and a placeholder.
inline std::unique_ptr<PxImage> BuildFullDesign()
{
    auto root = std::make_unique<PxImage>(37, 23, 24, PXIMAGE_FORMAT_PNG);
    FillPattern(*root, 5);
    root->AlphaCreate(180);
    // One pixel differs from the even fill, so a plane merely refilled with 180 does not compare
    // equal.
    root->AlphaSet(3, 4, 17);
    root->SelectionAddRect(RECT{2, 20, 30, 3});
    root->SetXDPI(300);
    root->SetYDPI(72);
    root->SetTransIndex(-1);
    root->SetTransColor(RGBQUAD{1, 2, 3, 0});
    root->SetJpegQuality(77);
    root->SetFrameDelay(12);
    root->SetDisposalMethod(2);
    root->SetAlphaMax(240);
    root->SetLeftTop(-5, 7, 40, 30);
    root->SetImageAlpha(33);
    root->SetYYAlpha(99);
    root->SetLineColor(0x123456);
    root->SetFillColor(0x654321);
    SetTextBlock(*root, "个性你的相片；\r\n生活因而精彩。");
    SetFrameBlock(*root);

    PxImage* photo = AddLayer(*root);
    photo->Copy(PxImage(19, 11, 24, PXIMAGE_FORMAT_JPG));
    FillPattern(*photo, 9);
    photo->AlphaCreate(255);
    photo->AlphaSet(0, 0, 0);
    photo->SelectionAddRect(RECT{1, 1, 5, 5});
    photo->SetLeftTop(3, 4, 38, 22);
    photo->SetImageAlpha(40);
    photo->CreateShadow(3, 60, 4, 7, 0x202020);
    POINT clip[3] = {{1, 1}, {30, 2}, {12, 20}};
    photo->SetPathPoints(clip, 3);
    photo->SetPathType(PXPATH_POLYGON);
    // A layer within a layer takes the comparison two levels down; its mismatches are reported
    // under "root/0/0".
    PxImage* nested = AddLayer(*photo);
    nested->Copy(PxImage(4, 3, 24));
    FillPattern(*nested, 77);

    PxImage* indexed = AddLayer(*root);
    indexed->Copy(PxImage(9, 7, 8, PXIMAGE_FORMAT_GIF));
    for (int i = 0; i < 256; i++)
        indexed->SetPaletteColor(BYTE(i), BYTE(i), BYTE(255 - i), BYTE(i / 2), BYTE(i & 1));
    // With y below 9, x * 9 + y is different for each of the 63 pixels and runs from 0 to 78. The
    // transparent index 5 set below occurs once, at (0, 5).
    for (long y = 0; y < 7; y++)
        for (long x = 0; x < 9; x++)
            indexed->SetPixelIndex(x, y, BYTE(x * 9 + y));
    indexed->SetTransIndex(5);
    indexed->AlphaPaletteEnable(true);
    indexed->SetLeftTop(20, 1, 0, 0);

    PxImage* text = AddLayer(*root);
    SetTextBlock(*text, "新品上市");
    text->SetLeftTop(10, 12, 0, 0);

    PxImage* frame = AddLayer(*root);
    frame->ResizeHeader(37, 23);
    SetFrameBlock(*frame);
    // The layer owns the pieces from here on. Plain assignment frees nothing, so this suits only a
    // layer that has no sub-image yet.
    frame->*SubImageAccess::member = MakeFramePieces();
    frame->*SubImageAccess::frameOutside = 1;

    PxImage* placeholder = AddLayer(*root);
    POINT box[2] = {{4, 5}, {30, 20}};
    placeholder->SetPathPoints(box, 2);
    placeholder->SetPathType(PXPATH_ROUNDRECT);
    placeholder->SetCornerRadius(7);
    placeholder->SetLineColor(0x0347AC);

    // Layers count from 0 in the order added above: photo, indexed, text, frame, placeholder. The
    // nested layer belongs to the photo and does not count, so a layer inserted earlier would
    // shift both numbers.
    root->SetFrameLayer(3);
    root->SetSelLayerID(1);
    // 0.75 is exact in binary, so it passes through float or double unchanged and can be compared
    // with EXPECT_EQ.
    root->SetShowZoom(0.75);
    return root;
}

// ASSERT guards what later reads depend on, such as sizes and the presence of buffers; EXPECT lets
// the remaining attributes be reported together. A failed ASSERT leaves only the current call, so
// the caller still goes on to the next layers.
inline void ExpectSameDesign(const PxImage& a, const PxImage& b, const std::string& where = "root")
{
    SCOPED_TRACE(where);
    ASSERT_EQ(a.GetWidth(), b.GetWidth());
    ASSERT_EQ(a.GetHeight(), b.GetHeight());
    EXPECT_EQ(a.GetBpp(), b.GetBpp());
    EXPECT_EQ(a.GetType(), b.GetType());
    ASSERT_EQ(a.IsValid(), b.IsValid());
    if (a.IsValid()) {
        EXPECT_EQ(std::memcmp(a.GetDIB(), b.GetDIB(), a.GetSize()), 0);
    }
    // Alpha and selection hold one byte per pixel, 851 for the 37 x 23 root. The size comes from a
    // alone, which is why the dimensions were asserted equal first.
    size_t area = size_t(a.GetWidth()) * a.GetHeight();
    ASSERT_EQ(a.AlphaIsValid(), b.AlphaIsValid());
    if (a.AlphaIsValid()) {
        EXPECT_EQ(std::memcmp(a.AlphaGetPointer(), b.AlphaGetPointer(), area), 0);
    }
    ASSERT_EQ(a.SelectionIsValid(), b.SelectionIsValid());
    if (a.SelectionIsValid()) {
        EXPECT_EQ(std::memcmp(a.SelectionGetPointer(), b.SelectionGetPointer(), area), 0);
    }
    ASSERT_EQ(a.YYMaskGetPointer() != nullptr, b.YYMaskGetPointer() != nullptr);
    if (a.YYMaskGetPointer()) {
        ASSERT_EQ(a.YYMaskGetMargin(), b.YYMaskGetMargin());
        // The mask reaches past the picture by the margin on every side: a 19 x 11 layer with a
        // margin of 3 would have 25 x 17 = 425 bytes.
        size_t m = size_t(a.YYMaskGetMargin());
        size_t size = (a.GetWidth() + 2 * m) * (a.GetHeight() + 2 * m);
        EXPECT_EQ(std::memcmp(a.YYMaskGetPointer(), b.YYMaskGetPointer(), size), 0);
    }
    const PxImageInfo& ia = a.GetInfo();
    const PxImageInfo& ib = b.GetInfo();
    RECT boxA, boxB;
    a.SelectionGetBox(boxA);
    b.SelectionGetBox(boxB);
    EXPECT_EQ(std::memcmp(&boxA, &boxB, sizeof boxA), 0);
    EXPECT_EQ(ia.nBkgndIndex, ib.nBkgndIndex);
    // RGBQUAD has no equality operator, so its four bytes are compared, the reserved one included.
    EXPECT_EQ(std::memcmp(&ia.nBkgndColor, &ib.nBkgndColor, 4), 0);
    EXPECT_EQ(ia.fQuality, ib.fQuality);
    EXPECT_EQ(ia.dwFrameDelay, ib.dwFrameDelay);
    EXPECT_EQ(ia.xDPI, ib.xDPI);
    EXPECT_EQ(ia.yDPI, ib.yDPI);
    EXPECT_EQ(ia.nAlphaMax, ib.nAlphaMax);
    EXPECT_EQ(ia.dispmeth, ib.dispmeth);
    EXPECT_EQ(ia.nLeft, ib.nLeft);
    EXPECT_EQ(ia.nTop, ib.nTop);
    EXPECT_EQ(ia.nShowWidth, ib.nShowWidth);
    EXPECT_EQ(ia.nShowHeight, ib.nShowHeight);
    EXPECT_EQ(ia.nFrameLayer, ib.nFrameLayer);
    EXPECT_EQ(ia.nSelLayer, ib.nSelLayer);
    EXPECT_EQ(ia.fShowZoom, ib.fShowZoom);
    EXPECT_EQ(ia.nImageAlpha, ib.nImageAlpha);
    EXPECT_EQ(ia.bYYEnabled, ib.bYYEnabled);
    EXPECT_EQ(ia.nYYType, ib.nYYType);
    EXPECT_EQ(ia.nYYAlpha, ib.nYYAlpha);
    EXPECT_EQ(ia.nYYSize, ib.nYYSize);
    EXPECT_EQ(ia.nYYPos, ib.nYYPos);
    EXPECT_EQ(ia.crYY, ib.crYY);
    EXPECT_EQ(ia.crLine, ib.crLine);
    EXPECT_EQ(ia.crFill, ib.crFill);
    const PxTextInfo* ta = a.GetTextInfo();
    const PxTextInfo* tb = b.GetTextInfo();
    // As a string, so bytes after the terminator do not count.
    EXPECT_STREQ(ta->text, tb->text);
    // Covers all members from nRot to the end of the struct, padding included; a member placed
    // before nRot would go unchecked.
    EXPECT_EQ(std::memcmp(&ta->nRot, &tb->nRot, sizeof(PxTextInfo) - offsetof(PxTextInfo, nRot)), 0);
    EXPECT_EQ(a.GetFrameKind(), b.GetFrameKind());
    EXPECT_EQ(a.*SubImageAccess::frameOutside, b.*SubImageAccess::frameOutside);
    EXPECT_EQ(a.GetPathType(), b.GetPathType());
    EXPECT_EQ(a.GetCornerRadius(), b.GetCornerRadius());
    ASSERT_EQ(a.GetPathPointCount(), b.GetPathPointCount());
    EXPECT_EQ(std::memcmp(a.GetPathPoints(), b.GetPathPoints(), sizeof(POINT) * a.GetPathPointCount()), 0);
    EXPECT_EQ(std::memcmp(&const_cast<PxImage&>(a).GetFrameGeometry(),
                          &const_cast<PxImage&>(b).GetFrameGeometry(), sizeof(PxFrameGeometry)),
              0);
    ASSERT_EQ(a.GetSubImage() != nullptr, b.GetSubImage() != nullptr);
    if (a.GetSubImage())
        ExpectSameDesign(*a.GetSubImage(), *b.GetSubImage(), where + "/frame");
    ASSERT_EQ(a.GetNumLayers(), b.GetNumLayers());
    for (long i = 0; i < a.GetNumLayers(); i++) {
        // Only b's parent links are checked, so the design under test goes second.
        EXPECT_EQ(b.GetLayer(i)->GetParent(), &b);
        ExpectSameDesign(*a.GetLayer(i), *b.GetLayer(i), where + "/" + std::to_string(i));
    }
}
