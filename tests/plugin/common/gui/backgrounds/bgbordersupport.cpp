/*
 * Builds the demo book and border catalogue that the tests in this folder work on, and turns pages
 * into text that can be compared. A BgBook sets up its pages and two canvases in its constructor,
 * with pictures and folders inside its own scratch directory, so nothing outlives it on disk. The
 * border repository starts out pointing at a folder of that directory, and WriteBorders fills the
 * folder and then loads it. The constructor also sets a message handler and an undo environment
 * that are not members of the book, and the destructor resets both. BgPageText is for
 * before-and-after comparisons of a page.
 */
#include "bgbordersupport.h"

#include "gui/umessagedlg.h"
#include "plugin/common/gui/layouteditor/layouteditorsupport.h"
#include "plugin/common/gui/layouteditor/ulayouteditoraction.h"
#include "plugin/common/gui/layouteditor/ucomboboxcolorrepository.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

namespace pelvaro::test {

namespace {

// Leaves only the password-protected config.zip in the folder: the XML is written as a plain file,
// packed under its bare name and then deleted.
void BgWriteCatalogue(const QString &folder, const QByteArray &xml)
{
    QDir().mkpath(folder);
    QFile f(folder + "/config.xml");
    f.open(QIODevice::WriteOnly);
    f.write(xml);
    f.close();
    // The zip tool updates an archive that already exists, so an old one is removed to start from
    // an empty catalogue.
    QFile::remove(folder + "/config.zip");
    RunTool("zip", {"-q", "-P", kTemplatePassword, "config.zip", "config.xml"}, nullptr, folder);
    QFile::remove(folder + "/config.xml");
}

void BgSavePng(const QString &path, const QImage &image)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    image.save(path, "PNG");
}

// A ring of a tenth of the side, opaque, in the colour; transparent inside.
QImage BgRing(int size, QColor colour)
{
    QImage ring(size, size, QImage::Format_ARGB32);
    ring.fill(Qt::transparent);
    // Integer division: a side of 400 gives a rim of 40 pixels, and a side below 10 gives 0, which
    // leaves the picture fully transparent.
    const int w = size / 10;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (x < w || y < w || x >= size - w || y >= size - w)
                ring.setPixelColor(x, y, colour);
    return ring;
}

} // namespace

// The pointers still belong to the page and are valid only as long as its areas are.
std::vector<TPluginProjektPageLayoutImageArea *> BgPageImages(const TPluginProjektPageLayout &page)
{
    std::vector<TPluginProjektPageLayoutImageArea *> images;
    for (const auto &area : page.Areas)
        if (auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(area.get()); image && !image->IsBackground())
            images.push_back(image);
    return images;
}

QByteArray BgPageText(const TPluginProjektPageLayout &page, const ScratchDir &dir)
{
    // The file names are replaced in a copy, so the page under test keeps pointing at its real
    // pictures.
    std::unique_ptr<TPluginProjektPageLayout> copy = page.Create();
    copy->Assign(page);
    for (const auto &area : copy->Areas)
        if (auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(area.get()); image && !image->FileName.isEmpty()) {
            QFile f(image->FileName);
            f.open(QIODevice::ReadOnly);
            image->FileName = QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex());
        }
    return LayoutText(*copy, dir);
}

