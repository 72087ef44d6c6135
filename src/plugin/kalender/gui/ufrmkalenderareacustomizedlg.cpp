/*
 * Edits the look of a page's calendar areas on working copies. Prepare copies the areas and loads
 * the copies into the editing frames, so it has to run before the dialog is shown for a preview to
 * appear. btnPreviewClick saves the frame of the current tab into its copy and draws from there.
 * btnOKClick saves the frames, writes the holiday sets into the real definition and lets
 * ApplyworkingChanges copy the working copies back onto the page. Cancelling leaves the page's
 * areas alone, since that last step is what writes to them.
 */
#include "ufrmkalenderareacustomizedlg.h"

#include "ufrakalenderareacustomizeframes.h"
#include "ufrakalendercustomizeholidays.h"
#include "gui/ufrmhelp.h"
#include "gui/utouchscrolling.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/kalender/model/ukalenderprojektdefinition.h"
#include "plugin/kalender/model/ukalenderprojektpagelayoutkalenderarea.h"
#include "system/ucursorsetter.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace pelvaro {

TFrmKalenderAreaCustomizeDlg::TFrmKalenderAreaCustomizeDlg(QWidget *parent)
    : TKioskDialog(parent, QStringLiteral("Kalender Einstellungen"))
{
    setObjectName(QStringLiteral("FrmKalenderAreaCustomizeDlg"));
    // The editing and the preview scroll by finger where the screen is too
    // low for both (768 lines): the dialog's buttons always stay in view.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sbxContent"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content fills the viewport and starts to scroll once its minimum height no longer fits.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("pnlContent"));
    scroll->setWidget(content);
    EnableTouchScrolling(scroll);
    Body()->addWidget(scroll, 1);
    auto *columns = new QBoxLayout(QBoxLayout::LeftToRight, content);
    columns->setContentsMargins(0, 0, 0, 0);
    // Kept as a member because showEvent turns the direction for narrow screens.
    m_columns = columns;

    // editing on the left
    auto *editing = new QVBoxLayout();
    columns->addLayout(editing, 3);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    tsJahr = new QWidget();
    FraJahr = new TFraKalenderAreaCustomizeTitle(tsJahr);
    (new QVBoxLayout(tsJahr))->addWidget(FraJahr);
    tsMonat = new QWidget();
    FraMonat = new TFraKalenderAreaCustomizeTitle(tsMonat);
    (new QVBoxLayout(tsMonat))->addWidget(FraMonat);
    tsKalendarium = new QWidget();
    auto *kalendarium = new QVBoxLayout(tsKalendarium);
    auto *elementRow = new QHBoxLayout();
    elementRow->addWidget(new QLabel(QStringLiteral("Element"), tsKalendarium));
    cbxDomains = new QComboBox(tsKalendarium);
    cbxDomains->setObjectName(QStringLiteral("cbxDomains"));
    cbxDomains->setMinimumHeight(MinButtonHeight);
    elementRow->addWidget(cbxDomains, 1);
    kalendarium->addLayout(elementRow);
    // The cell and header frames share this tab; cbxDomainsClick shows one of them and hides the
    // other.
    FraCell = new TFraKalenderAreaCustomizeKalender(tsKalendarium);
    FraCell->setObjectName(QStringLiteral("FraCell"));
    FraHeader = new TFraKalenderAreaCustomizeKalender(tsKalendarium);
    FraHeader->setObjectName(QStringLiteral("FraHeader"));
    kalendarium->addWidget(FraCell, 1);
    kalendarium->addWidget(FraHeader, 1);
    tsFeiertage = new QWidget();
    FraHolidays = new TFraKalenderCustomizeHolidays(tsFeiertage);
    (new QVBoxLayout(tsFeiertage))->addWidget(FraHolidays);
    PageControl1->addTab(tsJahr, QStringLiteral("Jahr"));
    PageControl1->addTab(tsMonat, QStringLiteral("Monat"));
    PageControl1->addTab(tsKalendarium, QStringLiteral("Kalendarium"));
    PageControl1->addTab(tsFeiertage, QStringLiteral("Feiertage"));
    editing->addWidget(PageControl1, 1);

    // the preview on the right (below the editing on a narrow screen), its
    // button beside its heading: both in view with the editing above them on
    // the station's lowest screen, without scrolling
    auto *preview = new QVBoxLayout();
    columns->addLayout(preview, 2);
    auto *heading = new QHBoxLayout();
    heading->addWidget(new QLabel(QStringLiteral("Vorschau"), this));
    heading->addStretch(1);
    btnPreview = new QPushButton(QStringLiteral("Vorschau aktualisieren"), this);
    btnPreview->setObjectName(QStringLiteral("btnPreview"));
    btnPreview->setMinimumHeight(MinButtonHeight);
    heading->addWidget(btnPreview);
    preview->addLayout(heading);
    PreviewStack = new QStackedWidget(this);
    FraPreview = new TFraKalenderAreaCustomizePreview(PreviewStack);
    FraHolidayList = new TFraKalenderCustomizeHolidaysPreview(PreviewStack);
    PreviewStack->addWidget(FraPreview);
    PreviewStack->addWidget(FraHolidayList);
    preview->addWidget(PreviewStack, 1);
    // Never seen by the user: btnOKClick stores in it which of the two buttons was pressed, and
    // ApplyToAllPages reads it back.
    chkAllPages = new QCheckBox(QStringLiteral("auf alle Seiten anwenden"), this);
    chkAllPages->setObjectName(QStringLiteral("chkAllPages"));
    chkAllPages->hide();

    btnOK = AddButton(QStringLiteral("Aktuelle &Seite ändern"), KioskLook::TColourRole::Primary, QStringLiteral("btnOK"));
    btnOKAll = AddButton(QStringLiteral("Alle Seite&n ändern"), KioskLook::TColourRole::Primary, QStringLiteral("btnOKAll"));
    btnCancel = AddButton(QStringLiteral("&Abbrechen"), KioskLook::TColourRole::Danger, QStringLiteral("btnCancel"));
    btnHilfe = AddButton(QStringLiteral("&Hilfe"), KioskLook::TColourRole::Action, QStringLiteral("btnHilfe"));

    // the editing controls on the dialog's surface: light fields with dark text
    const auto hex = [](KioskLook::TColourRole role) { return KioskLook::Colour(role).name(); };
    using TRole = KioskLook::TColourRole;
    // Appended to the sheet the dialog already has, so its rules stay in force. The order of the
    // seven arguments below decides which colour goes to %1 through %7.
    setStyleSheet(styleSheet()
                  + QStringLiteral("QTabWidget::pane { background: %1; border: 2px solid %2; }"
                                   "QTabBar::tab { background: %3; color: %4; min-height: 48px; padding: 4px 20px; }"
                                   "QTabBar::tab:selected { background: %1; font-weight: bold; }"
                                   "QScrollArea, QScrollArea > QWidget > QWidget, QStackedWidget { background: transparent; }"
                                   "QComboBox, QSpinBox, QToolButton { background: %5; color: %6; border: 2px solid %2;"
                                   " border-radius: 6px; min-height: 60px; padding: 0 8px; }"
                                   "QComboBox QAbstractItemView { background: %5; color: %6; }"
                                   "QComboBox:disabled { color: %6; }"
                                   "QToolButton:checked { background: %7; color: %4; }"
                                   "QCheckBox::indicator, QTableView::indicator { width: 36px; height: 36px; }")
                      .arg(hex(TRole::SurfaceAlt), hex(TRole::Line), hex(TRole::Surface), hex(TRole::Text),
                           hex(TRole::KeyFace), hex(TRole::TextOnLight), hex(TRole::Primary)));

    // a failing button tells the customer; the dialog stays
    const auto guarded = [this](const std::function<void()> &handler) {
        // The returned handler keeps its own copy of the function, so it can outlive the
        // constructor. EAbort has its own branch and ends the handler without a message.
        return [this, handler] {
            try {
                handler();
            } catch (const EAbort &) {
            } catch (const std::exception &e) {
                if (TPluginApplicationSettings::HasInstance())
                    TPluginApplicationSettings::Instance().HandleException(
                        QStringLiteral("Es ist ein Fehler bei der Konfiguration des Kalenders aufgetreten."), e, 0,
                        true);
            }
        };
    };
    connect(btnPreview, &QPushButton::clicked, this, guarded([this] { btnPreviewClick(); }));
    connect(btnOK, &QPushButton::clicked, this, guarded([this] { btnOKClick(btnOK); }));
    connect(btnOKAll, &QPushButton::clicked, this, guarded([this] { btnOKClick(btnOKAll); }));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHilfe, &QPushButton::clicked, this, guarded([this] { btnHilfeClick(); }));
    connect(cbxDomains, &QComboBox::activated, this, [this] { cbxDomainsClick(); });
    // Each tab only as high as its own page needs: on a low screen the
    // editing leaves the rest to the preview below it.
    const auto fitToPage = [this] {
        for (int i = 0; i < PageControl1->count(); ++i)
            PageControl1->widget(i)->setSizePolicy(QSizePolicy::Preferred, i == PageControl1->currentIndex()
                                                                                ? QSizePolicy::Preferred
                                                                                : QSizePolicy::Ignored);
        PageControl1->updateGeometry();
    };
    // The first tab is already current at this point, so no currentChanged signal will come for
    // it.
    fitToPage();
    // Slots run in the order they were connected: the tab gets its new height before the preview
    // is drawn.
    connect(PageControl1, &QTabWidget::currentChanged, this, fitToPage);
    connect(PageControl1, &QTabWidget::currentChanged, this, guarded([this] { PageControl1Change(); }));
    FraHolidays->OnDataChange = guarded([this] { btnPreviewClick(); });

}

