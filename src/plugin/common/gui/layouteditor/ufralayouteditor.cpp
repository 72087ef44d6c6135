/*
 * Edits one page layout on an off-screen canvas: model areas become screen areas, input and menu
 * operations change those, and RenderPage composes background, areas and overlays into one buffer
 * that Draw copies out. LoadLayout comes first and sets up the state for a page; SaveToLayout
 * carries the edits back into the layout. Screen coordinates are model units divided by
 * ZoomDivisor and shifted by the corner of PageRect. While the left button is held on an area, the
 * layers beneath it are cached in m_below until DropBelow discards them. A move, resize or turn
 * that overruns the page's budget is undone again.
 */
#include "plugin/common/gui/layouteditor/ufralayouteditor.h"

#include "gui/skin/uskinvalues.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/umessagedlg.h"
#include "plugin/common/gui/layouteditor/ulayoutareageometry.h"
#include "plugin/common/gui/layouteditor/ulayouteditorareaextractor.h"
#include "plugin/common/gui/layouteditor/ulayouteditorareafactory.h"
#include "plugin/common/gui/layouteditor/ulayouteditorimageactions.h"
#include "plugin/common/gui/layouteditor/upluginimagearea.h"
#include "plugin/common/gui/layouteditor/uplugintextarea.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "system/platform/uscreenresolution.h"
#include "system/text/unumbers.h"
#include "system/uexception.h"
#include "system/ulogfile.h"
#include "system/utimerservice.h"

#include <QBuffer>
#include <cstring>
#include <utility>
#include <QImageWriter>
#include <QPainter>
#include <QPolygon>
#include <QSaveFile>
#include <QWidget>
#include <QtConcurrent/QtConcurrentMap>

namespace pelvaro {

using Numbers::RoundHalfEven;
using namespace layoutgeometry;

namespace {
// Turns Qt's modifiers into the flags the areas take. Mouse buttons are no modifiers in Qt;
// ButtonShift supplies them for presses and releases, the canvas's MouseMove for drags.
unsigned ToShift(Qt::KeyboardModifiers mods)
{
    unsigned s = 0;
    if (mods & Qt::ShiftModifier)
        s |= ssShift;
    if (mods & Qt::AltModifier)
        s |= ssAlt;
    if (mods & Qt::ControlModifier)
        s |= ssCtrl;
    return s;
}

unsigned ButtonShift(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return ssLeft;
    case Qt::RightButton: return ssRight;
    case Qt::MiddleButton: return ssMiddle;
    default: return 0;
    }
}
} // namespace

// --- hint window -----------------------------------------------------------------

void TFraLayoutEditorHintWindow::Show(const QString &text, const TAreaRect &rect)
{
    Text = text;
    Rect = rect;
    Visible = true;
}

void TFraLayoutEditorHintWindow::MoveTo(const TAreaRect &rect)
{
    if (Visible)
        Rect = rect;
}

void TFraLayoutEditorHintWindow::Hide()
{
    Text.clear();
    Rect = {};
    Visible = false;
}

void TFraLayoutEditorHintWindow::Paint(QImage &canvas) const
{
    if (!Visible)
        return;
    QPainter p(&canvas);
    p.setPen(QPen(Qt::black, 0));
    p.setBrush(QColor(0xFF, 0xFF, 0xE1)); // clInfoBk
    // Qt's outline covers one pixel more than the size it is given, so 1 is taken off to keep the
    // frame inside Rect: for a hint 190 wide, 189 is passed and 190 pixels are covered.
    p.drawRect(Rect.Left, Rect.Top, layoutgeometry::Width(Rect) - 1, layoutgeometry::Height(Rect) - 1);
    p.drawText(QRect(Rect.Left + 2, Rect.Top + 2, layoutgeometry::Width(Rect) - 4, layoutgeometry::Height(Rect) - 4), Qt::TextWordWrap, Text);
}

// --- mouse mode ------------------------------------------------------------------

TFraLayoutEditorMouseMode::TFraLayoutEditorMouseMode(TFraLayoutEditor &canvas)
    : m_canvas(canvas), m_timer(Services::CreateTimer())
{
    // Each arrow key starts this interval afresh; when it runs out without another key, TimerFired
    // ends the keyboard move.
    m_timer->SetInterval(500);
    m_timer->SetOnTimer([this] { TimerFired(); });
}

TFraLayoutEditorMouseMode::~TFraLayoutEditorMouseMode() = default;

// The running timer is the one sign of a keyboard move; no separate flag is kept.
bool TFraLayoutEditorMouseMode::KeyboardMoveRunning() const
{
    return m_timer->IsActive();
}

void TFraLayoutEditorMouseMode::MouseDown(Qt::MouseButton button, unsigned shift, int x, int y)
{
    // A keyboard move still waiting for its timer is ended first, so that it does not run on into
    // the mouse gesture.
    FinishKeyboardMove();
    if (auto *area = m_canvas.SelectedArea())
        area->MouseDown(x, y, shift | ButtonShift(button));
}

void TFraLayoutEditorMouseMode::MouseMove(unsigned shift, int x, int y)
{
    auto *area = m_canvas.SelectedArea();
    // Mouse moves are ignored while a keyboard move is under way, so the two cannot pull at the
    // same area.
    if (!area || m_timer->IsActive())
        return;
    area->MouseMove(x, y, shift);
    bool handled = false;
    m_canvas.ImageDragOver(x, y, true, shift, handled);
}

// ImageDragOver sees the release first. If it swapped two pictures it sets handled and has already
// ended the drag itself, so the area gets no MouseUp. The selected area is asked for again
// afterwards instead of being kept across the call.
void TFraLayoutEditorMouseMode::MouseUp(Qt::MouseButton button, unsigned shift, int x, int y)
{
    if (!m_canvas.SelectedArea())
        return;
    bool handled = false;
    m_canvas.ImageDragOver(x, y, false, shift, handled);
    if (!handled)
        if (auto *area = m_canvas.SelectedArea())
            area->MouseUp(x, y, shift | ButtonShift(button));
}

void TFraLayoutEditorMouseMode::KeyDown(int key, Qt::KeyboardModifiers modifiers, bool &handled)
{
    handled = true;
    auto *area = m_canvas.SelectedArea();
    if (!area || modifiers != Qt::NoModifier)
        return;
    // The step grows with the distance covered since the move began. From rest, six presses to the
    // right give 1 pixel each up to 6, the next five give 2 each up to 16, the next seven give 3
    // each up to 37, and from there on it is 4. m_distance is a signed sum, so turning back first
    // makes the steps small again.
    const int d = std::abs(m_distance);
    const int step = d < 6 ? 1 : d < 16 ? 2 : d < 37 ? 3 : 4;
    int dx = 0, dy = 0;
    switch (key) {
    case Qt::Key_Left: dx = -step; break;
    case Qt::Key_Right: dx = step; break;
    case Qt::Key_Up: dy = -step; break;
    case Qt::Key_Down: dy = step; break;
    default: return;
    }
    // Stopped and started again round the move, which puts its end off by a whole interval; a held
    // key with its repeats thus becomes one move.
    m_timer->Stop();
    area->MoveBy(dx, dy);
    m_distance += dx + dy;
    m_timer->Start();
}

void TFraLayoutEditorMouseMode::TimerFired()
{
    // FinishKeyboardMove calls this while the timer still runs; stopping it keeps it from firing a
    // second time for the same move.
    m_timer->Stop();
    m_distance = 0;
    if (auto *area = m_canvas.SelectedArea()) {
        // Noted before EndMove, so that TakeBackPastBudget can tell a step added by EndMove from
        // one that was on the list already.
        const TLayoutEditorActionAbstract *last = m_canvas.m_undo.Last();
        area->EndMove();
        m_canvas.TakeBackPastBudget(area, last);
    }
    m_canvas.Redraw(dfEditing);
}

void TFraLayoutEditorMouseMode::FinishKeyboardMove()
{
    if (m_timer->IsActive())
        TimerFired();
}

// --- canvas ----------------------------------------------------------------------

QStringList &TFraLayoutEditor::GetSkinVariables()
{
    // One list for the whole process: every canvas paints its overlay elements with the same
    // variables.
    static QStringList variables;
    return variables;
}

TFraLayoutEditor::TFraLayoutEditor() : m_mouseMode(*this), m_recycler(std::make_unique<TPictureRecycler>())
{
    m_undo.OnChange = [this](TLayoutEditorUndoController &) { UpdateExternalButtonState(); };
    RasterSettings.RasterStep = 0; // set to 10 with the page lines at the first load
}

TFraLayoutEditor::~TFraLayoutEditor()
{
    // Detached first, so that clearing the list cannot call back into a canvas that is being
    // destroyed.
    m_undo.OnChange = nullptr;
    m_undo.Clear();
}

