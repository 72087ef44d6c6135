// The register of image files a project took from the image browser.

#include "plugin/common/model/upluginexplorerselectedfiles.h"

#include <gtest/gtest.h>

namespace tst_pluginexplorerselectedfiles {

using namespace pelvaro;

TEST(PluginExplorerSelectedFiles, OneEntryPerFileNameExactly)
{
    TPluginExplorerSelectedFiles files;
    files.Add("/media/a.jpg", "img1.jpg");
    files.Add("/media/b.jpg", "img1.jpg"); // the same copy, now from b
    files.Add("/media/b.jpg", "img2.jpg");
    files.Add("/media/c.jpg", "IMG2.jpg"); // case makes another name
    EXPECT_EQ(files.Count(), 3);
    EXPECT_EQ(files.FindByFileName("img1.jpg")->SourceFile, "/media/b.jpg");
    EXPECT_FALSE(files.ContainsSourceFile("/media/a.jpg"));
    EXPECT_FALSE(files.ContainsSourceFile("/media/B.jpg"));

    files.Remove("img1.jpg");
    EXPECT_TRUE(files.ContainsSourceFile("/media/b.jpg")); // img2 still comes from it
    EXPECT_FALSE(files.ContainsFileName("img1.jpg"));
    files.Remove("img2.jpg");
    files.Remove("missing.jpg");
    EXPECT_FALSE(files.ContainsSourceFile("/media/b.jpg"));
    EXPECT_TRUE(files.ContainsFileName("IMG2.jpg"));
    EXPECT_EQ(files.Count(), 1);
}

}  // namespace tst_pluginexplorerselectedfiles
