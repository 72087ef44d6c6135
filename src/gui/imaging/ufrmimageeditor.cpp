/*
 * Edits one picture in a window built on the viewer: crop frame, rotation, zoom, effects and two
 * tools that work on an area. The frame, m_frame, is held in screen coordinates; the mouse modes
 * are given it to draw, size or move, and FrameInImage converts it to picture pixels. A tool runs
 * in steps: ArmTool saves the ratio and sets it free, the customer draws a frame, and the mouse
 * release starts the tool. EndTool and FinishTool then close it and bring the ratio back. Changes
 * to the picture are followed by PictureChanged and Relayout(true), and the dialog result tells
 * the caller whether to keep them.
 */
#include "ufrmimageeditor.h"

#include "uimagefilter.h"
#include "uimageeditorredeyeinputcontroller.h"
#include "uimageeditortextinputcontroller.h"
#include "uimagesizecheckerdlg.h"
#include "ufrmimageeditorbrightness.h"

#include "gui/skin/uscrollboxcrack.h"
#include "gui/uinputquery.h"
#include "gui/ufrmhelp.h"
#include "gui/ufrmstatus.h"
#include "gui/uguivalidator.h"
#include "gui/umessagedlg.h"
#include "system/text/unumbers.h"
#include "system/ucursorsetter.h"
#include "system/uexceptionhandler.h"

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <cmath>