void TFraLayoutEditor::Reset()
{
    try {
        // Ended while the selection still stands, because TimerFired works on the selected area.
        m_mouseMode.FinishKeyboardMove();
        m_selected = nullptr;
        m_gestureActive = false;
        DropBelow();
        // The undo steps were built from pointers to the areas, so they go before the areas. The
        // areas in turn go before m_newModelAreas, whose models they point to.
        m_undo.Clear();
        m_areas.clear();
        m_newModelAreas.clear();
        m_deletedModelAreas.clear();
        m_rasterPainter.reset();
        m_overlayPainter.reset();
        m_overlayElementPainter.reset();
        m_doubleSidedPainter.reset();
        PageRect = {};
        // Kept for the next page to draw into: new memory of that size costs
        // more to touch the first time than to fill.
        if (!m_buffer.isNull())
            m_spareBuffer = std::exchange(m_buffer, QImage());
        if (!m_background.isNull())
            m_spareBackground = std::exchange(m_background, QImage());
        HintWindow.Hide();
    } catch (const std::exception &e) {
        throw ApplicationException(Format("%s.Reset", ClassName()), e);
    }
}

// The rectangle counts from the page's top left corner. CreateEditorAreaFor adds the corner of
// PageRect, and PutGeometry takes it off again before comparing.
TAreaRect TFraLayoutEditor::ModelToScreen(const TPluginProjektPageLayoutArea &area) const
{
    return area.GetRect(true, ZoomDivisor);
}

// Builds the canvas for a page. The order counts: bitmaps and pictures worth reusing are taken out
// before Reset drops them, ZoomDivisor is set before anything is measured in pixels, the auto size
// modes and PageRect before the areas that take them over, and the areas exist before one is
// selected. Layout and definition are kept as pointers, so both must live as long as this page is
// edited.
void TFraLayoutEditor::LoadLayout(TPluginProjektPageLayout *pageLayout, const TPluginProjektDefinition *definition,
                                  const TScreenResolution &screenResolution, bool fullScreen)
{
    TFraLayoutEditorBackgroundCreator creator;
    creator.PageBitmap = std::exchange(m_pageBitmap, QImage());
    // The last page's pictures: the next ones of the same size are read into them.
    for (const auto &area : m_areas)
        if (auto *image = dynamic_cast<TPluginImageArea *>(area.get()))
            m_recycler->Put(std::exchange(image->Image, QImage()));
    Reset();
    m_screenResolution = std::make_unique<TScreenResolution>(screenResolution);
    Definition = definition;
    ZoomDivisor = definition->GetPreviewFactor(screenResolution, fullScreen);
    // The pixel sizes are divided by this factor, so a value of zero or below is replaced by 10.
    if (ZoomDivisor <= 0)
        ZoomDivisor = 10;
    Margin = definition->GetMargin(true, ZoomDivisor);
    PageLayout = pageLayout;

    creator.Execute(*pageLayout, ZoomDivisor, definition->Width, definition->Height);
    ApplyAutoSizeModes(*definition);

    if (!creator.OverlayBitmap.isNull())
        m_bufferWithAlpha = true;
    // One pixel format for buffer and background, so a redraw starts with a plain copy.
    const QSize size(std::max(Width, 1), std::max(Height, 1));
    // Takes the bitmap that Reset set aside when size and format still fit, and allocates a new
    // one otherwise. It is filled in both cases, as a reused one still shows the last page.
    const auto fresh = [&](QImage &spare) {
        QImage bitmap = std::exchange(spare, QImage());
        if (bitmap.size() != size || bitmap.format() != QImage::Format_ARGB32_Premultiplied)
            bitmap = QImage(size, QImage::Format_ARGB32_Premultiplied);
        bitmap.fill(BackgroundColor);
        return bitmap;
    };
    m_buffer = fresh(m_spareBuffer);
    m_background = fresh(m_spareBackground);

    const int pw = creator.PageBitmap.width();
    const int ph = creator.PageBitmap.height();
    // Centres the page. Both halves are whole numbers: a canvas 801 wide and a page 500 wide give
    // Left 400 - 250 = 150 and Right 650.
    PageRect.Left = Width / 2 - pw / 2;
    PageRect.Top = Height / 2 - ph / 2;
    PageRect.Right = PageRect.Left + pw;
    PageRect.Bottom = PageRect.Top + ph;

    std::vector<TPluginImageArea *> pictures;
    // While this is set, CreateEditorAreaFor puts picture areas with content on the list instead
    // of loading them one by one. It points to a local, so the error path must reset it too.
    m_pendingPictures = &pictures;
    try {
        for (const auto &model : pageLayout->Areas)
            CreateEditorAreaFor(model.get(), ModelToScreen(*model), false, -1);
    } catch (...) {
        m_pendingPictures = nullptr;
        throw;
    }
    m_pendingPictures = nullptr;
    LoadAreaPictures(pictures);

    PaintBackgroundBitmap(creator.PageBitmap);
    m_pageBitmap = std::move(creator.PageBitmap);

    if (pageLayout->GetSided() == TPluginProjektPageLayoutSideMode::smDouble)
        m_doubleSidedPainter = std::make_unique<TFraLayoutEditorDoubleSidedPainter>(pageLayout, PageRect);
    if (!creator.OverlayBitmap.isNull())
        m_overlayPainter =
            std::make_unique<TFraLayoutEditorOverlayPainter>(pageLayout, PageRect, std::move(creator.OverlayBitmap));
    if (!definition->OverlayElements.empty())
        m_overlayElementPainter = std::make_unique<TFraLayoutEditorOverlayElementPainter>(
            pageLayout, PageRect, ZoomDivisor, definition->OverlayElements);
    m_rasterPainter = std::make_unique<TFralayoutEditorRasterPainter>(pageLayout, PageRect);

    // The active side: the left or single side when it is enabled, else the other one.
    const auto first = GetFirstSideType(pageLayout->GetSided());
    const auto *firstSide = pageLayout->GetSide(first);
    if (firstSide && firstSide->Enabled)
        m_activeSide = first;
    else
        DetermineActiveSide(0);

    if (!m_areas.empty())
        SelectArea(FirstSelectableArea(m_activeSide), false);
    ApplyAdvancedMode();

    if (RasterSettings.RasterStep != 10) {
        RasterSettings.RasterStep = 10;
        RasterSettings.BuildPageLines(*pageLayout, definition->GetSidesPerPage() * definition->Width,
                                      definition->Height, Margin, ZoomDivisor);
    }
    for (auto &area : m_areas)
        area->AssignRasterSettings(RasterSettings);
    m_undo.OnExternalUndo = OnExternalUndo;
}

// Forgets the cached layers and the last gesture frame. It has to run when something beneath the
// selected area changes, because the frames of a gesture copy those pixels instead of drawing them
// again; afterwards the next frame is drawn in full.
void TFraLayoutEditor::DropBelow()
{
    m_below = QImage();
    m_belowFor = nullptr;
    m_haveFrame = false;
}

// The pixels the selected area can touch: its turned corners, its bounds and its handles, cut to
// the buffer. Empty when nothing is selected.
QRect TFraLayoutEditor::SelectedBox() const
{
    if (!m_selected)
        return QRect();
    QRect box;
    // Each corner goes in as a square of one pixel, because a union leaves out a rectangle without
    // size.
    for (const QPoint &c : m_selected->RotationObject.Corners())
        box |= QRect(c, QSize(1, 1));
    box |= ToQRect(m_selected->Bounds);
    // with the handles, which reach beyond the area
    box = box.adjusted(-3, -3, 3, 3) | m_selected->ChosenBox();
    return box.intersected(m_buffer.rect());
}

// Redraws just the part of the page a gesture changes: the pixels there are restored from m_below,
// then the selected area and those above it are drawn over them. False means that the cached frame
// does not fit, because flags, selection or buffer size differ; RenderPage then draws in full and
// records a new frame.
bool TFraLayoutEditor::RenderGestureFrame(unsigned flags)
{
    if (!m_haveFrame || flags != m_frameFlags || m_belowFor != m_selected || m_below.size() != m_buffer.size())
        return false;
    const int selectedIndex = IndexOfArea(m_selected);
    if (selectedIndex < 0)
        return false;
    const QRect box = SelectedBox();
    const QRect hint = HintWindow.Visible ? ToQRect(HintWindow.Rect).adjusted(-1, -1, 1, 1) : QRect();
    // Old and new place together, so that the area is wiped where it was and drawn where it is. An
    // area that moves from 100..200 to 110..210 makes 100..210 dirty, plus the room for its
    // handles.
    const QRect dirty = (box | m_frameSelectedBox | hint | m_frameHint).intersected(m_buffer.rect());
    if (dirty.isEmpty())
        return true;
    // m_below was copied from the buffer and has its format, so one byte offset serves both. At 32
    // bits a pixel takes 4 bytes, and a dirty part that starts at pixel 100 starts at byte 400 of
    // each row.
    const int bpp = m_buffer.depth() / 8;
    for (int y = dirty.top(); y <= dirty.bottom(); ++y)
        std::memcpy(m_buffer.scanLine(y) + dirty.left() * bpp, m_below.constScanLine(y) + dirty.left() * bpp,
                    static_cast<std::size_t>(dirty.width() * bpp));
    const QRect clip = dirty.intersected(ToQRect(PageRect));
    // Areas before the selected one are already contained in m_below. Those after it may overlap
    // it and have to be drawn again in their order; the ones that do not reach the clip are passed
    // over.
    for (std::size_t i = static_cast<std::size_t>(selectedIndex); i < m_areas.size(); ++i) {
        auto &area = m_areas[i];
        QRect areaBox;
        for (const QPoint &c : area->RotationObject.Corners())
            areaBox |= QRect(c, QSize(1, 1));
        areaBox |= ToQRect(area->Bounds);
        if (!areaBox.adjusted(-3, -3, 3, 3).intersects(clip))
            continue;
        area->ClipRect = clip;
        area->Draw(m_buffer, area.get() == m_selected, flags | dfHandlesApart);
    }
    m_frameSelectedBox = box;
    m_frameHint = hint;
    return true;
}

