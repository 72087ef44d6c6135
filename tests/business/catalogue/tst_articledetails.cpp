// Details pages of articles: files below the "artikel" folder named after the
// article number, found ignoring letter case and extension.
#include "business/catalogue/uartikeldetailsexplorer.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

namespace tst_articledetails {

using namespace pelvaro;
using namespace pelvaro::test;

TEST(ArticleDetails, FilesBelowTheFolderByNumber)
{
    ScratchDir dir;
    dir.write("artikel/110.html", "<p>10x15</p>");
    dir.write("artikel/buecher/FB20.htm", "<p>Buch</p>");
    dir.write("artikel/.hidden.html", "x");
    TArtikelDetailsExplorer details(dir.file("artikel"));
    details.Load();
    EXPECT_TRUE(details.HasDetails("110"));
    EXPECT_TRUE(details.HasDetails("fb20"));
    EXPECT_FALSE(details.HasDetails("111"));
    EXPECT_FALSE(details.HasDetails(""));
    EXPECT_EQ(details.GetDetailsFile("FB20"), dir.file("artikel/buecher/FB20.htm"));
    EXPECT_EQ(details.GetDetailsFile("111"), "");

    TArtikelDetailsExplorer missing(dir.file("fehlt"));
    missing.Load(); // no folder: no details, no error
    EXPECT_EQ(missing.Count(), 0);
}

}  // namespace tst_articledetails