namespace pelvaro {

namespace {

// The real pointer: the modes clamp every point to the image themselves, so
// confining needs no window-system grab; moves put the cursor on the corner.
class TPaintBoxPointer : public IPointerService
{
public:
    explicit TPaintBoxPointer(QWidget *box) : m_box(box) {}
    void Confine(const TImageRect &) override {}
    void Release() override {}
    // The coordinates are the paint box's own and are converted, because QCursor works in screen
    // coordinates.
    void MoveTo(int x, int y) override { QCursor::setPos(m_box->mapToGlobal(QPoint(x, y))); }

private:
    QWidget *m_box;
};

int Nearest(double v)
{
    return static_cast<int>(Numbers::RoundHalfEven(v));
}

// Runs a command of the window: the silent abort ends it quietly, any other
// error is reported and the window stays open.
template <class F>
void Command(F &&f)
{
    // EAbort is caught inside the guard, so it does not reach the guard's error reporting.
    RunGuarded([&] {
        try {
            f();
        } catch (const EAbort &) {
        }
    });
}

} // namespace

TFrmImageEditor::TFrmImageEditor(QWidget *parent) : TFrmImageViewer(parent)
{
    setObjectName(QStringLiteral("FrmImageEditor"));
    // An edit needs the picture in full: it is decoded while the customer looks.
    m_decodeAhead = true;
    setWindowTitle(QStringLiteral("Bearbeitung"));
    setMinimumWidth(870);
    setMinimumHeight(100);

    // The button comes from the viewer; its old connections are dropped first, otherwise a click
    // would run the viewer's handler as well as the save.
    btnClose->disconnect();
    btnClose->setText(QStringLiteral("Speichern"));
    btnClose->setToolTip(QStringLiteral("Änderungen übernehmen und zurück zum Warenkorb"));
    connect(btnClose, &QToolButton::clicked, this, [this] { Command([this] { btnSaveClick(); }); });
    btnClose->setIcon(ImageToolIcon(TImageToolIcon::Save, ToolBar1->iconSize().width() * 2));
    btnCancel = AddToolButton(QStringLiteral("btnCancel"), QStringLiteral("Abbrechen"),
                              QStringLiteral("Änderungen verwerfen und zurück zum Warenkorb"), TImageToolIcon::Cancel,
                              KioskLook::TColourRole::Danger);
    btnReset = AddToolButton(QStringLiteral("btnReset"), QStringLiteral("Zurücksetzen"),
                             QStringLiteral("Änderungen rückgängig machen"), TImageToolIcon::Reset,
                             KioskLook::TColourRole::Neutral);
    btnHilfe = AddToolButton(QStringLiteral("btnHilfe"), QStringLiteral("Hilfe"), QString(), TImageToolIcon::Help);
    ToolBar1->addSeparator();
    btnZoomIn = AddToolButton(QStringLiteral("btnZoomIn"), QStringLiteral("Zoom"), QStringLiteral("Ansicht vergrößern"),
                              TImageToolIcon::ZoomIn);
    btnZoomOut = AddToolButton(QStringLiteral("btnZoomOut"), QStringLiteral("Zoom"), QStringLiteral("Ansicht verkleinern"),
                               TImageToolIcon::ZoomOut);
    ToolBar1->addSeparator();
    btnRotate = AddToolButton(QStringLiteral("btnRotate"), QStringLiteral("Drehen"),
                              QStringLiteral("Bild um 90° im Uhrzeigersinn drehen"), TImageToolIcon::Rotate);
    btnTools = AddToolButton(QStringLiteral("btnTools"), QStringLiteral("Werkzeuge"),
                             QStringLiteral("Bearbeitungsfunktionen und Filter"), TImageToolIcon::Tools);
    btnCut = AddToolButton(QStringLiteral("btnCut"), QStringLiteral("Ausschneiden"), QStringLiteral("Ausschnitt anwenden"),
                           TImageToolIcon::Cut);
    ToolBar1->addSeparator();
    btnAspectRatioFree = AddToolButton(QStringLiteral("btnAspectRatioFree"), QStringLiteral("Format Frei"),
                                       QStringLiteral("Ausschnitt frei wählen"), TImageToolIcon::Format);
    btn2vs3 = AddToolButton(QStringLiteral("btn2vs3"), QStringLiteral("Format 2:3"), QString(), TImageToolIcon::Format2to3);
    // A click toggles a checkable button by itself; UpdateAspect then sets both ratio buttons to
    // the state that really applies.
    btn2vs3->setCheckable(true);
    btnAspectRatioFree->setCheckable(true);

    connect(btnCancel, &QToolButton::clicked, this, [this] { Command([this] { btnCancelClick(); }); });
    connect(btnReset, &QToolButton::clicked, this, [this] { Command([this] { btnResetClick(); }); });
    connect(btnZoomIn, &QToolButton::clicked, this, [this] { Command([this] { btnZoomInClick(); }); });
    connect(btnZoomOut, &QToolButton::clicked, this, [this] { Command([this] { btnZoomOutClick(); }); });
    connect(btnRotate, &QToolButton::clicked, this, [this] { Command([this] { btnRotateClick(); }); });
    connect(btnCut, &QToolButton::clicked, this, [this] { Command([this] { btnCutClick(); }); });

    actHelp = new QAction(QStringLiteral("Hilfe"), this);
    actHelp->setObjectName(QStringLiteral("actHelp"));
    actHelp->setShortcut(Qt::Key_F1);
    addAction(actHelp);
    connect(actHelp, &QAction::triggered, this, [this] {
        Command([this] {
            TFrmHelp help(this);
            help.ShowHelp(THelpContext::hcEditImage);
        });
    });
    // The button triggers the action, so F1 and the click share one path.
    connect(btnHilfe, &QToolButton::clicked, actHelp, &QAction::trigger);

    // The tools, also the picture's context menu.
    mnuTools = new QMenu(this);
    mnuTools->setObjectName(QStringLiteral("mnuTools"));
    auto item = [this](QMenu *menu, const char *name, const QString &caption, std::function<void()> handler) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        // The handler is captured by value, since the helper's parameter is gone by the time the
        // menu entry is used.
        connect(a, &QAction::triggered, this, [handler] { Command(handler); });
        return a;
    };
    // Wraps a filter so that it runs through RunEffect and shares its permission check, status
    // window and applied flag.
    auto effect = [this](const QString &status, std::function<void(ImageLibrary::TDecodedImage &)> apply) {
        return [this, status, apply] { RunEffect(status, apply); };
    };
    QMenu *colour = mnuTools->addMenu(QStringLiteral("&Farbe"));
    item(colour, "mnuToolsColorBrightness", QStringLiteral("Helligkeit"), [this] { mnuToolsColorBrightnessClick(); });
    item(colour, "mnuToolsColorInvert", QStringLiteral("Invertieren"),
         effect(QStringLiteral("Invertieren"), [](ImageLibrary::TDecodedImage &i) { TImageFilter().Invert(i); }));
    item(colour, "mnuToolsColorSepia", QStringLiteral("Sepia"),
         effect(QStringLiteral("Sepia"), [](ImageLibrary::TDecodedImage &i) { TImageFilter().Sepia(i); }));
    item(colour, "mnuToolsColorBlackWhite", QStringLiteral("Schwarz/Weiss"),
         effect(QStringLiteral("Schwarz/Weiss"), [](ImageLibrary::TDecodedImage &i) { TImageFilter().Grey(i); }));
    QMenu *sharpness = mnuTools->addMenu(QStringLiteral("Schärfe"));
    item(sharpness, "mnuToolsSoften", QStringLiteral("Weichzeichnen"),
         effect(QStringLiteral("Weichzeichnen"), [](ImageLibrary::TDecodedImage &i) { i.GaussianBlur(3); }));
    item(sharpness, "mnuToolsSharpen", QStringLiteral("Scharfzeichnen"),
         effect(QStringLiteral("Scharfzeichnen"), [](ImageLibrary::TDecodedImage &i) { i.UnsharpMask(0, 1, 1, 0.05); }));
    QMenu *painting = mnuTools->addMenu(QStringLiteral("Zeichenfilter"));
    item(painting, "mnuToolsPaintOil", QStringLiteral("Öl"),
         effect(QStringLiteral("Öl-Gemälde"), [](ImageLibrary::TDecodedImage &i) { i.OilPaint(4); }));
    item(painting, "mnuToolsPaintCharcoal", QStringLiteral("Kohleumsetzung"),
         effect(QStringLiteral("Kohleumsetzung"), [](ImageLibrary::TDecodedImage &i) { i.Charcoal(0, 4); }));
    item(painting, "mnuToolsColorSwirl", QStringLiteral("Wirbel"), [this] { mnuToolsColorSwirlClick(); });
    // Only the tool's factory is handed over; the tool itself is created once an area has been
    // drawn.
    mnuToolsText = item(mnuTools, "mnuToolsText", QStringLiteral("Text"),
                        [this] { ArmTool(&TImageEditorTextInputController::Create); });
    Redeye1 = item(mnuTools, "Redeye1", QStringLiteral("Rote Augen"),
                   [this] { ArmTool(&TImageEditorRedEyeInputController::Create); });
    connect(btnTools, &QToolButton::clicked, this, [this] {
        // Beside the tool bar, at the button's height, inside the screen.
        mnuTools->popup(btnTools->mapToGlobal(QPoint(btnTools->width() + 3, 0)));
    });
    PaintBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PaintBox1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { mnuTools->popup(PaintBox1->mapToGlobal(at)); });

    // The crop frame's ratio.
    mnuAspectRatio = new QMenu(this);
    mnuAspectRatio->setObjectName(QStringLiteral("mnuAspectRatio"));
    auto *group = new QActionGroup(this);
    auto ratioItem = [&](const char *name, const QString &caption, const QString &hint) {
        QAction *a = mnuAspectRatio->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint);
        a->setStatusTip(hint);
        a->setCheckable(true);
        group->addAction(a);
        return a;
    };
    mnuAspectRatioEigenerAusschnitt = ratioItem("mnuAspectRatioEigenerAusschnitt", QStringLiteral("Format Frei"),
                                                QStringLiteral("Ausschnitt frei wählen"));
    mnuAspectRatioQuadratisch = ratioItem("mnuAspectRatioQuadratisch", QStringLiteral("Format 1:1"),
                                          QStringLiteral("Ausschnitt auf Format 1:1 fixieren"));
    mnuAspectRatioPortrait = ratioItem("mnuAspectRatioPortrait", QStringLiteral("Hochformat"),
                                       QStringLiteral("Ausschnitt im Hochformat wählen"));
    mnuAspectRatioLandscape = ratioItem("mnuAspectRatioLandscape", QStringLiteral("Querformat"),
                                        QStringLiteral("Ausschnitt im Querformat wählen"));
    btnAspectRatioFree->setMenu(mnuAspectRatio);
    btnAspectRatioFree->setPopupMode(QToolButton::MenuButtonPopup);
    // The button is not a QAction, so its caption and the chosen ratio stay and just the frame is
    // computed again.
    connect(btnAspectRatioFree, &QToolButton::clicked, this, [this] { UpdateAspect(btnAspectRatioFree, true); });
    connect(mnuAspectRatioEigenerAusschnitt, &QAction::triggered, this, [this] {
        m_aspect.SetFree(mnuAspectRatioEigenerAusschnitt);
        UpdateAspect(mnuAspectRatioEigenerAusschnitt, true);
    });
    connect(mnuAspectRatioQuadratisch, &QAction::triggered, this, [this] {
        m_aspect.SetSquare(mnuAspectRatioQuadratisch);
        UpdateAspect(mnuAspectRatioQuadratisch, true);
    });
    connect(mnuAspectRatioPortrait, &QAction::triggered, this, [this] {
        // The dimensions are read through this at the time of the click, so they are those of the
        // picture as it is then.
        m_aspect.SetPortrait(m_imageHeight, m_imageWidth, mnuAspectRatioPortrait);
        UpdateAspect(mnuAspectRatioPortrait, true);
    });
    connect(mnuAspectRatioLandscape, &QAction::triggered, this, [this] {
        m_aspect.SetLandscape(m_imageHeight, m_imageWidth, mnuAspectRatioLandscape);
        UpdateAspect(mnuAspectRatioLandscape, true);
    });
    connect(btn2vs3, &QToolButton::clicked, this, [this] {
        m_aspect.Toggle2to3(m_imageHeight, m_imageWidth);
        UpdateAspect(btn2vs3, true);
    });

    PaintBox1->setCursor(Qt::CrossCursor);
    PaintBox1->OnMouseDown = [this](QMouseEvent *e) { Command([&] { MouseDown(e); }); };
    PaintBox1->OnMouseMove = [this](QMouseEvent *e) { Command([&] { MouseMove(e); }); };
    PaintBox1->OnMouseUp = [this](QMouseEvent *e) { Command([&] { MouseUp(e); }); };
    m_realPointer = std::make_unique<TPaintBoxPointer>(PaintBox1);
    // The mouse modes are given this bare pointer; m_realPointer owns the object.
    m_pointer = m_realPointer.get();

    // The window fills the screen; the caption on the ratio button changes
    // with the choice, so the tool bar is as wide as its widest choice.
    btnAspectRatioFree->ensurePolished();
    // Each caption is put on the button in turn to measure its width, and the original text is
    // restored afterwards.
    const QString shown = btnAspectRatioFree->text();
    for (QAction *a : mnuAspectRatio->actions()) {
        btnAspectRatioFree->setText(a->text());
        btnAspectRatioFree->setMinimumWidth(std::max(btnAspectRatioFree->minimumWidth(), btnAspectRatioFree->sizeHint().width()));
    }
    btnAspectRatioFree->setText(shown);
    FillScreen();
}