const TScreenResolution &TFraLayoutEditor::ScreenResolution() const
{
    // Returned until a layout has been loaded, so that callers get a valid reference at any time.
    static const TScreenResolution none;
    return m_screenResolution ? *m_screenResolution : none;
}

void TFraLayoutEditor::PaintBackgroundBitmap(const QImage &pageBitmap)
{
    QPainter p(&m_background);
    // Without an outer frame the outline is drawn in the background colour and cannot be seen.
    p.setPen(OuterFrame ? QPen(Qt::black, 0) : QPen(BackgroundColor, 0));
    p.setBrush(BackgroundColor);
    p.drawRect(0, 0, m_background.width() - 1, m_background.height() - 1);
    p.drawImage(PageRect.Left, PageRect.Top, pageBitmap);
    p.setPen(QPen(Qt::black, 0));
    p.setBrush(Qt::NoBrush);
    // The black line lies one pixel outside the page on each side and covers none of it: a page
    // from 150 to 649 gets its lines at 149 and 650.
    p.drawRect(PageRect.Left - 1, PageRect.Top - 1, layoutgeometry::Width(PageRect) + 1, layoutgeometry::Height(PageRect) + 1);
}

void TFraLayoutEditor::LoadAreaPictures(const std::vector<TPluginImageArea *> &areas)
{
    // Each picture is its own files and image: the reads share nothing and run
    // side by side; the areas take them in turn.
    struct TRead
    {
        TPreviewPicture Picture;
        std::exception_ptr Error;
    };
    TPictureRecycler *recycler = m_recycler.get();
    // Runs on worker threads when there are several pictures. An exception is caught and carried
    // in the result, so one unreadable picture does not end the reading of the others; its area is
    // handed the error with LoadFromModel. An area without a file name gives an empty result.
    const auto read = [recycler](TPluginImageArea *area) {
        TRead result;
        const auto *model = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(area->ModelArea);
        if (model && !model->FileName.isEmpty()) {
            try {
                result.Picture = area->ReadPicture(*model, recycler);
            } catch (...) {
                result.Error = std::current_exception();
            }
        }
        return result;
    };
    const QList<TPluginImageArea *> list(areas.begin(), areas.end());
    QList<TRead> reads;
    if (list.size() > 1)
        reads = QtConcurrent::blockingMapped<QList<TRead>>(list, read);
    else
        for (TPluginImageArea *area : list)
            reads.push_back(read(area));
    m_recycler->Clear(); // what the new page did not use
    // The results keep the order of the list, so entry i belongs to area i. The areas are filled
    // here on the calling thread, after all reads have ended.
    for (qsizetype i = 0; i < list.size(); ++i)
        list[i]->LoadFromModel(*list[i]->ModelArea, std::move(reads[i].Picture), reads[i].Error);
}

// Makes the screen area for a model, connects it to the canvas and puts it into m_areas, which
// owns it; the model stays with its owner. rect counts from the page's corner unless
// rectIsAbsolute. An index below 0 or beyond the end appends, which puts the area on top, since
// the list is drawn from front to back.
TPluginLayoutArea *TFraLayoutEditor::CreateEditorAreaFor(TPluginProjektPageLayoutArea *modelArea,
                                                         const TAreaRect &rect, bool rectIsAbsolute, int index)
{
    DropBelow();
    const TAreaRect bounds = rectIsAbsolute ? rect : Offset(rect, PageRect.Left, PageRect.Top);
    const TPluginProjektPageLayoutBackground *background = nullptr;
    try {
        if (PageLayout)
            if (auto *side = PageLayout->GetSide(modelArea->OwnerSide))
                background = &side->Background;
    } catch (const std::exception &) {
        background = nullptr; // an owner side the layout lacks: no side colours
    }
    auto factory = CreateAreaFactory();
    factory->PageRect = PageRect;
    factory->ZoomDivisor = ZoomDivisor;
    factory->Definition = Definition;
    std::unique_ptr<TPluginLayoutArea> area = factory->Execute(*modelArea, bounds, Margin, background);
    area->Room = QRect(0, 0, std::max(Width, 1), std::max(Height, 1));

    if (auto *text = dynamic_cast<TPluginTextArea *>(area.get())) {
        if (background) {
            // The contrast colour is the side's default text colour. An area that has this very
            // colour gets white instead, unless the side's text background has the same colour
            // too.
            QColor textColor = SkinValues::RgbToQColor(background->TextDefaultColor);
            if (modelArea->Color == background->TextDefaultColor && modelArea->Color != background->TextBgColor)
                textColor = Qt::white;
            text->ContrastColor = textColor;
            const QColor selection = SkinValues::RgbToQColor(background->TextSelectionColor);
            // Handles close in colour to the area would be hard to see, so a filled area then gets
            // the contrast colour for them.
            if (TGraphicTools::IsSimilarColor(selection, SkinValues::RgbToQColor(modelArea->Color), 128) &&
                modelArea->HasContent())
                text->SetHandleColor(textColor);
            else
                text->SetHandleColor(selection);
        }
        // An empty text area is not loaded from its model below, so its text attributes are handed
        // over here.
        if (auto *model = text->GetModel(); model && !model->HasContent() && model->TextAttributes.HasAttributes())
            text->TextAttributes.Assign(model->TextAttributes);
    }
    if (auto *image = dynamic_cast<TPluginImageArea *>(area.get())) {
        image->AutoSizeMode = AutoSizeMode;
        image->OnImageChange = [this](TPluginLayoutArea &a) {
            if (OnImageAreaChange)
                OnImageAreaChange(a);
        };
        image->UsePreview = UsePreviewImages;
    }
    // With RenderOnDemand nothing is loaded here; RenderPage loads the content for each drawing.
    // During LoadLayout picture areas are only collected, for LoadAreaPictures to read together.
    if (modelArea->HasContent() && !RenderOnDemand) {
        auto *image = dynamic_cast<TPluginImageArea *>(area.get());
        if (m_pendingPictures && image)
            m_pendingPictures->push_back(image);
        else
            area->LoadFromModel(*modelArea);
    }
    area->OnChange = [this](unsigned flags) { Redraw(flags); };
    area->OnCursor = [this](int cursor) {
        AreaCursor = cursor;
        // The size cursors are the canvas's own: it sets Qt's shape on the paint box.
        if (auto *widget = dynamic_cast<QWidget *>(Container())) {
            if (cursor == crDefault)
                widget->unsetCursor();
            else
                widget->setCursor(TPluginLayoutArea::CursorShapeFor(cursor));
        }
    };
    area->UndoContainer = &m_undo;
    area->AssignAdvancedModeSettings(AdvancedModeSettings);
    area->SetAdvancedMode(m_advancedMode);
    area->AssignRasterSettings(RasterSettings);
    area->AssignAspectRatioSettings(AspectRatioSettings);
    TPluginLayoutArea *raw = area.get();
    if (index < 0 || index > static_cast<int>(m_areas.size()))
        m_areas.push_back(std::move(area));
    else
        m_areas.insert(m_areas.begin() + index, std::move(area));
    return raw;
}

TPluginLayoutArea *TFraLayoutEditor::CreateEditorArea(std::unique_ptr<TPluginProjektPageLayoutArea> modelArea,
                                                      const TAreaRect &rect, bool rectIsAbsolute, int index)
{
    TPluginProjektPageLayoutArea *model = modelArea.get();
    // The canvas owns the new model until SaveToLayout passes it to the page layout.
    m_newModelAreas.push_back(std::move(modelArea));
    try {
        return CreateEditorAreaFor(model, rect, rectIsAbsolute, index);
    } catch (...) {
        // The model is still the last entry. Taking it out destroys it, so that no later save adds
        // a model to the page that has no area on the canvas.
        m_newModelAreas.pop_back();
        throw;
    }
}

void TFraLayoutEditor::PutGeometry(const TPluginLayoutArea &area, TPluginProjektPageLayoutArea &model) const
{
    model.Rotation = area.RotationDegrees;
    const TAreaRect relative = Offset(area.Bounds, -PageRect.Left, -PageRect.Top);
    // Written only when the area's rectangle differs from the one the model gives, because pixels
    // lose the remainder: with a ZoomDivisor of 10 a left edge of 1234 is shown at 123 and would
    // come back as 1230, although nobody moved the area.
    if (!(relative == ModelToScreen(model))) {
        model.SetLeft(relative.Left * ZoomDivisor);
        model.SetTop(relative.Top * ZoomDivisor);
        model.Width = layoutgeometry::Width(relative) * ZoomDivisor;
        model.Height = layoutgeometry::Height(relative) * ZoomDivisor;
    }
}

