/*
 * Runs the cleaning function in a worker thread and brings its results back to the user-interface
 * thread through queued calls: percentages to the bar, the end to RunFinished. A set m_thread
 * means that a run is going on; only RunFinished and the destructor end that state. The worker
 * leaves its exception in m_failure, which is read only after the thread has been waited for.
 * m_started keeps a later show from starting another run by itself.
 */
#include "ufrmauftragarchivcleandlg.h"

#include "utouchlook.h"
#include "business/records/uauftragarchivcleaner.h"
#include "business/workdir/ustationrecovery.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/uplatform.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QPointer>
#include <QThread>
#include <QVBoxLayout>
#include <atomic>
#include <memory>

namespace pelvaro {

TFrmAuftragArchivCleanDlg::TFrmAuftragArchivCleanDlg(QWidget *parent, TCleaner cleaner)
    : QDialog(parent)
    , m_cleaner(std::move(cleaner))
{
    if (!m_cleaner) {
        bool active = false;
        int keepDays = 0;
        QString directory;
        TAuftragArchivCleaner::UserSettings(active, keepDays, directory);
        const QDate today = Services::Now().date();
        // The order files kept aside after an abnormal end go after the archive's days too.
        const QString recovered = TStationRecovery::RecoveredRoot();
        // Everything is captured by value, so the worker reads no settings. "&Wiederholen" works
        // with the same values again, the date included.
        m_cleaner = [active, keepDays, directory, today, recovered](const std::function<void(int)> &progress) {
            // Runs first; an exception here ends the run before the archive is cleaned.
            TStationRecovery::CleanOld(recovered, keepDays, today);
            TAuftragArchivCleaner().Clean(
                active, keepDays, directory, [&progress](TAuftragArchivCleaner &c) { progress(c.Progress); },
                today);
        };
    }
    setObjectName(QStringLiteral("FrmAuftragArchivCleanDlg"));
    setWindowTitle(QStringLiteral("Auftragarchiv"));
    ApplyTouchLook(this);
    QVBoxLayout *layout = TouchDialogLayout(this, QStringLiteral("Auftragarchiv"));
    lblInfo = new QLabel(QStringLiteral("Auftragarchiv bereinigen."), this);
    layout->addWidget(lblInfo);
    pbProgress = new QProgressBar(this);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setRange(0, 100);
    pbProgress->setValue(0);
    layout->addWidget(pbProgress);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnWiederholen = new QPushButton(QStringLiteral("&Wiederholen"), this);
    btnWiederholen->setObjectName(QStringLiteral("btnWiederholen"));
    btnWiederholen->setProperty("kioskRole", QStringLiteral("primary"));
    btnSchliessen = new QPushButton(QStringLiteral("&Schließen"), this);
    btnSchliessen->setObjectName(QStringLiteral("btnSchliessen"));
    btnWiederholen->hide();
    btnSchliessen->hide();
    buttons->addWidget(btnWiederholen);
    buttons->addWidget(btnSchliessen);
    layout->addLayout(buttons);

    connect(btnWiederholen, &QPushButton::clicked, this, [this] { RunCleaning(); });
    connect(btnSchliessen, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
}

TFrmAuftragArchivCleanDlg::~TFrmAuftragArchivCleanDlg()
{
    // The worker writes to m_failure of this object, and a QThread must not be deleted while it
    // runs, so closing down blocks until the cleaning is through.
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void TFrmAuftragArchivCleanDlg::showEvent(QShowEvent *event)
{
    const double s = TouchScale(this);
    resize(int(800 * s), int(320 * s));
    CentreOnScreen(this);
    QDialog::showEvent(event);
    // RunFinished shows the dialog after a failed background run; without this check that show
    // would start the cleaning again instead of offering the buttons.
    if (!m_started) {
        m_started = true;
        RunCleaning();
    }
}

void TFrmAuftragArchivCleanDlg::StartInBackground()
{
    m_started = true;
    RunCleaning();
}

void TFrmAuftragArchivCleanDlg::RunCleaning()
{
    // m_thread stays set until RunFinished has run, so a call between the end of the worker and
    // its clean-up does nothing either.
    if (m_thread)
        return;
    m_started = true;
    m_succeeded = false;
    m_failure = nullptr;
    btnWiederholen->hide();
    btnSchliessen->hide();
    pbProgress->setValue(0);
    // The bar follows the worker through queued calls, one per new percent.
    QPointer<QProgressBar> bar = pbProgress;
    // Starts at -1 so that 0 percent is reported too. It is shared because the callback is copied;
    // reports of 37, 37, 38 lead to two queued calls.
    auto shown = std::make_shared<std::atomic<int>>(-1);
    const auto progress = [bar, shown](int percent) {
        if (shown->exchange(percent) == percent)
            return;
        // Widgets may only be touched on the user-interface thread, so the value is set there,
        // when the event loop gets to it.
        QMetaObject::invokeMethod(
            bar, [bar, percent] { if (bar) bar->setValue(percent); }, Qt::QueuedConnection);
    };
    TCleaner cleaner = m_cleaner;
    m_thread = QThread::create([this, cleaner, progress] {
        try {
            cleaner(progress);
        } catch (...) {
            // An exception leaving the thread function would end the program; it is kept here and
            // thrown again in RunFinished.
            m_failure = std::current_exception();
        }
    });
    // With this as the receiver and a queued connection, RunFinished runs on the user-interface
    // thread.
    connect(m_thread, &QThread::finished, this, [this] { RunFinished(); }, Qt::QueuedConnection);
    m_thread->start();
}

void TFrmAuftragArchivCleanDlg::RunFinished()
{
    if (!m_thread)
        return;
    // The finished signal comes from the thread itself, shortly before it has really ended, so it
    // is waited for before the delete.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    if (!m_failure) {
        m_succeeded = true;
        pbProgress->setValue(100);
        // A background run has no open dialog to close and only records the result; done() is for
        // a dialog that is shown.
        setResult(QDialog::Accepted);
        if (isVisible())
            done(QDialog::Accepted);
        Q_EMIT CleaningFinished(true);
        return;
    }
    // Dialog and buttons are in place before the error handling starts.
    btnWiederholen->show();
    btnSchliessen->show();
    if (!isVisible()) {
        // Over the screen behind, which stays painted.
        setWindowModality(Qt::ApplicationModal);
        show();
    }
    try {
        // m_failure is emptied before the throw, so it holds nothing of this run while the error
        // is handled.
        std::rethrow_exception(std::exchange(m_failure, nullptr));
    } catch (const std::exception &e) {
        HandleException(QString(), e);
    } catch (...) {
        HandleException(QString(), Exception(QStringLiteral("Unknown error")));
    }
    Q_EMIT CleaningFinished(false);
}

} // namespace pelvaro
