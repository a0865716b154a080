// The EXIF reader and writer of the JPEG class: walks the marker sections of a JPEG stream,
// parses the EXIF block and the comment into a PxExifSummary, and writes kept sections back.
#pragma once

#include "PxImageJPG.h"

#include <cstdint>

constexpr int EXIF_PARSE_BLOCK = 1;
constexpr int EXIF_KEEP_IMAGE = 2;
constexpr int SECTION_IMAGE_DATA = 0x123;
constexpr int EXIF_MAX_SECTIONS = 20;

class PxImageJPG::PxExifInfo {
public:
    struct Section {
        BYTE* Data;        // malloc'ed: the big-endian length field, then the body
        int Type;          // marker code, or SECTION_IMAGE_DATA
        unsigned Size;     // the length field's value (or the byte count of the image data)
    };

    explicit PxExifInfo(PxExifSummary* info = nullptr);
    ~PxExifInfo();
    PxExifInfo(const PxExifInfo&) = delete;
    PxExifInfo& operator=(const PxExifInfo&) = delete;

    bool DecodeExif(PxFile* hFile, int nReadMode = EXIF_PARSE_BLOCK);
    bool EncodeExif(PxFile* hFile);
    void DiscardNonExifSections();
    Section* FindSectionByType(int nType);

    const char* GetLastError() const { return m_szLastError; }
    int GetSectionCount() const { return m_nSectionsRead; }

private:
    bool ParseExifBlock(BYTE* pData, unsigned nLength);
    bool ParseExifDirectory(BYTE* pBase, unsigned nLength, uint64_t nStart, int nNesting);
    void ParseEntry(BYTE* pBase, unsigned nLength, BYTE* pValue, unsigned nTag, int nFormat,
                    uint64_t nByteCount, int nNesting, bool& bOk);
    void ProcessComment(const BYTE* pData, unsigned nLength);
    void ProcessUserComment(BYTE* pValue, uint64_t nByteCount);
    void ProcessSOFn(const BYTE* pData, unsigned nLength, int nMarker);
    bool ReadRestOfStream(PxFile* hFile);
    bool Fail(const char* pszText);
    void FreeSections();

    double ConvertAnyFormat(const BYTE* pValue, int nFormat, uint64_t nByteCount) const;
    int Get16s(const BYTE* p) const;
    unsigned Get16u(const BYTE* p) const;
    int Get32s(const BYTE* p) const;
    unsigned Get32u(const BYTE* p) const;

    PxExifSummary* m_pInfo;
    char m_szLastError[256] = {};
    int m_nExifImageWidth = 0;
    int m_nMotorolaOrder = 0;
    Section m_Sections[EXIF_MAX_SECTIONS] = {};
    int m_nSectionsRead = 0;
    int m_nDirectories = 0;
    // Set while walking the directories linked after the picture's own one (the thumbnail's):
    // their resolution describes the thumbnail, not the picture.
    bool m_bLinkedDirectory = false;
    bool m_bFreeInfo = false;
};