void TFraLayoutEditor::SaveToLayout()
{
    if (!PageLayout)
        return;
    try {
        // The frame first: what the area holds is placed in the frame it has now.
        for (auto &area : m_areas) {
            PutGeometry(*area, *area->ModelArea);
            area->SaveToModel();
        }
        // Ownership passes to the page layout here and leaves empty pointers in the list, which is
        // cleared afterwards.
        for (auto &model : m_newModelAreas)
            PageLayout->AddArea(std::move(model), true);
        m_newModelAreas.clear();
        for (auto *model : m_deletedModelAreas)
            PageLayout->RemoveArea(model);
        m_deletedModelAreas.clear();
        // Comes last, when the new models are in the page and the deleted ones are out, so that
        // index i means the same place in both lists and the page takes over the canvas's stacking
        // order.
        for (int i = 0; i < static_cast<int>(m_areas.size()); ++i)
            PageLayout->MoveArea(m_areas[i]->ModelArea, i);
    } catch (const std::exception &e) {
        // Models already passed on have left empty pointers. Only these are removed; the others
        // still belong to the canvas, are in use by their areas and go along with the next save.
        m_newModelAreas.erase(std::remove(m_newModelAreas.begin(), m_newModelAreas.end(), nullptr),
                              m_newModelAreas.end());
        m_deletedModelAreas.clear();
        throw ApplicationException(Format("%s.SaveToLayout", ClassName()), e);
    }
}

// --- ILayoutEditorAreaContainer ------------------------------------------------------

void TFraLayoutEditor::RemoveArea(TPluginLayoutArea *area)
{
    DropBelow();
    const int index = IndexOfArea(area);
    if (index < 0)
        return;
    m_mouseMode.FinishKeyboardMove();
    if (area == m_selected)
        SelectArea(nullptr, false);
    // Read before the area is destroyed, as the pointer is kept in it and decides below what
    // becomes of the model.
    TPluginProjektPageLayoutArea *model = area->ModelArea;
    std::unique_ptr<TPluginLayoutArea> removed = std::move(m_areas[index]);
    m_areas.erase(m_areas.begin() + index);
    removed.reset();
    // A model made on this canvas is owned by m_newModelAreas and destroyed at once. One that
    // belongs to the page layout is only noted, and leaves the page when SaveToLayout runs.
    auto it = std::find_if(m_newModelAreas.begin(), m_newModelAreas.end(),
                           [model](const auto &m) { return m.get() == model; });
    if (it != m_newModelAreas.end())
        m_newModelAreas.erase(it); // never reached the page layout
    else
        m_deletedModelAreas.push_back(model);
    Redraw(dfEditing);
    if (OnAreaDeleted)
        OnAreaDeleted(*this);
}

TPluginLayoutArea *TFraLayoutEditor::AreaAt(int index) const
{
    return index >= 0 && index < AreaCount() ? m_areas[index].get() : nullptr;
}

// Compares addresses and does not look into the area, so it can be asked about one that may be
// gone already. The result is -1 for that, and for null.
int TFraLayoutEditor::IndexOfArea(const TPluginLayoutArea *area) const
{
    for (int i = 0; i < AreaCount(); ++i)
        if (m_areas[i].get() == area)
            return i;
    return -1;
}

// The index counts in the list without the area: in A, B, C moving A to 2 gives B, C, A. Values
// out of range are brought to the nearest end. No undo step is recorded; the callers do that
// before.
void TFraLayoutEditor::MoveAreaTo(TPluginLayoutArea *area, int index)
{
    DropBelow();
    const int from = IndexOfArea(area);
    if (from < 0)
        return;
    auto held = std::move(m_areas[from]);
    m_areas.erase(m_areas.begin() + from);
    index = std::clamp(index, 0, AreaCount());
    m_areas.insert(m_areas.begin() + index, std::move(held));
}

// --- selection and sides ---------------------------------------------------------------

void TFraLayoutEditor::SelectArea(TPluginLayoutArea *area, bool userAction)
{
    // Null takes the selection away. The event fires even if the area is selected already, and
    // nothing is redrawn here; both are left to the callers.
    m_selected = area;
    if (OnActiveAreaChange)
        OnActiveAreaChange(*this, userAction);
}

TPluginLayoutArea *TFraLayoutEditor::AreaAtPos(int x, int y) const
{
    // Searched from the end, because later areas are drawn over earlier ones: where two overlap,
    // the one in sight is found.
    for (auto it = m_areas.rbegin(); it != m_areas.rend(); ++it)
        if ((*it)->PtInArea(x, y))
            return it->get();
    return nullptr;
}

void TFraLayoutEditor::SelectAreaAt(int x, int y, bool userAction)
{
    // The chosen area's handles lie above the others and reach a little
    // outside it, where a finger takes them.
    TPluginLayoutArea *hit = m_selected && m_selected->PtOnHandle(x, y) ? m_selected : AreaAtPos(x, y);
    if (hit) {
        if (hit != m_selected)
            SelectArea(hit, userAction);
    } else if (m_selected) {
        SelectArea(nullptr, userAction);
    }
    Redraw(dfEditing);
}

TPluginLayoutArea *TFraLayoutEditor::FindArea(const TPluginProjektPageLayoutArea *modelArea) const
{
    TPluginLayoutArea *found = nullptr;
    for (const auto &a : m_areas)
        if (a->ModelArea == modelArea)
            found = a.get();
    return found;
}

void TFraLayoutEditor::SelectModelArea(const TPluginProjektPageLayoutArea *modelArea)
{
    SelectArea(FindArea(modelArea), false);
    Redraw(dfEditing);
}

TPluginImageArea *TFraLayoutEditor::GetSelectedImageArea() const
{
    return dynamic_cast<TPluginImageArea *>(m_selected);
}

TPluginTextArea *TFraLayoutEditor::GetSelectedTextArea() const
{
    return dynamic_cast<TPluginTextArea *>(m_selected);
}

// The lowest area of this side that can be selected, or null if there is none, which SelectArea
// takes as no selection.
TPluginLayoutArea *TFraLayoutEditor::FirstSelectableArea(TPluginProjektPageLayoutSideType side) const
{
    for (const auto &a : m_areas)
        if (a->ModelArea->OwnerSide == side && a->CanSelect())
            return a.get();
    return nullptr;
}

void TFraLayoutEditor::SetActiveSide(TPluginProjektPageLayoutSideType side)
{
    if (!PageLayout)
        return;
    const TPluginProjektPageLayoutSide *s = nullptr;
    // A side the layout lacks is treated like a disabled one: the active side and the selection
    // stay as they are.
    try {
        s = PageLayout->GetSide(side);
    } catch (const std::exception &) {
        return;
    }
    if (!s || !s->Enabled)
        return;
    m_activeSide = side;
    SelectArea(FirstSelectableArea(side), false);
    if (OnActiveSideChange)
        OnActiveSideChange(*this);
}

// On a double page the half of the canvas that x lies in decides: with a Width of 800, 399 is left
// and 400 is right. A disabled side gives way to the opposite one. Without a layout, or on a page
// that is not double, the answer is stSingle. The result is stored in m_activeSide, but
// OnActiveSideChange is not fired here.
TPluginProjektPageLayoutSideType TFraLayoutEditor::DetermineActiveSide(int x)
{
    if (!PageLayout || PageLayout->GetSided() != TPluginProjektPageLayoutSideMode::smDouble) {
        m_activeSide = TPluginProjektPageLayoutSideType::stSingle;
        return m_activeSide;
    }
    auto side = x < Width / 2.0 ? TPluginProjektPageLayoutSideType::stLeft : TPluginProjektPageLayoutSideType::stRight;
    const auto *s = PageLayout->GetSide(side);
    if (s && !s->Enabled)
        side = PageLayout->GetOppositeSideType(side);
    m_activeSide = side;
    return side;
}

// --- rendering ---------------------------------------------------------------------------

