/*
 * Keeps the pages, captions, definitions and tag of a calendar project in step with the start
 * month chosen in two boxes. A new start goes through StartDateChanged to RefreshAllPages, which
 * dates each page by its index, redraws it and then stores the start. The working definition and
 * the project's own definition both carry the date, and StoreStartDate writes them together. The
 * settings dialog edits the page shown and then refreshes either that page or all of them. Before
 * pages are dated again or edited, the active editor must save its state to its layout.
 */
#include "ufrakalenderkonfiguration.h"

#include "ufrakalenderkonfigurationstartzeitpunktauswahlcontroller.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationlayoutauswahlcontroller.h"
#include "ufrmkalenderareacustomizedlg.h"
#include "ukalendercustomizepagelayoutapplier.h"
#include "ukalenderautofillsettings.h"
#include "gui/skin/ukiosklook.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinlayout.h"
#include "gui/ukioskdialog.h"
#include "gui/umessagedlg.h"
#include "plugin/common/engine/upluginkonfigurationwizarddata.h"
#include "plugin/common/gui/layouteditor/ufralayouteditor.h"
#include "plugin/common/gui/ufrapluginkonfigurationpagelst.h"
#include "plugin/common/gui/ufrmpluginstatus.h"
#include "plugin/kalender/model/ukalenderapplicationsettings.h"
#include "plugin/kalender/model/ukalenderpagekinds.h"
#include "plugin/kalender/model/ukalenderpluginsettings.h"
#include "plugin/kalender/model/ukalenderprojektdefinition.h"
#include "plugin/kalender/model/ukalenderprojektpagelayoutkalenderarea.h"
#include "plugin/kalender/render/ukalenderlayouteditorkalenderrenderer.h"
#include "system/platform/uscreenresolution.h"
#include "system/ucursorsetter.h"
#include "system/uexception.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>

#include <utility>

namespace pelvaro {

namespace {

// A button's caption in two lines where its place is narrower than the one line.
class TTwoLineCaption : public QObject
{
public:
    // The button is the parent, so the filter is deleted along with it and needs no owner of its
    // own.
    TTwoLineCaption(QPushButton *button, QString oneLine, QString twoLines)
        : QObject(button), m_button(button), m_oneLine(std::move(oneLine)), m_twoLines(std::move(twoLines))
    {
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_button && event->type() == QEvent::Resize) {
            // The size hint follows the current text, so the one-line caption must be in place
            // before measuring. Otherwise a button once set in two lines would be measured by the
            // narrower text and would not return to one line when widened.
            m_button->setText(m_oneLine);
            if (m_button->width() < m_button->sizeHint().width())
                m_button->setText(m_twoLines);
        }
        // The event is only watched; false lets the button handle its resize as usual.
        return false;
    }

private:
    QPushButton *m_button;
    QString m_oneLine, m_twoLines;
};

} // namespace

std::function<bool(TFrmKalenderAreaCustomizeDlg &)> TFraKalenderKonfiguration::ShowCustomizeDialog;

