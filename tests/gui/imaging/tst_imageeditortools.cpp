// The editor's area tools as a customer uses them: "Text" or "Rote Augen" from
// the tools menu, a frame drawn on the picture, the tool's own window; and
// the text tool's rendering and window rules.

#include "imageeditorfixture.h"

#include "gui/imaging/ufrmimageeditorbrightness.h"
#include "gui/imaging/ufrmimageeditorredeye.h"
#include "gui/imaging/ufrmimageeditortextinput.h"
#include "gui/imaging/uimageeditortextinputcontroller.h"
#include "gui/imaging/uimagetoollook.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPlainTextEdit>
#include <QSlider>

#include <functional>
#include <memory>

namespace tst_imageeditortools {

using namespace pelvaro;
using namespace pelvaro::test;

// The bounding box of the pixels where the two pictures differ.
QRect Differences(const QImage &a, const QImage &b)
{
    QRect box;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

// The bounding box of the dark pixels (text on white).
QRect DarkPixels(const QImage &image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                box |= QRect(x, y, 1, 1);
    return box;
}

template <class T>
T *ToolWindow(QWidget *editor)
{
    for (T *w : editor->findChildren<T *>())
        if (w->isVisible())
            return w;
    return nullptr;
}

class ImageEditorTools : public ImageEditor
{
protected:
    // A 1200 x 800 gradient is enough here and quicker to make than a photo.
    void MakePicture() override
    {
        QImage picture(1200, 800, QImage::Format_RGB888);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixelColor(x, y, QColor(x * 255 / 1200, y * 255 / 800, (x + y) % 256));
        ASSERT_TRUE(picture.save(m_file, "PNG"));
    }
    // The drawn frame's corners in image pixels (the shown picture may be scaled).
    QRect InImage(QPoint from, QPoint to)
    {
        const TImageRect r = m_editor.ImageRect();
        const double fx = double(m_editor.ImageWidth()) / m_editor.ScaledImage().width();
        const double fy = double(m_editor.ImageHeight()) / m_editor.ScaledImage().height();
        return QRect(QPoint(qRound(fx * (from.x() - r.Left)), qRound(fy * (from.y() - r.Top))),
                     QPoint(qRound(fx * (to.x() - r.Left)) - 1, qRound(fy * (to.y() - r.Top)) - 1));
    }
    QPoint At(int dx, int dy) const { return QPoint(m_editor.ImageRect().Left + dx, m_editor.ImageRect().Top + dy); }
};

TEST_F(ImageEditorTools, TextIsWrittenIntoTheFrameOnlyAndTheRatioComesBack)
{
    Open();
    const QImage original = Current();
    ASSERT_TRUE(m_driver.Press(QStringLiteral("mnuToolsText")));
    // Armed: no frame, free ratio, until the frame is drawn.
    EXPECT_TRUE(m_editor.CropFrame().IsZero());
    EXPECT_EQ(m_editor.AspectRatio().GetMode(), TImageEditorAspectRatioController::Free);
    EXPECT_EQ(m_driver.Text(QStringLiteral("btnAspectRatioFree")), QStringLiteral("Format Frei"));
    EXPECT_EQ(ToolWindow<TFrmImageEditorTextInput>(&m_editor), nullptr);

    const QPoint from = At(100, 80), to = At(420, 260);
    m_driver.Drag(QStringLiteral("PaintBox1"), from, to);
    auto *dialog = ToolWindow<TFrmImageEditorTextInput>(&m_editor);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Texteingabe"));
    EXPECT_NE(m_editor.ActiveTool(), nullptr);
    // The size fits a line into the frame's height.
    const int size = dialog->GetFontSize();
    EXPECT_TRUE(TFrmImageEditorTextInput::FontSizes().contains(size));
    EXPECT_GT(size, 34);

    QTest::keyClicks(dialog->edtTextInput, QStringLiteral("Foto"));
    // The picture itself changes only when the text is taken over.
    EXPECT_EQ(Current(), original);
    TQtDriver(dialog).Press(QStringLiteral("cxButton2"));

    const QRect changed = Differences(original, Current());
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_TRUE(InImage(from, to).contains(changed)) << changed.x() << "," << changed.y() << " " << changed.width()
                                                     << "x" << changed.height();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(m_editor.ActiveTool(), nullptr);
    EXPECT_EQ(m_editor.AspectRatio().GetMode(), TImageEditorAspectRatioController::Landscape);
    EXPECT_EQ(m_driver.Text(QStringLiteral("btnAspectRatioFree")), QStringLiteral("Querformat"));
    EXPECT_FALSE(m_editor.CropFrame().IsZero());
    // Text is no special effect: the cart keeps the file's name.
    EXPECT_FALSE(m_editor.EffectsApplied());
    EXPECT_TRUE(m_errors.isEmpty());
}

TEST_F(ImageEditorTools, CancelledOrEmptyTextChangesNothing)
{
    Open();
    const QImage original = Current();
    for (const char *closing : {"btnCancel", "cxButton2"}) {
        SCOPED_TRACE(closing);
        ASSERT_TRUE(m_driver.Press(QStringLiteral("mnuToolsText")));
        m_driver.Drag(QStringLiteral("PaintBox1"), At(50, 50), At(300, 200));
        auto *dialog = ToolWindow<TFrmImageEditorTextInput>(&m_editor);
        ASSERT_NE(dialog, nullptr);
        if (QString::fromLatin1(closing) == QLatin1String("btnCancel"))
            QTest::keyClicks(dialog->edtTextInput, QStringLiteral("weg"));
        TQtDriver(dialog).Press(QString::fromLatin1(closing));
        EXPECT_EQ(Current(), original);
        EXPECT_EQ(m_editor.ActiveTool(), nullptr);
        EXPECT_EQ(m_editor.AspectRatio().GetMode(), TImageEditorAspectRatioController::Landscape);
    }
    // Escape in the text box cancels the text.
    ASSERT_TRUE(m_driver.Press(QStringLiteral("mnuToolsText")));
    m_driver.Drag(QStringLiteral("PaintBox1"), At(50, 50), At(300, 200));
    auto *dialog = ToolWindow<TFrmImageEditorTextInput>(&m_editor);
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->edtTextInput, QStringLiteral("weg"));
    QTest::keyClick(dialog->edtTextInput, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(Current(), original);
    EXPECT_FALSE(m_editor.EffectsApplied());
}

TEST_F(ImageEditorTools, RightButtonDisarmsWithoutStarting)
{
    Open();
    ASSERT_TRUE(m_driver.Press(QStringLiteral("mnuToolsText")));
    m_driver.Drag(QStringLiteral("PaintBox1"), At(50, 50), At(300, 200), 4, Qt::RightButton);
    EXPECT_FALSE(m_editor.IsToolArmed());
    EXPECT_EQ(m_editor.ActiveTool(), nullptr);
    EXPECT_EQ(ToolWindow<TFrmImageEditorTextInput>(&m_editor), nullptr);
    EXPECT_EQ(m_editor.AspectRatio().GetMode(), TImageEditorAspectRatioController::Free);
    // The next frame is just a frame.
    m_driver.Drag(QStringLiteral("PaintBox1"), At(60, 60), At(200, 150));
    EXPECT_EQ(m_editor.ActiveTool(), nullptr);
    EXPECT_FALSE(m_editor.CropFrame().IsZero());
}

TEST_F(ImageEditorTools, ANewFrameZoomOrSaveEndsAnOpenTool)
{
    Open();
    const QImage original = Current();
    auto startText = [&] {
        EXPECT_TRUE(m_driver.Press(QStringLiteral("mnuToolsText")));
        m_driver.Drag(QStringLiteral("PaintBox1"), At(50, 50), At(250, 180));
        auto *dialog = ToolWindow<TFrmImageEditorTextInput>(&m_editor);
        EXPECT_NE(dialog, nullptr);
        if (dialog)
            QTest::keyClicks(dialog->edtTextInput, QStringLiteral("nicht"));
        return dialog;
    };
    // An ended tool takes its window with it: watch it without holding it.
    auto closed = [](const QPointer<TFrmImageEditorTextInput> &window) {
        return window.isNull() || !window->isVisible();
    };
    // Resizing the frame keeps the tool and follows it.
    QPointer<TFrmImageEditorTextInput> dialog = startText();
    ASSERT_FALSE(dialog.isNull());
    auto *tool = static_cast<TImageEditorTextInputController *>(m_editor.ActiveTool());
    const int before = tool->Preview().width();
    m_driver.Drag(QStringLiteral("PaintBox1"), At(250, 180), At(350, 180));
    EXPECT_EQ(m_editor.ActiveTool(), tool);
    EXPECT_GT(tool->Preview().width(), before);
    // A frame drawn outside ends it.
    m_driver.Drag(QStringLiteral("PaintBox1"), At(500, 300), At(600, 400));
    EXPECT_EQ(m_editor.ActiveTool(), nullptr);
    EXPECT_TRUE(closed(dialog));

    dialog = startText();
    m_driver.Press(QStringLiteral("btnZoomIn"));
    EXPECT_EQ(m_editor.ActiveTool(), nullptr);
    EXPECT_TRUE(closed(dialog));
    m_driver.Press(QStringLiteral("btnZoomOut"));

    // Saving with an open tool drops the tool and does not crop.
    dialog = startText();
    m_driver.Press(QStringLiteral("btnClose"));
    EXPECT_EQ(m_editor.result(), QDialog::Accepted);
    EXPECT_TRUE(closed(dialog));
    EXPECT_EQ(Current(), original);
    // The window may go with a tool's window still open.
    m_editor.show();
    EXPECT_NE(startText(), nullptr);
}

TEST_F(ImageEditorTools, RedEyeCorrectsTheEllipseOnlyAndOnlyOnOk)
{
    // Grey with red pupils: one in the frame, one outside; beside the inner one
    // a pixel that is not red enough and a light red one.
    QImage picture(600, 400, QImage::Format_RGB888);
    picture.fill(QColor(90, 90, 90));
    {
        QPainter p(&picture);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 100, 100));
        p.drawEllipse(QPoint(180, 200), 20, 20);
        p.drawEllipse(QPoint(450, 200), 20, 20);
        p.fillRect(140, 195, 8, 8, QColor(150, 100, 100));
        p.fillRect(212, 195, 8, 8, QColor(250, 150, 150));
        // A red corner of the frame, outside its ellipse.
        p.fillRect(102, 142, 6, 6, QColor(200, 100, 100));
    }
    UsePicture(picture);
    Open();
    ASSERT_EQ(m_editor.ScaledImage().size(), QSize(600, 400)); // shown unscaled
    const QImage original = Current();

