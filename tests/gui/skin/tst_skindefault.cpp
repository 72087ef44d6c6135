// The default skin as the build stages it: the generator's maps and layouts fit
// together, and the bundled fonts stand in for the faces the layouts name.

#include "skinfixture.h"

#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinfonts.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskinimagecache.h"
#include "gui/skin/uskinimagemap.h"
#include "gui/skin/ukiosklook.h"
#include "system/platform/uscreenresolution.h"
#include "system/uexception.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QVariantMap>
#include <QImageReader>
#include <QProcess>

#include <algorithm>
#include <tuple>

namespace pelvaro::test {

TEST_F(SkinFixture, EveryStagedLayoutAppliesWithAllItsPictures)
{
    const QString skin = programDir() + QStringLiteral("/skin");
    const QStringList layouts = QDir(skin).entryList({QStringLiteral("layout_*.xml")}, QDir::Files);
    ASSERT_FALSE(layouts.isEmpty()) << "no layouts staged in " << skin.toStdString();
    TSkinController::SetSkinDirectory(skin);
    for (const QString &layout : layouts) {
        SCOPED_TRACE(layout.toStdString());
        m_controller = std::make_unique<TSkinController>();
        MakePage(1024, 768);
        ASSERT_NO_THROW(Apply(layout));
        int pictures = 0;
        for (TSkinGuiControl *c : m_paintbox->ControlList()) {
            if (auto *image = dynamic_cast<TSkinGuiImage *>(c)) {
                EXPECT_FALSE(image->SourceRect.isEmpty()) << c->Name.toStdString();
                EXPECT_FALSE(image->Bitmap.isNull()) << c->Name.toStdString();
                ++pictures;
            }
            if (auto *button = dynamic_cast<TSkinGuiButton *>(c)) {
                EXPECT_FALSE(button->StateImages().empty()) << c->Name.toStdString();
            }
            if (auto *panel = dynamic_cast<TSkinGuiStylePanel *>(c)) {
                EXPECT_TRUE(panel->HasImageFrame()) << c->Name.toStdString();
            }
        }
        EXPECT_GT(pictures, 0);
        m_controller->ClearSkin();
    }
}

// A page paints the same whether its maps were decoded only down to the rows it
// uses or in full: every staged layout at the four screen sizes.
TEST_F(SkinFixture, APageLooksTheSameWithOnlyTheRowsOfItsMapsItUses)
{
    const QString skin = programDir() + QStringLiteral("/skin");
    const QStringList layouts = QDir(skin).entryList({QStringLiteral("layout_*.xml")}, QDir::Files);
    const QStringList maps = QDir(skin).entryList({QStringLiteral("*.png")}, QDir::Files);
    ASSERT_FALSE(layouts.isEmpty());
    TSkinController::SetSkinDirectory(skin);
    QList<QSize> mapSizes;
    for (const QString &map : maps)
        mapSizes << QImageReader(skin + u'/' + map).size();
    const auto paint = [&](const QString &layout, QSize size, int *partial) {
        m_controller = std::make_unique<TSkinController>();
        MakePage(size.width(), size.height());
        Apply(layout);
        for (TSkinGuiControl *c : m_paintbox->ControlList())
            if (auto *image = dynamic_cast<TSkinGuiImage *>(c); partial && image && !image->Bitmap.isNull())
                for (const QSize &map : mapSizes)
                    if (map.width() == image->Bitmap.width() && map.height() > image->Bitmap.height())
                        ++*partial;
        QImage shot = m_paintbox->grab().toImage();
        m_controller->ClearSkin();
        return shot;
    };
    const auto digest = [](const QImage &shot) {
        return QCryptographicHash::hash(QByteArrayView(shot.constBits(), shot.sizeInBytes()), QCryptographicHash::Sha1).toHex().toStdString();
    };
    int partial = 0;
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768), QSize(1280, 1024), QSize(1024, 768)}) {
        std::vector<std::string> tops;
        for (const QString &layout : layouts) {
            SkinImageCache::Clear();
            tops.push_back(digest(paint(layout, size, &partial)));
        }
        SkinImageCache::Clear();
        for (const QString &map : maps)
            SkinImageCache::DecodeFile(skin + u'/' + map);
        for (qsizetype i = 0; i < layouts.size(); ++i)
            EXPECT_EQ(tops[static_cast<std::size_t>(i)], digest(paint(layouts[i], size, nullptr)))
                << layouts[i].toStdString() << " at " << size.width() << "x" << size.height();
    }
    SkinImageCache::Clear();
    EXPECT_GT(partial, 0) << "no page used only the top of a map";
}