TFraKalenderKonfiguration::TFraKalenderKonfiguration(QWidget *owner) : TFraPluginKonfiguration(owner)
{
    const TScreenResolution screen = SkinEnvironment::ScreenResolution();
    const KioskLook::TScreenLook &look = KioskLook::ForScreen(screen.Width(), screen.Height());
    cbxJahr = new QComboBox(this);
    cbxJahr->setObjectName(QStringLiteral("cbxJahr"));
    cbxMonat = new QComboBox(this);
    cbxMonat->setObjectName(QStringLiteral("cbxMonat"));
    btnKalenderCustom = new QPushButton(QStringLiteral("Kalender Einstellungen"), this);
    btnKalenderCustom->setObjectName(QStringLiteral("btnKalenderCustom"));
    new TTwoLineCaption(btnKalenderCustom, btnKalenderCustom->text(), QStringLiteral("Kalender\nEinstellungen"));
    // the boxes as light fields with dark text, like the station's entry fields
    const QString boxes = QStringLiteral("QComboBox { background: %1; color: %2; border: 2px solid %3; border-radius: 6px;"
                                         " padding: 0 8px; } QComboBox QAbstractItemView { background: %1; color: %2; }")
                              .arg(KioskLook::Colour(KioskLook::TColourRole::KeyFace).name(),
                                   KioskLook::Colour(KioskLook::TColourRole::TextOnLight).name(),
                                   KioskLook::Colour(KioskLook::TColourRole::Line).name());
    for (QWidget *w : std::initializer_list<QWidget *>{cbxJahr, cbxMonat, btnKalenderCustom}) {
        w->setStyleSheet(TKioskDialog::StyleSheet(look) + boxes);
        w->setMinimumHeight(KioskLook::ButtonHeight);
        // A tap on these controls leaves the keyboard focus where it was.
        w->setFocusPolicy(Qt::NoFocus);
    }
    // As wide as the skin's place for it, its caption in two lines where that is narrow.
    btnKalenderCustom->setStyleSheet(btnKalenderCustom->styleSheet()
                                     + QStringLiteral("QPushButton { min-width: 0px; padding: 0 8px; }"));
    // Only created here; it gets its two boxes in Initialize.
    StartzeitpunktController = new TFraKalenderKonfigurationStartzeitpunktAuswahlController(this);
    StartzeitpunktController->OnChange = [this](QObject *) { StartDateChanged(); };
    connect(btnKalenderCustom, &QPushButton::clicked, this, [this] { btnKalenderCustomClick(); });
    // Autofill lays the pages out anew: what "Kalender Einstellungen" set stays.
    Services.Autofill = [autofill = Services.Autofill](TFraPluginKonfiguration &step) {
        // The capture took a copy of the earlier service before the assignment replaced it, so the
        // call below reaches that one and not this wrapper again. The settings must be remembered
        // before it runs, because it lays the pages out anew.
        TKalenderAutofillSettingsKeeper settings;
        settings.Remember(step.WorkspacePages());
        if (!autofill || !autofill(step))
            return false;
        // Reached only after a successful run; a missing or failed autofill returns false and
        // restores nothing. The pages are asked for again, so the settings go to those the
        // workspace holds now.
        settings.Restore(step.WorkspacePages());
        return true;
    };
    // A calendar still without pictures takes a chosen layout on every month.
    LayoutChoice().ApplyToAllPagesWhileEmpty = true;
}

TFraKalenderKonfiguration::~TFraKalenderKonfiguration() = default;

// The base runs first, since placing the controls relies on the skin and on the position of the
// layout editor's panel. The controller gets the boxes before they are placed, because placing
// reads their size hints.
void TFraKalenderKonfiguration::Initialize()
{
    TFraPluginKonfiguration::Initialize();
    StartzeitpunktController->Initialize(cbxJahr, cbxMonat);
    PlaceCalendarControls(); // the skin has placed the page now
}

void TFraKalenderKonfiguration::resizeEvent(QResizeEvent *event)
{
    TFraPluginKonfiguration::resizeEvent(event);
    // The settings button is aligned to the right edge, so its place depends on the current width.
    PlaceCalendarControls();
}

void TFraKalenderKonfiguration::PlaceCalendarControls()
{
    // The calendar's design skin gives them their places, clear of the expert
    // mode's switches; a template's older skin leaves them to the step.
    if (TSkinController *skin = SkinController()) {
        // The year box answers for all three controls: when the skin marks it as placed, none of
        // them is moved here.
        QStringList properties;
        skin->GetControlProperties(cbxJahr, properties, true);
        if (properties.contains(QStringLiteral("placedBySkin=1")))
            return;
    }
    const TScreenResolution screen = SkinEnvironment::ScreenResolution();
    const int m = KioskLook::ForScreen(screen.Width(), screen.Height()).pageMargin;
    const int h = KioskLook::ButtonHeight;
    const int year = std::max(160, cbxJahr->sizeHint().width());
    const int custom = std::max(TKioskDialog::MinButtonWidth, btnKalenderCustom->sizeHint().width());
    // above the page, beside the step's tabs rather than on them; the month box
    // gives way so that all three stay on the screen
    const int left = pnlLayoutEditor && pnlLayoutEditor->geometry().left() > m ? pnlLayoutEditor->geometry().left() : m;
    // The width left for the month box. With a width of 700, margins and left edge of 20, a year
    // box of 160, a button of 300 and gaps of 10, room is 700 - 20 - 20 - 160 - 300 - 20 = 180.
    // The month box would like at least 240 and gets 180; with a width of 1000 room is 480 and it
    // gets its 240. It does not shrink below 160.
    const int room = width() - m - left - year - custom - 2 * KioskLook::SpaceS;
    const int month = std::max(160, std::min(std::max(240, cbxMonat->sizeHint().width()), room));
    cbxJahr->setGeometry(left, m, year, h);
    cbxMonat->setGeometry(left + year + KioskLook::SpaceS, m, month, h);
    // Aligned to the right margin, but no further left than one gap after the month box, so the
    // two do not overlap.
    btnKalenderCustom->setGeometry(std::max(left + year + month + 2 * KioskLook::SpaceS, width() - m - custom), m,
                                   custom, h);
}