TFrmKalenderAreaCustomizeDlg::~TFrmKalenderAreaCustomizeDlg() = default;

// Call this before Prepare, which reads the divisor into the scales of the frames; a later value
// changes the preview but not those scales.
void TFrmKalenderAreaCustomizeDlg::SetPreviewDivisor(int divisor)
{
    FraPreview->SetPreviewDivisor(divisor);
}

TKalenderProjektPageLayoutKalenderArea *
TFrmKalenderAreaCustomizeDlg::GetWorkingCopy(TKalenderProjektPageLayoutKalenderArea *area)
{
    // m_areas and m_copies run in parallel, entry i of one belonging to entry i of the other, and
    // ApplyworkingChanges relies on that. An area already listed gets its existing copy back. The
    // returned pointer stays valid while the vector grows, because the copy itself lives on the
    // heap.
    const int index = m_areas.indexOf(area);
    if (index >= 0)
        return m_copies[static_cast<std::size_t>(index)].get();
    auto copy = std::make_unique<TKalenderProjektPageLayoutKalenderArea>();
    copy->Assign(*area);
    m_areas << area;
    m_copies.push_back(std::move(copy));
    return m_copies.back().get();
}

void TFrmKalenderAreaCustomizeDlg::Prepare(TKalenderProjektDefinition &definition, TPluginProjektPageLayout &page,
                                           const QDate &start)
{
    using TContent = TKalenderProjektPageLayoutKalenderTitle::TContent;
    // The definition is not owned and has to live until btnOKClick has written to it. Previews
    // work on m_working, which takes over just the holiday sets and the start date, so trying out
    // holidays leaves the definition unchanged.
    m_definition = &definition;
    m_working = std::make_unique<TKalenderProjektDefinition>();
    m_working->HolidaySets = definition.HolidaySets;
    m_working->NoHolidaySets = definition.NoHolidaySets;
    m_working->StartDate = definition.StartDate;
    m_start = start;
    // Where the areas are drawn: in print, in the preview here, on the page at
    // every screen (and the full-screen preview). A size is offered only when
    // its text stands whole at each.
    std::vector<int> scales{1, FraPreview->PreviewDivisor()};
    // Factors of zero or less and duplicates are left out. With a preview divisor of 4 and the
    // ratios 5/2 and 5/1, the list becomes 1, 4, 5, 2.
    for (const auto &ratio : definition.PreviewRatios)
        for (const int factor : {ratio.Factor, ratio.FullScreenFactor})
            if (factor > 0 && std::find(scales.begin(), scales.end(), factor) == scales.end())
                scales.push_back(factor);
    if (definition.PreviewRatios.empty())
        scales.push_back(10); // a definition without factors shows its pages at 10
    for (TFraKalenderAraCustomizeAbstract *frame :
         std::initializer_list<TFraKalenderAraCustomizeAbstract *>{FraJahr, FraMonat, FraCell, FraHeader})
        frame->Scales = scales;
    for (const auto &area : page.Areas) {
        auto *kalender = dynamic_cast<TKalenderProjektPageLayoutKalenderArea *>(area.get());
        if (!kalender)
            continue;
        // From here on the frames see the copy, not the page's area. An area with a title goes to
        // the year or the month frame by its content; one without can fill both the cell and the
        // header frame, which then edit the same copy.
        TKalenderProjektPageLayoutKalenderArea *copy = GetWorkingCopy(kalender);
        if (copy->Title.Present && copy->Title.Content == TContent::tcYear) {
            FraJahr->LoadArea(copy);
        } else if (copy->Title.Present) {
            FraMonat->LoadArea(copy);
        } else {
            if (copy->Cell.HasSize())
                FraCell->LoadCell(copy, &copy->Cell);
            if (copy->WeekDayHeader.HasSize())
                FraHeader->LoadCell(copy, &copy->WeekDayHeader);
        }
    }
    // A tab is offered only if the page has something to edit on it; the holiday tab stays visible
    // in every case.
    PageControl1->setTabVisible(PageControl1->indexOf(tsJahr), FraJahr->Loaded);
    PageControl1->setTabVisible(PageControl1->indexOf(tsMonat), FraMonat->Loaded);
    PageControl1->setTabVisible(PageControl1->indexOf(tsKalendarium), FraCell->Loaded || FraHeader->Loaded);
    FraCell->hide();
    FraHeader->hide();
    FraHolidays->LoadHolidaySets(definition);

    // The cell entries go in before the header entries, because AddDomains renames a header
    // caption that is already in the list.
    cbxDomains->clear();
    if (FraCell->Loaded)
        AddDomains(FraCell, false);
    if (FraHeader->Loaded)
        AddDomains(FraHeader, true);
    if (cbxDomains->count() > 0) {
        cbxDomains->setCurrentIndex(0);
        // Called by hand, since setCurrentIndex does not emit activated and both frames are still
        // hidden.
        cbxDomainsClick();
    }
    // The font sizes are typed on the station's keyboard (the rows of the
    // cell texts are made by the loading).
    QList<QWidget *> sizes;
    for (QSpinBox *size : findChildren<QSpinBox *>()) {
        sizes << size;
        // The preview follows a number stepped by its arrows or typed.
        if (!size->property("pelvaroPreviewFollows").toBool()) {
            // The mark stays on the spin box, so another Prepare does not connect it a second
            // time.
            size->setProperty("pelvaroPreviewFollows", true);
            connect(size, &QSpinBox::valueChanged, this, [this] {
                if (m_previewQueued)
                    return;
                // Several numbers changing in one go, as when a frame is loaded, lead to a single
                // preview.
                m_previewQueued = true;
                QTimer::singleShot(0, this, [this] {
                    // Cleared before the drawing, so a change made during it can queue the next
                    // preview.
                    m_previewQueued = false;
                    // Prepare may change numbers before the dialog is on screen; showEvent draws
                    // the preview then.
                    if (!isVisible())
                        return;
                    // An exception must not leave a slot and travel through Qt's event loop. It is
                    // logged here without a message box.
                    try {
                        btnPreviewClick();
                    } catch (const std::exception &e) {
                        LogException(QStringLiteral("TFrmKalenderAreaCustomizeDlg: preview"), e);
                    }
                });
            });
        }
    }
    TypeOnScreen(sizes);
    QWidget *first = FraJahr->Loaded ? tsJahr : FraMonat->Loaded ? tsMonat : tsKalendarium;
    // If this changes the tab, PageControl1Change runs at once; by now m_working and the frames
    // are ready for it.
    PageControl1->setCurrentWidget(first);
}

