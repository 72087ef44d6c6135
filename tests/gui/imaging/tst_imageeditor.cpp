// The image editor driven through its controls: the crop frame and its
// ratios, crop, turn, zoom, reset, effects and what the caller reads after OK.

#include "imageeditorfixture.h"

#include <QSlider>

#include <Magick++.h>

namespace tst_imageeditor {

using namespace pelvaro;
using namespace pelvaro::test;

// Drives the editor by the names of its controls and by mouse drags on its paint box, then
// compares the picture it holds with the file read afresh or with the result of the same operation
// from ByConvert. Two coordinate systems meet here: drags and the crop frame are in pixels of the
// shown picture, offset by ImageRect, while sizes and crops are in pixels of the 1200x800 image.
// Messages to the customer and errors are collected in separate lists, so a test can tell a
// refusal from a failure.
TEST_F(ImageEditor, OpensLandscapeAndSaveCropsToTheFrame)
{
    Open();
    EXPECT_EQ(m_editor.windowTitle(), QStringLiteral("Bearbeitung"));
    EXPECT_EQ(m_driver.Text(QStringLiteral("btnAspectRatioFree")), QStringLiteral("Querformat"));
    EXPECT_EQ(m_editor.AspectRatio().GetMode(), TImageEditorAspectRatioController::Landscape);
    EXPECT_EQ(m_editor.AspectRatio().RatioShort(), 2);
    EXPECT_EQ(m_editor.AspectRatio().RatioLong(), 3);
    // The frame covers the shown picture up to the rounding.
    const TImageRect r = m_editor.ImageRect();
    const TImageRect f = m_editor.CropFrame();
    // The four edges share the allowance: together they may be off by two shown pixels. The
    // picture is 3:2 itself, so a landscape frame of 2:3 can cover all of it.
    EXPECT_LE(std::abs(f.Left - r.Left) + std::abs(f.Right - r.Right) + std::abs(f.Top - r.Top)
                  + std::abs(f.Bottom - r.Bottom), 2);
    EXPECT_TRUE(m_driver.Press(QStringLiteral("btnClose")));
    EXPECT_EQ(m_editor.result(), QDialog::Accepted);
    // The tolerance is wider than the frame's, because one shown pixel can stand for more than one
    // image pixel once the crop is scaled up.
    EXPECT_NEAR(m_editor.Image().Width(), 1200, 3);
    EXPECT_NEAR(m_editor.Image().Height(), 800, 3);
    EXPECT_FALSE(m_editor.EffectsApplied());
}

// The 2:3 button is enabled only in landscape and portrait; the free and the square choice both
// disable it. The free choice also removes the frame, while square and portrait bring one of their
// own shape.
TEST_F(ImageEditor, RatioChoicesAndTwoThree)
{
    Open();
    EXPECT_TRUE(m_driver.IsEnabled(QStringLiteral("btn2vs3")));
    m_driver.Press(QStringLiteral("mnuAspectRatioEigenerAusschnitt"));
    EXPECT_FALSE(m_driver.IsEnabled(QStringLiteral("btn2vs3")));
    EXPECT_TRUE(m_editor.CropFrame().IsZero());
    EXPECT_EQ(m_driver.Text(QStringLiteral("btnAspectRatioFree")), QStringLiteral("Format Frei"));
    m_driver.Press(QStringLiteral("mnuAspectRatioQuadratisch"));
    EXPECT_FALSE(m_driver.IsEnabled(QStringLiteral("btn2vs3")));
    EXPECT_EQ(m_editor.CropFrame().Width(), m_editor.CropFrame().Height());
    m_driver.Press(QStringLiteral("mnuAspectRatioPortrait"));
    EXPECT_TRUE(m_driver.IsEnabled(QStringLiteral("btn2vs3")));
    EXPECT_EQ(m_driver.Text(QStringLiteral("btnAspectRatioFree")), QStringLiteral("Hochformat"));
    EXPECT_LT(m_editor.CropFrame().Width(), m_editor.CropFrame().Height());
}

TEST_F(ImageEditor, CropByDraggedFrameEqualsConvert)
{
    Open();
    // Without a frame, and with a straight stroke in free mode, there is no area.
    m_driver.Press(QStringLiteral("mnuAspectRatioEigenerAusschnitt"));
    m_driver.Press(QStringLiteral("btnCut"));
    const TImageRect r = m_editor.ImageRect();
    // Both ends have the same y, so the frame is a line of height zero and encloses nothing.
    m_driver.Drag(QStringLiteral("PaintBox1"), QPoint(r.Left + 50, r.Top + 60), QPoint(r.Left + 300, r.Top + 60));
    m_driver.Press(QStringLiteral("btnCut"));
    // The list constructor repeats the text, so this expects exactly two messages: one for the
    // press without a frame and one for the press with the stroke.
    EXPECT_EQ(m_messages, QStringList(2, QStringLiteral("Bitte wählen Sie einen Bereich.")));
    EXPECT_EQ(m_editor.Image().Width(), 1200);
    // Saving with a stroke saves uncropped.
    m_driver.Press(QStringLiteral("btnClose"));
    EXPECT_EQ(m_editor.result(), QDialog::Accepted);
    EXPECT_EQ(m_editor.Image().Width(), 1200);

    // btnClose has accepted and closed the dialog, so it is shown again. The drag below still uses
    // r from before and relies on the picture lying in the same place.
    m_editor.show();
    m_driver.Drag(QStringLiteral("PaintBox1"), QPoint(r.Left + 40, r.Top + 30), QPoint(r.Left + 301, r.Top + 222));
    // The panel said where the frame lies in image pixels while dragging.
    const QStringList parts = m_driver.Text(QStringLiteral("Panel4")).split(QRegularExpression(QStringLiteral("[, x]")));
    ASSERT_EQ(parts.size(), 4) << m_driver.Text(QStringLiteral("Panel4")).toStdString();
    // The crop: edges in image pixels, each rounded from the shown picture's.
    const double fx = 1200.0 / m_editor.ScaledImage().width();
    const double fy = 800.0 / m_editor.ScaledImage().height();
    const TImageRect f = m_editor.CropFrame();
    const int x = qRound(fx * (f.Left - r.Left)), y = qRound(fy * (f.Top - r.Top));
    // The width is the difference of two rounded edges, not a rounded width. At a factor of 1.5,
    // edges at 41 and 300 become 62 and 450, which makes 388, while 259 * 1.5 = 388.5 would round
    // to 389. That is why the panel's width may differ by one.
    const int w = qRound(fx * (f.Right - r.Left)) - x, h = qRound(fy * (f.Bottom - r.Top)) - y;
    EXPECT_EQ(parts[0].toInt(), x);
    EXPECT_NEAR(parts[2].toInt(), w, 1);
    m_driver.Press(QStringLiteral("btnCut"));
    // +repage drops the canvas and offset that -crop leaves behind, so the reference is just the
    // cut area.
    EXPECT_EQ(Current(), ByConvert({QStringLiteral("-crop"), QStringLiteral("%1x%2+%3+%4").arg(w).arg(h).arg(x).arg(y),
                                    QStringLiteral("+repage")}));
    EXPECT_TRUE(m_editor.CropFrame().IsZero());
    EXPECT_EQ(m_editor.Zoom(), 100);
}

// The finger need not hit a side exactly. The side must move by the distance the finger moves and
// keep its offset from it; the other three sides stay where they are.
TEST_F(ImageEditor, AFingerTakesASideNearItAndTheSideFollowsWithoutAJump)
{
    Open();
    const TImageRect r = m_editor.ImageRect();
    struct Case
    {
        const char *what;
        int grabDx; // from the side the finger takes it, outwards positive
        bool rightSide;
        int move;
    } const cases[] = {
        {"right side, 20 px outside", 20, true, -60},
        {"right side, 20 px inside", -20, true, 40},
        {"left side, 18 px inside", -18, false, 30},
    };
    for (const Case &c : cases) {
        // Removes the frame of the previous case. Otherwise the next drag could take hold of that
        // frame instead of drawing a new one.
        m_driver.Press(QStringLiteral("mnuAspectRatioEigenerAusschnitt")); // no frame
        m_driver.Drag(QStringLiteral("PaintBox1"), QPoint(r.Left + 100, r.Top + 100), QPoint(r.Left + 400, r.Top + 300));
        const TImageRect before = m_editor.CropFrame();
        ASSERT_EQ(before.Right - before.Left, 300) << c.what;
        const int side = c.rightSide ? before.Right : before.Left;
        // Outwards means to the right for the right side and to the left for the left side, hence
        // the two signs. With -18 on the left side the finger lands 18 px to the right of it,
        // inside the frame.
        const int x = c.rightSide ? side + c.grabDx : side - c.grabDx;
        // Half way down, 100 px from either corner, so the drag takes one side and not a corner.
        const int y = (before.Top + before.Bottom) / 2;
        m_driver.Drag(QStringLiteral("PaintBox1"), QPoint(x, y), QPoint(x + c.move, y));
        const TImageRect after = m_editor.CropFrame();
        // First case: the right side is at 400, the finger takes it at 420 and ends at 360, and
        // the side must end at 340. A side that jumped to the finger would end at 360.
        EXPECT_EQ((c.rightSide ? after.Right : after.Left) - side, c.move) << c.what;
        EXPECT_EQ(c.rightSide ? after.Left : after.Right, c.rightSide ? before.Left : before.Right) << c.what;
        EXPECT_EQ(after.Top, before.Top) << c.what;
        EXPECT_EQ(after.Bottom, before.Bottom) << c.what;
    }
}

TEST_F(ImageEditor, CropBelowTheMinimumIsRefusedAndTheWindowStays)
{
    Open(10, 15);
    m_driver.Press(QStringLiteral("mnuAspectRatioEigenerAusschnitt"));
    const TImageRect r = m_editor.ImageRect();
    m_driver.Drag(QStringLiteral("PaintBox1"), QPoint(r.Left + 10, r.Top + 10), QPoint(r.Left + 60, r.Top + 80));
    // Drops anything reported so far, so the count below covers only the attempt to save.
    m_messages.clear();
    m_driver.Press(QStringLiteral("btnClose"));
    ASSERT_EQ(m_messages.size(), 1);
    // Only the beginning is compared, because the message goes on with the size of the cut, which
    // depends on the scale the picture is shown at.
    EXPECT_TRUE(m_messages[0].startsWith(QStringLiteral("Der gewählte Ausschnitt ist für das Format Bild 10x15 zu klein.")));
    EXPECT_TRUE(m_editor.isVisible());
    EXPECT_EQ(m_editor.Image().Width(), 1200);
    // The refusal is a message to the customer and must not turn up as an error as well.
    EXPECT_TRUE(m_errors.isEmpty());
}

TEST_F(ImageEditor, TurnZoomAndReset)
{
    Open();
    m_driver.Press(QStringLiteral("btnRotate"));
    m_driver.Press(QStringLiteral("btnRotate"));
    EXPECT_EQ(Current(), ByConvert({QStringLiteral("-rotate"), QStringLiteral("180")}));
    // Five steps lead from 100 to 200, so each adds 20. Six more would give 320 but stop at 300,
    // and twelve steps back would give 60 but stop at 100.
    for (int i = 0; i < 5; ++i)
        m_driver.Press(QStringLiteral("btnZoomIn"));
    EXPECT_EQ(m_editor.Zoom(), 200);
    EXPECT_EQ(m_driver.Text(QStringLiteral("Panel3")), QStringLiteral("Zoom 200 %"));
    for (int i = 0; i < 6; ++i)
        m_driver.Press(QStringLiteral("btnZoomIn"));
    EXPECT_EQ(m_editor.Zoom(), 300);
    for (int i = 0; i < 12; ++i)
        m_driver.Press(QStringLiteral("btnZoomOut"));
    EXPECT_EQ(m_editor.Zoom(), 100);
    // Adds an effect to the half turn made above, so the reset has to undo both and clear the flag
    // with them.
    m_driver.Press(QStringLiteral("mnuToolsColorInvert"));
    EXPECT_TRUE(m_editor.EffectsApplied());
    m_driver.Press(QStringLiteral("btnReset"));
    EXPECT_EQ(Current(), ImageLibrary::TDecodedImage::Read(m_file).ToImage());
    EXPECT_FALSE(m_editor.EffectsApplied());
}

TEST_F(ImageEditor, EffectsSetTheFlagOnlyWhenThePictureChanged)
{
    Open();
    // Brightness cancelled: no change, no flag.
    TImageEditorBrightnessController::DialogRunner = [](TFrmImageEditorBrightness &d) {
        d.TrackBar1->setValue(80);
        return int(QDialog::Rejected);
    };
    m_driver.Press(QStringLiteral("mnuToolsColorBrightness"));
    EXPECT_FALSE(m_editor.EffectsApplied());
    EXPECT_EQ(Current(), ImageLibrary::TDecodedImage::Read(m_file).ToImage());
    // Confirmed: the picture is brighter.
    TImageEditorBrightnessController::DialogRunner = [](TFrmImageEditorBrightness &d) {
        d.TrackBar1->setValue(40);
        return int(QDialog::Accepted);
    };
    const QColor before = Current().pixelColor(600, 400);
    m_driver.Press(QStringLiteral("mnuToolsColorBrightness"));
    EXPECT_TRUE(m_editor.EffectsApplied());
    // The slider's value is added to the channel and capped: a red of 100 becomes 140, one of 230
    // becomes 255.
    EXPECT_EQ(Current().pixelColor(600, 400).red(), std::min(255, before.red() + 40));

    // The swirl asks for its degrees.
    m_driver.Press(QStringLiteral("btnReset"));
    QString answer;
    // Holds answer by reference, so a later assignment changes the next reply without a new
    // handler. Returning true means the prompt was confirmed.
    SetInputQueryHandler([&answer](const QString &caption, const QString &prompt, QString &value) {
        EXPECT_EQ(caption, QStringLiteral("Wirbel"));
        EXPECT_EQ(prompt, QStringLiteral("Verwirbelungs-Grad"));
        value = answer;
        return true;
    });
    m_driver.Press(QStringLiteral("mnuToolsColorSwirl"));
    answer = QStringLiteral("viel");
    // Clears whatever the first, empty reply reported, so the comparison sees only the answer to
    // "viel".
    m_messages.clear();
    m_driver.Press(QStringLiteral("mnuToolsColorSwirl"));
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("Bitte geben Sie eine gültige Gradanzahl ein.")});
    EXPECT_FALSE(m_editor.EffectsApplied());
    answer = QStringLiteral("90");
    m_driver.Press(QStringLiteral("mnuToolsColorSwirl"));
    EXPECT_TRUE(m_editor.EffectsApplied());
    EXPECT_EQ(Current(), ByConvert({QStringLiteral("-swirl"), QStringLiteral("90")}));

    // A failing effect leaves the picture and the flag.
    m_driver.Press(QStringLiteral("btnReset"));
    const QImage reset = Current();
    const auto old = MagickCore::GetMagickResourceLimit(MagickCore::WidthResource);
    // The limit applies to the whole process. At 1000 the 1200 pixel wide picture is over it,
    // which makes the effect fail inside ImageMagick.
    MagickCore::SetMagickResourceLimit(MagickCore::WidthResource, 1000);
    m_driver.Press(QStringLiteral("mnuToolsSoften"));
    // Restored straight after the press, before any check reads a picture; otherwise later
    // ImageMagick work in this process would fail too.
    MagickCore::SetMagickResourceLimit(MagickCore::WidthResource, old);
    EXPECT_FALSE(m_errors.isEmpty());
    EXPECT_FALSE(m_editor.EffectsApplied());
    EXPECT_EQ(Current(), reset);
}

// The third argument opens the editor for a group that does not allow effects. Choosing one must
// give a single message and leave picture and flag alone, and the dialog can still be cancelled
// normally.
TEST_F(ImageEditor, GroupWithoutEffectsIsRefused)
{
    Open(0, 0, false);
    m_driver.Press(QStringLiteral("mnuToolsColorSepia"));
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages[0].startsWith(QStringLiteral("Für Artikel der Gruppe 'Poster' ist die Nachbearbeitung")));
    EXPECT_FALSE(m_editor.EffectsApplied());
    EXPECT_EQ(Current(), ImageLibrary::TDecodedImage::Read(m_file).ToImage());
    m_driver.Press(QStringLiteral("btnCancel"));
    EXPECT_EQ(m_editor.result(), QDialog::Rejected);
}

}  // namespace tst_imageeditor
