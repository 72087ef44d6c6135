/*
 * Gives the station its print queues through one replaceable service, backed either by CUPS and Qt
 * or by a simulation that writes PDF files. A job starts with CreatePrinter and finishes with
 * either JobEnded or JobFailed; the simulation tracks its temporary files between those calls,
 * while the CUPS backend inherits empty versions of both. Failure texts combine the last CUPS
 * error with a trial write to the file involved. The installed service sits in a global pointer
 * behind a mutex and is created on first use.
 */
#include "uprinterservice.h"

#include "system/uexception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QPrinter>

#include <cups/cups.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelvaro {

namespace {

QString SystemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Creates a folder with its parents; on failure the first part that cannot be
// made, with the system's error.
QString MakeFolderProblem(const QString &folder)
{
    if (QDir().mkpath(folder) && QFileInfo(folder).isDir())
        return QString();
    const QString absolute = QDir::cleanPath(QDir(folder).absolutePath());
    QString path;
    // Rebuilds the path from the root one part at a time, because mkpath only reports that it
    // failed, not where or why.
    for (const QString &part : absolute.split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + part;
        const QByteArray name = QFile::encodeName(path);
        struct stat st{};
        if (::stat(name.constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return Format("%s: %s", path, SystemError(ENOTDIR));
            continue;
        }
        // EEXIST is no failure here: another process may have made the folder between the stat and
        // this call.
        if (::mkdir(name.constData(), 0777) != 0 && errno != EEXIST)
            return Format("%s: %s", path, SystemError(errno));
    }
    return Format("%s: %s", folder, QStringLiteral("kann nicht angelegt werden"));
}

} // namespace

QString FileWriteProblem(const QString &file)
{
    if (file.isEmpty())
        return QString();
    const QByteArray name = QFile::encodeName(file);
    // O_EXCL makes the open succeed only when this call created the file, so the unlink below can
    // never remove one that was already there.
    int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(name.constData());
        return QString();
    }
    if (errno == EEXIST) {
        // Opened without O_TRUNC, so trying an existing file leaves its contents alone.
        fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return QString();
        }
    }
    // errno belongs to whichever open failed last: the creation, or the append when the file
    // already existed.
    return Format("%s: %s", file, SystemError(errno));
}

// Strips the leading separators that empty outer messages leave, so ": : disk full" becomes "disk
// full". If only blanks remain, the class name stands in.
QString PrintFailureText(const std::exception &e)
{
    QString text = ExceptionChainText(e);
    // An outer message without text still shows its chain.
    while (text.startsWith(QStringLiteral(": ")))
        text.remove(0, 2);
    if (!text.trimmed().isEmpty())
        return text;
    return Format("Unbekannter Fehler (%s ohne Meldung)", ExceptionClassName(e));
}

IPrinterService::~IPrinterService() = default;

void IPrinterService::JobEnded(QPrinter &)
{
}

void IPrinterService::JobFailed(QPrinter &)
{
}

// The base version knows only the output file; a printer without one yields an empty reason.
// TSimulatedPrinterService uses it unchanged.
QString IPrinterService::FailureReason(QPrinter &printer)
{
    return FileWriteProblem(printer.outputFileName());
}

QString IPrinterService::FailureReasonText(QPrinter &printer)
{
    const QString known = FailureReason(printer);
    return known.isEmpty() ? QStringLiteral("keine Ursache gemeldet") : known;
}

QString IPrinterService::FindQueue(const QString &configured)
{
    // Returning here keeps an empty setting from matching a queue that has an empty description.
    if (configured.trimmed().isEmpty())
        return QString();
    const std::vector<TPrinterQueue> queues = Queues();
    // Names are searched through completely before descriptions, so a queue named "Office" wins
    // over an earlier one merely described as "Office". The result is the queue's own spelling,
    // which matters because CreatePrinter compares names with regard to case.
    for (const TPrinterQueue &q : queues)
        if (q.Name.compare(configured, Qt::CaseInsensitive) == 0)
            return q.Name;
    for (const TPrinterQueue &q : queues)
        if (q.Description.compare(configured, Qt::CaseInsensitive) == 0)
            return q.Name;
    return QString();
}

// --- CUPS ---------------------------------------------------------------------

std::vector<TPrinterQueue> TCupsPrinterService::Queues()
{
    cups_dest_t *dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    std::vector<TPrinterQueue> out;
    for (int i = 0; i < count; ++i) {
        // An instance is a saved set of options for a queue under the same name; keeping it would
        // list that queue twice.
        if (dests[i].instance)
            continue;
        TPrinterQueue q;
        q.Name = QString::fromUtf8(dests[i].name);
        q.Description = QString::fromUtf8(cupsGetOption("printer-info", dests[i].num_options, dests[i].options));
        q.IsDefault = dests[i].is_default != 0;
        out.push_back(q);
    }
    // The strings were converted into QStrings above, so the list can be released before
    // returning.
    cupsFreeDests(count, dests);
    return out;
}

