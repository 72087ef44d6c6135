#pragma once

// The main window: holds every page of the order road, owns the current order,
// decides which page follows which, starts a new order after each finished one
// and offers the dealer's shortcuts (configuration, help, burning an archived
// order again, uploading the queue).

#include "gui/ufracommanddispatcher.h"

#include <QColor>
#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <memory>
#include <vector>

class QAction;

namespace pelvaro {

class TAuftrag;
class TFraAuftragTask;
class TFraAuftragProduktLinieKiosk;
class TFraDrives;
class TFraAuftragCustomKiosk;
class TFraAuftragGesamt;
class TFraAuftragWarenkorbKiosk;
class TFraAuftragWarenkorbGlobalImageCache;
class TFraAuftragUebersichtKiosk;
class TFraAuftragFinishTask;
class TFraAuftragFinishBurnCdKiosk;
class TFraAuftragFinishBurnCd2Kiosk;
class TFrmMain;

// Answers the skin command "help" on every page.
class TFraCommandControllerKiosk : public TFraCommandDispatcher
{
public:
    QString ClassName() const override { return QStringLiteral("TFraCommandControllerKiosk"); }
    void CommandClick(QObject *sender, const QString &command, const QStringList &parameters) override;
    void ShowHelpForTask(TFraAuftragTask *page);
    std::function<void(const QStringList &parameters)> HelpHandler;
};

// The dialogs of other parts of the station that the main window opens. The
// real ones are installed in ufrmmain.cpp; tests replace them.
struct TMainWindowDialogs
{
    // The configuration dialog (run after the password check).
    std::function<void(TFrmMain &)> config;
    // Burning an archived order again: returns the imported order, or nothing when cancelled.
    std::function<std::unique_ptr<TAuftrag>(TFrmMain &)> reburnImport;
    // Uploading the queue.
    std::function<void(TFrmMain &)> queueUpload;
    // Cleaning the order archive at start, after the first screen painted: starts
    // it in the background and returns the dialog that shows it when needed (or
    // nothing when the cleaning already ended).
    std::function<QDialog *(TFrmMain &)> archiveClean;
};

class TFrmMain : public QWidget
{
    Q_OBJECT
public:
    explicit TFrmMain(QWidget *parent = nullptr);
    ~TFrmMain() override;

    // Creation steps that may ask the dealer; raises EAbort "Keine Händlernummer"
    // after asking the application to terminate.
    void FormCreate();
    // The first activation: new order, first screen, pages registered for help.
    void FormActivate();

    // Starts decoding the first screen's skin pictures in the background and
    // reads its background colour, before the settings are loaded: the pictures
    // are then ready, or nearly, when the first screen is built.
    static void PrefetchFirstScreen();
    static void SetDialogs(TMainWindowDialogs dialogs);
    static TMainWindowDialogs &Dialogs();

    // A step that waits for the first screen to be on the display (the daily
    // online update) and runs before the archive cleaning; a modal dialog it
    // shows keeps the customer from starting an order until it ends.
    void SetAfterFirstScreen(std::function<void()> step) { m_afterFirstScreen = std::move(step); }
    // Builds the pages after the first two (product line and drives), joined to
    // the screen flow, the order and the help; once.
    void CreatePages();

    void StartOrder(std::unique_ptr<TAuftrag> order);
    void NewOrderAndInitialize();
    void ShowFirstScreen();
    // The customer goes back from the order to the first screen: the order
    // ends (after a question when it has lines; "Nein" stays on from).
    void LeaveOrderForFirstScreen(TFraAuftragTask *from);
    // "Zurück" to the drive screen from the cart or the order screen.
    void BackToDrives(TFraAuftragTask *from);
    void CleanTempFolders();
    // The folder a drive emptied on each new order stands for: a folder-kind
    // letter's folder, or a folder path on a fixed disk; empty for a removable
    // medium or an unknown letter.
    static QString CleanableDriveFolder(const QString &driveName);
    TFraAuftragTask *VisibleHelpPage() const;
    TFraAuftragTask *CurrentPage() const;
    TFraAuftragTask *FindPage(const QString &objectName) const;
    const std::vector<TFraAuftragTask *> &Pages() const { return m_pages; }
    TAuftrag *Auftrag() const { return m_auftrag.get(); }
    int EntryChoice() const { return m_entryChoice; }