QDate TFraKalenderKonfiguration::StartDate() const
{
    return StartzeitpunktController->StartDate;
}

TKalenderProjektDefinition *TFraKalenderKonfiguration::GetKalenderDefinition() const
{
    // Null without a current project or when the working definition is not a calendar's, so
    // callers must check the result.
    return CurrentProject() ? dynamic_cast<TKalenderProjektDefinition *>(&WorkingDefinition()) : nullptr;
}

int TFraKalenderKonfiguration::GetMonthOfPage(int index, const QDate &start)
{
    if (index <= 0)
        return index;
    // With a start in April 2009, page 1 gives 4, page 9 gives 12 and page 10, January 2010, gives
    // 1. The year is lost here, so pages twelve months apart share a number.
    return start.addMonths(index - 1).month();
}

void TFraKalenderKonfiguration::DatePageLayout(TPluginProjektPageLayout &layout, int index, const QDate &start)
{
    layout.PageNumber = GetMonthOfPage(index, start);
    QDate month = start;
    if (index > 0) {
        month = start.addMonths(index - 1);
    } else {
        // A start in April 2009 gives the variants "_09a" and "a", one in January 2010 gives "_10"
        // and an empty one. The padding keeps the zero of 2009 % 100 = 9.
        const QString suffix = start.month() != 1 ? QStringLiteral("a") : QString();
        layout.FilenameVariants = QStringList{
            u'_' + QString::number(start.year() % 100).rightJustified(2, u'0') + suffix, suffix};
    }
    // A page may hold other kinds of area too; the cast passes over them. On the cover, calendar
    // areas get the start month itself.
    for (const auto &area : layout.Areas)
        if (auto *kalender = dynamic_cast<TKalenderProjektPageLayoutKalenderArea *>(area.get()))
            kalender->JahrMonat = month;
}

void TFraKalenderKonfiguration::UpdatePageLayout(TPluginProjektPageLayout &layout)
{
    if (!StartDate().isValid())
        return;
    auto &pages = WorkspacePages();
    // The index decides the month, and the layout does not know its own, so it is looked up by
    // address. A layout that is not one of the workspace pages stays as it is.
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (pages[i].get() == &layout) {
            DatePageLayout(layout, static_cast<int>(i), StartDate());
            return;
        }
}

const TPluginPageKinds &TFraKalenderKonfiguration::PageKinds() const
{
    // Built once at the first call and kept to the end of the program, so the returned reference
    // stays valid.
    static const TKalenderPageKinds kinds;
    return kinds;
}

void TFraKalenderKonfiguration::UpdatePageCaptions()
{
    // The captions are derived from the start month; without a valid one the base's captions are
    // used.
    if (!StartDate().isValid()) {
        TFraPluginKonfiguration::UpdatePageCaptions();
        return;
    }
    for (int i = 0; i < FraPageLst->PageCount(); ++i)
        FraPageLst->SetPageCaption(i, PageCaption(i, StartDate()));
}

void TFraKalenderKonfiguration::UpdateDefinition()
{
    TFraPluginKonfiguration::UpdateDefinition();
    // The cast leaves a definition of another type alone.
    if (auto *definition = dynamic_cast<TKalenderProjektDefinition *>(&WorkingDefinition()))
        definition->StartDate = StartDate();
}

void TFraKalenderKonfiguration::UpdateProjektData()
{
    // The tag and the working definition carry the current start before the base's part runs.
    if (TPluginKonfigurationWizardProjectData *project = CurrentProject())
        project->ProjectTag = ProjectTag(StartDate());
    UpdateDefinition();
    TFraPluginKonfiguration::UpdateProjektData();
}

