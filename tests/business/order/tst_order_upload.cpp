// Upload files of an order: print size, optimisation permission, copies, and the
// camera data read from the file.

#include "business/catalogue_fixture.h"
#include "business/log_capture.h"

#include "business/order/uauftragpositionbild.h"
#include "business/order/uauftraguploadposition.h"

#include <QImage>
#include <gtest/gtest.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace tst_order_upload {

using namespace pelvaro;

namespace {

// The line belongs to no order and the caller owns it; an upload file is given the raw pointer.
std::unique_ptr<TAuftragPositionBild> Line(const char *nr)
{
    auto line = std::make_unique<TAuftragPositionBild>();
    line->SetArtikel(test::FixtureKatalog()->FindArtikel(nr));
    return line;
}

// The file must already be a readable image. Its metadata is read first so that the kinds other
// than Exif are still there when everything is written back, while the Exif block is replaced as a
// whole. A null date leaves the tag out.
void WriteExif(const QString &path, const char *make, const char *model, const char *taken)
{
    auto image = Exiv2::ImageFactory::open(path.toStdString());
    image->readMetadata();
    Exiv2::ExifData data;
    data["Exif.Image.Make"] = make;
    data["Exif.Image.Model"] = model;
    if (taken)
        data["Exif.Photo.DateTimeOriginal"] = taken;
    image->setExifData(data);
    image->writeMetadata();
}

} // namespace

// The size grows to the largest print among the lines, but one line without a size sets it to 0 x
// 0. That zero sticks: with 901 added first, the later 150 does not bring 75 x 50 back, so zero is
// not taken to mean that no line has come yet.
TEST(OrderUpload, PrintSizeOfTheFile)
{
    struct Case { std::vector<const char *> lines; int width; int height; };
    const Case cases[] = {
        {{"113"}, 13, 9},
        {{"113", "150", "110"}, 75, 50}, // the largest print
        {{"150", "901"}, 0, 0},          // one line without size: the file is not reduced
        {{"901", "150"}, 0, 0},
    };
    for (const auto &c : cases) {
        // Declared before the upload file, so the lines are destroyed after the object that points
        // to them.
        std::vector<std::unique_ptr<TAuftragPositionBild>> lines;
        TAuftragUploadPosition upload;
        for (const char *nr : c.lines) {
            lines.push_back(Line(nr));
            upload.AddBildPosition(lines.back().get());
        }
        EXPECT_EQ(upload.Width, c.width) << c.lines.size();
        EXPECT_EQ(upload.Height, c.height) << c.lines.size();
    }
}

TEST(OrderUpload, OptimisationAndProductLinesAcrossLines)
{
    auto matt = Line("110");
    auto poster = Line("150");
    auto unknown = Line("110");
    // Writing the number leaves the product line of 110 in place, so this line differs from the
    // first just in the catalogue lookup.
    unknown->ArtikelNr = "777"; // not in the catalogue: allows optimising
    auto system = Line("901");  // no product line, system article

    TAuftragUploadPosition upload;
    // Without lines nothing forbids optimising and nothing lacks a product line, so both answers
    // are true.
    EXPECT_TRUE(upload.AllowsUploadOptimize(test::FixtureKatalog()));
    EXPECT_TRUE(upload.IsProduktLinieOnly());
    upload.AddBildPosition(matt.get());
    upload.AddBildPosition(unknown.get());
    EXPECT_TRUE(upload.AllowsUploadOptimize(test::FixtureKatalog()));
    // A single line whose article forbids optimising is enough to forbid it for the file.
    upload.AddBildPosition(poster.get());
    EXPECT_FALSE(upload.AllowsUploadOptimize(test::FixtureKatalog()));
    EXPECT_TRUE(upload.IsProduktLinieOnly());
    EXPECT_FALSE(upload.HasSystemArtikel());
    upload.AddBildPosition(system.get());
    EXPECT_FALSE(upload.IsProduktLinieOnly());
    EXPECT_TRUE(upload.HasSystemArtikel());
}

TEST(OrderUpload, CopySharesTheLines)
{
    auto line = Line("110");
    // On the heap, so that it can outlive the source and still be destroyed before the line.
    auto copy = std::make_unique<TAuftragUploadPosition>();
    {
        TAuftragUploadPosition source;
        source.Directory = "/work/temp";
        source.FileName = "1-bild.jpg";
        source.TargetName = "7-bild.jpg";
        // More than 32 bits can hold; the cast keeps the multiplication in 64 bits.
        source.FileSize = std::int64_t(5) * 1024 * 1024 * 1024;
        source.Exif().Make = "Canon";
        source.AddBildPosition(line.get());
        copy->Assign(source);
        // The source is gone after this block, so the copy needs camera data of its own, while the
        // line stays shared.
        EXPECT_NE(&copy->Exif(), &source.Exif());
    }
    EXPECT_TRUE(copy->ContainsPosition(line.get()));
    EXPECT_EQ(copy->GetLocalFileName(), "/work/temp/1-bild.jpg");
    EXPECT_EQ(copy->FileSize, std::int64_t(5) * 1024 * 1024 * 1024);
    EXPECT_EQ(copy->Exif().Make, "Canon");
    EXPECT_EQ(copy->Width, 15);
    copy.reset();
    EXPECT_EQ(line->ArtikelNr, "110"); // the line outlives both upload files
}

TEST(OrderUpload, CameraDataFromTheFile)
{
    // Must exist before the first read, since the log lines are counted from it.
    test::LogCapture log;
    test::ScratchDir dir;
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(dir.file("exif.jpg"), "JPG"));
    ASSERT_TRUE(image.save(dir.file("plain.jpg"), "JPG"));
    WriteExif(dir.file("exif.jpg"), "NIKON CORPORATION", "NIKON D7000", "2026:11:30 14:05:09");
    dir.write("broken.jpg", "this is not a picture");

    struct Case { const char *file; const char *make; const char *model; QDateTime taken; int errors; };
    const Case cases[] = {
        {"exif.jpg", "NIKON CORPORATION", "NIKON D7000", QDateTime(QDate(2026, 11, 30), QTime(14, 5, 9)), 0},
        {"plain.jpg", "", "", QDateTime(), 0},
        {"broken.jpg", "", "", QDateTime(), 1},
        {"missing.jpg", "", "", QDateTime(), 1},
    };
    // A running total, because the capture keeps the lines of earlier cases: 0, 0, 1, 2. A picture
    // without camera data is no error; a broken or absent file logs one line, throws nothing and
    // leaves the fields empty.
    int errors = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        TAuftragUploadPosition upload;
        upload.Directory = dir.path();
        upload.FileName = c.file;
        upload.ReadExifInfo();
        EXPECT_EQ(upload.Exif().Make, c.make);
        EXPECT_EQ(upload.Exif().Model, c.model);
        EXPECT_EQ(upload.Exif().DateTime, c.taken);
        errors += c.errors;
        EXPECT_EQ(log.CountLines("ReadExifInfo"), errors);
    }
}

#pragma GCC diagnostic pop

}  // namespace tst_order_upload