void TFraLayoutEditor::RenderPage(unsigned flags)
{
    if (m_buffer.isNull() || m_background.isNull())
        return;
    // The chosen area's turn handle keeps the customer's other areas (a
    // card's greeting beside its picture) in sight where it can.
    if (m_selected) {
        m_selected->Avoid.clear();
        for (const auto &area : m_areas)
            if (area.get() != m_selected && !dynamic_cast<TPluginImageBackgroundArea *>(area.get())) {
                const auto &corners = area->RotationObject.Corners();
                m_selected->Avoid.push_back(QPolygon(QList<QPoint>(corners.begin(), corners.end())).boundingRect());
            }
    }
    // The plain memory copy needs equal size and format. Otherwise copy() makes pixels of its own,
    // so that drawing into one image later cannot concern the other.
    const auto copyInto = [](QImage &to, const QImage &from) {
        if (to.size() != from.size() || to.format() != from.format())
            to = from.copy();
        else
            std::memcpy(to.bits(), from.constBits(), static_cast<std::size_t>(from.sizeInBytes()));
    };
    const int selectedIndex = IndexOfArea(m_selected);
    // The layers below are worth keeping only during a gesture, when they stand still. A frame
    // that stops at the selection is not a frame of that gesture, and with RenderOnDemand the
    // content of the areas comes and goes with each drawing.
    const bool keepBelow = m_gestureActive && selectedIndex >= 0 && !(flags & dfUpToSelection) && !RenderOnDemand;
    // The painters below draw the same pixels again over an unchanged part
    // (opaque lines, fills and the keyed overlay), so they run on the whole buffer.
    const bool partial = keepBelow && RenderGestureFrame(flags);
    // The cached layers are compared by these two flags only, while RenderGestureFrame needs all
    // flags equal. A frame that differs in another flag is therefore drawn anew from the selected
    // area upwards, but still starts from m_below.
    const unsigned layerFlags = flags & (dfEditing | dfContentOnly);
    // The first area the loop below still has to draw. After a partial frame that is the end of
    // the list, so the loop does nothing.
    std::size_t first = partial ? m_areas.size() : 0;
    if (partial) {
        // drawn above
    } else if (keepBelow && m_belowFor == m_selected && m_belowFlags == layerFlags && !m_below.isNull()) {
        copyInto(m_buffer, m_below);
        first = static_cast<std::size_t>(selectedIndex);
    } else {
        copyInto(m_buffer, m_background);
        if (RasterSettings.DisplayRaster && (flags & dfEditing) && m_rasterPainter)
            m_rasterPainter->Paint(m_buffer, flags, static_cast<int>(RasterSettings.RasterStep));
        if (keepBelow) {
            for (int i = 0; i < selectedIndex; ++i) {
                m_areas[i]->ClipRect = ToQRect(PageRect);
                m_areas[i]->Draw(m_buffer, false, flags | dfHandlesApart);
            }
            // Kept at just this point: background, raster and lower areas are in the buffer, the
            // selected one is not yet. Later frames of the gesture copy this and go on at
            // selectedIndex.
            copyInto(m_below, m_buffer);
            m_belowFor = m_selected;
            m_belowFlags = layerFlags;
            first = static_cast<std::size_t>(selectedIndex);
        }
    }
    // The areas draw straight into the buffer, clipped to the page.
    for (std::size_t i = first; i < m_areas.size(); ++i) {
        auto &area = m_areas[i];
        // Leaves the selected area and all above it out, which is how GetBackgroundBehindSelection
        // gets to see the areas beneath it.
        if ((flags & dfUpToSelection) && area.get() == m_selected)
            break;
        // Loaded just before the drawing and cleared right after it, so that the contents of the
        // areas need not be held at the same time.
        if (RenderOnDemand && area->ModelArea->HasContent())
            area->LoadFromModel(*area->ModelArea);
        area->ClipRect = ToQRect(PageRect);
        area->Room = m_buffer.rect();
        area->Draw(m_buffer, area.get() == m_selected, flags | dfHandlesApart);
        if (RenderOnDemand)
            area->Clear();
    }
    // Notes what this full frame covered, so that the next call of RenderGestureFrame knows which
    // pixels to restore.
    if (keepBelow && !partial) {
        m_haveFrame = true;
        m_frameFlags = flags;
        m_frameSelectedBox = SelectedBox();
        m_frameHint = HintWindow.Visible ? ToQRect(HintWindow.Rect).adjusted(-1, -1, 1, 1) : QRect();
    }
    if (m_overlayPainter)
        m_overlayPainter->Paint(m_buffer, flags, PageRect);
    if (m_overlayElementPainter && (flags & dfEditing))
        m_overlayElementPainter->Paint(m_buffer, flags, PageRect, GetSkinVariables());
    if ((flags & dfMargins) && Margin.x() != 0) {
        QPainter p(&m_buffer);
        p.setPen(QPen(QColor(0x80, 0x80, 0x80), 0));
        p.setBrush(Qt::NoBrush);
        // Like the page, the margin frame loses 1 for the outline: a page 500 wide with a margin
        // of 10 gives 500 - 20 - 1 = 479, and the line runs from pixel 10 to pixel 489 of the
        // page.
        p.drawRect(PageRect.Left + Margin.x(), PageRect.Top + Margin.y(), layoutgeometry::Width(PageRect) - 2 * Margin.x() - 1,
                   layoutgeometry::Height(PageRect) - 2 * Margin.y() - 1);
    }
    if (m_doubleSidedPainter)
        m_doubleSidedPainter->Paint(m_buffer, flags, m_activeSide);
    // The chosen area's handles over everything, overlay frames included, and
    // whole where the area reaches beyond the page.
    if (m_selected && (flags & dfEditing) && !(flags & dfUpToSelection) && IndexOfArea(m_selected) >= 0)
        m_selected->DrawHandles(m_buffer);
    HintWindow.Paint(m_buffer);
}

void TFraLayoutEditor::Draw(QPainter &target, void *aspect)
{
    if (!CanDraw())
        return;
    try {
        // Only this canvas hands aspects to its own redraws.
        const auto *drawAspect = static_cast<const TFraLayoutEditorDrawAspect *>(aspect);
        // The flags come from the aspect of a redraw if there is one, else from the last Redraw
        // that is still pending, else they are dfEditing. In preview mode none of them counts.
        unsigned flags = drawAspect ? drawAspect->DrawFlags : (m_pendingFlags ? m_pendingFlags : dfEditing);
        m_pendingFlags = 0;
        if (PreviewMode)
            flags = dfContentOnly;
        RenderPage(flags);
        if (!m_buffer.isNull()) {
            target.save();
            target.setCompositionMode(QPainter::CompositionMode_Source); // the page is opaque
            target.drawImage(QPoint(Left, Top), m_buffer);
            target.restore();
        }
    } catch (const std::exception &e) {
        throw ApplicationException(Format("%s.Draw", ClassName()), e);
    }
}

void TFraLayoutEditor::Redraw(unsigned flags)
{
    // Kept for a Draw that comes without an aspect, for instance when no container was there to
    // invalidate.
    m_pendingFlags = flags;
    if (!Container())
        return;
    // The canvas covers its whole rectangle: the box need not draw what lies beneath.
    m_aspect.DrawFlags = flags;
    // m_aspect is a member because its address may be read after this call has returned. Requests
    // that come before the drawing share it, so the flags of the last one count.
    InvalidateAspect(&m_aspect);
}

// Gives the page alone, without the canvas around it and without an alpha channel. It renders into
// the buffer that is used for the screen too; Draw renders anew before it copies, so these pixels
// do not stay there.
QImage TFraLayoutEditor::RenderToBitmap(unsigned flags)
{
    RenderPage(flags);
    if (m_buffer.isNull())
        return QImage();
    return m_buffer.copy(ToQRect(PageRect)).convertToFormat(QImage::Format_RGB888);
}