void TFrmKalenderAreaCustomizeDlg::AddDomains(TFraKalenderAreaCustomizeKalender *frame, bool header)
{
    // An entry carries its sheet as a plain pointer in the user role and the header flag in the
    // role after it; cbxDomainsClick reads both. The list does not own the sheets.
    for (const auto &[caption, sheet] : frame->GetVisibleTabs()) {
        QString text = caption;
        // If the cell already offers "Wochentag", the header's entry of that name becomes
        // "Wochentag Überschrift", so the user can tell them apart.
        if (header && cbxDomains->findText(text) >= 0)
            text += QStringLiteral(" Überschrift");
        cbxDomains->addItem(text, QVariant::fromValue(static_cast<void *>(sheet)));
        cbxDomains->setItemData(cbxDomains->count() - 1, header, Qt::UserRole + 1);
    }
    const int weekday = cbxDomains->findText(QStringLiteral("Wochentag"));
    // Moves the weekday to second place: Tag, Feiertag, Wochentag becomes Tag, Wochentag,
    // Feiertag. A missing entry (-1) and one already first or second are left alone.
    if (weekday > 1) {
        const QString text = cbxDomains->itemText(weekday);
        // Both data values are read before removeItem, which discards them with the entry.
        // insertItem takes only one of them, so the flag is set afterwards.
        const QVariant sheet = cbxDomains->itemData(weekday);
        const QVariant isHeader = cbxDomains->itemData(weekday, Qt::UserRole + 1);
        cbxDomains->removeItem(weekday);
        cbxDomains->insertItem(1, text, sheet);
        cbxDomains->setItemData(1, isHeader, Qt::UserRole + 1);
    }
}