void TFraKalenderKonfiguration::StoreStartDate()
{
    const QDate start = StartDate();
    UpdateDefinition();
    TPluginKonfigurationWizardProjectData *project = CurrentProject();
    if (!project)
        return;
    // The project keeps a definition of its own beside the working one. InitializeProjekt reads
    // the start from it, so without this line a reopened project would come back with its earlier
    // month.
    if (auto *definition = dynamic_cast<TKalenderProjektDefinition *>(&project->Definition()))
        definition->StartDate = start;
    project->ProjectTag = ProjectTag(start);
}

QString TFraKalenderKonfiguration::PageCaption(int index, const QDate &start)
{
    if (index <= 0)
        return QStringLiteral("Deckblatt");
    const QDate month = start.addMonths(index - 1);
    // With a start in April 2009, page 1 is captioned with April and "09", page 10 with January
    // and "10": the year is that of the page's month, not of the start.
    return KalenderTexts::ShortMonthName(month.month()) + u' '
        + QString::number(month.year() % 100).rightJustified(2, u'0');
}

QString TFraKalenderKonfiguration::ProjectTag(const QDate &start)
{
    // April 2009 gives "200904". The padding keeps the tag at six characters, so year and month
    // stay at fixed places.
    return QString::number(start.year()).rightJustified(4, u'0') + QString::number(start.month()).rightJustified(2, u'0');
}

void TFraKalenderKonfiguration::AddDefaultHolidaySet(TKalenderProjektDefinition &definition)
{
    const TKalenderFeiertagSet *set = TKalenderApplicationSettings::HolidaySettings().GetFeiertagsetDefault(
        TKalenderApplicationSettings::HolidayCountry(), true);
    // A country without a default set gives null here, and the definition stays unchanged.
    if (set)
        definition.AddHolidaySet(set);
}

// The default holiday set goes into both the project's definition and the working one, so that the
// two agree from the beginning. This follows the base's part, which sets up the project, and
// StoreStartDate then writes the start month to both in the same way.
void TFraKalenderKonfiguration::InitializeNewProjekt(TPluginKonfigurationWizardProjectData &project)
{
    PELVARO_TRY
    {
        // the base dates every page as it applies the template's layouts
        TFraPluginKonfiguration::InitializeNewProjekt(project);
        PlaceCalendarControls(); // the template's design skin may have changed
        if (auto *definition = dynamic_cast<TKalenderProjektDefinition *>(&project.Definition()))
            AddDefaultHolidaySet(*definition);
        if (auto *definition = dynamic_cast<TKalenderProjektDefinition *>(&WorkingDefinition()))
            AddDefaultHolidaySet(*definition);
        StoreStartDate();
    }
    PELVARO_RETHROW("%s.InitializeNewProjekt", ClassName())
}

void TFraKalenderKonfiguration::InitializeProjekt(TPluginKonfigurationWizardProjectData &project)
{
    PELVARO_TRY
    {
        if (const auto *definition = dynamic_cast<const TKalenderProjektDefinition *>(&project.Definition())) {
            // The stored start must be set before the base takes the pages over, because they are
            // dated from StartDate(). The handlers are off meanwhile, so that setting it does not
            // count as a customer's change and refresh pages while the project is still being
            // loaded.
            StartzeitpunktController->DetachHandlers();
            // A project without a valid date keeps the start the step has now.
            StartzeitpunktController->SetStartDate(definition->StartDate.isValid() ? definition->StartDate
                                                                                   : StartDate());
            StartzeitpunktController->AttachHandlers();
        }
        // the base dates every page as it takes the project's pages over
        TFraPluginKonfiguration::InitializeProjekt(project);
        PlaceCalendarControls(); // the template's design skin may have changed
        StoreStartDate();
    }
    PELVARO_RETHROW("%s.InitializeProjekt", ClassName())
}

void TFraKalenderKonfiguration::StartDateChanged()
{
    // Held in a local variable so that it lives until the whole refresh is done.
    const ICursorSetterPtr hourglass = TCursorSetter::Create();
    // RefreshAllPages sets the captions too, but only at its end, and it returns early without a
    // project. Setting them here shows the new months at once in either case.
    UpdatePageCaptions();
    if (TFraLayoutEditor *editor = GetActiveLayoutEditor())
        editor->SaveToLayout();
    RefreshAllPages();
}

