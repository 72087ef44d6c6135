#pragma once

// "Kalender Einstellungen": how the calendar areas of the current page look
// (title content and font, the fonts of the day texts, the colours of the
// cell borders) and which holiday sets the calendar marks. A preview shows the
// edited area, or lists the holidays of the calendar's year. "Aktuelle &Seite
// ändern" applies to this page, "Alle Seite&n ändern" to all pages (the design
// step copies the areas on); "&Abbrechen" changes nothing.

#include "gui/ukioskdialog.h"

#include <QDate>
#include <QList>

#include <memory>
#include <vector>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTabWidget;

namespace pelvaro {

class TFraKalenderAreaCustomizeKalender;
class TFraKalenderAreaCustomizePreview;
class TFraKalenderAreaCustomizeTitle;
class TFraKalenderCustomizeHolidays;
class TFraKalenderCustomizeHolidaysPreview;
class TKalenderProjektDefinition;
class TKalenderProjektPageLayoutKalenderArea;
class TPluginProjektPageLayout;

class TFrmKalenderAreaCustomizeDlg : public TKioskDialog
{
    Q_OBJECT
public:
    explicit TFrmKalenderAreaCustomizeDlg(QWidget *parent = nullptr);
    ~TFrmKalenderAreaCustomizeDlg() override;
    QString ClassName() const { return QStringLiteral("TFrmKalenderAreaCustomizeDlg"); }

    void SetPreviewDivisor(int divisor);
    void Prepare(TKalenderProjektDefinition &definition, TPluginProjektPageLayout &page, const QDate &start);
    bool ApplyToAllPages() const;

    void btnPreviewClick();
    void btnOKClick(QPushButton *sender);
    void btnHilfeClick();
    void cbxDomainsClick();
    void PageControl1Change();
    // Every page area takes its working copy; "%s.ApplyworkingChanges".
    void ApplyworkingChanges();

    QTabWidget *PageControl1 = nullptr;
    QWidget *tsJahr = nullptr;
    QWidget *tsMonat = nullptr;
    QWidget *tsKalendarium = nullptr;
    QWidget *tsFeiertage = nullptr;
    QComboBox *cbxDomains = nullptr;
    TFraKalenderAreaCustomizeTitle *FraJahr = nullptr;
    TFraKalenderAreaCustomizeTitle *FraMonat = nullptr;
    TFraKalenderAreaCustomizeKalender *FraCell = nullptr;
    TFraKalenderAreaCustomizeKalender *FraHeader = nullptr;
    TFraKalenderCustomizeHolidays *FraHolidays = nullptr;
    TFraKalenderAreaCustomizePreview *FraPreview = nullptr;
    TFraKalenderCustomizeHolidaysPreview *FraHolidayList = nullptr;
    QStackedWidget *PreviewStack = nullptr;
    QPushButton *btnPreview = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnOKAll = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnHilfe = nullptr;
    QCheckBox *chkAllPages = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    TKalenderProjektPageLayoutKalenderArea *GetWorkingCopy(TKalenderProjektPageLayoutKalenderArea *area);
    void AddDomains(TFraKalenderAreaCustomizeKalender *frame, bool header);

    QBoxLayout *m_columns = nullptr;
    TKalenderProjektDefinition *m_definition = nullptr;
    std::unique_ptr<TKalenderProjektDefinition> m_working;
    bool m_previewQueued = false; // a number changed: the preview follows once the event loop turns
    QDate m_start;
    QList<TKalenderProjektPageLayoutKalenderArea *> m_areas;
    std::vector<std::unique_ptr<TKalenderProjektPageLayoutKalenderArea>> m_copies;
};

} // namespace pelvaro
