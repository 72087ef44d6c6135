/*
 * Turns the fields of a support request into an ordered list of form parts. A file part holds only
 * a path, so the file behind it must still exist when the form is posted, and the builder has to
 * outlive the post because its destructor deletes the listings. Attachments must be added or
 * removed before Execute, which turns the list into parts as its last step.
 */
#include "usupportmessagebuilder.h"

#include "udirectorydumper.h"
#include "business/settings/uapplicationsettings.h"
#include "business/workdir/ustationrecovery.h"
#include "system/files/ufiletools.h"
#include "system/ulogfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pelvaro {

TSupportMessageBuilder::~TSupportMessageBuilder()
{
    for (const QString &f : m_tempFiles)
        QFile::remove(f);
}

void TSupportMessageBuilder::RemoveAttachments(const QStringList &fileNames)
{
    // Matches the exact string and drops every duplicate of it; a name that is not in the list
    // changes nothing.
    for (const QString &f : fileNames)
        m_attachments.removeAll(f);
}

void TSupportMessageBuilder::AddFile(const QByteArray &partName, const QString &path)
{
    if (!QFileInfo(path).isFile())
        throw Exception(Format("File %s does not exist", path));
    THttpFormPart part;
    part.Name = partName;
    part.FilePath = path;
    part.FileName = QFileInfo(path).fileName().toUtf8();
    part.ContentType = "application/octet-stream";
    m_form << part;
}

void TSupportMessageBuilder::AddDirectoryDump(const QString &directory, const QByteArray &partName)
{
    try {
        TDirectoryDumper dumper;
        dumper.Execute(directory);
        // Noted before AddFile, which can throw, so the destructor deletes the listing in that
        // case too.
        m_tempFiles << dumper.FileName();
        AddFile(partName, dumper.FileName());
    } catch (const std::exception &e) {
        TApplicationSettings::LogException(Format("Error in %s AddDirectoryDump", QStringLiteral("TSupportMessageBuilder")), e);
    }
}

void TSupportMessageBuilder::Execute()
{
    try {
        // Without this a second run would append its parts behind those of the first.
        m_form.clear();
        auto text = [this](const char *name, const QString &value) {
            THttpFormPart part;
            part.Name = name;
            part.Value = value.toUtf8();
            m_form << part;
        };
        text("name", Name);
        text("email", EMail);
        text("title", Title);
        text("description", Description);
        if (SendLogs) {
            AddDirectoryDump(TApplicationSettings::GetApplicationDirectory(), "dirdumpapp");
            AddDirectoryDump(TApplicationSettings::GetHomeDir(), "dirdumpuser");
            const QString today = TLogFile::Instance().GetFileName();
            const QFileInfo info(today);
            // completeBaseName drops only the last suffix: app.1.log becomes app.1.send.log in the
            // same folder.
            m_logCopy = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".send.log");
            QFile::remove(m_logCopy);
            TFileTools::CopyFile(today, m_logCopy, false);
            AddFile("log", m_logCopy);
            QStringList names = QDir(info.absolutePath()).entryList(QDir::Files, QDir::Name);
            int n = 0;
            for (const QString &name : names) {
                // Today's log already goes out as "log" through its copy.
                if (name == info.fileName())
                    continue;
                AddFile("log" + QByteArray::number(++n), info.absolutePath() + QLatin1Char('/') + name);
            }
            // The order files kept aside after a crash or hang (the log names the
            // plug-in and the folder), when the home's listing does not hold them.
            const QString recovered = TStationRecovery::RecoveredRoot();
            // The trailing slash keeps a neighbour with the same beginning apart: with home
            // /data/user/, the folder /data/user2/x does not count as inside and gets its own
            // listing.
            const QString home = QDir::cleanPath(TApplicationSettings::GetHomeDir()) + QLatin1Char('/');
            if (!recovered.isEmpty() && QFileInfo(recovered).isDir()
                && !QDir::cleanPath(recovered).startsWith(home))
                AddDirectoryDump(recovered, "dirdumprecovered");
        }
        for (int i = 0; i < m_attachments.size(); ++i)
            AddFile("attachment" + QByteArray::number(i), m_attachments[i]);
    } catch (const std::exception &e) {
        throw CreateFmt(QStringLiteral("%s.Execute"), e, QStringLiteral("TSupportMessageBuilder"));
    }
}

} // namespace pelvaro
