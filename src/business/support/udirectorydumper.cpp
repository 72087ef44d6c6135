/*
 * Writes a recursive folder listing into a new log file in the temp folder. Execute finds a free
 * file name, notes the folder's device, lets Walker collect the lines and saves them. The lines
 * and file name become visible only after the file is committed, so a failed run leaves the
 * previous result standing.
 */
#include "udirectorydumper.h"

#include "system/files/ufiletools.h"
#include "business/settings/uapplicationsettings.h"
#include "system/uexception.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <sys/stat.h>

#include <algorithm>

namespace pelvaro {

namespace {

// State of one walk, shared by all recursion levels, so the entry limit counts the whole tree. The
// device must be set before Walk, which enters only folders on that device.
struct Walker
{
    dev_t device = 0;
    QStringList lines;
    int entries = 0;
    bool truncated = false;

    // Lists a whole folder before descending, so its entries stay together. The relative path is
    // empty at the top; below it, relative "a" and name "b.txt" are shown as "a/b.txt".
    void Walk(const QString &root, const QString &relative)
    {
        const QString dir = relative.isEmpty() ? root : root + QLatin1Char('/') + relative;
        QDir d(dir);
        QStringList names = d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // Names that differ only in case are ordered by the exact comparison, which gives "README"
        // and "readme" a fixed order.
        std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
            const int c = a.compare(b, Qt::CaseInsensitive);
            return c != 0 ? c < 0 : a < b;
        });
        QStringList subdirs;
        for (const QString &name : names) {
            // Exactly 200000 entries are still a full listing; number 200001 is not listed and
            // sets the flag.
            if (++entries > TDirectoryDumper::kMaxEntries) {
                truncated = true;
                return;
            }
            const QString path = dir + QLatin1Char('/') + name;
            const QString shown = relative.isEmpty() ? name : relative + QLatin1Char('/') + name;
            struct stat st;
            // lstat describes a link itself, not its target, so a link to a folder cannot lead the
            // walk into a loop. An entry that cannot be read gets a line with question marks and
            // the walk goes on.
            if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
                lines << QStringLiteral("?                   %1  %2").arg(QStringLiteral("?"), 14).arg(shown);
                continue;
            }
            const QString time = QDateTime::fromSecsSinceEpoch(st.st_mtime).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            if (S_ISLNK(st.st_mode)) {
                lines << QStringLiteral("%1  %2  %3 -> %4").arg(time, QStringLiteral("<LINK>").rightJustified(14), shown,
                                                              QFile::symLinkTarget(path));
            } else if (S_ISDIR(st.st_mode)) {
                // A different device means a mount point, which is listed but not entered.
                const bool other = st.st_dev != device;
                lines << QStringLiteral("%1  %2  %3/%4").arg(time, QStringLiteral("<DIR>").rightJustified(14), shown,
                                                           other ? QStringLiteral(" (other file system, not entered)")
                                                                 : QString());
                if (!other)
                    subdirs << shown;
            } else {
                lines << QStringLiteral("%1  %2  %3").arg(time, QString::number(qint64(st.st_size)).rightJustified(14), shown);
            }
        }
        for (const QString &sub : subdirs) {
            // Once the limit is hit below, this ends the remaining levels too.
            if (truncated)
                return;
            Walk(root, sub);
        }
    }
};

} // namespace

void TDirectoryDumper::Execute(const QString &directory)
{
    // Goes into the error text to show how far the run came: 1 creating the temp folder, 2
    // choosing the name, 3 walking, 4 writing.
    int step = 0;
    try {
        const QString temp = TApplicationSettings::Instance().GetTempDirectory();
        step = 1;
        if (!QDir().mkpath(temp))
            throw Exception(Format("TempDir '%s' does not exist", temp));
        step = 2;
        QString file;
        // The name holds the time to the millisecond but no date, so it can be taken already. The
        // next round reads the time again and adds "_1", then "_2".
        for (int n = 0;; ++n) {
            file = QDir(temp).filePath(QStringLiteral("dirdump_%1%2.log")
                                           .arg(QTime::currentTime().toString(QStringLiteral("hhmmsszzz")),
                                                n ? QStringLiteral("_%1").arg(n) : QString()));
            if (!QFile::exists(file))
                break;
        }
        step = 3;
        struct stat st;
        // stat follows links, so the folder asked for may itself be a link, unlike those found
        // inside it.
        if (::stat(QFile::encodeName(directory).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            throw Exception(Format("Directory '%s' does not exist", directory));
        Walker walker;
        walker.device = st.st_dev;
        walker.lines << QStringLiteral("Directory of %1").arg(QDir(directory).absolutePath()) << QString();
        walker.Walk(QDir(directory).absolutePath(), QString());
        if (walker.truncated)
            walker.lines << QStringLiteral("... (more than %1 entries, listing cut)").arg(kMaxEntries);
        step = 4;
        // QSaveFile replaces the target only at commit, so an exception before that leaves no
        // partial listing under the final name.
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            throw Exception(Format("Cannot write %s: %s", file, out.errorString()));
        const QString error = TFileTools::WriteAll(out, walker.lines.join(QLatin1Char('\n')).toUtf8() + '\n');
        if (!error.isEmpty())
            throw Exception(Format("Cannot write %s: %s", file, error));
        if (!out.commit())
            throw Exception(Format("Cannot write %s: %s", file, out.errorString()));
        step = 5;
        m_lines = walker.lines;
        m_fileName = file;
    } catch (const std::exception &e) {
        throw CreateFmt(QStringLiteral("%s.Execute @DebugFortchritt %d"), e, QStringLiteral("TDirectoryDumper"), step);
    }
}

} // namespace pelvaro