// The top rows of a picture are the pixels the whole decode has there: the
// staged maps and PNGs of every kind (those the row reader leaves to the whole
// decode too); a file cut off within the rows asked for raises.
TEST(SkinImageMap, TheTopRowsOfAPictureAreThoseOfTheWholePicture)
{
    ScratchDir dir;
    const auto save = [&](const QString &name, QImage image) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixelColor(x, y, QColor::fromRgb((x * 7 + y) % 256, (y * 3) % 256, (x ^ y) % 256,
                                                          image.hasAlphaChannel() ? (x + y * 5) % 256 : 255));
        const QString path = dir.file(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    };
    QStringList files;
    for (const QString &map : QDir(programDir() + QStringLiteral("/skin")).entryList({QStringLiteral("*.png")}))
        files << programDir() + QStringLiteral("/skin/") + map;
    files << save(QStringLiteral("rgba.png"), QImage(61, 200, QImage::Format_ARGB32))
          << save(QStringLiteral("rgb.png"), QImage(61, 200, QImage::Format_RGB32))
          << save(QStringLiteral("grey16.png"), QImage(61, 200, QImage::Format_Grayscale16))
          << save(QStringLiteral("rgba64.png"), QImage(61, 200, QImage::Format_RGBA64));
    QImage indexed(61, 200, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(0, 0, 0), qRgb(255, 0, 0), qRgba(0, 255, 0, 128)});
    for (int y = 0; y < indexed.height(); ++y)
        for (int x = 0; x < indexed.width(); ++x)
            indexed.setPixel(x, y, static_cast<uint>((x + y) % 3));
    indexed.save(dir.file(QStringLiteral("indexed.png")), "PNG");
    files << dir.file(QStringLiteral("indexed.png"));
    for (const QString &file : files) {
        const QImage whole = TGraphicTools::LoadBitmap32(file);
        for (const int rows : {1, 37, whole.height() / 2, whole.height() * 3 / 4, whole.height()}) {
            SCOPED_TRACE(Format("%s, %d rows", file, rows).toStdString());
            bool complete = false;
            const QImage top = TGraphicTools::LoadBitmap32Top(file, rows, complete);
            ASSERT_GE(top.height(), std::min(rows, whole.height()));
            EXPECT_EQ(complete, top.height() == whole.height());
            EXPECT_EQ(top.format(), whole.format());
            EXPECT_TRUE(top == whole.copy(0, 0, whole.width(), top.height()));
            EXPECT_EQ(top.dotsPerMeterX(), whole.dotsPerMeterX());
        }
    }
    // Cut off: the header and the first rows are there, the rows asked for are not.
    QFile rgba(dir.file(QStringLiteral("rgba.png")));
    ASSERT_TRUE(rgba.open(QIODevice::ReadOnly));
    const QString cut = dir.write(QStringLiteral("cut.png"), rgba.read(rgba.size() / 4));
    bool complete = false;
    EXPECT_THROW(TGraphicTools::LoadBitmap32Top(cut, 100, complete), EInOutError);
}