// The page loop relies on the two demo pictures made before it. With a single spread, both the
// first and the last rule apply to it, and both of its sides are off.
BgBook::BgBook(int spreads)
{
    TLayoutEditorUndoEnvironment::Set(dir.file(QStringLiteral("undo")), QStringLiteral("TST"));
    // The handler captures this book, so the destructor has to unset it. Each text is recorded
    // before the answer is chosen. A nonzero answer is returned as it stands; otherwise a box that
    // offers Yes gets mrYes and other boxes get mrOk.
    SetMessageDlgHandler([this](const QString &text, TMsgDlgType, TMsgDlgButtons buttons) {
        messages << text;
        if (answer != 0)
            return answer;
        return int(buttons & mbYes ? mrYes : mrOk);
    });
    imageA = MakeDemoJpeg(dir, QStringLiteral("a.jpg"), Qt::red, Qt::yellow, QSize(1500, 1000));
    imageB = MakeDemoJpeg(dir, QStringLiteral("b.jpg"), Qt::blue, Qt::green, QSize(1500, 1000));

    // The border set "fb" is the one that the catalogue in WriteBorders gives to its usable
    // borders.
    category.Id = QStringLiteral("fb");
    category.BorderSet = QStringLiteral("fb");
    definition.Width = 1500;
    definition.Height = 1000;
    definition.Sided = TPluginProjektPageLayoutSideMode::smDouble;
    definition.MarginHorizontal = 50;
    definition.MarginVertical = 50;
    definition.ProduktKategorie = category.Id;

    for (int n = 0; n < spreads; ++n) {
        auto page = std::make_unique<TPluginProjektPageLayout>();
        page->Id = QStringLiteral("Q%1").arg(n);
        page->PageNumber = n;
        page->PageWidth = 1500;
        page->SetSided(TPluginProjektPageLayoutSideMode::smDouble);
        for (auto &side : page->Sides)
            side->Enabled = true;
        // The outer sides of the book are off: the left one of the first spread and the right one
        // of the last.
        if (n == 0)
            page->GetSide(TPluginProjektPageLayoutSideType::stLeft)->Enabled = false;
        if (n == spreads - 1)
            page->GetSide(TPluginProjektPageLayoutSideType::stRight)->Enabled = false;
        auto bg = std::make_unique<TPluginProjektPageLayoutImageArea>();
        bg->AreaType = TImageAreaType::iatBackground;
        bg->Left = 0, bg->Top = 0, bg->Width = 1500, bg->Height = 1000;
        page->AddArea(std::move(bg), true);
        // Coordinates run over the whole spread, whose right page starts at 1500. The area at 1700
        // therefore lies 200 inside the right page, while the one at 750 ends at 1350, still on
        // the left.
        const struct { int left, top, width, height; const QString *file; } places[] = {
            {100, 100, 500, 500, &imageA}, {750, 150, 600, 400, &imageB}, {1700, 150, 600, 400, &imageA}};
        for (const auto &p : places) {
            auto a = std::make_unique<TPluginProjektPageLayoutImageArea>();
            a->Left = p.left, a->Top = p.top, a->Width = p.width, a->Height = p.height;
            a->FileName = *p.file;
            a->ImageSize = TImageSize(750, 500);
            page->AddArea(std::move(a), true);
        }
        auto t = std::make_unique<TPluginProjektPageLayoutTextArea>();
        t->Left = 1700, t->Top = 650, t->Width = 600, t->Height = 250;
        page->AddArea(std::move(t), true);
        pages.push_back(std::move(page));
    }

    // Nothing is loaded here, so a test that needs borders calls WriteBorders first.
    borders = std::make_unique<TImageBorderRepository>(dir.file(QStringLiteral("borders")));
    window.resize(800, 400);
    box = new TSkinGuiPaintbox(&window);
    box->setGeometry(0, 0, 800, 400);
    box->ResizeBuffer();
    visible = new TFraLayoutEditor();
    visible->Name = QStringLiteral("FraLayoutEditorActive");
    visible->SetBounds(0, 0, 800, 400);
    box->AddControl(visible, true);
    buffer = new TFraLayoutEditor();
    buffer->Name = QStringLiteral("FraLayoutEditorBuffer");
    buffer->SetBounds(0, 0, 800, 400);
    box->AddControl(buffer, true);
    buffer->SetVisible(false);
    window.show();
}

// Runs while the members are still alive, so the handler is gone before the message list it writes
// to. The undo environment named a folder in the scratch directory and is emptied for the same
// reason.
BgBook::~BgBook()
{
    SetMessageDlgHandler(nullptr);
    TLayoutEditorUndoEnvironment::Set(QString(), QString());
    TComboboxColorRepository::ReleaseInstance();
}

// The files come first and Load last, because the repository reads what has been put on disk by
// then.
void BgBook::WriteBorders()
{
    const QString root = dir.file(QStringLiteral("borders"));
    // "Gold" names its set in the attribute "sets", the others in "set", so both spellings occur
    // in the catalogue.
    BgWriteCatalogue(root, R"(<?xml version="1.0"?>
<x version="1"><borders>
  <border id="Gold" title="Goldrand" sets="fb" defaultColor="clRed" drawing="dmOverlay">
    <parameter name="Stil" defaultValue="breit"><values><v id="fein" title="Fein"/><v id="breit" title="Breit"/></values></parameter>
  </border>
  <border id="Silber" title="Silberrand" set="fb" drawing="dmOverlay">
    <parameter name="Stil" defaultValue="extra"><values><v id="fein" title="Fein"/><v id="extra" title="Extra"/></values></parameter>
  </border>
  <border id="Schlicht" title="Schlicht" set="fb" colorSupport="False" drawing="dmOverlay"/>
  <border id="Maske" title="Oval" set="fb" drawing="dmImageMask"/>
  <border id="Fremd" title="Fremd" set="andere"/>
  <border id="Ohne" title="Ohne Vorschau" set="fb"/>
</borders></x>)");
    QImage preview(40, 40, QImage::Format_ARGB32);
    preview.fill(Qt::darkYellow);
    // "Ohne" is left out on purpose and only gets an empty folder below. "Fremd" does get a
    // preview, so its foreign set is what tells it apart from the borders of "fb".
    for (const char *id : {"Gold", "Silber", "Schlicht", "Maske", "Fremd"})
        BgSavePng(root + "/" + id + "/rahmen.png", preview);
    QDir().mkpath(root + "/Ohne");
    // The file name carries the value of "Stil" and the pixel size, so "Gold" has one overlay for
    // each value. The overlay of "Silber" carries no value and is the only one for both "fein" and
    // "extra".
    for (const char *name : {"overlay_fein_400x400.png", "overlay_breit_400x400.png"})
        BgSavePng(root + "/Gold/" + name, BgRing(400, QColor(200, 160, 0)));
    BgSavePng(root + "/Silber/overlay_400x400.png", BgRing(400, QColor(190, 190, 190)));
    BgSavePng(root + "/Schlicht/overlay_400x400.png", BgRing(400, Qt::black));
    // Opaque at the rim, the centre cut away.
    QImage mask = BgRing(400, Qt::white);
    BgSavePng(root + "/Maske/mask_400x400.png", mask);
    borders->Load();
}

} // namespace pelvaro::test