QString TCupsPrinterService::DefaultQueue()
{
    for (const TPrinterQueue &q : Queues())
        if (q.IsDefault)
            return q.Name;
    return QString();
}

int TCupsPrinterService::JobCount(const QString &queue)
{
    cups_job_t *jobs = nullptr;
    const QByteArray name = queue.toUtf8();
    // The 0 asks for the jobs of all users, not just the station's own. A negative count means the
    // query failed, which must not pass for an empty queue.
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, name.constData(), 0, CUPS_WHICHJOBS_ACTIVE);
    if (jobs)
        cupsFreeJobs(count < 0 ? 0 : count, jobs);
    if (count < 0) {
        QString reason = LibraryError(cupsLastError(), cupsLastErrorString());
        if (reason.isEmpty())
            reason = QStringLiteral("CUPS meldet keinen Grund");
        throw Exception(Format("Druckaufträge von %s nicht lesbar: %s", queue, reason));
    }
    return count;
}

std::unique_ptr<QPrinter> TCupsPrinterService::CreatePrinter(const QString &queue)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::NativeFormat);
    printer->setPrinterName(queue);
    // Checks the name as well as validity, so that a job cannot go to a printer other than the one
    // asked for.
    if (!printer->isValid() || printer->printerName() != queue) {
        // Read before Queues() runs, since its CUPS requests can replace the last error.
        QString reason = LibraryError(cupsLastError(), cupsLastErrorString());
        if (reason.isEmpty()) {
            const std::vector<TPrinterQueue> queues = Queues();
            const bool listed = std::any_of(queues.begin(), queues.end(),
                                            [&queue](const TPrinterQueue &q) { return q.Name == queue; });
            reason = listed ? QStringLiteral("CUPS führt die Warteschlange, Qt kann sie nicht öffnen")
                            : QStringLiteral("CUPS kennt keine Warteschlange dieses Namens");
        }
        throw Exception(Format("Drucker %s ist nicht verfügbar: %s", queue, reason));
    }
    return printer;
}

// Collects every cause it finds, joined by "; ": first the CUPS error, then the result of a trial
// write. With an output file that file is tried, otherwise a probe in the temporary folder whose
// name carries the process id to keep processes apart.
QString TCupsPrinterService::FailureReason(QPrinter &printer)
{
    QStringList reasons;
    const QString library = LibraryError(cupsLastError(), cupsLastErrorString());
    if (!library.isEmpty())
        reasons << library;
    if (!printer.outputFileName().isEmpty()) {
        const QString file = FileWriteProblem(printer.outputFileName());
        if (!file.isEmpty())
            reasons << file;
    } else {
        // A job to a queue goes through a temporary file first.
        const QString temp = qEnvironmentVariable("TMPDIR", QStringLiteral("/tmp"));
        const QString file = FileWriteProblem(
            QDir(temp).filePath(QStringLiteral(".pelvaro-print-%1.probe").arg(::getpid())));
        if (!file.isEmpty())
            reasons << QStringLiteral("temporäre Druckdatei: ") + file;
    }
    return reasons.join(QStringLiteral("; "));
}

// Prefers the library's text and falls back to the number: 0x0406 without text gives "CUPS-Status
// 0x0406", -1 gives "CUPS-Status -1". When libcups cannot be loaded, the forwarding functions
// supply an error status and a text of their own, so that case is reported here too.
QString TCupsPrinterService::LibraryError(int status, const char *text)
{
    // Below 0x0400 a status is a success, information or redirection.
    if (status >= 0 && status < 0x0400)
        return QString();
    const QString own = QString::fromUtf8(text ? text : "").trimmed();
    if (!own.isEmpty())
        return own;
    if (status < 0)
        return QStringLiteral("CUPS-Status %1").arg(status);
    return QStringLiteral("CUPS-Status 0x%1").arg(status, 4, 16, QChar(u'0'));
}

// --- simulated ----------------------------------------------------------------

std::unique_ptr<TSimulatedPrinterService> SimulatedPrintersFromEnvironment()
{
    const QString folder = qEnvironmentVariable("PELVARO_SIMULATED_PRINTERS");
    // A variable set to an empty text counts as not set.
    if (folder.isEmpty())
        return nullptr;
    auto service = std::make_unique<TSimulatedPrinterService>(folder);
    service->QueueList.push_back({QStringLiteral("Demo-Drucker"), QStringLiteral("Demo-Drucker"), true});
    return service;
}

TSimulatedPrinterService::TSimulatedPrinterService(QString outputFolder)
    : m_folder(std::move(outputFolder))
{
    // The result is not checked here; CreatePrinter makes the folder again if needed and reports
    // the problem then.
    QDir().mkpath(m_folder);
}

TSimulatedPrinterService::~TSimulatedPrinterService()
{
    // Only jobs that neither ended nor failed are still listed, so finished PDF files stay.
    for (const auto &pending : m_pending)
        QFile::remove(pending.first);
}