TEST(SkinFonts, BundledFamiliesStandInForWindowsFaces)
{
    const QString fonts = programDir() + QStringLiteral("/fonts");
    TSkinFonts::Initialize(fonts);
    EXPECT_TRUE(TSkinFonts::LoadedFamilies().contains(QStringLiteral("Liberation Sans")));
    EXPECT_EQ(TSkinFonts::Substitute(QStringLiteral("arial")), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(TSkinFonts::Substitute(QStringLiteral("Courier New")), QStringLiteral("Liberation Mono"));
    EXPECT_EQ(TSkinFonts::Substitute(QStringLiteral("Unknown Face")), QStringLiteral("Unknown Face"));
    for (const auto &face : {std::pair{"Arial", "Liberation Sans"}, std::pair{"Times New Roman", "Liberation Serif"},
                             std::pair{"Verdana", "DejaVu Sans"}}) {
        QFont f(QString::fromLatin1(face.first));
        EXPECT_EQ(QFontInfo(f).family(), QString::fromLatin1(face.second)) << face.first;
    }
    EXPECT_EQ(TSkinFonts::Initialize(fonts), 0) << "a second start registers nothing twice";
}

// The start registers the fonts in a worker while it reads the settings; the
// window then takes them over. Every way ends with each file registered once,
// the substitutions in place, and nothing left behind when the fonts go.
TEST(SkinFonts, RegisteredInTheBackgroundAsInTheForeground)
{
    const QString fonts = programDir() + QStringLiteral("/fonts");
    const QStringList files0 = QDir(fonts).entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files);
    const int files = int(files0.size());
    ASSERT_GT(files, 0);
    TSkinFonts::RemoveFonts();
    ASSERT_TRUE(TSkinFonts::LoadedFamilies().isEmpty());

    // Started in the background, taken over by the window: the first screen's
    // fonts first, the others when the rest of the station needs them.
    const int first = int(std::count_if(files0.cbegin(), files0.cend(), TSkinFonts::FirstScreenFile));
    ASSERT_GT(first, 0);
    ASSERT_LT(first, files);
    TSkinFonts::StartRegistering(fonts);
    EXPECT_EQ(TSkinFonts::Initialize(fonts), first);
    EXPECT_EQ(TSkinFonts::LoadedFamilies(), QStringList{QStringLiteral("Liberation Sans")});
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("Arial"))).family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(TSkinFonts::Initialize(fonts), 0) << "the others still wait";
    TSkinFonts::RegisterAll();
    EXPECT_EQ(TSkinFonts::LoadedFamilies().size(), 6);
    for (const auto &face : {std::pair{"Calibri", "Carlito"}, std::pair{"Tahoma", "DejaVu Sans Condensed"},
                             std::pair{"Courier New", "Liberation Mono"}})
        EXPECT_EQ(QFontInfo(QFont(QString::fromLatin1(face.first))).family(), QString::fromLatin1(face.second))
            << face.first;
    TSkinFonts::RegisterAll();
    EXPECT_EQ(TSkinFonts::Initialize(fonts), 0) << "nothing registered twice";
    TSkinFonts::StartRegistering(fonts); // registered already: no second worker
    EXPECT_EQ(TSkinFonts::Initialize(fonts), 0);

    // A start that ends before the window: the worker is waited for and its
    // fonts go with the others.
    TSkinFonts::RemoveFonts();
    TSkinFonts::StartRegistering(fonts);
    TSkinFonts::FinishRegistering();
    EXPECT_TRUE(TSkinFonts::LoadedFamilies().contains(QStringLiteral("Liberation Sans")));
    TSkinFonts::RegisterAll();
    EXPECT_EQ(TSkinFonts::Initialize(fonts), 0);
    TSkinFonts::RemoveFonts();
    EXPECT_TRUE(TSkinFonts::LoadedFamilies().isEmpty());
    TSkinFonts::StartRegistering(fonts);
    TSkinFonts::RemoveFonts(); // before anyone took them over
    EXPECT_TRUE(TSkinFonts::LoadedFamilies().isEmpty());
    EXPECT_EQ(TSkinFonts::Initialize(fonts), files) << "removed fonts register again";

    // A folder without fonts registers nothing, in the background or not.
    TSkinFonts::RemoveFonts();
    const QString empty = programDir() + QStringLiteral("/skin");
    TSkinFonts::StartRegistering(empty);
    EXPECT_EQ(TSkinFonts::Initialize(empty), 0);
    EXPECT_EQ(TSkinFonts::Initialize(fonts), files);
}

