// Where a resource chosen in the materials pane is fetched from and stored.
#include "CLeftHtmlView.h"

#include <gtest/gtest.h>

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
