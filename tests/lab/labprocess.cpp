/*
 * Starts a Python child process, exchanges one JSON line per command with it over stdin and
 * stdout, and turns bad answers into exceptions. start() must come first: it stores the child's
 * ready line in m_info, from which the port, URL and login getters read without asking the child
 * again. The fault and journal methods build a JSON object and go through command(), most of them
 * by way of control(). Calls block and answers are matched to commands by order alone, so one
 * command is finished before the next is written.
 */
#include "lab/labprocess.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QProcessEnvironment>

#include <stdexcept>

namespace pelvaro::test {

namespace {
// The lab is waited on as long as the test may run (-1): ctest's limit ends a stuck one.
constexpr int kStartTimeoutMs = -1;
constexpr int kCommandTimeoutMs = -1;
}

LabProcess::LabProcess(LabOptions options)
    : m_options(std::move(options))
{
}

LabProcess::~LabProcess()
{
    // An exception that left a destructor would end the whole test program, so a failure while
    // stopping is swallowed here.
    try {
        stop();
    } catch (...) {
    }
}

QString LabProcess::labScript()
{
    return QStringLiteral(PELVARO_LAB_SCRIPT);
}

QString LabProcess::python()
{
    return QStringLiteral(PELVARO_LAB_PYTHON);
}

void LabProcess::fail(const QString &what)
{
    QString err;
    // fail() also serves calls made before start() or after stop(), when there is no process to
    // read from. Reading drains the error output, so a later failure reports only what was written
    // since.
    if (m_process)
        err = QString::fromUtf8(m_process->readAllStandardError());
    throw std::runtime_error(QStringLiteral("test lab: %1%2").arg(what, err.isEmpty() ? QString() : "\n" + err).toStdString());
}

void LabProcess::start()
{
    if (isRunning())
        return;
    QStringList args{labScript(), "--servers", QString::number(m_options.servers), "--stdin-control"};
    for (int r : m_options.refused)
        args << "--refuse" << QString::number(r);
    // The FTP server can only be refused when it runs at all, so ftpRefused has no effect once ftp
    // is false.
    if (!m_options.ftp)
        args << "--no-ftp";
    else if (m_options.ftpRefused)
        args << "--refuse" << "ftp";
    if (m_options.tls)
        args << "--tls";
    if (!m_options.keysFile.isEmpty())
        args << "--keys" << m_options.keysFile;
    if (!m_options.journalFile.isEmpty())
        args << "--journal" << m_options.journalFile;
    args << m_options.extraArgs;

    m_process = std::make_unique<QProcess>();
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("PYTHONDONTWRITEBYTECODE", "1");
    // Python buffers output written to a pipe; unbuffered, the ready line and the answers arrive
    // as soon as they are printed.
    env.insert("PYTHONUNBUFFERED", "1");
    m_process->setProcessEnvironment(env);
    // Standard output must carry nothing but the JSON lines readLine() takes; error output stays
    // apart for fail().
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->start(python(), args);
    if (!m_process->waitForStarted(kStartTimeoutMs))
        fail(QStringLiteral("cannot start %1: %2").arg(python(), m_process->errorString()));
    const QByteArray line = readLine(kStartTimeoutMs);
    const QJsonDocument doc = QJsonDocument::fromJson(line);
    // Malformed JSON gives a null document, so it is rejected here as well, and m_info keeps its
    // former value.
    if (!doc.isObject() || !doc.object().value("ready").toBool())
        fail(QStringLiteral("unexpected ready line: %1").arg(QString::fromUtf8(line)));
    m_info = doc.object();
}

void LabProcess::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->closeWriteChannel();  // the lab ends when its stdin closes
        // The child gets 10 s to end by itself and is killed after that, with up to 5 s more to be
        // reaped. m_info stays, so the getters still answer with the old values after a stop.
        if (!m_process->waitForFinished(10000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}

bool LabProcess::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

QByteArray LabProcess::readLine(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The buffer is checked before the process state, so a complete line the child wrote just
    // before ending is still returned. A partial line keeps the loop waiting.
    while (!m_process->canReadLine()) {
        if (m_process->state() == QProcess::NotRunning)
            fail(QStringLiteral("the lab ended (exit code %1)").arg(m_process->exitCode()));
        if (deadline.hasExpired())
            fail(QStringLiteral("no answer within %1 ms").arg(timeoutMs));
        // With a timeout of -1 the remaining time is -1 too, and the minimum passes it on as a
        // wait without limit. With 1000 ms left the wait is cut to 200 ms, after which state and
        // deadline are looked at again.
        m_process->waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 200)));
    }
    return m_process->readLine().trimmed();
}

