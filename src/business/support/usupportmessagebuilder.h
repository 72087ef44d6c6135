#pragma once

// The body of a support request: one multipart form whose parts are streamed
// from the files when it is posted. Text fields "name", "email", "title",
// "description"; with logs the listings "dirdumpapp" and "dirdumpuser", a copy of
// today's log ("log") and the other files of the log folder ("log1", ...); then
// the attachments ("attachment0", ...). Every file part is
// application/octet-stream with the file's name.

#include "system/net/uhttpclient.h"

#include <QString>
#include <QStringList>

namespace pelvaro {

class TSupportMessageBuilder
{
public:
    TSupportMessageBuilder() = default;
    // Deletes the listing files it made; the log copy is the caller's to delete.
    ~TSupportMessageBuilder();
    TSupportMessageBuilder(const TSupportMessageBuilder &) = delete;
    TSupportMessageBuilder &operator=(const TSupportMessageBuilder &) = delete;

    QString Name;
    QString EMail;
    QString Title;
    QString Description;
    bool SendLogs = true;

    void AddAttachment(const QString &fileName) { m_attachments << fileName; }
    void RemoveAttachments(const QStringList &fileNames);
    const QStringList &Attachments() const { return m_attachments; }

    // Builds the form; raises "%s.Execute" (a missing attachment, a failed log copy).
    void Execute();
    // A listing of the folder as a file part; a failure is logged and leaves it out.
    void AddDirectoryDump(const QString &directory, const QByteArray &partName);

    const QList<THttpFormPart> &Form() const { return m_form; }
    QString LogCopy() const { return m_logCopy; }
    const QStringList &TemporaryFiles() const { return m_tempFiles; }

private:
    void AddFile(const QByteArray &partName, const QString &path);

    QStringList m_attachments;
    QList<THttpFormPart> m_form;
    QStringList m_tempFiles;
    QString m_logCopy;
};

} // namespace pelvaro