void TFrmKalenderAreaCustomizeDlg::cbxDomainsClick()
{
    // Both frames are hidden first, so an empty list shows neither.
    FraCell->hide();
    FraHeader->hide();
    const int index = cbxDomains->currentIndex();
    if (index < 0)
        return;
    // The cast has to mirror AddDomains, which stored a QWidget pointer as void.
    auto *sheet = static_cast<QWidget *>(cbxDomains->itemData(index).value<void *>());
    TFraKalenderAreaCustomizeKalender *frame = cbxDomains->itemData(index, Qt::UserRole + 1).toBool() ? FraHeader : FraCell;
    frame->show();
    frame->PageControl->setCurrentWidget(sheet);
}

void TFrmKalenderAreaCustomizeDlg::PageControl1Change()
{
    // The casts give both branches a common type, which the conditional operator needs for two
    // unrelated pointer types.
    PreviewStack->setCurrentWidget(PageControl1->currentWidget() == tsFeiertage
                                       ? static_cast<QWidget *>(FraHolidayList)
                                       : static_cast<QWidget *>(FraPreview));
    btnPreviewClick();
}

void TFrmKalenderAreaCustomizeDlg::btnPreviewClick()
{
    // Tab changes and showEvent can come before Prepare, when there is nothing to draw yet.
    if (!m_working)
        return;
    const ICursorSetterPtr hourglass = TCursorSetter::Create();
    // Done for all tabs, because the holiday list and the area preview both read the sets from
    // m_working.
    FraHolidays->SaveHolidaySets(*m_working);
    QWidget *page = PageControl1->currentWidget();
    if (page == tsFeiertage) {
        FraHolidayList->ShowHolidays(*m_working, m_start);
        return;
    }
    TKalenderProjektPageLayoutKalenderArea *area = nullptr;
    if (page == tsJahr && FraJahr->Loaded) {
        FraJahr->SaveArea();
        area = FraJahr->Area;
    } else if (page == tsMonat && FraMonat->Loaded) {
        FraMonat->SaveArea();
        area = FraMonat->Area;
    } else if (page == tsKalendarium) {
        FraHeader->SaveArea();
        FraCell->SaveArea();
        // A page may have a header but no cell; the header's area is drawn then.
        area = FraCell->Loaded ? FraCell->Area : FraHeader->Area;
    }
    if (area)
        FraPreview->ShowPreview(*area, *m_working);
}