void TFraLayoutEditor::SaveToJpegStream(QIODevice &stream, unsigned flags)
{
    const QImage bitmap = RenderToBitmap(flags);
    QImageWriter writer(&stream, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(false);
    if (!writer.write(bitmap))
        throw EInOutError(Format("%s.SaveToJpegStream: %s", ClassName(), writer.errorString()));
}

void TFraLayoutEditor::SaveToJpegFile(const QString &fileName, unsigned flags)
{
    // QSaveFile writes beside the target and replaces it in commit(). If SaveToJpegStream throws,
    // commit() is not reached and an existing file stays as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EInOutError(Format("%s.SaveToJpegFile(%s): %s", ClassName(), fileName, file.errorString()));
    SaveToJpegStream(file, flags);
    if (!file.commit())
        throw EInOutError(Format("%s.SaveToJpegFile(%s): %s", ClassName(), fileName, file.errorString()));
}

// Renders the areas below the selected one and cuts out the part that lies behind it. Null image
// without a selection.
QImage TFraLayoutEditor::GetBackgroundBehindSelection()
{
    RenderPage(dfContentOnly | dfUpToSelection);
    if (!m_selected)
        return QImage();
    TLayoutEditorAreaImageExtractor extractor;
    extractor.Execute(m_buffer, *m_selected);
    return extractor.Bitmap;
}

// --- modes and settings --------------------------------------------------------------------

void TFraLayoutEditor::SetPreviewMode(bool value)
{
    DropBelow();
    PreviewMode = value;
    Redraw(value ? dfContentOnly : dfEditing);
}

void TFraLayoutEditor::ToggleAdvancedMode(bool imageAreaSeparation)
{
    m_advancedMode = !m_advancedMode;
    // Passes the new mode on to the areas, so that CanSelect below is asked after they have it. A
    // selected picture area that can no longer be selected is then given up.
    SetImageAreaSeparation(imageAreaSeparation);
    if (m_advancedMode && m_selected && dynamic_cast<TPluginImageArea *>(m_selected) && !m_selected->CanSelect())
        SelectArea(nullptr, false);
}

void TFraLayoutEditor::SetImageAreaSeparation(bool value)
{
    AdvancedModeSettings.ImageAreaSeparation = value;
    ApplyAdvancedMode();
}

void TFraLayoutEditor::ApplyAdvancedMode()
{
    DropBelow();
    // Ended before the areas get other settings, so that a keyboard move begins and ends under the
    // same ones.
    m_mouseMode.FinishKeyboardMove();
    for (auto &area : m_areas) {
        area->AssignAdvancedModeSettings(AdvancedModeSettings);
        area->SetAdvancedMode(m_advancedMode);
    }
}

void TFraLayoutEditor::SetRasterOptions(bool display, bool align)
{
    DropBelow();
    RasterSettings.DisplayRaster = display;
    RasterSettings.AlignToRaster = align;
    for (auto &area : m_areas)
        area->AssignRasterSettings(RasterSettings);
    Redraw(dfEditing);
}

// A definition without a mode of its own gets asmFillWindow for normal use and asmFitToWindow for
// the advanced one. It has to run before areas are made, as CreateEditorAreaFor copies both values
// into them.
void TFraLayoutEditor::ApplyAutoSizeModes(const TPluginProjektDefinition &definition)
{
    const auto *normal = definition.FindAutoSizeMode(false);
    AutoSizeMode = normal ? normal->Mode : TAutoSizeMode::asmFillWindow;
    const auto *expert = definition.FindAutoSizeMode(true);
    AdvancedModeSettings.AutoSizeMode = expert ? expert->Mode : TAutoSizeMode::asmFitToWindow;
}

bool TFraLayoutEditor::HasUndoActions() const
{
    return m_undo.HasActions();
}

void TFraLayoutEditor::AddUndoAction(std::unique_ptr<TLayoutEditorActionAbstract> action)
{
    m_undo.Add(std::move(action));
}

void TFraLayoutEditor::UpdateExternalButtonState()
{
    try {
        if (OnUpdateExternalButtonState)
            OnUpdateExternalButtonState(*this);
    } catch (const std::exception &e) {
        throw ApplicationException(Format("%s.UpdateExternalButtonState", ClassName()), e);
    }
}

// --- the page's budget --------------------------------------------------------------------------

std::optional<TAreaBudgetFault> TFraLayoutEditor::BudgetFault(const TPluginProjektPageLayoutArea *extra) const
{
    // Judges the page as a save would leave it, with extra added if given, and works on copies so
    // that the models themselves stay untouched. No value means that the page fits, or that there
    // is no page to judge.
    if (!PageLayout || !Definition)
        return std::nullopt;
    // Copies of the areas as SaveToLayout would leave them in the page.
    std::vector<std::unique_ptr<TPluginProjektPageLayoutArea>> copies;
    copies.reserve(m_areas.size() + 1);
    const auto copyOf = [this](const TPluginProjektPageLayoutArea &model) {
        std::unique_ptr<TPluginProjektPageLayoutArea> copy = model.Create();
        copy->Assign(model);
        TPluginProjektPageLayout *layout = PageLayout;
        // Writing the geometry into the copy can move it to the other side of a double page; with
        // this its owner side follows, as it does for an area of the page.
        copy->OnChange = [layout](TPluginProjektPageLayoutArea &a) { layout->UpdateAreaOwnerSide(a); };
        return copy;
    };
    for (const auto &area : m_areas) {
        std::unique_ptr<TPluginProjektPageLayoutArea> copy = copyOf(*area->ModelArea);
        if (const auto *text = dynamic_cast<const TPluginTextArea *>(area.get()))
            if (auto *model = dynamic_cast<TPluginProjektPageLayoutTextArea *>(copy.get()))
                model->Text = text->RtfText;
        // Puts the place on the canvas into the copy, as the model still has the one from the last
        // load or save.
        PutGeometry(*area, *copy);
        copies.push_back(std::move(copy));
    }
    // copies[i] was made from m_areas[i], so the index serves both. That holds because extra is
    // appended only after this loop.
    for (std::size_t i = 0; i < m_areas.size(); ++i)
        for (const auto &model : m_newModelAreas)
            if (model.get() == m_areas[i]->ModelArea)
                PageLayout->UpdateAreaOwnerSide(*copies[i]); // as the page takes it in
    if (extra) {
        copies.push_back(copyOf(*extra));
        PageLayout->UpdateAreaOwnerSide(*copies.back());
    }
    // The check takes plain pointers; copies owns the areas and lives until it has returned.
    std::vector<const TPluginProjektPageLayoutArea *> areas;
    areas.reserve(copies.size());
    for (const auto &copy : copies)
        areas.push_back(copy.get());
    return AreaBudgetFault(areas, PageLayout->Sides.size() == 2, Definition->Width, Definition->Height);
}

void TFraLayoutEditor::TellRefused(const QString &message, const TAreaBudgetFault &fault) const
{
    // The log names the limit and the numbers, while the user sees only the message.
    LogInfo(Format("%s: change refused, limit %d passed at area %d (value %d, limit %d)", ClassName(),
                   static_cast<int>(fault.Kind), fault.AreaIndex + 1, static_cast<long long>(fault.Value),
                   static_cast<long long>(fault.Limit)));
    MessageDlg(message, TMsgDlgType::Information, mbOK);
}

bool TFraLayoutEditor::KeepsBudget(const QString &message, const TPluginProjektPageLayoutArea *extra) const
{
    const std::optional<TAreaBudgetFault> fault = BudgetFault(extra);
    if (fault)
        TellRefused(message, *fault);
    return !fault;
}

// --- editing operations ------------------------------------------------------------------------

TPluginLayoutArea *TFraLayoutEditor::AddNewArea(std::unique_ptr<TPluginProjektPageLayoutArea> modelArea,
                                                bool initGeometry, int x, int y)
{
    // Owns modelArea from here on: if there is no page, or the area does not fit the budget, the
    // model is destroyed and null returned. With initGeometry the area gets a default size and is
    // centred on x, y, where 0, 0 means that no point was given; without it the geometry set by
    // the caller stands.
    if (!PageLayout)
        return nullptr;
    const int z = ZoomDivisor;
    if (initGeometry) {
        modelArea->Width = PageLayout->PageWidth / 3;
        modelArea->Height = PageLayout->PageWidth / 3;
        const int w = modelArea->Width / z;
        const int h = modelArea->Height / z;
        if (x != 0 || y != 0) {
            // Centres the area on the point. For a PageWidth of 3000 and z of 10 the area is 1000
            // units or 100 pixels wide; a point 200 pixels right of the page's edge gives 200 - 50
            // = 150, stored as 1500.
            int left = x - PageRect.Left - static_cast<int>(RoundHalfEven(w / 2.0));
            int top = y - PageRect.Top - static_cast<int>(RoundHalfEven(h / 2.0));
            left = std::max(left, Margin.x());
            top = std::max(top, Margin.y());
            // The far edges are checked last and so win if the area does not fit between the
            // margins. On a page 300 pixels wide with a margin of 10, an area of 100 pixels starts
            // at 190 at most.
            if (left + w > layoutgeometry::Width(PageRect) - Margin.x())
                left = layoutgeometry::Width(PageRect) - Margin.x() - w;
            if (top + h > layoutgeometry::Height(PageRect) - Margin.y())
                top = layoutgeometry::Height(PageRect) - Margin.y() - h;
            modelArea->SetLeft(left * z);
            modelArea->SetTop(top * z);
        } else {
            // In model units the right side of a double page begins at PageWidth, so a new area
            // for it starts 100 units beyond that; on the other sides it starts 100 units inside
            // the margin.
            modelArea->SetLeft(m_activeSide == TPluginProjektPageLayoutSideType::stRight ? PageLayout->PageWidth + 100
                                                                                         : Margin.x() * z + 100);
            modelArea->SetTop(Margin.y() * z + 100);
        }
    }
    if (dynamic_cast<TPluginProjektPageLayoutTextArea *>(modelArea.get()))
        modelArea->Color = TPluginProjektPageLayoutBgColorEqualizer::GetBackgroundColor(*PageLayout, m_activeSide);
    modelArea->OwnerSide = m_activeSide;
    // Asked before anything is changed on the canvas, so that a refusal leaves areas, selection
    // and undo list as they were.
    if (!KeepsBudget(NoRoomForArea, modelArea.get()))
        return nullptr;
    TPluginProjektPageLayout *layout = PageLayout;
    // Captures the layout and not the canvas, because the model passes to the page layout with
    // SaveToLayout and can outlive this canvas.
    modelArea->OnChange = [layout](TPluginProjektPageLayoutArea &a) { layout->UpdateAreaOwnerSide(a); };
    const TAreaRect rect = ModelToScreen(*modelArea);
    TPluginLayoutArea *area = CreateEditorArea(std::move(modelArea), rect, false, -1);
    SelectArea(area, false);
    // Recorded after the area has been made, since the step refers to the screen area.
    m_undo.Add(std::make_unique<TLayoutEditorActionAreaNew>(this, area));
    Redraw(dfEditing);
    return area;
}

void TFraLayoutEditor::NewImageArea(QPoint menuPoint)
{
    AddNewArea(std::make_unique<TPluginProjektPageLayoutImageArea>(), true, menuPoint.x(), menuPoint.y());
}

void TFraLayoutEditor::NewTextArea(QPoint menuPoint)
{
    AddNewArea(std::make_unique<TPluginProjektPageLayoutTextArea>(), true, menuPoint.x(), menuPoint.y());
}

TPluginProjektPageLayoutArea *TFraLayoutEditor::NewImageAreaAt(QPoint point)
{
    TPluginLayoutArea *area =
        AddNewArea(std::make_unique<TPluginProjektPageLayoutImageArea>(), true, point.x(), point.y());
    return area ? area->ModelArea : nullptr;
}

void TFraLayoutEditor::DuplicateArea()
{
    if (!m_selected)
        return;
    auto model = m_selected->ModelArea->Create();
    // The copy of a picture area is a normal one, whatever type the source has.
    if (auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(model.get()))
        image->AreaType = TImageAreaType::iatNormal;
    // Bounds count from the canvas, so the page's corner is taken off, and 10 pixels are added to
    // keep the copy from hiding its source. With a page at 150 an area at 200 gives 200 + 10 - 150
    // = 60, or 600 units at a ZoomDivisor of 10.
    const TAreaRect r = Offset(m_selected->Bounds, 10 - PageRect.Left, 10 - PageRect.Top);
    model->Left = r.Left * ZoomDivisor;
    model->Top = r.Top * ZoomDivisor;
    model->Width = layoutgeometry::Width(r) * ZoomDivisor;
    model->Height = layoutgeometry::Height(r) * ZoomDivisor;
    AddNewArea(std::move(model), false, 0, 0);
}

void TFraLayoutEditor::DeleteArea()
{
    if (!m_selected)
        return;
    m_mouseMode.FinishKeyboardMove();
    TPluginLayoutArea *area = m_selected;
    // Recorded first, because the step is built from the area and RemoveArea destroys it.
    m_undo.Add(std::make_unique<TLayoutEditorActionAreaDelete>(this, area));
    RemoveArea(area);
}

void TFraLayoutEditor::ResetArea()
{
    if (!m_selected)
        return;
    m_mouseMode.FinishKeyboardMove();
    // An empty area stays as it is: no step
    bool filled = true;
    if (const auto *image = dynamic_cast<const TPluginImageArea *>(m_selected))
        filled = image->HasImage();
    else if (const auto *text = dynamic_cast<const TPluginTextArea *>(m_selected))
        filled = !text->RtfText.isEmpty();
    // Recorded before Clear, while the area still has the content that the step is to bring back.
    if (filled)
        m_undo.Add(std::make_unique<TLayoutEditorActionAreaReset>(m_selected));
    m_selected->Clear();
    Redraw(dfEditing);
}

// Counts the background areas at the bottom of the list and stops at the first other one. The
// number is thus also the lowest index at which an ordinary area lies above the background.
int TFraLayoutEditor::CountBackgroundAreas() const
{
    for (int i = 0; i < AreaCount(); ++i)
        if (!dynamic_cast<TPluginImageBackgroundArea *>(m_areas[i].get()))
            return i;
    return AreaCount();
}

void TFraLayoutEditor::BringAreaToFront()
{
    if (!m_selected || IndexOfArea(m_selected) == AreaCount() - 1)
        return; // already in front: no step
    // Recorded before the move, while the area still stands in its old place.
    m_undo.Add(std::make_unique<TLayoutEditorActionAreaZOrderModify>(this, m_selected, false));
    MoveAreaTo(m_selected, AreaCount() - 1);
    Redraw(dfEditing);
}

void TFraLayoutEditor::SendAreaToBack()
{
    if (!m_selected)
        return;
    const int from = IndexOfArea(m_selected);
    // The place right above the background areas. With one background area in Bg, A, B, C, sending
    // C back moves it from 3 to 1 and gives Bg, C, A, B; A is there already and gets no undo step.
    int to = CountBackgroundAreas();
    if (from < to)
        --to; // the area itself is counted below
    if (from == to)
        return; // already behind the others: no step
    m_undo.Add(std::make_unique<TLayoutEditorActionAreaZOrderModify>(this, m_selected, true));
    MoveAreaTo(m_selected, to);
    Redraw(dfEditing);
}

void TFraLayoutEditor::SetSelectedAreaRotation(int degrees)
{
    if (!m_selected || m_selected->RotationDegrees == degrees)
        return;
    // The step is given the angle from before the turn, so it has to be made before SetRotation.
    m_undo.Add(std::make_unique<TLayoutEditorActionAreaBounds>(3, m_selected, m_selected->RotationDegrees));
    m_selected->SetRotation(degrees);
    Redraw(dfEditing);
}

void TFraLayoutEditor::SetSelectedAreaBounds(const TAreaRect &rect)
{
    if (!m_selected)
        return;
    // rect is in screen pixels from the page's corner, while the areas count from the canvas, so
    // the corner is added.
    m_selected->ApplyBounds(Offset(rect, PageRect.Left, PageRect.Top));
    Redraw(dfEditing);
}

void TFraLayoutEditor::Undo()
{
    DropBelow();
    if (!m_undo.HasActions())
        return;
    // Ended first, so that the undo does not change an area that is still being moved by keys.
    m_mouseMode.FinishKeyboardMove();
    try {
        m_undo.Undo();
    } catch (const std::exception &e) {
        throw ApplicationException(QStringLiteral("Fehler beim Rückgängig machen der Aktion."), e);
    }
    Redraw(dfEditing);
}

void TFraLayoutEditor::RasterAlignChanged(bool checked)
{
    RasterSettings.AlignToRaster = checked;
    for (auto &area : m_areas)
        area->AssignRasterSettings(RasterSettings);
    UpdateExternalButtonState();
}

void TFraLayoutEditor::RasterDisplayChanged(bool checked)
{
    RasterSettings.DisplayRaster = checked;
    for (auto &area : m_areas)
        area->AssignRasterSettings(RasterSettings);
    Redraw(dfEditing);
    UpdateExternalButtonState();
}

void TFraLayoutEditor::ImageAreaSeparationChanged(bool checked)
{
    AdvancedModeSettings.ImageAreaSeparation = checked;
    ApplyAdvancedMode();
    UpdateExternalButtonState();
}

void TFraLayoutEditor::AspectRatioChanged(std::uint8_t ratio, bool portrait)
{
    // Only ratios from 0 to 3 are taken over; a higher number counts as 0.
    AspectRatioSettings.Ratio = ratio <= 3 ? ratio : 0;
    AspectRatioSettings.Portrait = portrait;
    for (auto &area : m_areas)
        area->AssignAspectRatioSettings(AspectRatioSettings);
}

// --- input ---------------------------------------------------------------------------------------

void TFraLayoutEditor::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    // Handles a press in a fixed order: leave the preview, find the side, select the area at the
    // point, and only then pass the press on, so that it reaches the area just selected.
    m_pressTookHandle = false;
    if (PreviewMode) {
        PreviewMode = false;
        if (OnPreviewEnd)
            OnPreviewEnd(*this);
    }
    DetermineActiveSide(x);
    if (OnActiveSideChange)
        OnActiveSideChange(*this);
    SelectAreaAt(x, y, true);
    // The selection is settled by now, so the context menu applies to the area under the pointer.
    // A right press starts no gesture.
    if (button == Qt::RightButton) {
        if (OnContextMenu)
            OnContextMenu(*this, x, y);
        return;
    }
    m_mouseIsDown = button == Qt::LeftButton;
    m_mouseMode.MouseDown(button, ToShift(shift), x, y);
    m_gestureActive = m_mouseIsDown && m_selected;
    m_gestureArea = m_gestureActive ? m_selected : nullptr;
    // The step on top of the undo list at the press. On release TakeBackPastBudget compares with
    // it, so that a step from before the gesture is not taken for one of its own.
    m_undoAtPress = m_undo.Last();
    const auto *handler =
        m_selected ? dynamic_cast<const TPluginLayoutAreaMouseHandler *>(m_selected->ActiveHandler) : nullptr;
    m_pressTookHandle = m_mouseIsDown && m_selected
                        && ((handler && (handler->State == 2 || handler->State == 3)) || m_selected->PtOnHandle(x, y));
    // The press may have selected another area, so the gesture starts without cached layers, and
    // its first frame builds them.
    DropBelow();
}