    ASSERT_TRUE(m_driver.Press(QStringLiteral("Redeye1")));
    m_driver.Drag(QStringLiteral("PaintBox1"), At(100, 140), At(260, 260));
    auto *dialog = ToolWindow<TFrmImageEditorRedEye>(&m_editor);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Level"));
    EXPECT_EQ(dialog->TrackBar1->value(), 60);
    // The preview is drawn over the shown picture; the picture waits for OK.
    const QImage shown = m_editor.BackBuffer();
    EXPECT_EQ(QColor(shown.pixel(At(180, 200))), QColor(130, 100, 100));
    EXPECT_EQ(Current(), original);
    // A higher level spares the pupil.
    dialog->TrackBar1->setValue(120);
    EXPECT_EQ(QColor(m_editor.BackBuffer().pixel(At(180, 200))), QColor(200, 100, 100));
    dialog->TrackBar1->setValue(60);

    TQtDriver(dialog).Press(QStringLiteral("btnApply"));
    const QImage after = Current();
    EXPECT_EQ(QColor(after.pixel(180, 200)), QColor(130, 100, 100));
    EXPECT_EQ(QColor(after.pixel(143, 198)), QColor(150, 100, 100));
    EXPECT_EQ(QColor(after.pixel(215, 198)), QColor(250, 250, 250));
    EXPECT_EQ(QColor(after.pixel(104, 144)), QColor(200, 100, 100));
    EXPECT_EQ(QColor(after.pixel(450, 200)), QColor(200, 100, 100));
    EXPECT_TRUE(QRect(100, 140, 160, 120).contains(Differences(original, after)));
    EXPECT_FALSE(m_editor.EffectsApplied());
    EXPECT_EQ(m_editor.ActiveTool(), nullptr);
    EXPECT_EQ(m_editor.AspectRatio().GetMode(), TImageEditorAspectRatioController::Landscape);

