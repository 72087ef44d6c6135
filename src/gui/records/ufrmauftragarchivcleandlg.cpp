#include "ufrmauftragarchivcleandlg.h"

#include "utouchlook.h"
#include "business/records/uauftragarchivcleaner.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/utimerservice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace pelvaro {

TFrmAuftragArchivCleanDlg::TFrmAuftragArchivCleanDlg(QWidget *parent, TCleaner cleaner)
    : QDialog(parent)
    , m_cleaner(std::move(cleaner))
{
    if (!m_cleaner) {
        m_cleaner = [](const std::function<void(int)> &progress) {
            TAuftragArchivCleaner().Clean([&progress](TAuftragArchivCleaner &c) { progress(c.Progress); });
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

    m_closeTimer = Services::CreateTimer();
    m_closeTimer->SetInterval(500);
    m_closeTimer->SetOnTimer([this] {
        m_closeTimer->Stop();
        done(QDialog::Accepted);
    });
    connect(btnWiederholen, &QPushButton::clicked, this, [this] { RunCleaning(); });
    connect(btnSchliessen, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
}

TFrmAuftragArchivCleanDlg::~TFrmAuftragArchivCleanDlg() = default;

void TFrmAuftragArchivCleanDlg::showEvent(QShowEvent *event)
{
    const double s = TouchScale(this);
    resize(int(800 * s), int(320 * s));
    CentreOnScreen(this);
    QDialog::showEvent(event);
    if (!m_started) {
        m_started = true;
        // after the first paint
        QTimer::singleShot(0, this, [this] { RunCleaning(); });
    }
}

bool TFrmAuftragArchivCleanDlg::RunCleaning()
{
    repaint();
    try {
        m_cleaner([this](int percent) {
            pbProgress->setValue(percent);
            pbProgress->repaint();
        });
    } catch (const std::exception &e) {
        btnWiederholen->show();
        btnSchliessen->show();
        HandleException(QString(), e);
        return false;
    }
    setResult(QDialog::Accepted);
    m_closeTimer->Start();
    return true;
}

} // namespace pelvaro