TFrmImageEditor::~TFrmImageEditor()
{
    // The tools' dialogs are windows of this one: they go before it.
    FinishTool(false);
    m_activeTool.reset();
    // FinishTool has moved a tool that was still open into this list, so clearing it destroys that
    // tool too, while the window still exists.
    m_finishedTools.clear();
}

// Returns QDialog::Accepted after saving and QDialog::Rejected after cancelling.
int TFrmImageEditor::ExecuteForArtikel(const QString &fileName, const TArtikel &article)
{
    Open(fileName, article);
    return exec();
}

void TFrmImageEditor::Open(const QString &fileName, const TArtikel &article)
{
    m_article = article;
    // Comes before the comparison below, which needs the new picture's width and height.
    Load(fileName);
    QAction *chooser = nullptr;
    // A square picture is not wider than high, so it starts with the portrait ratio.
    if (m_imageWidth > m_imageHeight) {
        m_aspect.SetLandscape(m_imageHeight, m_imageWidth, mnuAspectRatioLandscape);
        chooser = mnuAspectRatioLandscape;
    } else {
        m_aspect.SetPortrait(m_imageHeight, m_imageWidth, mnuAspectRatioPortrait);
        chooser = mnuAspectRatioPortrait;
    }
    chooser->setChecked(true);
    btnAspectRatioFree->setText(chooser->text());
    btnAspectRatioFree->setToolTip(chooser->toolTip());
    // Passed without a chooser because the caption and tooltip have just been set.
    UpdateAspect(nullptr, true);
}