    // Cancelled, nothing changes.
    ASSERT_TRUE(m_driver.Press(QStringLiteral("Redeye1")));
    m_driver.Drag(QStringLiteral("PaintBox1"), At(400, 150), At(500, 250));
    dialog = ToolWindow<TFrmImageEditorRedEye>(&m_editor);
    ASSERT_NE(dialog, nullptr);
    TQtDriver(dialog).Press(QStringLiteral("btnCancel"));
    EXPECT_EQ(Current(), after);
}

class TextTool : public ::testing::Test
{
protected:
    TextTool()
    {
        m_tool.SetArea(TImageRect{0, 0, 400, 300}, false);
        m_dialog->show();
    }
    QImage Render(const QString &text, bool caret = false)
    {
        m_dialog->edtTextInput->setPlainText(text);
        QImage bitmap(400, 300, QImage::Format_RGB888);
        m_tool.RenderText(bitmap.rect(), bitmap, caret, true);
        return bitmap;
    }
    int LineHeight() const { return QFontMetrics(m_tool.MakeFont()).height(); }

    TImageEditorTextInputController m_tool;
    TFrmImageEditorTextInput *m_dialog = m_tool.Dialog();
};

TEST_F(TextTool, LinesAndDirections)
{
    const int h = LineHeight();
    ASSERT_GT(h, 20);
    // Two lines, h apart, from the top left.
    QRect dark = DarkPixels(Render(QStringLiteral("A\nB")));
    EXPECT_LT(dark.top(), h);
    EXPECT_GE(dark.bottom(), h);
    EXPECT_LT(dark.bottom(), 2 * h);
    EXPECT_LT(dark.left(), h);
    const QRect firstOnly = DarkPixels(Render(QStringLiteral("A")));
    EXPECT_LT(firstOnly.bottom(), h);

    struct Case
    {
        const char *name;
        std::function<void()> choose;
        std::function<void(const QRect &)> check;
    };
    const Case cases[] = {
        {"right", [&] { m_dialog->SetAlignment(TFrmImageEditorTextInput::AlignRight); },
         [&](const QRect &d) { EXPECT_GT(d.right(), 400 - 8); EXPECT_LT(d.bottom(), h); }},
        {"centre", [&] { m_dialog->SetAlignment(TFrmImageEditorTextInput::AlignCenter); },
         [&](const QRect &d) { EXPECT_NEAR(d.center().x(), 200, 6); }},
        // Top to bottom: the first line runs down the right edge.
        {"down", [&] { m_dialog->SetDirection(TFrmImageEditorTextInput::TopDown); },
         [&](const QRect &d) { EXPECT_GE(d.left(), 400 - h); EXPECT_LT(d.top(), 8); EXPECT_GT(d.height(), d.width()); }},
        // Bottom to top: up the left edge from the bottom.
        {"up", [&] { m_dialog->SetDirection(TFrmImageEditorTextInput::BottomUp); },
         [&](const QRect &d) { EXPECT_LT(d.right(), h); EXPECT_GT(d.bottom(), 300 - 8); EXPECT_GT(d.height(), d.width()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.choose();
        const QRect d = DarkPixels(Render(QStringLiteral("ABC")));
        ASSERT_FALSE(d.isEmpty());
        c.check(d);
    }
    // An alignment makes the text horizontal again; a direction aligns left.
    m_dialog->SetAlignment(TFrmImageEditorTextInput::AlignRight);
    EXPECT_EQ(m_dialog->Direction(), TFrmImageEditorTextInput::Horizontal);
    m_dialog->SetDirection(TFrmImageEditorTextInput::TopDown);
    EXPECT_EQ(m_dialog->Alignment(), TFrmImageEditorTextInput::AlignLeft);
}

TEST_F(TextTool, EmptyTextShowsOnlyTheCaret)
{
    QApplication::setActiveWindow(m_dialog);
    m_dialog->FocusText();
    ASSERT_TRUE(m_dialog->IsTextFocused());
    const QRect caret = DarkPixels(Render(QString(), true));
    ASSERT_FALSE(caret.isEmpty());
    EXPECT_LT(caret.bottom(), LineHeight());
    EXPECT_EQ(caret, DarkPixels(Render(QStringLiteral("_"))));
    EXPECT_TRUE(DarkPixels(Render(QString(), false)).isEmpty());
}

TEST_F(TextTool, SizesLinesAndArea)
{
    // Every control can be hit with a finger.
    for (QWidget *w : m_dialog->findChildren<QWidget *>()) {
        if (qobject_cast<QAbstractButton *>(w) || qobject_cast<QComboBox *>(w)) {
            EXPECT_GE(w->height(), ImageToolScreen().minTouch) << w->objectName().toStdString();
        }
    }
    EXPECT_EQ(TFrmImageEditorTextInput::FontSizes(), (QList<int>{30, 32, 34, 36, 40, 48, 56, 64, 80, 96, 120, 144}));
    EXPECT_EQ(m_dialog->GetFontSize(), 34);
    EXPECT_EQ(m_dialog->GetColor(), QColor(Qt::black));
    m_dialog->SelectFontSize(100);
    EXPECT_EQ(m_dialog->GetFontSize(), 96);
    m_dialog->SelectFontSize(29);
    EXPECT_EQ(m_dialog->GetFontSize(), 96);
    m_dialog->cbxFontSize->setEditText(QString());
    EXPECT_EQ(m_dialog->GetFontSize(), 30);

    const struct
    {
        const char *text;
        int lines;
    } lineCases[] = {{"", 1}, {"A", 1}, {"A\n", 2}, {"A\nB", 2}, {"A\n\nB\n", 4}};
    for (const auto &c : lineCases) {
        m_dialog->edtTextInput->setPlainText(QString::fromLatin1(c.text));
        EXPECT_EQ(m_dialog->GetLineCount(), c.lines) << c.text;
    }

    // The fitted size is the largest whose line is lower than the height.
    const QFont font = m_tool.MakeFont();
    const int size = TImageEditorTextInputController::FitFontSize(font, 100);
    QFont at = font, above = font;
    at.setPixelSize(qRound(size * 96.0 / 72));
    above.setPixelSize(qRound((size + 1) * 96.0 / 72));
    EXPECT_LT(QFontMetrics(at).height(), 100);
    EXPECT_GE(QFontMetrics(above).height(), 100);
    EXPECT_EQ(TImageEditorTextInputController::FitFontSize(font, 0), 0);

    // A tool is never fed an empty area.
    TImageEditorTextInputController fresh;
    ImageLibrary::TDecodedImage image;
    EXPECT_THROW(fresh.Start(nullptr, image), Exception);
    EXPECT_THROW(fresh.SetArea(TImageRect{}, false), Exception);
}

TEST(ImageToolWindows, EachIsFramedUnderItsTitleBand)
{
    // Without a window manager the tool windows draw their own frame and title.
    const struct
    {
        const char *title;
        std::function<QDialog *()> make;
    } cases[] = {
        {"Helligkeit", [] { return static_cast<QDialog *>(new TFrmImageEditorBrightness); }},
        {"Level", [] { return static_cast<QDialog *>(new TFrmImageEditorRedEye); }},
        {"Texteingabe", [] { return static_cast<QDialog *>(new TFrmImageEditorTextInput); }},
    };
    for (const auto &c : cases) {
        std::unique_ptr<QDialog> dialog(c.make());
        dialog->show();
        QApplication::processEvents();
        auto *band = dialog->findChild<QLabel *>(QStringLiteral("lblKioskTitle"));
        ASSERT_NE(band, nullptr) << c.title;
        EXPECT_TRUE(band->isVisible()) << c.title;
        EXPECT_EQ(band->text(), QString::fromUtf8(c.title));
        const QRect r = band->geometry();
        EXPECT_LE(r.top(), 3) << c.title << ": the band is the window's first row";
        EXPECT_GE(r.width(), dialog->width() - 6) << c.title << ": the band spans the window";
        EXPECT_GE(band->fontInfo().pixelSize(), KioskLook::TextPx(ImageToolScreen(), KioskLook::TTextRole::Subheading));
        const QImage shot = dialog->grab().toImage();
        EXPECT_EQ(shot.pixelColor(1, dialog->height() / 2), KioskLook::Colour(KioskLook::TColourRole::Line)) << c.title;
        EXPECT_EQ(shot.pixelColor(r.center()).rgb() == KioskLook::Colour(KioskLook::TColourRole::Background).rgb() ||
                      shot.pixelColor(r.left() + 2, r.top() + 2) == KioskLook::Colour(KioskLook::TColourRole::Background),
                  true)
            << c.title << ": the band in the page colour";
    }
}

}  // namespace tst_imageeditortools
