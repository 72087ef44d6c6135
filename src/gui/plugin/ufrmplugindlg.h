#pragma once

// "Assistenten", the plug-in centre: the installed design plug-ins and those
// the system settings offer but that are not installed, the description and
// version of the selected one, installing or updating through the update
// dialog, and (when allowed) choosing an installed plug-in to start.

#include <QDialog>
#include <QString>
#include <memory>

class QLabel;
class QPushButton;
class QTableWidget;

namespace pelvaro {

class TPluginInfo;
class TPluginInfoCrawler;

class TFrmPluginDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmPluginDlg(QWidget *owner = nullptr);
    ~TFrmPluginDlg() override;

    // Rescans and refills both lists; the caller calls it once before showing.
    // A damaged plug-in description raises its load error.
    void Refresh();
    // After the dialog closed with OK: the plug-in chosen to start.
    TPluginInfo *ChosenPlugin() const { return m_chosen; }

    bool InstallAllowed = true;
    bool StartAllowed = true;

    void btnStartenClick();
    void btnInstallClick();
    void UpdateButtons();

    QTableWidget *InstalledGrid() const { return m_grdInstalled; }
    QTableWidget *AvailableGrid() const { return m_grdAvailable; }
    QTableWidget *FocusedGrid() const { return m_focused; }
    void FocusGrid(QTableWidget *grid);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void ShowInfo();
    QString SelectedId(QTableWidget *grid) const;
    QString SelectedHint(QTableWidget *grid) const;

    std::unique_ptr<TPluginInfoCrawler> m_crawler;
    TPluginInfo *m_chosen = nullptr;
    QTableWidget *m_grdInstalled = nullptr;
    QTableWidget *m_grdAvailable = nullptr;
    QTableWidget *m_focused = nullptr;
    QLabel *m_lblAvailableCaption = nullptr;
    QLabel *m_lblDescription = nullptr;
    QLabel *m_lblVersion = nullptr;
    QPushButton *m_btnInstall = nullptr;
    QPushButton *m_btnStart = nullptr;
    QPushButton *m_btnClose = nullptr;
};

} // namespace pelvaro