// The chooser may be a menu action, a button or null, and only an action changes the ratio
// button's caption. With recompute the frame is fitted to the ratio again, or cleared when
// ComputeFrame returns true, and the picture is repainted.
void TFrmImageEditor::UpdateAspect(QObject *chooser, bool recompute)
{
    if (recompute && m_aspect.ComputeFrame(m_imageRect, m_frame))
        ClearFrame();
    btn2vs3->setChecked(m_aspect.Is2to3Active());
    btn2vs3->setEnabled(m_aspect.Is2to3Enabled());
    // The ratio button does not stay pressed; the menu's check mark and the caption show the
    // choice.
    btnAspectRatioFree->setChecked(false);
    if (auto *action = qobject_cast<QAction *>(chooser)) {
        btnAspectRatioFree->setText(action->text());
        btnAspectRatioFree->setToolTip(action->toolTip());
    }
    if (recompute)
        Paint(false);
}

TImageRect TFrmImageEditor::FrameInImage() const
{
    // A picture 3000 wide shown 600 wide gives a factor of 5. With the picture starting at 10, a
    // frame from 110 to 310 becomes 500 to 1500. The max avoids a division by zero while nothing
    // is scaled yet.
    const double fx = static_cast<double>(m_imageWidth) / std::max(1, m_scaled.width());
    const double fy = static_cast<double>(m_imageHeight) / std::max(1, m_scaled.height());
    const int x = Nearest(fx * (m_frame.Left - m_imageRect.Left));
    const int y = Nearest(fy * (m_frame.Top - m_imageRect.Top));
    const int right = Nearest(fx * (m_frame.Right - m_imageRect.Left));
    const int bottom = Nearest(fy * (m_frame.Bottom - m_imageRect.Top));
    // Neither ordered nor limited to the picture: a frame drawn backwards comes out backwards, so
    // btnCutClick normalises and intersects it itself.
    return TImageRect{x, y, right, bottom};
}

std::uint8_t TFrmImageEditor::HandleAt(int x, int y) const
{
    if (m_frame.IsZero())
        return TImageEditMode::None;
    // Half the minimum touch size is passed as the reach, so a finger need not hit the thin line
    // exactly.
    return TImageEditMode::HitTest(m_frame, x, y, Look().minTouch / 2);
}

