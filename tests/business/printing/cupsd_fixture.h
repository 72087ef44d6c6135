#pragma once

// A private CUPS scheduler on 127.0.0.1 for one test: its own ServerRoot and
// spool in a scratch folder, no authentication, job files kept in the spool
// (PreserveJobFiles), CUPS_SERVER pointing at it while it lives. Never the
// system's cupsd.

#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>

#include <cups/cups.h>
#include <memory>

namespace pelvaro::test {

class PrivateCupsd
{
public:
    PrivateCupsd()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        m_port = probe.serverPort();
        probe.close();
        const QString root = m_dir.path();
        QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                        | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                        | QFileDevice::ExeOther);
        for (const char *sub : {"spool", "cache", "state", "log"})
            QDir().mkpath(root + u'/' + QString::fromLatin1(sub));
        m_dir.write(QStringLiteral("cupsd.conf"),
                    QStringLiteral("Listen 127.0.0.1:%1\nLogLevel warn\nDefaultAuthType None\nWebInterface No\n"
                                   "Browsing No\nPreserveJobFiles Yes\nPreserveJobHistory Yes\nMaxJobs 0\n"
                                   "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                   "<Policy default>\n  <Limit All>\n    AuthType None\n    Order deny,allow\n"
                                   "    Allow all\n  </Limit>\n</Policy>\n")
                        .arg(m_port)
                        .toUtf8());
        m_dir.write(QStringLiteral("cups-files.conf"),
                    QStringLiteral("FileDevice Yes\nServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\n"
                                   "StateDir %1/state\nTempDir %1/spool\nErrorLog %1/log/error_log\n"
                                   "AccessLog %1/log/access_log\nPageLog %1/log/page_log\n")
                        .arg(root)
                        .toUtf8());
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("/usr/sbin/cupsd"),
                        {QStringLiteral("-f"), QStringLiteral("-c"), m_dir.file(QStringLiteral("cupsd.conf")),
                         QStringLiteral("-s"), m_dir.file(QStringLiteral("cups-files.conf"))});
        m_started = m_process.waitForStarted(-1);
        m_env = std::make_unique<EnvGuard>("CUPS_SERVER", QStringLiteral("127.0.0.1:%1").arg(m_port));
        cupsSetServer(nullptr); // read CUPS_SERVER again
        // ready when it accepts a connection
        m_ready = m_started && WaitForListener(m_port);
    }

    ~PrivateCupsd()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
        m_env.reset();
        cupsSetServer(nullptr);
    }

    bool Ready() const { return m_ready; }
    QString Log() const
    {
        QFile f(m_dir.file(QStringLiteral("log/error_log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Runs one of the CUPS tools against this scheduler.
    bool Tool(const QString &program, const QStringList &args, QString *out = nullptr) const
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        if (!p.waitForFinished(-1))
            return false;
        if (out)
            *out = QString::fromUtf8(p.readAll());
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    // A raw queue (its jobs are kept in the spool) with a description.
    bool AddQueue(const QString &name, const QString &description, bool enabled = true) const
    {
        QString out;
        const bool ok = Tool(QStringLiteral("lpadmin"),
                             {QStringLiteral("-p"), name, QStringLiteral("-v"),
                              QStringLiteral("file://%1/%2.prn").arg(m_dir.path(), name), QStringLiteral("-D"),
                              description, QStringLiteral("-E")},
                             &out);
        if (ok && !enabled)
            return Tool(QStringLiteral("cupsdisable"), {name});
        return ok;
    }

    // The document files of all jobs kept in the spool, oldest first.
    QStringList JobDocuments() const
    {
        QStringList files;
        for (const QString &f : QDir(m_dir.file(QStringLiteral("spool"))).entryList({QStringLiteral("d*")}, QDir::Files, QDir::Name))
            files << m_dir.file(QStringLiteral("spool/") + f);
        return files;
    }

    // The copies a job was sent with (attribute "copies" of its control file, via lpstat).
    QString SpoolFolder() const { return m_dir.file(QStringLiteral("spool")); }

private:
    ScratchDir m_dir;
    QProcess m_process;
    std::unique_ptr<EnvGuard> m_env;
    quint16 m_port = 0;
    bool m_started = false;
    bool m_ready = false;
};

} // namespace pelvaro::test