// A plug-in's copy of the fonts code finds what the station shared and takes it
// over: nothing registered twice, the families and substitutions there, and
// the station's fonts left in place when the copy's fonts go. Without such a
// record (a host that shared nothing) the copy registers them itself.
TEST(SkinFonts, SharedFontsAreTakenOverNotRegisteredAgain)
{
    const QString fonts = programDir() + QStringLiteral("/fonts");
    const QDir dir(fonts);
    const QStringList names = dir.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files);
    const int files = int(names.size());
    ASSERT_GT(files, 0);
    TSkinFonts::RemoveFonts();
    ASSERT_FALSE(qApp->property(TSkinFonts::SharedFontsProperty).isValid());

    // What the station's copy shares: its own files, by canonical path.
    EXPECT_EQ(TSkinFonts::Initialize(fonts), files);
    TSkinFonts::ShareWithPlugins();
    const QVariantMap shared = qApp->property(TSkinFonts::SharedFontsProperty).toMap();
    ASSERT_EQ(shared.size(), files);
    for (const QString &name : names) {
        const QString canonical = QFileInfo(dir.filePath(name)).canonicalFilePath();
        ASSERT_TRUE(shared.contains(canonical)) << name.toStdString();
        EXPECT_FALSE(shared.value(canonical).toStringList().isEmpty()) << name.toStdString();
    }
    TSkinFonts::RemoveFonts();
    EXPECT_FALSE(qApp->property(TSkinFonts::SharedFontsProperty).isValid()) << "what went is not offered any more";

    // Another copy (the station) registered and shared them: this one takes them over.
    QVariantMap record;
    QList<int> stations;
    for (const QString &name : names) {
        const int id = QFontDatabase::addApplicationFont(dir.filePath(name));
        ASSERT_GE(id, 0);
        stations << id;
        record.insert(QFileInfo(dir.filePath(name)).canonicalFilePath(), QFontDatabase::applicationFontFamilies(id));
    }
    qApp->setProperty(TSkinFonts::SharedFontsProperty, record);
    // A probe takes the first free place of the font database: the same one
    // after the copy started when it registered nothing.
    const auto probe = [&] {
        const int id = QFontDatabase::addApplicationFont(dir.filePath(names.first()));
        QFontDatabase::removeApplicationFont(id);
        return id;
    };
    const int freePlace = probe();
    EXPECT_EQ(TSkinFonts::Initialize(fonts), 0) << "nothing registered twice";
    EXPECT_EQ(probe(), freePlace);
    EXPECT_EQ(TSkinFonts::LoadedFamilies().size(), 6);
    EXPECT_EQ(TSkinFonts::Substitute(QStringLiteral("arial")), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("Arial"))).family(), QStringLiteral("Liberation Sans"));
    TSkinFonts::RemoveFonts();
    QFontDatabase::families(); // the database read again after the change
    for (const int id : stations)
        EXPECT_FALSE(QFontDatabase::applicationFontFamilies(id).isEmpty()) << "the station's font " << id << " stays";
    EXPECT_EQ(qApp->property(TSkinFonts::SharedFontsProperty).toMap(), record) << "nor is its record touched";

    // No record: the copy registers every file itself.
    for (const int id : stations)
        QFontDatabase::removeApplicationFont(id);
    qApp->setProperty(TSkinFonts::SharedFontsProperty, QVariant());
    EXPECT_EQ(TSkinFonts::Initialize(fonts), files);
}

#ifdef PELVARO_SKINGEN
namespace {
int RunSkingen(const ScratchDir &dir, QString *errors)
{
    QProcess p;
    p.setProgram(QStringLiteral(PELVARO_SKINGEN));
    p.setArguments({QStringLiteral("--tables"), dir.file(QStringLiteral("maps")), QStringLiteral("--layouts"),
                    dir.file(QStringLiteral("layouts")), QStringLiteral("--out"), dir.file(QStringLiteral("out")),
                    QStringLiteral("--fonts"), programDir() + QStringLiteral("/fonts")});
    p.start();
    p.waitForFinished(-1);
    if (errors)
        *errors = QString::fromUtf8(p.readAllStandardError());
    return p.exitCode();
}
} // namespace

TEST(SkinGenerator, DrawsTheTableAndFillsTheLayouts)
{
    ScratchDir dir;
    dir.write(QStringLiteral("maps/screen.txt"), "# test\n"
                                                 "button | btnA | 140 | 64 | primary | Weiter\n"
                                                 "frame | frmX | 8 | keyFace | line\n"
                                                 "icon | icoY | 20 | 20 | danger | i\n"
                                                 "plate | lblZ | 200 | 32 | background | Ihre Angaben\n");
    dir.write(QStringLiteral("maps/other.txt"), "button | btnB | 140 | 64 | neutral | Zurück\n");
    dir.write(QStringLiteral("layouts/layout_t.xml"),
              "<a img=\"$(btnA)\" hl=\"$(btnA.highlighted)\" ck=\"$(btnA.checked)\" w=\"$(btnA.width)\"\n"
              " tr=\"$(frmX.topRight)\" fs=\"$(frmX.width)\" ic=\"$(icoY)\" b=\"$(btnB.disabled)\"/>");
    QString errors;
    ASSERT_EQ(RunSkingen(dir, &errors), 0) << errors.toStdString();
    QFile layout(dir.file(QStringLiteral("out/layout_t.xml")));
    ASSERT_TRUE(layout.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(layout.readAll()),
              QStringLiteral("<a img=\"@screen[0,0]\" hl=\"@screen[140,0]\" ck=\"@screen[420,0]\" w=\"140\"\n"
                             " tr=\"@screen[16,64]\" fs=\"8\" ic=\"@screen[0,72]\" b=\"@other[280,0]\"/>"));
    const QImage map(dir.file(QStringLiteral("out/screen.png")));
    ASSERT_EQ(map.size(), QSize(560, 124));
    EXPECT_TRUE(map.hasAlphaChannel());
    EXPECT_EQ(qAlpha(map.pixel(0, 0)), 0) << "rounded corners are transparent";
    EXPECT_EQ(qAlpha(map.pixel(70, 4)), 255) << "the face is opaque";
    EXPECT_GT(qAlpha(map.pixel(210, 4)), 0) << "the highlight veil";
    EXPECT_LT(qAlpha(map.pixel(210, 4)), 255);
    // the faces take the palette's colours: the plate is the page background
    EXPECT_EQ(map.pixel(190, 94) & 0xffffff, KioskLook::Rgb(KioskLook::TColourRole::Background));
    // every part the listing names lies inside its map
    QFile listing(dir.file(QStringLiteral("out/skinmaps.txt")));
    ASSERT_TRUE(listing.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(listing.readAll()).contains(QStringLiteral("btnA.disabled screen 280 0 140 64 button")));
}