void TFrmKalenderAreaCustomizeDlg::btnOKClick(QPushButton *sender)
{
    // Stored before accept, so the caller can ask ApplyToAllPages once the dialog has closed.
    chkAllPages->setChecked(sender == btnOKAll);
    FraJahr->SaveArea();
    FraMonat->SaveArea();
    FraCell->SaveArea();
    FraHeader->SaveArea();
    if (m_definition)
        FraHolidays->SaveHolidaySets(*m_definition);
    // Has to follow the saving above, since it copies whatever the working copies hold. accept
    // comes last: if a step throws, the guarded handler reports it and the dialog stays open.
    ApplyworkingChanges();
    accept();
}

void TFrmKalenderAreaCustomizeDlg::ApplyworkingChanges()
{
    // The loop uses one index for both lists, so unequal lengths are refused before any area is
    // written. Assign overwrites the areas in place, and pointers to them held elsewhere stay
    // valid.
    PELVARO_TRY
    {
        if (m_areas.size() != static_cast<qsizetype>(m_copies.size()))
            throw Exception(QStringLiteral("Different count of working copies around"));
        for (int i = 0; i < m_areas.size(); ++i)
            m_areas[i]->Assign(*m_copies[static_cast<std::size_t>(i)]);
    }
    PELVARO_RETHROW("%s.ApplyworkingChanges", ClassName())
}

