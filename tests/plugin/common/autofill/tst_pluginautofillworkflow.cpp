/*
 * Drives the autofill steps from picture files to page layouts and information text. Source files
 * are sorted by file or capture date, reduced to a wanted number, described in words, formatted as
 * rich text and mapped to layouts by orientation. The tests that read EXIF data or rich text make
 * small files in a scratch folder and let exiftool write the fields and unrtf read the text, so
 * the results are checked by independent programs; they skip when a tool is not installed. The
 * sorting and selection tests work on made-up paths and dates alone.
 */
#include "business/imaging/uexplorerexifcache.h"
#include "plugin/common/autofill/upluginautofillimageinfo.h"
#include "plugin/common/autofill/upluginautofillimageselector.h"
#include "plugin/common/autofill/upluginautofillpagelayoutsidebuilder.h"
#include "plugin/common/autofill/upluginrichtextformatter.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "support/testsupport.h"
#include "system/image/uexiflibrary.h"
#include "system/urandomservice.h"

#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <gtest/gtest.h>

namespace tst_pluginautofillworkflow {

using namespace pelvaro;

namespace {

// Runs a tool; its standard output, or a null array when it cannot run or fails.
QByteArray RunTool(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    // The wait has no time limit, so a hanging tool blocks the test. A program that cannot be
    // started makes the wait return false and ends up here too.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QByteArray();
    const QByteArray out = process.readAllStandardOutput();
    // Null is the failure mark for callers, so a tool that succeeds without printing, such as
    // exiftool with -q, has to yield an empty array that is not null.
    return out.isNull() ? QByteArray("") : out;
}

bool HasTool(const char *name)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

// A small JPEG with the EXIF fields exiftool writes ("Tag=value" or "Tag#=raw").
QString ExifJpeg(const test::ScratchDir &dir, const QString &name, const QStringList &assignments)
{
    const QString path = dir.file(name);
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    image.save(path, "JPEG");
    if (!assignments.isEmpty()) {
        // Without -overwrite_original exiftool would leave a backup copy of each picture in the
        // folder.
        QStringList args{QStringLiteral("-q"), QStringLiteral("-overwrite_original")};
        // Each assignment becomes one argument of its own and no shell is involved, so spaces and
        // braces as in "Oma {Geburtstag}" need no quoting.
        for (const QString &a : assignments)
            args << QLatin1Char('-') + a;
        args << path;
        // An ASSERT macro returns without a value and would not compile in a function that returns
        // a string, so a failed write is only recorded and the path is still returned.
        EXPECT_FALSE(RunTool(QStringLiteral("exiftool"), args).isNull()) << name.toStdString();
    }
    return path;
}

// What unrtf reads from rich text (it writes cp1252 as Latin-1): its text lines
// without the tool's header and separator.
QString UnrtfText(const test::ScratchDir &dir, const QString &rtf)
{
    const QString path = dir.write(QStringLiteral("text.rtf"), rtf.toLatin1());
    QStringList lines;
    // A failed unrtf run gives a null array and so an empty result, which shows up as a mismatch
    // in the caller's comparison.
    for (const QString &line : QString::fromLatin1(RunTool(QStringLiteral("unrtf"), {QStringLiteral("--text"), path})).split('\n')) {
        // The filter looks only at how a line begins, so a text under test must not itself start
        // with "###" or "-----".
        if (!line.startsWith(QLatin1String("###")) && !line.startsWith(QLatin1String("-----")) && !line.trimmed().isEmpty())
            lines << line.trimmed();
    }
    return lines.join(QLatin1Char('\n'));
}

// Leaving out the capture date stores an invalid QDateTime, which is how a picture without one is
// represented.
std::unique_ptr<TPluginAutofillSourceFile> Source(const QString &path, const QDateTime &fileDate,
                                                  const QDateTime &captureDate = QDateTime())
{
    auto file = std::make_unique<TPluginAutofillSourceFile>();
    file->Path = path;
    file->FileDate = fileDate;
    file->CaptureDate = captureDate;
    return file;
}

} // namespace

// Only the file name breaks a tie, not the folder: "/f/b.jpg" comes before "/a/C.jpg" at equal
// dates, although the whole paths would sort the other way round.
TEST(AutofillSourceOrder, DatesFirstThenLowerCasedNames)
{
    const QDateTime early(QDate(2024, 5, 1), QTime(10, 0));
    const QDateTime late(QDate(2024, 5, 2), QTime(9, 0));
    std::vector<std::unique_ptr<TPluginAutofillSourceFile>> files;
    files.push_back(Source("/f/b.jpg", late, early));
    files.push_back(Source("/x/Z.jpg", early, late));
    files.push_back(Source("/a/a.jpg", early, QDateTime()));
    files.push_back(Source("/a/C.jpg", late, early));
    // Sorts plain pointers to the files, so the list keeps its order and ownership and both
    // comparisons start from the same input.
    const auto order = [&](bool (*compare)(const TPluginAutofillSourceFile &, const TPluginAutofillSourceFile &)) {
        std::vector<const TPluginAutofillSourceFile *> sorted;
        for (const auto &f : files)
            sorted.push_back(f.get());
        std::stable_sort(sorted.begin(), sorted.end(), [compare](auto *a, auto *b) { return compare(*a, *b); });
        QStringList paths;
        for (const auto *f : sorted)
            paths << f->Path;
        return paths;
    };
    // Equal dates: "a" before "Z" although "Z" sorts first by character codes.
    EXPECT_EQ(order(CompareAutofillSourceByFileDate), QStringList({"/a/a.jpg", "/x/Z.jpg", "/f/b.jpg", "/a/C.jpg"}));
    // A file without capture date comes first.
    EXPECT_EQ(order(CompareAutofillSourceByCaptureDate), QStringList({"/a/a.jpg", "/f/b.jpg", "/a/C.jpg", "/x/Z.jpg"}));
}

TEST(AutofillImageSelector, ReducesAtRandomKeepingTheOrder)
{
    std::vector<std::unique_ptr<TPluginAutofillSourceFile>> files;
    // The number is padded to two digits, so that comparing paths as text later agrees with the
    // numeric order: "02" sorts before "10", while "2" would not.
    for (int i = 0; i < 50; ++i)
        files.push_back(Source(QStringLiteral("/img/%1.jpg").arg(i, 2, 10, QLatin1Char('0')), QDateTime()));
    int calls = 0;
    Services::SetRandomSource([&calls](int range) {
        ++calls;
        // For a range of 50 the first call gives 50 - 1 - 1 = 48. The range must be at least 3, or
        // the result could turn negative.
        return range - 1 - (calls % 3); // spread over the end of the list
    });
    TPluginAutofillImageSelector selector;
    selector.Execute(files, 30);
    // The random source holds a reference to the local counter, so it is taken out before an
    // ASSERT can leave the test early.
    Services::SetRandomSource(nullptr);
    ASSERT_EQ(selector.SelectedFiles.size(), 30u);
    // One draw for each file dropped: 50 - 30 = 20.
    EXPECT_EQ(calls, 20);
    for (size_t i = 1; i < selector.SelectedFiles.size(); ++i)
        EXPECT_LT(selector.SelectedFiles[i - 1]->Path, selector.SelectedFiles[i]->Path);
    // The copies are the selector's own; enough images are all kept.
    selector.Execute(files, 80);
    // A second run replaces the earlier selection; adding to it would give 30 + 50 = 80 files.
    EXPECT_EQ(selector.SelectedFiles.size(), 50u);
    EXPECT_NE(selector.SelectedFiles[0].get(), files[0].get());
}

TEST(AutofillImageInfo, NamesCommentsAndCaptureDates)
{
    if (!HasTool("exiftool")) {
        GTEST_SKIP() << "exiftool is not installed";
    }
    test::ScratchDir dir;
    const QString full = ExifJpeg(dir, "urlaub 01.jpg",
                                  {"UserComment=Oma {Geburtstag}", "DateTimeOriginal=2005:06:12 14:30:00"});
    const QString bad = ExifJpeg(dir, "bad.jpg", {"DateTimeOriginal#=2005:13:45 10:00:00"});
    const QString plain = ExifJpeg(dir, "plain.jpg", {});
    // The length of 20 is given because the data contains zero bytes, at which a plain C string
    // would end. The literal is split before "Exif" because the E would otherwise be read as
    // another hex digit of \x10.
    const QString broken = dir.write("broken.jpg", QByteArray("\xff\xd8\xff\xe1\x00\x10" "Exif\0\0garbage!", 20));
    struct Case
    {
        QString file;
        // The flags are combined with |. The parts come out as name, comment, date, joined by ",
        // ", and a missing one leaves no separator behind, as "plain.jpg" shows.
        int infos;
        QString text;
    } cases[] = {
        {full, aitFilename, "urlaub 01.jpg"},
        {full, aitExifComment, "Oma {Geburtstag}"},
        {full, aitExifCaptureDate, "12.06.2005 14:30:00"},
        {full, aitFilename | aitExifComment | aitExifCaptureDate, "urlaub 01.jpg, Oma {Geburtstag}, 12.06.2005 14:30:00"},
        {bad, aitFilename | aitExifCaptureDate, "bad.jpg, 2005:13:45 10:00:00"}, // a date that is none: as written
        {plain, aitFilename | aitExifComment | aitExifCaptureDate, "plain.jpg"},
        {broken, aitFilename | aitExifComment, "broken.jpg"}, // damaged EXIF data: the text so far
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetAutofillImageInfoString(c.file, c.infos), c.text) << c.text.toStdString();
}

TEST(AutofillRichtextFormatter, InformationTextReadsBackAsWritten)
{
    if (!HasTool("unrtf")) {
        GTEST_SKIP() << "unrtf is not installed";
    }
    test::ScratchDir dir;
    struct Case
    {
        QString text;
    } cases[] = {
        {"urlaub 01.jpg"},
        {"C:\\fotos\\{rtf1} par.jpg"}, // markup of the rich text stays text
        {"Müller, 12.06.2005 14:30:00"},
    };
    for (const auto &c : cases) {
        TPluginRichtextFormatter formatter;
        formatter.Alignment = 2;
        formatter.FontSize = 12;
        // Red sits in the lowest byte of the colour, so 0x0000FF must come out as red 255, green
        // 0, blue 0.
        formatter.FontColor = 0x0000FF; // red
        formatter.ScaleFactor = 300.0 / 96.0;
        formatter.Format(c.text);
        EXPECT_EQ(UnrtfText(dir, formatter.RichText), c.text) << c.text.toStdString();
        EXPECT_TRUE(formatter.RichText.contains("\\qc")) << formatter.RichText.toStdString();
        // 12 points at 300 dpi over 96: 37.5 goes to 38 points, 76 half points.
        EXPECT_TRUE(formatter.RichText.contains("\\fs76")) << formatter.RichText.toStdString();
        EXPECT_TRUE(formatter.RichText.contains("\\red255\\green0\\blue0")) << formatter.RichText.toStdString();
    }
}

TEST(AutofillFixtureFolder, CaptureDatesOrderThePagesAndTextsNameTheImages)
{
    if (!HasTool("exiftool") || !HasTool("unrtf")) {
        GTEST_SKIP() << "exiftool or unrtf is not installed";
    }
    test::ScratchDir dir;
    // Landscape, portrait and square pictures whose names disagree with their capture order.
    struct Picture
    {
        const char *name;
        QSize size;
        const char *taken;
    } pictures[] = {
        {"a_quer.jpg", {60, 40}, "2021:07:03 09:00:00"},
        {"b_hoch.jpg", {40, 60}, "2021:07:01 09:00:00"},
        {"c_quadrat.jpg", {50, 50}, "2021:07:02 09:00:00"},
        {"d_ohne.jpg", {60, 40}, nullptr},
    };
    // One cache serves all pictures and is expected to hold one entry for each file afterwards.
    TExplorerExifCache cache;
    std::vector<std::unique_ptr<TPluginAutofillSourceFile>> files;
    for (const auto &p : pictures) {
        const QString path = dir.file(p.name);
        QImage image(p.size, QImage::Format_RGB32);
        image.fill(Qt::blue);
        ASSERT_TRUE(image.save(path, "JPEG"));
        if (p.taken) {
            ASSERT_FALSE(RunTool("exiftool", {"-q", "-overwrite_original", QStringLiteral("-DateTimeOriginal=%1").arg(p.taken),
                                          QStringLiteral("-UserComment=Bild %1").arg(p.name), path})
                             .isNull());
        }
        // The fields must be on disk before this call, since the source file takes its capture
        // date from the picture.
        files.push_back(MakeAutofillSourceFile(path, cache));
    }
    EXPECT_EQ(cache.Count(), 4);
    // The index still follows the order of the pictures here, so 3 is "d_ohne.jpg"; after the sort
    // below it no longer does.
    EXPECT_FALSE(files[3]->CaptureDate.isValid());
    EXPECT_TRUE(files[0]->FileDate.isValid());
    // Sorts the list itself, because the builder is to receive the pictures in capture order.
    std::stable_sort(files.begin(), files.end(),
                     [](const auto &a, const auto &b) { return CompareAutofillSourceByCaptureDate(*a, *b); });
    QStringList order;
    for (const auto &f : files)
        order << QFileInfo(f->Path).fileName();
    EXPECT_EQ(order, QStringList({"d_ohne.jpg", "b_hoch.jpg", "c_quadrat.jpg", "a_quer.jpg"}));

    // Each picture on a page of one slot of its orientation; the square one counts as portrait.
    TPluginProjektDefinition definition;
    definition.Width = 300;
    definition.Height = 200;
    auto quer = std::make_unique<TPluginProjektPageLayout>();
    quer->Id = "quer";
    quer->AutofillId = "Q";
    definition.AddPageLayout(std::move(quer));
    auto hoch = std::make_unique<TPluginProjektPageLayout>();
    hoch->Id = "hoch";
    hoch->AutofillId = "H";
    definition.AddPageLayout(std::move(hoch));
    TPluginAutofillPageLayoutSideBuilder builder;
    // Four pages for four pictures, one each. The sizes in sorted order are 60x40, 40x60, 50x50
    // and 60x40, which leads to quer, hoch, hoch, quer.
    builder.PageCount = 4;
    builder.Execute(files, definition, nullptr);
    QStringList layouts;
    for (const auto &m : builder.Mappings)
        layouts << m->Layout->Id;
    EXPECT_EQ(layouts, QStringList({"quer", "hoch", "hoch", "quer"}));

    // The information text of the square picture, as the text area receives it.
    TPluginRichtextFormatter formatter;
    formatter.Alignment = 2;
    // Mapping 2 is the third page and so holds "c_quadrat.jpg", third by capture date. An empty
    // name list would give an empty string here instead of an invalid access.
    formatter.Format(GetAutofillImageInfoString(builder.Mappings[2]->FileNames.value(0),
                                                aitFilename | aitExifComment | aitExifCaptureDate));
    EXPECT_EQ(UnrtfText(dir, formatter.RichText), "c_quadrat.jpg, Bild c_quadrat.jpg, 02.07.2021 09:00:00");
}

}  // namespace tst_pluginautofillworkflow