void TFraLayoutEditor::MouseMove(Qt::KeyboardModifiers shift, int x, int y)
{
    // Qt's modifiers say nothing about buttons, so the held left button is added from
    // m_mouseIsDown.
    m_mouseMode.MouseMove(ToShift(shift) | (m_mouseIsDown ? unsigned(ssLeft) : 0u), x, y);
}

void TFraLayoutEditor::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    // The gesture is over before the release is passed on, so redraws it causes are full ones and
    // do not rely on the cached layers.
    m_mouseIsDown = false;
    m_gestureActive = false;
    DropBelow();
    m_mouseMode.MouseUp(button, ToShift(shift), x, y);
    HintWindow.Hide();
    // The pointer is taken out and cleared in one go, so that it is not kept beyond the gesture.
    // The budget is checked here and not during the drag, when the area has its final place.
    if (TPluginLayoutArea *moved = std::exchange(m_gestureArea, nullptr))
        TakeBackPastBudget(moved, m_undoAtPress);
    Redraw(dfEditing);
}

void TFraLayoutEditor::TakeBackPastBudget(TPluginLayoutArea *area, const TLayoutEditorActionAbstract *lastBefore)
{
    // The step the move, resize or turn recorded restores the area as it was before it.
    const auto *record = dynamic_cast<const TLayoutEditorActionAreaBounds *>(m_undo.Last());
    // Goes on only if a bounds step for this very area has been added since lastBefore. A plain
    // click adds none and so is not judged, and an area no longer on the canvas is left alone.
    if (!record || record == lastBefore || record->Area() != area || IndexOfArea(area) < 0)
        return;
    if (const std::optional<TAreaBudgetFault> fault = BudgetFault()) {
        // Taken back and redrawn before the message appears, so that the area is shown in its old
        // place by then.
        m_undo.Undo();
        Redraw(dfEditing);
        TellRefused(NoRoomToGrow, *fault);
    }
}

