#include "ufrakalenderkonfiguration.h"

#include "ufrakalenderkonfigurationstartzeitpunktauswahlcontroller.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationlayoutauswahlcontroller.h"
#include "ufrmkalenderareacustomizedlg.h"
#include "ukalendercustomizepagelayoutapplier.h"
#include "gui/skin/ukiosklook.h"
#include "gui/skin/uskinlayout.h"
#include "gui/ukioskdialog.h"
#include "gui/umessagedlg.h"
#include "plugin/common/engine/upluginkonfigurationwizarddata.h"
#include "plugin/common/gui/ufrapluginkonfigurationpagelst.h"
#include "plugin/kalender/model/ukalenderapplicationsettings.h"
#include "plugin/kalender/model/ukalenderpluginsettings.h"
#include "plugin/kalender/model/ukalenderprojektdefinition.h"
#include "plugin/kalender/model/ukalenderprojektpagelayoutkalenderarea.h"
#include "plugin/kalender/render/ukalenderlayouteditorkalenderrenderer.h"
#include "system/platform/uscreenresolution.h"
#include "system/ucursorsetter.h"
#include "system/uexception.h"

#include <QComboBox>
#include <QPushButton>

namespace pelvaro {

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
    // the boxes as light fields with dark text, like the station's entry fields
    const QString boxes = QStringLiteral("QComboBox { background: %1; color: %2; border: 2px solid %3; border-radius: 6px;"
                                         " padding: 0 8px; } QComboBox QAbstractItemView { background: %1; color: %2; }")
                              .arg(KioskLook::Colour(KioskLook::TColourRole::KeyFace).name(),
                                   KioskLook::Colour(KioskLook::TColourRole::TextOnLight).name(),
                                   KioskLook::Colour(KioskLook::TColourRole::Line).name());
    for (QWidget *w : std::initializer_list<QWidget *>{cbxJahr, cbxMonat, btnKalenderCustom}) {
        w->setStyleSheet(TKioskDialog::StyleSheet(look) + boxes);
        w->setMinimumHeight(KioskLook::ButtonHeight);
        w->setFocusPolicy(Qt::NoFocus);
    }
    StartzeitpunktController = new TFraKalenderKonfigurationStartzeitpunktAuswahlController(this);
    StartzeitpunktController->OnChange = [this](QObject *) { StartDateChanged(); };
    connect(btnKalenderCustom, &QPushButton::clicked, this, [this] { btnKalenderCustomClick(); });
    // A calendar still without pictures takes a chosen layout on every month.
    LayoutChoice().ApplyToAllPagesWhileEmpty = true;
}

TFraKalenderKonfiguration::~TFraKalenderKonfiguration() = default;

void TFraKalenderKonfiguration::Initialize()
{
    TFraPluginKonfiguration::Initialize();
    StartzeitpunktController->Initialize(cbxJahr, cbxMonat);
    PlaceCalendarControls(); // the skin has placed the page now
}

void TFraKalenderKonfiguration::resizeEvent(QResizeEvent *event)
{
    TFraPluginKonfiguration::resizeEvent(event);
    PlaceCalendarControls();
}

void TFraKalenderKonfiguration::PlaceCalendarControls()
{
    const TScreenResolution screen = SkinEnvironment::ScreenResolution();
    const int m = KioskLook::ForScreen(screen.Width(), screen.Height()).pageMargin;
    const int h = KioskLook::ButtonHeight;
    const int year = std::max(160, cbxJahr->sizeHint().width());
    const int custom = std::max(TKioskDialog::MinButtonWidth, btnKalenderCustom->sizeHint().width());
    // above the page, beside the step's tabs rather than on them; the month box
    // gives way so that all three stay on the screen
    const int left = pnlLayoutEditor && pnlLayoutEditor->geometry().left() > m ? pnlLayoutEditor->geometry().left() : m;
    const int room = width() - m - left - year - custom - 2 * KioskLook::SpaceS;
    const int month = std::max(160, std::min(std::max(240, cbxMonat->sizeHint().width()), room));
    cbxJahr->setGeometry(left, m, year, h);
    cbxMonat->setGeometry(left + year + KioskLook::SpaceS, m, month, h);
    btnKalenderCustom->setGeometry(std::max(left + year + month + 2 * KioskLook::SpaceS, width() - m - custom), m,
                                   custom, h);
}

QDate TFraKalenderKonfiguration::StartDate() const
{
    return StartzeitpunktController->StartDate;
}

TKalenderProjektDefinition *TFraKalenderKonfiguration::GetKalenderDefinition() const
{
    TPluginKonfigurationWizardProjectData *project = CurrentProject();
    return project ? dynamic_cast<TKalenderProjektDefinition *>(&project->Definition()) : nullptr;
}

int TFraKalenderKonfiguration::GetMonthOfPage(int index, const QDate &start)
{
    if (index <= 0)
        return index;
    return start.addMonths(index - 1).month();
}