QString TSimulatedPrinterService::DefaultQueue()
{
    for (const TPrinterQueue &q : QueueList)
        if (q.IsDefault)
            return q.Name;
    return QString();
}

int TSimulatedPrinterService::JobCount(const QString &)
{
    ++JobCountCalls;
    if (JobCounts.empty())
        return 0;
    const int value = JobCounts.front();
    // The last entry is kept: a script of {2, 0} answers 2, 0, 0 and so on.
    if (JobCounts.size() > 1)
        JobCounts.erase(JobCounts.begin());
    return value;
}

std::unique_ptr<QPrinter> TSimulatedPrinterService::CreatePrinter(const QString &queue)
{
    if (!Failure.isEmpty()) {
        // Copied first, because with FailOnce the member is cleared before the throw.
        const QString failure = Failure;
        if (FailOnce)
            Failure.clear();
        throw Exception(failure);
    }
    // The folder may have gone since the start (cleaned by hand, another disk).
    const QString folderProblem = MakeFolderProblem(m_folder);
    if (!folderProblem.isEmpty())
        throw Exception(Format("Drucker %s: Ablageordner nicht verfügbar: %s", queue, folderProblem));
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setPageSize(QPageSize(QPageSize::A4));
    // Unique across the services of this process and the processes sharing the folder.
    static std::atomic<int> nextTemporary{0};
    // The process id separates processes and the static counter separates services and jobs within
    // one, for example ".Demo-Drucker-4711-1.pdf.part".
    const QString temporary = QDir(m_folder).filePath(
        QStringLiteral(".%1-%2-%3.pdf.part").arg(queue).arg(::getpid()).arg(++nextTemporary));
    // JobEnded and JobFailed find the job by this file name, so the output file name must not be
    // changed while the job is under way.
    m_pending[temporary] = queue;
    printer->setOutputFileName(temporary);
    printer->setDocName(queue);
    return printer;
}

// Moves the finished file from its temporary to its final name and records the job. A printer that
// is not in m_pending is recorded under its own output file, without a rename.
void TSimulatedPrinterService::JobEnded(QPrinter &printer)
{
    const QString temporary = printer.outputFileName();
    const auto pending = m_pending.find(temporary);
    QString file = temporary;
    if (pending != m_pending.end()) {
        // Copied because erasing the entry destroys the string it holds.
        const QString queue = pending->second;
        m_pending.erase(pending);
        // The next name no file holds yet; the rename never replaces one, so a
        // job of another service writing into the same folder keeps its file.
        QFile job(temporary);
        for (int tries = 0;; ++tries) {
            // m_next runs on across jobs and queues. With "Demo-Drucker-1.pdf" and "-2.pdf"
            // already in the folder, a new service's first job becomes "Demo-Drucker-3.pdf".
            file = QDir(m_folder).filePath(QStringLiteral("%1-%2.pdf").arg(queue).arg(++m_next));
            if (QFileInfo::exists(file))
                continue;
            if (job.rename(file))
                break;
            // If the rename failed and the target now exists, another job took the name in between
            // and the next number is tried. If the target does not exist, the rename itself is
            // impossible, so the loop gives up; the limit of 1000 stops endless retries.
            if (!QFileInfo::exists(file) || tries >= 1000) {
                const QString why = job.errorString();
                QFile::remove(temporary);
                throw Exception(Format("Drucker %s: Druckdatei %s kann nicht abgelegt werden: %s", queue, file, why));
            }
        }
    }
    Jobs.push_back({printer.docName(), file, printer.copyCount()});
}

void TSimulatedPrinterService::JobFailed(QPrinter &printer)
{
    const auto pending = m_pending.find(printer.outputFileName());
    // An unknown printer, or a job already ended or failed, is left alone, so a repeated call does
    // nothing.
    if (pending == m_pending.end())
        return;
    // The file goes before the entry, since the erase destroys the name.
    QFile::remove(pending->first);
    m_pending.erase(pending);
}

// --- service ------------------------------------------------------------------

namespace {
// Guards the pointer below, not the calls made on the service.
QMutex g_printerServiceMutex;
std::unique_ptr<IPrinterService> g_service;
} // namespace

// The reference outlives the lock, so it is valid only as long as the installed service exists.
IPrinterService &Services::Printers()
{
    QMutexLocker lock(&g_printerServiceMutex);
    if (!g_service)
        g_service = std::make_unique<TCupsPrinterService>();
    return *g_service;
}

// Ownership of the old service passes to the caller, who must keep it alive while references from
// Printers() are still in use. After nullptr the next Printers() call creates a new CUPS service.
std::unique_ptr<IPrinterService> Services::SetPrinterService(std::unique_ptr<IPrinterService> service)
{
    QMutexLocker lock(&g_printerServiceMutex);
    std::unique_ptr<IPrinterService> old = std::move(g_service);
    g_service = std::move(service);
    return old;
}

} // namespace pelvaro
