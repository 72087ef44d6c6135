// The upload file list and the order data package "auftrag.mzq".
#include "records_fixture.h"

#include "business/order/uauftraguploadposition.h"
#include "business/records/uauftragdatenpaket.h"
#include "business/records/uauftraguploadxmlwriter.h"

#include <pugixml.hpp>

namespace tst_datapackage {

using namespace pelvaro;
using namespace pelvaro::test;

class DataPackageTest : public RecordsTest
{
};

// Two order lines on one image make one position with two orderFilenames entries, while a file
// without picture lines still gets the element, but empty.
TEST_F(DataPackageTest, FileListNamesEveryLineOfEachFile)
{
    TAuftrag a;
    TAuftragPositionBild *one = AddBild(a, "IMG_1.jpg", 1);
    TAuftragPositionBild *two = AddBild(a, "IMG_1.jpg", 2);
    std::vector<std::unique_ptr<TAuftragUploadPosition>> uploads;
    uploads.push_back(std::make_unique<TAuftragUploadPosition>());
    uploads.back()->TargetName = "1-IMG_1.jpg";
    // The upload position is given plain pointers to lines the order owns, so the order must
    // outlive the uploads.
    uploads.back()->AddBildPosition(one);
    uploads.back()->AddBildPosition(two);
    uploads.push_back(std::make_unique<TAuftragUploadPosition>());
    uploads.back()->TargetName = "2-daten.txt";

    const QString file = m_station.scratch() + "/filedata.xml";
    TAuftragUploadXmlWriter().Write(TAuftragUploadXmlWriter::View(uploads), file);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(file.toUtf8().constData()));
    const pugi::xml_node first = doc.child("uploaddata").child("position");
    EXPECT_STREQ(first.child_value("uploadFilename"), "1-IMG_1.jpg");
    int names = 0;
    // Both entries carry the same name: one is written per order line, not per distinct file.
    for (pugi::xml_node n = first.child("orderFilenames").child("filename"); n; n = n.next_sibling("filename")) {
        EXPECT_STREQ(n.child_value(), "IMG_1.jpg");
        ++names;
    }
    EXPECT_EQ(names, 2);
    const pugi::xml_node second = first.next_sibling("position");
    EXPECT_STREQ(second.child_value("uploadFilename"), "2-daten.txt");
    EXPECT_TRUE(second.child("orderFilenames"));
    EXPECT_FALSE(second.child("orderFilenames").first_child());

    // Writing to the same path replaces the earlier list; without uploads no position is left
    // below the root.
    TAuftragUploadXmlWriter().Write({}, file);
    ASSERT_TRUE(doc.load_file(file.toUtf8().constData()));
    EXPECT_FALSE(doc.child("uploaddata").first_child());

    try {
        // The writer does not create missing parent folders; it reports the failure as an
        // ApplicationException under its own name.
        TAuftragUploadXmlWriter().Write({}, m_station.scratch() + "/missing/folder/filedata.xml");
        ADD_FAILURE() << "no error";
    } catch (const ApplicationException &e) {
        EXPECT_EQ(e.Message(), "TAuftragUploadXmlWriter.Execute");
    }
}

TEST_F(DataPackageTest, PackageHoldsBothFilesAndTheThumbnails)
{
    TAuftrag a;
    FillCustomer(a);
    AddBild(a, "IMG_1.jpg");
    const QString target = m_station.scratch() + "/auftrag.mzq";

    // With no thumbs folder filled yet, the package holds just the two XML files, and the empty
    // upload list is no obstacle.
    TAuftragDatenpaket::Write(a, {}, target);
    QByteArray out;
    ASSERT_TRUE(Run("unzip", {"-Z1", target}, &out));
    EXPECT_EQ(QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts), (QStringList{"auftrag.xml", "filedata.xml"}));

    // Thumbnails are picked up from this subfolder of the temp folder, not from the order:
    // IMG_2.jpg is packed although no line names it.
    QDir().mkpath(TempDir() + "thumbs");
    for (const char *name : {"IMG_1.jpg", "IMG_2.jpg"}) {
        QFile f(TempDir() + "thumbs/" + name);
        f.open(QIODevice::WriteOnly);
        f.write("thumb");
    }
    // The target exists from the first call. The exact list of four names shows that the package
    // is written anew, not appended to, which would list the XML files twice.
    TAuftragDatenpaket::Write(a, {}, target);
    ASSERT_TRUE(Run("unzip", {"-Z1", target}, &out));
    EXPECT_EQ(QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts),
              (QStringList{"auftrag.xml", "filedata.xml", "thumbs/IMG_1.jpg", "thumbs/IMG_2.jpg"}));
    ScratchDir x;
    ASSERT_TRUE(Run("unzip", {"-q", "-P", kTestExportPassword, target, "-d", x.path()}));
    QFile thumb(x.file("thumbs/IMG_2.jpg"));
    ASSERT_TRUE(thumb.open(QIODevice::ReadOnly));
    EXPECT_EQ(thumb.readAll(), "thumb");
    // nothing of the package is left in the temp folder
    EXPECT_EQ(QDir(TempDir()).entryList(QDir::Files), QStringList());
}

}  // namespace tst_datapackage