void TFrmImageEditor::DrawOverlay(QImage &backBuffer)
{
    if (m_frame.IsZero())
        return;
    // A copy is normalised, because a frame drawn to the left or upwards has swapped edges and the
    // mouse mode is still working on the original.
    TImageRect f = m_frame;
    TImageEditMode::Normalize(f);
    {
        // The enclosing block ends this painter before DrawPreview gets the same image; a QImage
        // takes one active painter at a time.
        QPainter p(&backBuffer);
        p.setBrush(Qt::NoBrush);
        p.setPen(Qt::red);
        if (f.Width() > 0 && f.Height() > 0) {
            // The frame's right and bottom lie just outside it, while QRect's corner points are
            // included. A frame from 10 to 110 therefore covers pixels 10 to 109.
            const QRect rect(QPoint(f.Left, f.Top), QPoint(f.Right - 1, f.Bottom - 1));
            // The red-eye tool's area is the ellipse inside the frame.
            const bool redEye = m_armedToolClass == &TImageEditorRedEyeInputController::Create;
            if (redEye) {
                p.drawEllipse(rect);
                p.setPen(Qt::black);
            }
            p.drawRect(rect);
            // A line inside the frame's own, and grips at the corners and the
            // middle of each side, inside the frame (so they stay on the picture).
            const QColor line = redEye ? QColor(Qt::black) : QColor(Qt::red);
            p.setPen(QPen(line, 1));
            p.drawRect(rect.adjusted(1, 1, -1, -1));
            // Limited to a third of each side so that three grips fit along it. With a touch size
            // of 48 the grip is 16, in a frame 30 wide it is 10, and in one 15 wide it would be 5
            // and is left out.
            const int grip = std::min({Look().minTouch / 3, rect.width() / 3, rect.height() / 3});
            if (grip >= 6) {
                p.setPen(QPen(line, 2));
                p.setBrush(Qt::white);
                const int cx = rect.center().x() - grip / 2, cy = rect.center().y() - grip / 2;
                const int l = rect.left() + 1, t = rect.top() + 1, r = rect.right() - grip, b = rect.bottom() - grip;
                for (const QPoint &at : {QPoint(l, t), QPoint(r, t), QPoint(l, b), QPoint(r, b), QPoint(cx, t),
                                         QPoint(cx, b), QPoint(l, cy), QPoint(r, cy)})
                    p.drawRect(QRect(at, QSize(grip - 1, grip - 1)));
                p.setBrush(Qt::NoBrush);
            }
        } else {
            // A frame without width or height is shown as a plain line.
            p.drawLine(f.Left, f.Top, f.Right, f.Bottom);
        }
    }
    // The preview is kept one pixel inside the frame's outer line: a frame from 10 to 110 leaves
    // 11 to 108. Sides of 2 or less would leave nothing.
    if (m_activeTool && f.Width() > 2 && f.Height() > 2)
        m_activeTool->DrawPreview(QRect(QPoint(f.Left + 1, f.Top + 1), QPoint(f.Right - 2, f.Bottom - 2)), backBuffer);
}

void TFrmImageEditor::ImageChanged(bool changed)
{
    if (changed)
        ClearFrame();
    FinishTool(false);
}

void TFrmImageEditor::UpdateToolArea()
{
    if (!m_activeTool)
        return;
    // A panning mode means the area is being moved at a fixed size. In MouseUp the mode is already
    // gone, so the tool then hears that the area is at rest.
    const bool moving = dynamic_cast<TImageEditModePanningRectangle *>(m_mouseMode.get()) != nullptr;
    m_activeTool->SetArea(FrameInImage(), moving);
}

// Prepares a tool without creating it: the customer first draws an area with a free ratio, and
// releasing the mouse calls StartTool.
void TFrmImageEditor::ArmTool(TImageEditorEffectInputController::TClass toolClass)
{
    // A tool still open ends first, so the ratio it saved comes back before
    // the next one saves it again.
    if (m_activeTool)
        EndTool(QDialog::Rejected, true);
    ClearFrame();
    Paint(false);
    // Saved on the first arming only. If the customer picks another tool before drawing, the ratio
    // is already free, and saving again would lose the original one.
    if (!m_toolArmed)
        m_savedAspect.Assign(m_aspect);
    m_aspect.SetFree(mnuAspectRatioEigenerAusschnitt);
    mnuAspectRatioEigenerAusschnitt->setChecked(true);
    UpdateAspect(mnuAspectRatioEigenerAusschnitt, true);
    m_armedToolClass = toolClass;
    m_toolArmed = true;
}

void TFrmImageEditor::StartTool(Qt::MouseButton button)
{
    if (m_activeTool)
        throw Exception(QStringLiteral("InputCtl must not be created"));
    // Disarmed at once, so later mouse releases adjust the running tool's area and do not start a
    // second tool.
    m_toolArmed = false;
    if (!HasFrame() || button != Qt::LeftButton)
        return;
    try {
        m_activeTool = m_armedToolClass();
        // The tool gets its area and callbacks before Start, which may already need them.
        UpdateToolArea();
        m_activeTool->OnRepaint = [this] { Paint(false); };
        // This call comes from inside the tool, hence free = false: the tool must outlive its own
        // callback.
        m_activeTool->OnFinish = [this](int result) { Command([&] { EndTool(result, false); }); };
        m_activeTool->Start(this, Image());
    } catch (...) {
        // A tool that fails to start is removed at once, and the error goes on to Command for
        // reporting.
        EndTool(QDialog::Rejected, true);
        throw;
    }
}

// Closes the open tool with its result. Accepted means that the tool has changed the picture, so
// the layout is redone; otherwise the frame and the tool's preview are wiped by clearing and
// repainting.
void TFrmImageEditor::EndTool(int result, bool free)
{
    auto hourglass = TCursorSetter::Create();
    if (result == QDialog::Accepted) {
        // The tool changed the picture; the relayout ends it.
        Relayout(true);
    } else {
        ClearFrame();
        Paint(true);
    }
    // Returns at once if the relayout has finished the tool already.
    FinishTool(free);
}