TEST(SkinGenerator, RefusesUnknownNamesAndBrokenTables)
{
    struct
    {
        const char *table;
        const char *layout;
        const char *message;
    } cases[] = {
        {"button | btnA | 100 | 64 | primary | A\n", "<a x=\"$(btnMissing)\"/>", "layout_t.xml:1: unknown image id btnMissing"},
        {"button | btnA | 100 | 64 | primary | A\nbutton | BTNA | 100 | 64 | primary | B\n", "<a/>", "id BTNA is already used"},
        {"button | btnA | 0 | 64 | primary | A\n", "<a/>", "screen.txt:1: '0' is not a positive whole number"},
        {"knob | k | 1 | 1 | primary | A\n", "<a/>", "unknown kind 'knob'"},
        {"button | btnA | 100 | 64 | pink-ish | A\n", "<a/>", "'pink-ish' is not a colour of the palette"},
        {"button | btnA | 100 | 64 | #2f7d32 | A\n", "<a/>", "'#2f7d32' is not a colour of the palette"},
        {"button | btnA | 200 | 56 | primary | Weiter\n", "<a/>", "button btnA is 56 px high; anything pressed is at least 64 px"},
        {"button | btnA | 120 | 64 | primary | Sammelbestellung\n", "<a/>", "caption 'Sammelbestellung' needs"},
        {"plate | lblA | 100 | 32 | background | Ihre Angaben\n", "<a/>", "caption 'Ihre Angaben' needs"},
        {"picture | a/b | 44 | 44 | primary | check\n", "<a/>", "'a/b' is not a valid id"},
    };
    for (const auto &c : cases) {
        ScratchDir dir;
        dir.write(QStringLiteral("maps/screen.txt"), c.table);
        dir.write(QStringLiteral("layouts/layout_t.xml"), c.layout);
        QString errors;
        EXPECT_EQ(RunSkingen(dir, &errors), 1) << c.message;
        EXPECT_TRUE(errors.contains(QString::fromUtf8(c.message))) << errors.toStdString();
    }
}

// A "picture" line is a file of its own, "<id>.gif", beside the maps: a real
// GIF of the size asked, a round symbol of the palette's colour on a
// transparent square, and no part of any map.
TEST(SkinGenerator, WritesNamedPicturesAsGifFiles)
{
    ScratchDir dir;
    dir.write(QStringLiteral("maps/screen.txt"), "button | btnA | 140 | 64 | primary | Weiter\n"
                                                 "picture | sym_down | 44 | 44 | action | download\n"
                                                 "picture | sym_i | 40 | 40 | danger | i\n");
    dir.write(QStringLiteral("layouts/layout_t.xml"), "<a img=\"$(btnA)\"/>");
    QString errors;
    ASSERT_EQ(RunSkingen(dir, &errors), 0) << errors.toStdString();
    for (const auto &[name, size, colour] : {std::tuple{"sym_down.gif", 44, KioskLook::TColourRole::Action},
                                             std::tuple{"sym_i.gif", 40, KioskLook::TColourRole::Danger}}) {
        SCOPED_TRACE(name);
        const QString file = dir.file(QStringLiteral("out/") + QString::fromLatin1(name));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.read(6).startsWith("GIF8"));
        QImageReader reader(file);
        EXPECT_EQ(reader.format(), QByteArray("gif"));
        const QImage picture = reader.read().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(picture.size(), QSize(size, size));
        EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0) << "the corners are transparent";
        // the symbol's ground, between its rim and the white shape in its middle
        EXPECT_EQ(picture.pixel(size / 5, size / 2) & 0xffffff, KioskLook::Rgb(colour));
    }
    // the map holds the button only
    EXPECT_EQ(QImage(dir.file(QStringLiteral("out/screen.png"))).size(), QSize(560, 64));
    QFile listing(dir.file(QStringLiteral("out/skinmaps.txt")));
    ASSERT_TRUE(listing.open(QIODevice::ReadOnly));
    EXPECT_FALSE(QString::fromUtf8(listing.readAll()).contains(QStringLiteral("sym_")));
}
#endif

} // namespace pelvaro::test