void TFraLayoutEditor::DblClick(int x, int y)
{
    // The paint box hands the double click's own press on as a press before
    // this; whatever comes after is a press of its own.
    SelectAreaAt(x, y, true);
    if (auto *image = GetSelectedImageArea(); image && OnEditImage) {
        EditImageWithUndo(image);
    } else if (auto *text = GetSelectedTextArea(); text && OnEditText) {
        // Recorded before the editor opens, as the step has to hold the text as it was. Whether it
        // stays is decided when OnEditText returns, so the event must not return before the
        // editing is over.
        auto record = std::make_unique<TLayoutEditorActionAreaTextModify>(text);
        // Only for recognising the step again: the undo list owns it, and kept is looked into only
        // if it is still on top of the list.
        const TLayoutEditorActionAreaTextModify *kept = record.get();
        m_undo.Add(std::move(record));
        OnEditText(*this);
        // "Abbrechen", or OK on the same text: nothing to take back
        if (m_undo.Last() == kept && !kept->Changed())
            m_undo.DropLast(kept);
    }
}

void TFraLayoutEditor::DragOver(QObject *source, int x, int y, int, bool &accept)
{
    DetermineActiveSide(x);
    // The area under the pointer is selected during the drag already, which shows the user where
    // the drop would land.
    SelectAreaAt(x, y, false);
    // Tiles of the choice lists, and pictures dragged from the image browser.
    accept = source && (source->inherits("pelvaro::TFraImagePreview") || source->property("pelvaroImageFileDrag").toBool());
}

void TFraLayoutEditor::DragDrop(QObject *source, int x, int y)
{
    DetermineActiveSide(x);
    // Selected before OnDrop is told, so that its receiver finds the target as the selected area.
    SelectAreaAt(x, y, false);
    if (OnDrop)
        OnDrop(*this, source, x, y);
    if (OnActiveSideChange)
        OnActiveSideChange(*this);
}

void TFraLayoutEditor::HandleShortCut(int key, Qt::KeyboardModifiers modifiers, bool &handled)
{
    bool used = false;
    // In advanced mode Delete removes the area itself, otherwise it only empties it, so the areas
    // of the page remain.
    if (m_selected && key == Qt::Key_Delete && modifiers == Qt::NoModifier) {
        if (m_advancedMode)
            DeleteArea();
        else
            ResetArea();
        used = true;
    }
    bool moved = false;
    m_mouseMode.KeyDown(key, modifiers, moved);
    if (used || moved) {
        if (m_selected)
            m_selected->Changed(true);
        else
            Redraw(dfEditing);
    }
    handled = true;
}

void TFraLayoutEditor::HandleShortCut(int shortCut, bool &handled)
{
    // Qt packs key and modifiers into one number: the bits of the mask are the modifiers, the
    // remaining ones the key.
    const auto modifiers = Qt::KeyboardModifiers(shortCut & Qt::KeyboardModifierMask);
    HandleShortCut(shortCut & ~int(Qt::KeyboardModifierMask), modifiers, handled);
}

// Serves a picture that is dragged inside its area while the pointer is over another picture area:
// during the move a hint is shown, and a release with Shift held swaps the two. handled becomes
// true only for the swap; otherwise the release goes on to the area.
void TFraLayoutEditor::ImageDragOver(int x, int y, bool moving, unsigned shift, bool &handled)
{
    handled = false;
    auto *source = GetSelectedImageArea();
    auto *target = dynamic_cast<TPluginImageArea *>(AreaAtPos(x, y));
    // The same flags as those of the drag itself. With others RenderGestureFrame would refuse, and
    // the hint would cost a larger redraw with each move.
    const unsigned hintRedraw = dfEditing | dfInteraction | dfGeometry; // as the drag's own frames
    // Needs a running drag of the selected picture and another picture area under the pointer that
    // is no background area. Once this no longer holds, a hint still in view is taken away.
    if (!source || !source->IsPanning() || !target || target == source ||
        dynamic_cast<TPluginImageBackgroundArea *>(target)) {
        if (HintWindow.Visible) {
            HintWindow.Hide();
            Redraw(hintRedraw);
        }
        return;
    }
    if (!moving && (shift & ssShift)) {
        // The source's drag is ended here, as its area gets no MouseUp after a swap. The step is
        // recorded next, while both areas still have their own pictures.
        source->ResetMouseHandlers();
        m_undo.Add(std::make_unique<TLayoutEditorActionAreaImageSwap>(source, target));
        source->SwapImage(*target);
        HintWindow.Hide();
        SelectAreaAt(x, y, false);
        handled = true;
        return;
    }
    // Right of and below the pointer, so that it does not cover the hint: at 100, 50 the box runs
    // from 110, 70 to 300, 115.
    const TAreaRect rect{x + 10, y + 20, x + 200, y + 65};
    if (HintWindow.Visible) {
        HintWindow.MoveTo(rect);
        Redraw(hintRedraw);
        return;
    }
    const QString text = QStringLiteral("Halten Sie die Shift-Taste gedrückt\n") +
                         (target->HasImage() ? QStringLiteral("um die Bilder dieser Bereiche zu vertauschen.")
                                             : QStringLiteral("um das Bild in diesen Bereich zu verschieben."));
    HintWindow.Show(text, rect);
    Redraw(hintRedraw);
}

// --- image operations ------------------------------------------------------------------------

void TFraLayoutEditor::RotateImageLeft()
{
    if (auto *image = GetSelectedImageArea(); image && image->HasImage()) {
        // Recorded with the angle from before the turn. An area without a picture has nothing to
        // turn and gets no step.
        m_undo.Add(std::make_unique<TLayoutEditorActionAreaImageBounds>(2, image, image->ImageRotation));
        image->RotateImage(-90);
        Redraw(dfEditing);
    }
}

void TFraLayoutEditor::RotateImageRight()
{
    if (auto *image = GetSelectedImageArea(); image && image->HasImage()) {
        m_undo.Add(std::make_unique<TLayoutEditorActionAreaImageBounds>(2, image, image->ImageRotation));
        image->RotateImage(90);
        Redraw(dfEditing);
    }
}

void TFraLayoutEditor::EditSelectedImage()
{
    auto *image = GetSelectedImageArea();
    if (!image || !OnEditImage)
        return;
    EditImageWithUndo(image);
}

// Opens the editor with an undo step already on the list, because the step has to hold the picture
// from before the edit. The step is dropped again if nothing changed. For an empty area no step is
// recorded here.
void TFraLayoutEditor::EditImageWithUndo(TPluginImageArea *image)
{
    if (!image->HasImage()) {
        OnEditImage(*this);
        return;
    }
    auto record = std::make_unique<TLayoutEditorActionAreaImageModify>(image);
    const TLayoutEditorActionAreaImageModify *kept = record.get();
    m_undo.Add(std::move(record));
    // "Abbrechen", saved as it was, or an editor that failed before it
    // wrote: nothing to take back
    const auto dropIfUnchanged = [this, kept] {
        // The order of the two tests matters: kept may be looked into only when it is known to be
        // on the list still.
        if (m_undo.Last() == kept && !kept->Changed())
            m_undo.DropLast(kept);
    };
    try {
        OnEditImage(*this);
    } catch (...) {
        // Drops the unused step and then passes the error on, so a failed editor leaves no step
        // that would undo nothing.
        dropIfUnchanged();
        throw;
    }
    dropIfUnchanged();
}

void TFraLayoutEditor::RemoveBorder()
{
    if (auto *image = GetSelectedImageArea())
        image->SetBorder(TPluginProjektPageLayoutAreaBorder());
}

// Puts a picture into the area at the point, or into the selected one when x and y are both 0. The
// result is false if no picture area is there to take it, or if a new one had no room.
bool TFraLayoutEditor::AddImageAt(const QString &fileName, const QString &sourceFileName, int x, int y)
{
    if (x != 0 || y != 0)
        SelectAreaAt(x, y, false);
    // An ordinary picture area is filled, with an undo step made before its content changes.
    // Otherwise advanced mode makes a new area at the point, for which AddNewArea records the
    // step.
    if (auto *image = GetSelectedImageArea(); image && !dynamic_cast<TPluginImageBackgroundArea *>(image)) {
        m_undo.Add(std::make_unique<TLayoutEditorActionAreaImageAdd>(image));
    } else if (m_advancedMode && x != 0 && y != 0) {
        if (!NewImageAreaAt({x, y}))
            return false; // no room for it on the page: the customer was told
    }
    // Asked again, because a new area made above has become the selected one.
    auto *image = GetSelectedImageArea();
    if (!image)
        return false;
    image->InitImage(fileName, sourceFileName, QString());
    Redraw(dfEditing);
    return true;
}

void TFraLayoutEditor::LoadAreaImage(const QString &fileName, const QString &sourceFileName,
                                     TPluginImageArea *imageArea, const QString &previewFileName)
{
    // An area that is not on this canvas is refused before anything is loaded into it.
    if (IndexOfArea(imageArea) < 0)
        throw Exception(QStringLiteral("image not owned by layouteditor"));
    imageArea->InitImage(fileName, sourceFileName, previewFileName);
}

void TFraLayoutEditor::ReapplyImageSizes()
{
    for (auto &area : m_areas)
        if (auto *image = dynamic_cast<TPluginImageArea *>(area.get()); image && image->HasImage()) {
            // Uses the mode each area has now. Empty picture areas are passed over, as they hold
            // nothing to fit.
            image->AutoSize(image->AutoSizeMode, false, true);
            image->SyncFrame();
        }
}

} // namespace pelvaro