    void actConfigExecute();
    void actHelpExecute();
    void actReburnExecute();
    void actQueueExecute();
    void DropFileWarenkorbTargetDrop(const QStringList &files, const QPoint &pos, Qt::KeyboardModifiers shift);

    TFraAuftragProduktLinieKiosk *FraAuftragProduktLinie = nullptr;
    TFraDrives *FraDrives = nullptr;
    TFraAuftragCustomKiosk *FraAuftragCustom = nullptr;
    TFraAuftragGesamt *FraAuftragGesamt = nullptr;
    TFraAuftragWarenkorbKiosk *FraAuftragWarenkorb = nullptr;
    TFraAuftragUebersichtKiosk *FraAuftragUebersicht = nullptr;
    TFraAuftragFinishBurnCdKiosk *FraAuftragFinishBurnCd = nullptr;
    TFraAuftragFinishBurnCd2Kiosk *FraAuftragFinishBurnCd2 = nullptr;
    TFraAuftragFinishTask *FraAuftragFinishUpload = nullptr;
    TFraAuftragFinishTask *FraAuftragFinishUpload2 = nullptr;
    TFraAuftragFinishTask *FraAuftragFinishQueue = nullptr;
    TFraAuftragFinishTask *FraAuftragFinishQueue2 = nullptr;
    TFraAuftragFinishTask *FraAuftragFinishDirectoryExport = nullptr;
    TFraAuftragFinishTask *FraAuftragFinishDirectoryExport2 = nullptr;
    TFraAuftragFinishTask *FraAuftragFinishDirektDruck = nullptr;
    TFraAuftragFinishTask *FraAuftragFinishDirektDruck2 = nullptr;

    QAction *actConfig = nullptr;
    QAction *actHelp = nullptr;
    QAction *actReburn = nullptr;
    QAction *actQueue = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // Keys with Ctrl or Alt go to the visible page first (its HandleShortCut),
    // also while one of its input fields has the focus.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void ConnectFlow();
    void ConnectLaterPages();
    void QueueActivation();
    void FocusWindowChanged(QWindow *now);
    void FocusWindowVisibleChanged(bool visible);
    void RestoreKeyboard();
    // A change to the drive screen first makes it ready if it still waits.
    void ChangePage(TFraAuftragTask *from, TFraAuftragTask *to);
    void InitializeWaitingDrives();
    void ShowAfterDrives(QChar drive, TFraAuftragTask *from);
    void ShowAfterUebersicht();
    void ShowHelp(const QStringList &parameters);
    bool IsDirektDruck() const;
    bool StartScreenVisible() const;
    void StartArchiveCleaning();
    // Before the dealer touches the archive: shows the cleaning's progress until it ended.
    void WaitForArchiveCleaning();

    std::unique_ptr<TFraCommandControllerKiosk> m_controller;
    std::unique_ptr<TAuftrag> m_auftrag;
    // The thumbnails the pages' strips share.
    std::unique_ptr<TFraAuftragWarenkorbGlobalImageCache> m_imageCache;
    std::vector<TFraAuftragTask *> m_pages;
    int m_entryChoice = 0;
    bool m_activated = false;
    bool m_activationQueued = false;
    // The archive is cleaned once, after the first screen painted.
    bool m_archiveCleanDue = false;
    std::function<void()> m_afterFirstScreen;
    bool m_pagesCreated = false;
    bool m_ordersInitialized = false;
    // The drive screen was left out of the first order's initialization: it is
    // made ready when it is first shown or in the turn after the first paint.
    bool m_drivesWaiting = false;
    bool m_tasksRegistered = false;
    QPointer<QDialog> m_archiveCleaning;
    // The first screen's background, painted before the pages are built.
    QColor m_background;
};

} // namespace pelvaro