void TFraKalenderKonfiguration::UpdatePageLayout(TPluginProjektPageLayout &layout, int index, const QDate &start)
{
    layout.PageNumber = GetMonthOfPage(index, start);
    QDate month = start;
    if (index > 0) {
        month = start.addMonths(index - 1);
    } else {
        const QString suffix = start.month() != 1 ? QStringLiteral("a") : QString();
        layout.FilenameVariants = QStringList{
            u'_' + QString::number(start.year() % 100).rightJustified(2, u'0') + suffix, suffix};
    }
    for (const auto &area : layout.Areas)
        if (auto *kalender = dynamic_cast<TKalenderProjektPageLayoutKalenderArea *>(area.get()))
            kalender->JahrMonat = month;
}

QString TFraKalenderKonfiguration::PageCaption(int index, const QDate &start)
{
    if (index <= 0)
        return QStringLiteral("Deckblatt");
    const QDate month = start.addMonths(index - 1);
    return KalenderTexts::ShortMonthName(month.month()) + u' '
        + QString::number(month.year() % 100).rightJustified(2, u'0');
}

QString TFraKalenderKonfiguration::ProjectTag(const QDate &start)
{
    return QString::number(start.year()).rightJustified(4, u'0') + QString::number(start.month()).rightJustified(2, u'0');
}

void TFraKalenderKonfiguration::AddDefaultHolidaySet(TKalenderProjektDefinition &definition)
{
    const TKalenderFeiertagSet *set = TKalenderApplicationSettings::HolidaySettings().GetFeiertagsetDefault(
        TKalenderApplicationSettings::HolidayCountry(), true);
    if (set)
        definition.AddHolidaySet(set);
}

void TFraKalenderKonfiguration::InitializeNewProjekt(TPluginKonfigurationWizardProjectData &project)
{
    PELVARO_TRY
    {
        TFraPluginKonfiguration::InitializeNewProjekt(project);
        if (auto *definition = dynamic_cast<TKalenderProjektDefinition *>(&project.Definition()))
            AddDefaultHolidaySet(*definition);
        RefreshAllPages();
    }
    PELVARO_RETHROW("%s.InitializeNewProjekt", ClassName())
}

void TFraKalenderKonfiguration::InitializeProjekt(TPluginKonfigurationWizardProjectData &project)
{
    PELVARO_TRY
    {
        if (const auto *definition = dynamic_cast<const TKalenderProjektDefinition *>(&project.Definition())) {
            StartzeitpunktController->DetachHandlers();
            StartzeitpunktController->SetStartDate(definition->StartDate.isValid() ? definition->StartDate
                                                                                   : StartDate());
            StartzeitpunktController->AttachHandlers();
        }
        TFraPluginKonfiguration::InitializeProjekt(project);
        RefreshAllPages();
    }
    PELVARO_RETHROW("%s.InitializeProjekt", ClassName())
}

void TFraKalenderKonfiguration::StartDateChanged()
{
    const ICursorSetterPtr hourglass = TCursorSetter::Create();
    RefreshAllPages();
}

void TFraKalenderKonfiguration::RefreshAllPages()
{
    TPluginKonfigurationWizardProjectData *project = CurrentProject();
    if (!project || !StartDate().isValid())
        return;
    const QDate start = StartDate();
    for (int i = 0; i < static_cast<int>(project->PageLayouts.size()); ++i)
        UpdatePageLayout(*project->PageLayouts[static_cast<std::size_t>(i)], i, start);
    if (TKalenderProjektDefinition *definition = GetKalenderDefinition())
        definition->StartDate = start;
    project->ProjectTag = ProjectTag(start);
    const int selected = FraPageLst->GetSelectedIndex();
    TFraPluginKonfiguration::InitializeProjekt(*project); // the strip again
    for (int i = 0; i < FraPageLst->PageCount(); ++i)
        FraPageLst->SetPageCaption(i, PageCaption(i, start));
    if (selected > 0 && selected < FraPageLst->PageCount()) {
        FraPageLst->SelectPage(selected);
        ShowSelectedPage();
    }
}

void TFraKalenderKonfiguration::btnKalenderCustomClick()
{
    try {
        TPluginKonfigurationWizardProjectData *project = CurrentProject();
        TKalenderProjektDefinition *definition = GetKalenderDefinition();
        const int index = FraPageLst->GetSelectedIndex();
        if (!project || !definition || index < 0 || index >= static_cast<int>(project->PageLayouts.size()))
            return;
        TPluginProjektPageLayout &page = *project->PageLayouts[static_cast<std::size_t>(index)];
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
        if (dialog.exec() != QDialog::Accepted)
            return;
        if (dialog.ApplyToAllPages()) {
            std::vector<TPluginProjektPageLayout *> pages;
            for (const auto &layout : project->PageLayouts)
                pages.push_back(layout.get());
            TKalenderCustomizePageLayoutApplier().Execute(page, pages);
        }
        project->State = TPluginKonfigurationWizardProjectData::psChanged;
        RefreshAllPages();
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        TPluginApplicationSettings::Instance().HandleException(
            QStringLiteral("Es ist ein Fehler bei der Konfiguration des Kalenders aufgetreten."), e, 0, true);
    }
}

} // namespace pelvaro