void TFrmImageEditor::FinishTool(bool free)
{
    if (!m_activeTool)
        return;
    // Taken out of the member before Cancel, so that repaints and nested calls from here on find
    // no open tool and this function cannot finish it twice.
    std::unique_ptr<TImageEditorEffectInputController> tool = std::move(m_activeTool);
    tool->Cancel();
    // Destroying the tool here could delete an object whose callback is still on the call stack,
    // so it is parked until the window goes.
    if (!free)
        m_finishedTools.push_back(std::move(tool));
    m_armedToolClass = nullptr;
    // Undoes the free ratio set by ArmTool, then brings the menu's check mark, the buttons and the
    // frame back in line with it.
    m_aspect.Assign(m_savedAspect);
    if (auto *item = qobject_cast<QAction *>(m_aspect.GetChooser()))
        item->setChecked(true);
    UpdateAspect(m_aspect.GetChooser(), true);
}

void TFrmImageEditor::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Goes through the button so that an open tool is ended first; QDialog's own handling of
        // Escape would reject the window directly.
        btnCancel->click();
        return;
    }
    TFrmImageViewer::keyPressEvent(event);
}

void TFrmImageEditor::MouseDown(QMouseEvent *event)
{
    const int x = event->position().toPoint().x();
    const int y = event->position().toPoint().y();
    const TImageRect &r = m_imageRect;
    // A press outside the picture starts no mode, so the moves and the release that follow change
    // no frame.
    if (x < r.Left || x > r.Right || y < r.Top || y > r.Bottom)
        return;
    // Grips are tested before the inside of the frame, since they reach into it and would
    // otherwise be taken for a move.
    const std::uint8_t handle = HandleAt(x, y);
    const double ratio = m_aspect.RatioValue();
    m_grabOffset = QPoint();
    if (handle != TImageEditMode::None) {
        // The side follows the finger from where it took hold, without a jump.
        using M = TImageEditMode;
        // If the left edge is at 100 and the finger lands at 108, the offset is -8, and moving to
        // 120 puts the edge at 112. A corner sets both directions, an edge just one.
        if (handle == M::LeftEdge || handle == M::TopLeft || handle == M::BottomLeft)
            m_grabOffset.setX(m_frame.Left - x);
        if (handle == M::RightEdge || handle == M::TopRight || handle == M::BottomRight)
            m_grabOffset.setX(m_frame.Right - x);
        if (handle == M::TopEdge || handle == M::TopLeft || handle == M::TopRight)
            m_grabOffset.setY(m_frame.Top - y);
        if (handle == M::BottomEdge || handle == M::BottomLeft || handle == M::BottomRight)
            m_grabOffset.setY(m_frame.Bottom - y);
        m_mouseMode = std::make_unique<TImageEditModeResizeRectangle>(m_pointer, m_frame, r, handle, m_aspect.GetMode(), ratio);
    } else if (x > m_frame.Left && x < m_frame.Right && y > m_frame.Top && y < m_frame.Bottom) {
        m_mouseMode = std::make_unique<TImageEditModePanningRectangle>(m_pointer, m_frame, r);
    } else {
        // A new frame outside the current one ends an open tool.
        if (m_activeTool)
            EndTool(QDialog::Rejected, true);
        m_mouseMode = std::make_unique<TImageEditModeDrawRectangle>(m_pointer, m_frame, r, m_aspect.GetMode(),
                                                                    m_aspect.RatioValue());
    }
    // The press is passed on where it happened; MouseMove and MouseUp add the grab offset.
    m_mouseMode->MouseDown(static_cast<int>(event->button()), 0, x, y);
    UpdateToolArea();
    Paint(false);
}

void TFrmImageEditor::MouseMove(QMouseEvent *event)
{
    const int x = event->position().toPoint().x();
    const int y = event->position().toPoint().y();
    if (m_mouseMode) {
        // The offset is zero while drawing or moving a frame and matters only when a grip is held.
        m_mouseMode->MouseMove(0, x + m_grabOffset.x(), y + m_grabOffset.y());
        UpdateToolArea();
        Paint(false);
    } else {
        Qt::CursorShape shape = Qt::CrossCursor;
        // Opposite corners share a diagonal cursor; the move cursor appears where a press would
        // start panning.
        switch (HandleAt(x, y)) {
        case TImageEditMode::LeftEdge:
        case TImageEditMode::RightEdge: shape = Qt::SizeHorCursor; break;
        case TImageEditMode::TopEdge:
        case TImageEditMode::BottomEdge: shape = Qt::SizeVerCursor; break;
        case TImageEditMode::TopLeft:
        case TImageEditMode::BottomRight: shape = Qt::SizeFDiagCursor; break;
        case TImageEditMode::TopRight:
        case TImageEditMode::BottomLeft: shape = Qt::SizeBDiagCursor; break;
        default:
            if (x > m_frame.Left && x < m_frame.Right && y > m_frame.Top && y < m_frame.Bottom)
                shape = Qt::SizeAllCursor;
        }
        PaintBox1->setCursor(shape);
    }
    const TImageRect &r = m_imageRect;
    const double fx = static_cast<double>(m_imageWidth) / std::max(1, m_scaled.width());
    const double fy = static_cast<double>(m_imageHeight) / std::max(1, m_scaled.height());
    // The panel is empty outside the picture, shows the frame's corner and size while dragging,
    // and the pointer's place otherwise, all in picture pixels. At a factor of 5 a frame 200 x 100
    // on screen reads 1000x500; abs covers a frame drawn backwards.
    if (x < r.Left || x > r.Right || y < r.Top || y > r.Bottom) {
        Panels[3]->clear();
    } else if (m_mouseMode) {
        Panels[3]->setText(Format("%d,%d %dx%d", Nearest(fx * (m_frame.Left - r.Left)), Nearest(fy * (m_frame.Top - r.Top)),
                                  Nearest(fx * std::abs(m_frame.Width())), Nearest(fy * std::abs(m_frame.Height()))));
    } else {
        Panels[3]->setText(Format("%d,%d", Nearest(fx * (x - r.Left)), Nearest(fy * (y - r.Top))));
    }
    StatusBar->repaint();
}

