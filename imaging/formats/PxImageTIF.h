// PxImageTIF: reads one page of a TIFF file and writes pictures as TIFF pages through libtiff.
#pragma once

#include "PxImage.h"

struct tiff;

class PxImageTIF : public PxImage {
public:
    PxImageTIF() : PxImage(PXIMAGE_FORMAT_TIF) {}
    ~PxImageTIF() override;
    // A kept write handle belongs to one object only.
    PxImageTIF(const PxImageTIF&) = delete;
    PxImageTIF& operator=(const PxImageTIF&) = delete;

    // Reads the page named by the frame to load; the frame count becomes the number of pages.
    bool Decode(PxFile* file);
    bool Decode(FILE* fp);
    // Writes this picture as one page; with append the file stays open for further pages,
    // which the next write without append (or the destructor) completes.
    bool Encode(PxFile* file, bool append = false);
    bool Encode(FILE* fp, bool append = false);
    // A format id is not an append flag: keeps the dispatch on the one-argument form.
    template <class T>
    bool Encode(PxFile* file, T) = delete;
    // Writes the pictures as the pages of one file.
    bool Encode(PxFile* file, PxImage** images, int count);
    bool Encode(FILE* fp, PxImage** images, int count);

protected:
    bool EncodeBody(struct tiff* tif, bool multipage, int page, int pagecount);

private:
    struct Page;
    bool DecodePage(struct tiff* tif);
    void StoreRgbaRow(const Page& p, const uint32_t* src, uint32_t y);
    bool ReadRgba(struct tiff* tif, const Page& p);
    bool ReadSamples(struct tiff* tif, const Page& p);
    bool SetUpPalette(struct tiff* tif, const Page& p, std::vector<RGBQUAD>& wide);
    void StoreRow(const Page& p, const BYTE* line, long y, const std::vector<RGBQUAD>& wide,
                  std::vector<BYTE>& samples, std::vector<int>& shifts);
    void EvenOutShifts(const std::vector<int>& shifts);
    bool Orient(int orientation);
    void CloseKeptHandle();

    struct tiff* m_tif = nullptr;   // kept open between appended pages
    bool m_bMultiPage = false;
    int m_nPages = 0;
};
