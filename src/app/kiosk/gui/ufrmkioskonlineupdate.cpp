#include "ufrmkioskonlineupdate.h"

#include "app/kiosk/business/usettingfileonlineupdater.h"
#include "app/kiosk/business/uversiontext.h"
#include "business/settings/uurlbuilder.h"
#include "gui/umessagedlg.h"
#include "system/files/ufiletools.h"
#include "system/net/uhttpclient.h"
#include "system/ulogfile.h"
#include "system/utimerservice.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <pugixml.hpp>
#include <cstdio>

namespace pelvaro {

QString OnlineUpdateTaskName(TOnlineUpdateTask task)
{
    switch (task) {
    case TOnlineUpdateTask::Connect: return QStringLiteral("Verbindung aufbauen");
    case TOnlineUpdateTask::Check: return QStringLiteral("Updates suchen");
    case TOnlineUpdateTask::SystemSettings: return QStringLiteral("Systemeinstellungen aktualisieren");
    }
    return {};
}

TFrmKioskOnlineUpdate::TFrmKioskOnlineUpdate(QWidget *owner, const TOnlineUpdateTasks &tasks,
                                             std::function<TOnlineUpdateEnvironment()> environment)
    : QDialog(owner), m_environment(std::move(environment))
{
    Q_ASSERT_X(tasks.contains(TOnlineUpdateTask::Check), "TFrmKioskOnlineUpdate", "Task check has to be executed");
    if (!tasks.contains(TOnlineUpdateTask::Check))
        throw Exception(QStringLiteral("Task check has to be executed"));
    setObjectName(QStringLiteral("FrmKioskOnlineUpdate"));
    setWindowTitle(QStringLiteral("Online Update"));
    setFixedWidth(460);
    auto *layout = new QVBoxLayout(this);
    grdStatus = new QTableWidget(0, 2, this);
    grdStatus->setObjectName(QStringLiteral("grdStatus"));
    grdStatus->setHorizontalHeaderLabels({QString(), QStringLiteral("Bezeichnung")});
    grdStatus->verticalHeader()->hide();
    grdStatus->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdStatus->setColumnWidth(0, 28);
    grdStatus->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(grdStatus);
    lblError = new QLabel(QStringLiteral("Fehler"), this);
    lblError->setObjectName(QStringLiteral("lblError"));
    layout->addWidget(lblError);
    edtError = new QPlainTextEdit(this);
    edtError->setObjectName(QStringLiteral("edtError"));
    edtError->setReadOnly(true);
    QPalette pal = edtError->palette();
    pal.setColor(QPalette::Text, Qt::red);
    edtError->setPalette(pal);
    layout->addWidget(edtError);
    auto *buttons = new QHBoxLayout;
    btnRetry = new QPushButton(QStringLiteral("&Wiederholen"), this);
    btnRetry->setObjectName(QStringLiteral("btnRetry"));
    btnCancel = new QPushButton(QStringLiteral("&Abbrechen"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addStretch();
    buttons->addWidget(btnRetry);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnRetry, &QPushButton::clicked, this, &TFrmKioskOnlineUpdate::btnRetryClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject); // Escape rejects too

    m_tmClose = Services::CreateTimer();
    m_tmClose->SetInterval(500);
    m_tmClose->SetOnTimer([this] { TmCloseTimer(); });

    for (TOnlineUpdateTask t : {TOnlineUpdateTask::Connect, TOnlineUpdateTask::Check, TOnlineUpdateTask::SystemSettings})
        if (tasks.contains(t))
            m_requested << t;
    grdStatus->setRowCount(m_requested.size());
    for (int i = 0; i < m_requested.size(); ++i) {
        m_states << StateNone;
        grdStatus->setItem(i, 0, new QTableWidgetItem);
        grdStatus->setItem(i, 1, new QTableWidgetItem(OnlineUpdateTaskName(m_requested[i])));
    }
    ShowError(false);
}

TFrmKioskOnlineUpdate::~TFrmKioskOnlineUpdate() = default;

int TFrmKioskOnlineUpdate::RowOf(TOnlineUpdateTask task) const
{
    const int row = m_requested.indexOf(task);
    if (row < 0)
        throw Exception(QStringLiteral("Status ") + QString::number(int(task)) + QStringLiteral(" not found"));
    return row;
}

void TFrmKioskOnlineUpdate::SetStatus(TOnlineUpdateTask task, int state, const QString &text)
{
    const int row = RowOf(task);
    m_states[row] = state;
    QIcon icon;
    switch (state) {
    case StateRunning: icon = style()->standardIcon(QStyle::SP_BrowserReload); break;
    case StateNotNeeded: icon = style()->standardIcon(QStyle::SP_DialogNoButton); break;
    case StateDone: icon = style()->standardIcon(QStyle::SP_DialogApplyButton); break;
    case StateFailed: icon = style()->standardIcon(QStyle::SP_MessageBoxCritical); break;
    default: break;
    }
    grdStatus->item(row, 0)->setIcon(icon);
    grdStatus->item(row, 1)->setText(text.isEmpty() ? OnlineUpdateTaskName(task)
                                                    : OnlineUpdateTaskName(task) + QStringLiteral(" - ") + text);
}

int TFrmKioskOnlineUpdate::Status(TOnlineUpdateTask task) const
{
    return m_states.value(m_requested.indexOf(task), -1);
}

QString TFrmKioskOnlineUpdate::StatusText(TOnlineUpdateTask task) const
{
    const int row = m_requested.indexOf(task);
    return row < 0 ? QString() : grdStatus->item(row, 1)->text();
}

void TFrmKioskOnlineUpdate::ShowError(bool visible)
{
    btnRetry->setVisible(visible);
    btnCancel->setVisible(visible);
    edtError->setVisible(visible);
    lblError->setVisible(visible);
    setFixedHeight(visible ? 216 + 200 : 216);
}

bool TFrmKioskOnlineUpdate::ErrorShown() const
{
    return !edtError->isHidden();
}

QString TFrmKioskOnlineUpdate::ErrorText() const
{
    return edtError->toPlainText();
}

QString TFrmKioskOnlineUpdate::BuildUrl(const QString &host, const QString &path,
                                        const QList<QPair<QString, QString>> &query)
{
    QString url;
    const auto hasScheme = [](const QString &t) {
        return t.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive)
            || t.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
    };
    if (hasScheme(path.trimmed())) {
        // The settings may name the whole address of a service (http or https).
        url = path.trimmed();
    } else {
        QString base = host.trimmed();
        if (!hasScheme(base))
            base = QStringLiteral("http://") + base;
        while (base.endsWith(u'/'))
            base.chop(1);
        QString p = path.trimmed();
        if (!p.startsWith(u'/'))
            p.prepend(u'/');
        url = base + p;
    }
    for (const auto &kv : query)
        url = TApplicationUrlBuilder::AddParam(url, kv.first, kv.second);
    return url;
}

void TFrmKioskOnlineUpdate::RunTask(TOnlineUpdateTask task, const std::function<void()> &step)
{
    if (m_needed.contains(task)) {
        SetStatus(task, StateRunning);
        repaint();
        try {
            step();
        } catch (...) {
            SetStatus(task, StateFailed);
            repaint();
            throw;
        }
        SetStatus(task, StateDone);
        m_done << task;
    } else if (m_requested.contains(task)) {
        SetStatus(task, StateNotNeeded);
    }
    repaint();
}

int TFrmKioskOnlineUpdate::Execute()
{
    ShowError(false);
    m_needed.clear();
    m_needed << TOnlineUpdateTask::Connect << TOnlineUpdateTask::Check;
    try {
        const TOnlineUpdateEnvironment env = m_environment();
        // Four digits with leading zeros; a station without dealer number sends "-0001".
        const auto num4 = [](int v) { return TApplicationUrlBuilder::FormatNumber(v); };
        // Connect: ask the first server for the versions it offers.
        RunTask(TOnlineUpdateTask::Connect, [&] {
            try {
                const QString url = BuildUrl(env.serverHost, env.versionPath,
                                             {{QStringLiteral("version"), env.fileVersion},
                                              {QStringLiteral("dist"), env.distribution},
                                              {QStringLiteral("znr"), num4(env.headOfficeNumber)},
                                              {QStringLiteral("hnr"), num4(env.dealerNumber)}});
                THttpClient http;
                if (env.configureHttp)
                    env.configureHttp(http);
                m_checkReply = http.Get(url);
                m_answeringHost = env.serverHost;
            } catch (const std::exception &e) {
                LogError(ExceptionMessage(e));
                throw ConnectionFailedException(QStringLiteral("connection failed"));
            }
        });
        // Check: is the lab's system settings version newer than ours?
        RunTask(TOnlineUpdateTask::Check, [&] {
            pugi::xml_document doc;
            if (!doc.load_buffer(m_checkReply.constData(), size_t(m_checkReply.size())) || !doc.document_element())
                throw Exception(QStringLiteral("Invalid reply of the update check"));
            if (m_requested.contains(TOnlineUpdateTask::SystemSettings)) {
                const QString remote = QString::fromUtf8(doc.document_element().child("config").text().get()).trimmed();
                LogInfo(Format("Checking System -> local %s, remote %s", env.localSystemVersion, remote));
                if (!remote.isEmpty() && CompareVersionTexts(env.localSystemVersion, remote) < 0)
                    m_needed << TOnlineUpdateTask::SystemSettings;
            }
        });
        RunTask(TOnlineUpdateTask::SystemSettings, [&] {
            const QString url = BuildUrl(m_answeringHost, env.systemPath,
                                         {{QStringLiteral("version"), env.fileVersion},
                                          {QStringLiteral("dist"), env.distribution},
                                          {QStringLiteral("znr"), num4(env.headOfficeNumber)}});
            TSettingFileOnlineUpdater updater(env.updateDirectory, env.homeDirectory, env.configureHttp);
            updater.Validate = env.validateSystemSettings;
            updater.Execute(QStringLiteral("system.zip"), url, true);
            if (env.reloadSystemSettings)
                env.reloadSystemSettings();
        });
        if (env.storeUpdateStamp)
            env.storeUpdateStamp();
        setResult(QDialog::Accepted);
        return QDialog::Accepted;
    } catch (const ConnectionFailedException &) {
        edtError->setPlainText(QStringLiteral(
            "Es kann keine Verbindung mit dem Server hergestellt werden. \r\nBitte stellen Sie sicher dass Sie mit "
            "dem Internet verbunden sind und überprüfen die Interneteinstellungen."));
        ShowError(true);
    } catch (const std::exception &e) {
        LogError(ExceptionMessage(e));
        QString text = ExceptionMessage(e);
        if (const auto *app = dynamic_cast<const ApplicationException *>(&e))
            for (const auto &inner : app->InnerMessages())
                text += QStringLiteral("\r\n") + inner.message;
        edtError->setPlainText(QStringLiteral("Beim Aktualisieren ist ein Fehler aufgetreten.\r\n\r\n") + text);
        ShowError(true);
    }
    return 0;
}

void TFrmKioskOnlineUpdate::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_activated) {
        m_activated = true;
        QTimer::singleShot(0, this, [this] { FormActivate(); });
    }
}

void TFrmKioskOnlineUpdate::FormActivate()
{
    repaint();
    m_closeResult = Execute();
    if (qEnvironmentVariableIsSet("PELVARO_UNATTENDED")) {
        // Nobody is at the screen to retry or cancel: report and close at once.
        if (m_closeResult == 0)
            std::fprintf(stderr, "Online Update: %s\n", ErrorText().toUtf8().constData());
        done(m_closeResult != 0 ? m_closeResult : int(QDialog::Rejected));
        return;
    }
    m_tmClose->Start();
}

void TFrmKioskOnlineUpdate::TmCloseTimer()
{
    m_tmClose->Stop();
    if (m_closeResult != 0)
        done(m_closeResult);
}

void TFrmKioskOnlineUpdate::btnRetryClick()
{
    for (TOnlineUpdateTask t : m_requested)
        SetStatus(t, StateNone);
    m_done.clear();
    if (Execute() == QDialog::Accepted)
        done(QDialog::Accepted);
}

} // namespace pelvaro
