#include "uprinterservice.h"

#include "system/uexception.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QPrinter>

#include <cups/cups.h>

namespace pelvaro {

IPrinterService::~IPrinterService() = default;

void IPrinterService::JobEnded(QPrinter &)
{
}

QString IPrinterService::FindQueue(const QString &configured)
{
    if (configured.trimmed().isEmpty())
        return QString();
    const std::vector<TPrinterQueue> queues = Queues();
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
        if (dests[i].instance)
            continue;
        TPrinterQueue q;
        q.Name = QString::fromUtf8(dests[i].name);
        q.Description = QString::fromUtf8(cupsGetOption("printer-info", dests[i].num_options, dests[i].options));
        q.IsDefault = dests[i].is_default != 0;
        out.push_back(q);
    }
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
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, name.constData(), 0, CUPS_WHICHJOBS_ACTIVE);
    if (jobs)
        cupsFreeJobs(count < 0 ? 0 : count, jobs);
    if (count < 0)
        throw Exception(Format("Druckaufträge von %s nicht lesbar: %s", queue, QString::fromUtf8(cupsLastErrorString())));
    return count;
}

std::unique_ptr<QPrinter> TCupsPrinterService::CreatePrinter(const QString &queue)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::NativeFormat);
    printer->setPrinterName(queue);
    if (!printer->isValid() || printer->printerName() != queue)
        throw Exception(Format("Printer %s not available", queue));
    return printer;
}

// --- simulated ----------------------------------------------------------------

TSimulatedPrinterService::TSimulatedPrinterService(QString outputFolder)
    : m_folder(std::move(outputFolder))
{
    QDir().mkpath(m_folder);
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
    if (JobCounts.size() > 1)
        JobCounts.erase(JobCounts.begin());
    return value;
}

std::unique_ptr<QPrinter> TSimulatedPrinterService::CreatePrinter(const QString &queue)
{
    if (!Failure.isEmpty()) {
        const QString failure = Failure;
        if (FailOnce)
            Failure.clear();
        throw Exception(failure);
    }
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setPageSize(QPageSize(QPageSize::A4));
    // Files of an earlier run in the same folder stay.
    QString file;
    do
        file = QDir(m_folder).filePath(QStringLiteral("%1-%2.pdf").arg(queue).arg(++m_next));
    while (QFileInfo::exists(file));
    printer->setOutputFileName(file);
    printer->setDocName(queue);
    return printer;
}

void TSimulatedPrinterService::JobEnded(QPrinter &printer)
{
    Jobs.push_back({printer.docName(), printer.outputFileName(), printer.copyCount()});
}

// --- service ------------------------------------------------------------------

namespace {
QMutex g_printerServiceMutex;
std::unique_ptr<IPrinterService> g_service;
} // namespace

IPrinterService &Services::Printers()
{
    QMutexLocker lock(&g_printerServiceMutex);
    if (!g_service)
        g_service = std::make_unique<TCupsPrinterService>();
    return *g_service;
}

std::unique_ptr<IPrinterService> Services::SetPrinterService(std::unique_ptr<IPrinterService> service)
{
    QMutexLocker lock(&g_printerServiceMutex);
    std::unique_ptr<IPrinterService> old = std::move(g_service);
    g_service = std::move(service);
    return old;
}

} // namespace pelvaro
