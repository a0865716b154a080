// Where a resource chosen in the materials pane is fetched from and stored.
#include "CLeftHtmlView.h"

#include "PageCharset.h"

#include <gtest/gtest.h>
#include <iconv.h>

namespace {

const std::string kRoot = "http://site.test/";
const std::string kApp = "/data/";

struct ResourceCase {
    int kind;
    std::string chosen;
    bool ok;
    std::string address, file, list;
};

} // namespace

TEST(MaterialsPane, ChosenResourcesResolveIntoTheKindsFolder)
{
    const ResourceCase cases[] = {
        {0, "x.jpg", true, kRoot + "ioframe/x.jpg", kApp + "ioframe/x.jpg", kApp + "ioframe/x.jpg"},
        {0, "/x.jpg", true, kRoot + "ioframe/x.jpg", kApp + "ioframe/x.jpg", kApp + "ioframe/x.jpg"},
        // A full site address keeps its path below the kind's folder; names keep their case.
        {4, kRoot + "a/B.jpg", true, kRoot + "a/B.jpg", kApp + "bg/a/B.jpg", kApp + "bg/a/B.jpg"},
        {4, "HTTP://SITE.TEST/a/b.jpg", true, "HTTP://SITE.TEST/a/b.jpg", kApp + "bg/a/b.jpg", kApp + "bg/a/b.jpg"},
        // Lists (kinds 3 and 9): the first entry is the file, every entry is downloaded.
        {9, kRoot + "m/1.jpg," + kRoot + "m/2.jpg", true, kRoot + "m/1.jpg", kApp + "mb/m/1.jpg",
         kApp + "mb/m/1.jpg," + kApp + "mb/m/2.jpg"},
        // Another kind reads the comma as part of one name.
        {2, "a,b.png", true, kRoot + "ism/a,b.png", kApp + "ism/a,b.png", kApp + "ism/a,b.png"},
        // A page cannot lead a file out of its folder.
        {2, "../../etc/x.png", false, "", "", ""},
        {9, "m/1.jpg," + kRoot + "../x.jpg", false, "", "", ""},
        {5, "..", false, "", "", ""},
        {2, "", false, "", "", ""},
    };
    for (const ResourceCase& c : cases) {
        CLeftHtmlView::Resource resource;
        bool ok = CLeftHtmlView::ResolveResource(c.kind, c.chosen, kRoot, kApp, resource);
        EXPECT_EQ(ok, c.ok) << c.chosen;
        if (!ok || !c.ok)
            continue;
        EXPECT_EQ(resource.address, c.address) << c.chosen;
        EXPECT_EQ(resource.file, c.file) << c.chosen;
        EXPECT_EQ(resource.list, c.list) << c.chosen;
    }
    CLeftHtmlView::Resource list;
    ASSERT_TRUE(CLeftHtmlView::ResolveResource(3, "a.png,b.png", kRoot, kApp, list));
    ASSERT_EQ(list.downloads.size(), 2u);
    EXPECT_EQ(list.downloads[1].first, kRoot + "imh/b.png");
    EXPECT_EQ(list.downloads[1].second, kApp + "imh/b.png");
}

TEST(MaterialsPane, MirroredPagesPointAtTheirSavedPictures)
{
    const std::string page = "<a href=\"getpic\"><img src=\"" + kRoot + "pics/a.jpg\"></a>"
                             "<img src=\"" + kRoot + "pics/a.jpg\"><img src=\"/tvcrs/bg/b.jpg\">"
                             "<a href=\"getpic\"><img src=\"http://elsewhere.test/c.jpg\"></a>"
                             "<a href=\"getpic\"><img src=\"" + kRoot + "../up.jpg\"></a>";
    std::vector<std::pair<std::string, std::string>> pictures;
    std::string out = CLeftHtmlView::RewriteMirroredPage(page, 2, kRoot, kApp, pictures);
    EXPECT_EQ(out, "<a href=\"getpic\"><img src=\"../../pics/a.jpg\"></a>"
                   "<img src=\"../../pics/a.jpg\"><img src=\"../../bg/b.jpg\">"
                   "<a href=\"getpic\"><img src=\"http://elsewhere.test/c.jpg\"></a>"
                   "<a href=\"getpic\"><img src=\"" + kRoot + "../up.jpg\"></a>");
    // Only the site's own pictures are fetched, and only into the data folder.
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].first, kRoot + "pics/a.jpg");
    EXPECT_EQ(pictures[0].second, kApp + "pics/a.jpg");
}

namespace {

// The text of bytes read in a charset, as a browser reading the saved file would get it.
std::string ReadAs(const std::string& bytes, const std::string& charset)
{
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == iconv_t(-1))
        return "(no such charset: " + charset + ")";
    std::string in = bytes, out(bytes.size() * 4 + 16, '\0');
    char* from = in.data();
    char* to = out.data();
    size_t left = in.size(), room = out.size();
    size_t done = iconv(cd, &from, &left, &to, &room);
    iconv_close(cd);
    return done == size_t(-1) ? "(not " + charset + ")" : out.substr(0, out.size() - room);
}

} // namespace

// A mirrored page read back offline by what it declares gives its words: a page declaring GBK
// is written in GBK, an undeclared one (whatever the site sent it in) says it is UTF-8.
TEST(MaterialsPane, MirroredCopiesAreWrittenInTheCharsetTheyDeclare)
{
    const std::string pages[] = {
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\"><title>网络背景</title>"
        "</head><body>网络背景 相框</body></html>",
        "<html><head><title>简易相框</title></head><body>简易相框</body></html>",
        "<html lang=\"zh\"><head id=\"h\"></head><body>前景</body></html>",
        "<html><head><meta charset=\"utf-8\"></head><body>前景</body></html>",
    };
    for (const std::string& page : pages) {
        std::string copy = CLeftHtmlView::MirrorCopyBytes(page);
        std::string declared = PageCharset::Declared(copy);
        ASSERT_FALSE(declared.empty()) << page;
        EXPECT_EQ(ReadAs(copy, declared), page.find("charset") == std::string::npos
                                              ? std::string(page).insert(page.find('>', page.find("<head")) + 1,
                                                                         "<meta charset=\"utf-8\">")
                                              : page)
            << page;
    }
    EXPECT_EQ(CLeftHtmlView::MirrorCopyBytes(pages[0]).find("网络背景"), std::string::npos) << "not left in UTF-8";
}