void TFraKalenderKonfiguration::RefreshAllPages()
{
    TPluginKonfigurationWizardProjectData *project = CurrentProject();
    // Without a project or a valid start there is nothing to date, and the pages stay untouched.
    if (!project || !StartDate().isValid())
        return;
    // the customer's work on the canvas goes into its page first
    if (TFraLayoutEditor *editor = GetActiveLayoutEditor())
        editor->SaveToLayout();
    TFrmPluginStatus status(this);
    status.ShowStatus(QStringLiteral("Anzeige aktualisieren"), QString());
    auto &pages = WorkspacePages();
    const int n = static_cast<int>(pages.size());
    for (int i = 0; i < n; ++i) {
        // Dividing by 100.0 / n keeps the fractions: with 13 pages, page 6 shows 46 and the last
        // one, page 12, shows 92. With no pages the loop body, and so the division, does not run.
        status.SetProgress(qRound(i * 100.0 / n));
        // Lets the status window repaint during the loop. User input is held back, so that a tap
        // cannot change the start or the page in the middle of the run.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // Dating comes before reloading and drawing, so that editor and thumbnail show the new
        // month.
        DatePageLayout(*pages[static_cast<std::size_t>(i)], i, StartDate());
        if (i == ShownPage())
            ReloadShownPage();
        UpdateEditorThumbnail(i);
    }
    StoreStartDate();
    UpdatePageCaptions();
    // the page buttons and the editor's commands follow the page shown again
    UpdateControlState();
}

void TFraKalenderKonfiguration::btnKalenderCustomClick()
{
    try {
        TPluginKonfigurationWizardProjectData *project = CurrentProject();
        TKalenderProjektDefinition *definition = GetKalenderDefinition();
        auto &pages = WorkspacePages();
        const int index = ShownPage();
        // These checks come before the page is accessed: the index of the page shown may lie
        // outside the workspace's pages, and the definition may not be a calendar's.
        if (!project || !definition || index < 0 || index >= static_cast<int>(pages.size()))
            return;
        // Done before the dialog is prepared, so that it starts from what the canvas shows now.
        if (TFraLayoutEditor *editor = GetActiveLayoutEditor())
            editor->SaveToLayout();
        TPluginProjektPageLayout &page = *pages[static_cast<std::size_t>(index)];
        // One calendar area anywhere on the page is enough; without one the dialog would have
        // nothing to edit, so a message is shown instead.
        bool hasKalender = false;
        for (const auto &area : page.Areas)
            hasKalender = hasKalender || dynamic_cast<TKalenderProjektPageLayoutKalenderArea *>(area.get());
        if (!hasKalender) {
            MessageDlg(QStringLiteral("Diese Kalenderseite enthält kein Kalendarium das konfiguriert werden könnte."),
                       TMsgDlgType::Information, mbOK);
            return;
        }
        TFrmKalenderAreaCustomizeDlg dialog(window());
        dialog.SetPreviewDivisor(2);
        dialog.Prepare(*definition, page, StartDate());
        // The replaceable function, when set, stands in for the modal run. Any result but
        // acceptance leaves here, before the project is marked as changed.
        if (!(ShowCustomizeDialog ? ShowCustomizeDialog(dialog) : dialog.exec() == QDialog::Accepted))
            return;
        project->State = TPluginKonfigurationWizardProjectData::psChanged;
        if (dialog.ApplyToAllPages()) {
            std::vector<TPluginProjektPageLayout *> targets;
            // Collects each workspace page, the cover and the edited page included. The pointers
            // are only borrowed; the workspace keeps the ownership.
            for (const auto &layout : pages)
                targets.push_back(layout.get());
            TKalenderCustomizePageLayoutApplier().Execute(page, targets);
            RefreshAllPages();
        } else {
            // Only this page was edited and the start month is the same, so the other pages need
            // neither dating nor new thumbnails.
            ReloadShownPage();
            UpdateEditorThumbnail(index);
            UpdateControlState();
        }
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        // The click comes from Qt's event handling, which exceptions must not pass through, so
        // errors are reported here. An EAbort, caught before, ends the click without a message.
        TPluginApplicationSettings::Instance().HandleException(
            QStringLiteral("Es ist ein Fehler bei der Konfiguration des Kalenders aufgetreten."), e, 0, true);
    }
}

} // namespace pelvaro
