/*
 * Builds a two-page spread with its canvas and plays finger, mouse and keyboard on it. The
 * constructor fills the model and places the canvas in a paint box, but the canvas gets the layout
 * only with Load, so a test can still change the model before that. The input methods send their
 * events straight to the paint box, and each has been handled when the call returns. The message
 * handler and the undo environment are static state, set by the constructor and reset by the
 * destructor, so two spreads should not live at once.
 */
#include "layouteditorsupport.h"

#include "gui/umessagedlg.h"
#include "plugin/common/gui/layouteditor/ulayouteditoraction.h"
#include "system/platform/uscreenresolution.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QtTest/QTest>

namespace pelvaro::test {

QString MakeDemoJpeg(const ScratchDir &dir, const QString &name, QColor left, QColor right, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, size.width() / 2, size.height(), left);
    // The right part takes what the halving leaves, so an odd width has no unpainted column: 5 px
    // split into 2 and 3.
    p.fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(), right);
    // The painter must let go of the image before it is saved.
    p.end();
    const QString path = dir.file(name);
    image.save(path, "JPEG", 85);
    return path;
}

// Goes through the model's own Save and reads the file back, so two texts differ just where the
// saved pages do. Calls with the same dir share one folder.
QByteArray LayoutText(const TPluginProjektPageLayout &layout, const ScratchDir &dir)
{
    const QString folder = dir.file(QStringLiteral("layouttext"));
    QDir().mkpath(folder);
    layout.Save(folder);
    QFile f(folder + "/" + TPluginProjektPageLayout::PageFileName(layout.PageNumber));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

DemoSpread::DemoSpread()
{
    TLayoutEditorUndoEnvironment::Set(dir.file(QStringLiteral("undo")), QStringLiteral("TST"));
    // Answers OK at once, so no dialog waits for a user, and keeps the text for the test to check.
    SetMessageDlgHandler([this](const QString &text, TMsgDlgType, TMsgDlgButtons) {
        messages << text;
        return int(mrOk);
    });
    imageA = MakeDemoJpeg(dir, QStringLiteral("a.jpg"), Qt::red, Qt::yellow);
    imageB = MakeDemoJpeg(dir, QStringLiteral("b.jpg"), Qt::blue, Qt::green);

    definition.Width = 3000;
    definition.Height = 2000;
    definition.Sided = TPluginProjektPageLayoutSideMode::smDouble;
    definition.MarginHorizontal = 100;
    definition.MarginVertical = 100;

    layout.Id = QStringLiteral("demo");
    layout.PageNumber = 3;
    layout.PageWidth = 3000;
    layout.SetSided(TPluginProjektPageLayoutSideMode::smDouble);
    for (auto &side : layout.Sides)
        side->Enabled = true;

    auto a = std::make_unique<TPluginProjektPageLayoutImageArea>();
    a->Left = 200, a->Top = 200, a->Width = 1000, a->Height = 1000;
    a->FileName = imageA;
    a->ImageSize = TImageSize(1500, 1000);
    // Centres the picture in its area: (1000 - 1500) / 2 = -250, so 250 px are cut off on either
    // side.
    a->ImageLeft = -250;
    // The area now belongs to the layout; the model pointers only look at it and hold as long as
    // the layout keeps the area.
    modelA = static_cast<TPluginProjektPageLayoutImageArea *>(layout.AddArea(std::move(a), true));

    auto b = std::make_unique<TPluginProjektPageLayoutImageArea>();
    // Left lies beyond 3000, on the right page. The picture keeps its 3:2 shape at the area's
    // height: 807 x 1.5 = 1210.5, taken as 1210.
    b->Left = 3405, b->Top = 303, b->Width = 1203, b->Height = 807; // not multiples of 10
    b->FileName = imageB;
    b->ImageSize = TImageSize(1210, 807);
    modelB = static_cast<TPluginProjektPageLayoutImageArea *>(layout.AddArea(std::move(b), true));

    auto e = std::make_unique<TPluginProjektPageLayoutImageArea>();
    e->Left = 4800, e->Top = 1200, e->Width = 800, e->Height = 600;
    modelEmpty = static_cast<TPluginProjektPageLayoutImageArea *>(layout.AddArea(std::move(e), true));

    auto t = std::make_unique<TPluginProjektPageLayoutTextArea>();
    t->Left = 1400, t->Top = 1300, t->Width = 1200, t->Height = 500, t->Rotation = 15;
    t->Text = QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs40 Hallo Welt\\par}");
    modelText = static_cast<TPluginProjektPageLayoutTextArea *>(layout.AddArea(std::move(t), true));

    page.resize(800, 400);
    box = new TSkinGuiPaintbox(&page);
    box->setGeometry(0, 0, 800, 400);
    box->ResizeBuffer();
    canvas = new TFraLayoutEditor();
    canvas->Name = QStringLiteral("FraLayoutEditorActive");
    // The canvas fills the paint box from its corner, so a point given to the input methods is the
    // same in both.
    canvas->SetBounds(0, 0, 800, 400);
    box->AddControl(canvas, true);
    page.show();
}

DemoSpread::~DemoSpread()
{
    // The handler holds this spread's address and must go before the spread does. The page is
    // declared after layout and definition, so it and its paint box are destroyed while both still
    // exist.
    SetMessageDlgHandler(nullptr);
    TLayoutEditorUndoEnvironment::Set(QString(), QString());
}

void DemoSpread::Load()
{
    // The screen size is fixed, so the result does not hang on the machine's display.
    canvas->LoadLayout(&layout, &definition, TScreenResolution::CreateSize(1920, 1080), false);
}

void DemoSpread::Press(QPoint p, Qt::KeyboardModifiers mods, Qt::MouseButton button)
{
    // Without the reset, a press soon after the last one could be held back.
    TSkinGuiPaintbox::ResetLastPressTick();
    QTest::mousePress(box, button, mods, p);
}

void DemoSpread::MoveTo(QPoint p, Qt::KeyboardModifiers mods)
{
    // Built by hand because QTest::mouseMove takes no modifiers. The left button is reported as
    // held whatever Press was given, and Release lifts the left one too, so both suit a left press
    // only.
    QMouseEvent move(QEvent::MouseMove, QPointF(p), box->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton,
                     mods);
    QApplication::sendEvent(box, &move);
}

void DemoSpread::Hover(QPoint p)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(p), box->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(box, &move);
}

void DemoSpread::Release(QPoint p, Qt::KeyboardModifiers mods)
{
    QTest::mouseRelease(box, Qt::LeftButton, mods, p);
}

void DemoSpread::Drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods)
{
    Press(from, mods);
    // A stop halfway gives the canvas a move under way before the last one: from (10,10) to
    // (40,20) it passes (25,15).
    MoveTo((from + to) / 2, mods);
    MoveTo(to, mods);
    Release(to, mods);
}

void DemoSpread::Key(int key, Qt::KeyboardModifiers mods)
{
    // Key and modifiers travel in one number, Ctrl+Z as Key_Z | ControlModifier. The paint box is
    // asked first, and the canvas only if the box left the key unhandled.
    bool handled = false;
    box->HandleShortCut(key | int(mods), handled);
    if (!handled)
        canvas->HandleShortCut(key | int(mods), handled);
}

} // namespace pelvaro::test