void TFrmImageEditor::MouseUp(QMouseEvent *event)
{
    if (!m_mouseMode)
        return;
    const int x = event->position().toPoint().x();
    const int y = event->position().toPoint().y();
    m_mouseMode->MouseUp(static_cast<int>(event->button()), 0, x + m_grabOffset.x(), y + m_grabOffset.y());
    // The mode ends before a tool starts, so the tool's first area is reported as standing still.
    m_mouseMode.reset();
    m_grabOffset = QPoint();
    // Before AreaReleased, so that a tool created by this very release is told about it as well.
    if (m_toolArmed)
        StartTool(event->button());
    if (m_activeTool)
        m_activeTool->AreaReleased();
    UpdateToolArea();
    Paint(false);
}

void TFrmImageEditor::btnCutClick()
{
    // A frame without width or height (a straight stroke) is no area: the
    // library would read a zero size as "all of it".
    if (!HasFrame()) {
        MessageDlg(QStringLiteral("Bitte wählen Sie einen Bereich."), TMsgDlgType::Information, mbOK);
        return;
    }
    auto hourglass = TCursorSetter::Create();
    // The crop is made on the picture in full, never on the copy on screen.
    ImageLibrary::TDecodedImage &image = Image();
    TImageRect f = m_frame;
    TImageEditMode::Normalize(f);
    const TImageRect saved = m_frame;
    // FrameInImage reads the member, so the normalised frame is put there for one call and the
    // original restored right after.
    m_frame = f;
    TImageRect area = FrameInImage();
    m_frame = saved;
    // Rounding and the inclusive edges can reach past the picture, and the crop must lie within
    // it.
    const QRect crop = QRect(area.Left, area.Top, area.Width(), area.Height()).intersected(QRect(0, 0, m_imageWidth, m_imageHeight));
    // On a strongly enlarged picture a narrow frame can round to nothing: at a factor of 0.2,
    // edges at 100 and 102 both become 20.
    if (crop.isEmpty()) {
        MessageDlg(QStringLiteral("Bitte wählen Sie einen Bereich."), TMsgDlgType::Information, mbOK);
        return;
    }
    // Any answer but Continue raises the silent abort before the picture is touched, and when
    // saving it also keeps the window from closing.
    if (TImageSizeCheckerDlg::Check(crop.width(), crop.height(), QString(), TImageSizeCheckerDlg::EditorCrop, m_article)
        != TImageSizeCheckerDlg::Continue)
        throw EAbort(QStringLiteral("Cancelled due size limitations"));
    image.Crop(crop);
    PictureChanged();
    // The cropped picture is shown fitted again, since the old zoom belonged to a larger picture.
    SetZoom(100);
    SizePaintBox();
    Relayout(true);
}

void TFrmImageEditor::btnRotateClick()
{
    auto hourglass = TCursorSetter::Create();
    // Rotates the picture in full, not the scaled copy. Rotation, like cropping, needs no
    // permission from the article group and does not set the applied flag.
    Image().Rotate90();
    PictureChanged();
    Relayout(true);
}

void TFrmImageEditor::ZoomTo(int newZoom)
{
    auto hourglass = TCursorSetter::Create();
    // Taken before SetZoom changes m_zoom: going from 100 to 120 gives 1.2.
    const double factor = static_cast<double>(newZoom) / m_zoom;
    SetZoom(newZoom);
    // The picture's old place is needed below, as Relayout may move its origin.
    const TImageRect old = m_imageRect;
    SizePaintBox();
    Relayout(false);
    // The frame keeps its place on the picture.
    if (!m_frame.IsZero()) {
        // Distances are measured from the picture's origin: an edge at 150 with the old origin 50
        // and the new one 20 goes to 20 + 100 * 1.2 = 140.
        auto scale = [&](int v, int oldOrigin, int newOrigin) { return newOrigin + Nearest((v - oldOrigin) * factor); };
        m_frame = TImageRect{scale(m_frame.Left, old.Left, m_imageRect.Left), scale(m_frame.Top, old.Top, m_imageRect.Top),
                             scale(m_frame.Right, old.Left, m_imageRect.Left),
                             scale(m_frame.Bottom, old.Top, m_imageRect.Top)};
        Paint(true);
    }
}