QJsonObject LabProcess::command(const QJsonObject &cmd)
{
    if (!isRunning())
        fail(QStringLiteral("not running"));
    // Compact JSON holds no raw line break, so the appended newline is the only one and marks the
    // end of the command.
    m_process->write(QJsonDocument(cmd).toJson(QJsonDocument::Compact) + "\n");
    m_process->waitForBytesWritten(kCommandTimeoutMs);
    const QByteArray line = readLine(kCommandTimeoutMs);
    const QJsonObject answer = QJsonDocument::fromJson(line).object();
    // An answer that is not a JSON object becomes an empty one, lacks "ok" and fails here; without
    // an "error" text the raw line is reported.
    if (!answer.value("ok").toBool())
        fail(QStringLiteral("command %1 failed: %2")
                 .arg(QString::fromUtf8(QJsonDocument(cmd).toJson(QJsonDocument::Compact)),
                      answer.value("error").toString(QString::fromUtf8(line))));
    return answer;
}

int LabProcess::serverCount() const
{
    return m_info.value("http").toArray().size();
}

quint16 LabProcess::httpPort(int server) const
{
    const QJsonArray ports = m_info.value("http").toArray();
    // Before start() the list is empty, so every index throws, also through host() and baseUrl().
    if (server < 0 || server >= ports.size())
        throw std::out_of_range("test lab: no such server");
    return quint16(ports.at(server).toInt());
}

QString LabProcess::host(int server) const
{
    return QStringLiteral("127.0.0.1:%1").arg(httpPort(server));
}

QString LabProcess::baseUrl(int server) const
{
    return m_info.value("scheme").toString("http") + QStringLiteral("://") + host(server);
}

QString LabProcess::caFile() const
{
    return m_info.value("ca_file").toString();
}

QString LabProcess::routePath(const QString &route) const
{
    // An unknown route gives an empty string, not an error.
    return m_info.value("routes").toObject().value(route).toString();
}

quint16 LabProcess::controlPort() const
{
    return quint16(m_info.value("control").toInt());
}

quint16 LabProcess::ftpPort() const
{
    // A missing entry reads as port 0.
    return quint16(m_info.value("ftp").toInt());
}

QString LabProcess::ftpUser() const
{
    return m_info.value("ftp_user").toString();
}

QString LabProcess::ftpPassword() const
{
    return m_info.value("ftp_password").toString();
}

quint16 LabProcess::ftpProxyPort() const
{
    return quint16(m_info.value("ftpproxy").toInt());
}

QString LabProcess::ftpProxyUser() const
{
    return m_info.value("ftpproxy_user").toString();
}

QString LabProcess::ftpProxyPassword() const
{
    return m_info.value("ftpproxy_password").toString();
}

QString LabProcess::ftpRoot() const
{
    return m_info.value("ftp_root").toString();
}

QJsonObject LabProcess::control(const QJsonObject &request)
{
    QJsonObject cmd = request;
    // An "op" already in the request is overwritten, so this always goes out as a control command.
    cmd.insert("op", "control");
    return command(cmd).value("result").toObject();
}

void LabProcess::setFault(int server, const QString &kind, double seconds, int times)
{
    control({{"fault", QJsonObject{{"server", server}, {"kind", kind}, {"seconds", seconds}, {"times", times}}}});
}

void LabProcess::setFaultAll(const QString &kind, double seconds, int times)
{
    control({{"fault", QJsonObject{{"server", "all"}, {"kind", kind}, {"seconds", seconds}, {"times", times}}}});
}

void LabProcess::setFtpFault(const QString &kind, qint64 afterBytes)
{
    QJsonObject f{{"server", "ftp"}, {"kind", kind}};
    // A negative count leaves the key out, while 0 is sent as a real value.
    if (afterBytes >= 0)
        f.insert("after_bytes", afterBytes);
    control({{"fault", f}});
}

void LabProcess::clearFaults()
{
    QJsonArray faults{QJsonObject{{"server", "all"}, {"kind", "none"}}};
    // The FTP entry is added only when the lab was started with that server; both entries travel
    // in one request.
    if (m_options.ftp)
        faults.append(QJsonObject{{"server", "ftp"}, {"kind", "none"}});
    control({{"fault", faults}});
}

QJsonArray LabProcess::journal(qint64 sinceSeq)
{
    return command({{"op", "journal"}, {"since", sinceSeq}}).value("journal").toArray();
}

QList<QJsonObject> LabProcess::journalFor(const QString &route)
{
    QList<QJsonObject> out;
    // Fetches the whole journal from sequence 0 on each call and filters it here, which keeps the
    // lab's order.
    for (const QJsonValue &v : journal()) {
        const QJsonObject e = v.toObject();
        if (e.value("service").toString() == route)
            out.append(e);
    }
    return out;
}

void LabProcess::clearJournal()
{
    control({{"clear_journal", true}});
}

} // namespace pelvaro::test