bool TFrmKalenderAreaCustomizeDlg::ApplyToAllPages() const
{
    return chkAllPages->isChecked();
}

void TFrmKalenderAreaCustomizeDlg::btnHilfeClick()
{
    TFrmHelp help(this);
    help.ShowHelpFile(TPluginApplicationSettings::Instance().GetHelpFileName(THelpContextPlugin::hcKalenderCustomize));
}

void TFrmKalenderAreaCustomizeDlg::showEvent(QShowEvent *event)
{
    // as large as the screen allows, touch-sized at every station resolution:
    // on narrower screens the preview goes below the editing
    const QRect area = AreaFor(this);
    // At 1024 pixels the preview goes below and keeps at least 120 pixels of height; from 1300 on
    // it stands beside the editing and needs no minimum.
    m_columns->setDirection(area.width() < 1300 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    FraPreview->setMinimumHeight(area.width() < 1300 ? 120 : 0);
    // An area of 1024 x 768 gives 1008 x 752; one of 1920 x 1080 is capped at 1800 x 900.
    resize(std::min(area.width() - 16, 1800), std::min(area.height() - 16, 900));
    TKioskDialog::showEvent(event);
    // Drawn last, once the direction and the size of the dialog are settled.
    btnPreviewClick();
}

void TFrmKalenderAreaCustomizeDlg::resizeEvent(QResizeEvent *event)
{
    TKioskDialog::resizeEvent(event);
    FraPreview->FitImage();
}

} // namespace pelvaro