void TFrmImageEditor::btnZoomInClick()
{
    // Steps of 20 from 100 end at 300.
    if (m_zoom >= 300)
        return;
    ZoomTo(m_zoom + 20);
}

void TFrmImageEditor::btnZoomOutClick()
{
    // The last step goes from 120 to 100; the view does not shrink below the fitted size.
    if (m_zoom < 120)
        return;
    ZoomTo(m_zoom - 20);
}

void TFrmImageEditor::btnResetClick()
{
    auto hourglass = TCursorSetter::Create();
    m_toolArmed = false;
    // An open tool still needs its class until FinishTool clears it; a tool that was merely armed
    // is dropped here.
    if (!m_activeTool)
        m_armedToolClass = nullptr;
    SetZoom(100);
    SizePaintBox();
    // A failing read raises and keeps the current picture.
    ImageLibrary::TDecodedImage fresh = ImageLibrary::TDecodedImage::Read(m_fileName);
    SetImage(std::move(fresh));
    // The picture is the file again: nothing is applied any more.
    m_effectsApplied = false;
    Relayout(true);
}

void TFrmImageEditor::btnSaveClick()
{
    // An open tool is discarded, not applied, and its frame is not taken for a crop. Without a
    // tool a drawn frame is cut first, as if the cut button had been pressed.
    if (m_activeTool)
        EndTool(QDialog::Rejected, true);
    else if (HasFrame())
        btnCutClick(); // a refused crop aborts here and the window stays
    done(QDialog::Accepted);
}

void TFrmImageEditor::btnCancelClick()
{
    // Ended before the window closes, so the tool's dialog does not outlast it.
    if (m_activeTool)
        EndTool(QDialog::Rejected, true);
    done(QDialog::Rejected);
}

void TFrmImageEditor::CheckEffectsAllowed()
{
    const TArtikelGruppe &group = m_article.Gruppe();
    // There is no result to test: the callers rely on Validate raising when the group does not
    // allow effects.
    TGuiValidator::Validate(group.SpecialEffects, nullptr, TMsgDlgType::Information,
                            Format("Für Artikel der Gruppe '%s' ist die Nachbearbeitung mit Spezialeffekten nicht "
                                   "zulässig,\r\nda diese in Kombination mit der automatischen Bildverbesserung die "
                                   "Bildqualität beeinträchtigen.",
                                   group.Name));
}

void TFrmImageEditor::RunEffect(const QString &statusText,
                                const std::function<void(ImageLibrary::TDecodedImage &)> &effect)
{
    // Checked first, so a refused effect shows no status window and leaves the picture alone.
    CheckEffectsAllowed();
    auto hourglass = TCursorSetter::Create();
    TFrmStatus status(this);
    status.SetTitle(QStringLiteral("Bild berechnen"));
    status.SetStatusText(statusText);
    status.show();
    // Every effect replaces the picture only when it succeeded; on an error the
    // picture and the flag stay as they were.
    effect(Image());
    // Reached only if the effect did not throw; setting it earlier would mark a failed effect as
    // applied.
    m_effectsApplied = true;
    PictureChanged();
    Relayout(true);
}

void TFrmImageEditor::mnuToolsColorSwirlClick()
{
    // RunEffect checks again, but asking here spares the customer typing an angle for an effect
    // that is not allowed.
    CheckEffectsAllowed();
    QString text;
    // Cancelling or leaving the field empty ends the command without a message.
    if (!InputQuery(QStringLiteral("Wirbel"), QStringLiteral("Verwirbelungs-Grad"), text) || text.isEmpty())
        return;
    bool ok = false;
    const double degrees = Numbers::ParseDecimalComma(text.trimmed(), &ok);
    if (!ok) {
        MessageDlg(QStringLiteral("Bitte geben Sie eine gültige Gradanzahl ein."), TMsgDlgType::Warning, mbOK);
        return;
    }
    // Repaints the area under the closed input box now, because the calculation keeps the event
    // loop from doing it.
    repaint();
    RunEffect(QStringLiteral("Wirbel"), [degrees](ImageLibrary::TDecodedImage &i) { i.Swirl(degrees); });
}

// Does not use RunEffect, because this tool has its own dialog and may end without a change. The
// controller is a local object, so its callbacks serve this one run.
void TFrmImageEditor::mnuToolsColorBrightnessClick()
{
    CheckEffectsAllowed();
    TImageEditorBrightnessController tool;
    tool.OnRepaint = [this] { Paint(false); };
    tool.OnFinish = [this](bool changed) {
        if (changed)
            PictureChanged();
        // Done after a cancel too: the tool was given the scaled copy, and the layout rebuilds the
        // view from the picture.
        Relayout(true);
    };
    // Only a confirmed change counts as an applied effect.
    if (tool.Execute(this, Image(), m_scaled))
        m_effectsApplied = true;
}

} // namespace pelvaro
