#include "uauftraguploadstore.h"

#include "uauftragsender.h"
#include "business/order/uauftrag.h"
#include "business/records/uauftragarchiv.h"
#include "business/records/uauftragqueue.h"
#include "business/settings/uworkingdirectory.h"
#include "system/files/ufiletools.h"
#include "system/files/uziparchive.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pugixml.hpp>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <sstream>
#include <thread>

namespace pelvaro {

// The record's writes, in the order they were asked for, on a thread of its
// own, which also turns each record into its document: the sender hands over
// a copy and goes on at once, however many files the order has. Writes of one
// file still waiting are folded into the newest (each holds the whole record).
// A write that fails is logged; whoever waits for it gets the error.
class TAuftragUploadStore::Writer
{
public:
    ~Writer()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();  // after the writes still waiting
    }

    // Queues the record for the file; the ticket to wait for.
    std::uint64_t Submit(const QString &file, TAuftragUploadRecord record)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const std::uint64_t ticket = ++m_submitted;
        if (!m_jobs.empty() && m_jobs.back().File == file && !m_jobs.back().Taken) {
            m_jobs.back().Record = std::move(record);
            m_jobs.back().Last = ticket;
        } else {
            m_jobs.push_back(Job{file, std::move(record), ticket, ticket, false});
        }
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Loop(); });
        m_wake.notify_all();
        return ticket;
    }

    // Waits until the write of the ticket is done; raises when it failed.
    void Wait(std::uint64_t ticket)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_done.wait(lock, [&] { return m_written >= ticket; });
        for (const Failure &f : m_failures)
            if (f.First <= ticket && ticket <= f.Last)
                throw EInOutError(f.Message);
    }

    void WaitAll()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        const std::uint64_t last = m_submitted;
        m_done.wait(lock, [&] { return m_written >= last; });
    }

private:
    struct Job
    {
        QString File;
        TAuftragUploadRecord Record;
        std::uint64_t First;
        std::uint64_t Last;
        bool Taken;
    };
    struct Failure
    {
        std::uint64_t First;
        std::uint64_t Last;
        QString Message;
    };

    void Loop()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stop || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;  // stopped, nothing left
            Job &job = m_jobs.front();
            job.Taken = true;
            const QString file = job.File;
            const TAuftragUploadRecord record = job.Record;
            lock.unlock();
            QString error;
            try {
                TFileTools::WriteFileAtomic(file, record.ToXml());
            } catch (const std::exception &e) {
                error = ExceptionMessage(e);
                LogWarning(Format("Upload record %s not written: %s", file, error));
            }
            lock.lock();
            const Job done = m_jobs.front();
            m_jobs.pop_front();
            if (!error.isEmpty()) {
                m_failures.push_back(Failure{done.First, done.Last, error});
                if (m_failures.size() > 64)
                    m_failures.pop_front();
            }
            m_written = done.Last;
            m_done.notify_all();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Job> m_jobs;
    std::deque<Failure> m_failures;
    std::uint64_t m_submitted = 0;
    std::uint64_t m_written = 0;
    bool m_stop = false;
    std::thread m_thread;
};

TAuftragUploadStore::TAuftragUploadStore(QString archivDirectory)
    : m_archivDirectory(std::move(archivDirectory)), m_writer(std::make_unique<Writer>())
{
    if (m_archivDirectory.isEmpty())
        m_archivDirectory = DefaultDirectory();
    if (!m_archivDirectory.endsWith(u'/'))
        m_archivDirectory += u'/';
}

TAuftragUploadStore::~TAuftragUploadStore() = default;

void TAuftragUploadStore::Flush()
{
    m_writer->WaitAll();
}

QString TAuftragUploadStore::DefaultDirectory()
{
    const QString configured = TAuftragArchiv::ConfiguredDirectory();
    // the queue needs an archive even where the dealer keeps none
    return configured.isEmpty() ? TWorkingDirectoryUserSettings().SolveDir(QStringLiteral("%homedir%/archiv"), QString())
                                : configured;
}

QString TAuftragUploadStore::ZipPath() const
{
    return TAuftragArchiv::ZipPathOf(m_archivDirectory, m_archivId);
}

QString TAuftragUploadStore::RecordFile() const
{
    return TAuftragUploadRecord::FileName(m_archivDirectory, m_archivId);
}

void TAuftragUploadStore::Save()
{
    std::uint64_t ticket = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ticket = m_writer->Submit(RecordFile(), m_record);
    }
    m_writer->Wait(ticket);
}

void TAuftragUploadStore::Store(TAuftrag &auftrag, bool keepArchive, TAuftragExporter::TProgressCallback progress)
{
    if (!auftrag.ArchivId.isEmpty() && m_archivId == auftrag.ArchivId && QFileInfo::exists(ZipPath())) {
        // archived before (a retry after a failure further on): only what is missing
        if (!QFileInfo::exists(RecordFile()))
            Save();
    } else {
        auftrag.ArchivId.clear();
        m_archivId.clear();
        m_record = TAuftragUploadRecord();
        m_record.KeepArchive = keepArchive;
        m_record.GutscheinUsed = auftrag.HasGutschein() && auftrag.Gutschein().Used;
        QDir().mkpath(m_archivDirectory);
        TAuftragExporter exporter;
        bool recorded = false;
        try {
            // the record goes into the folder as soon as the exporter made it,
            // before the zip is in place: a station dying now leaves a record
            // without zip (ignored), later one that queues the order again
            exporter.Export(auftrag, m_archivDirectory, true, [&](TAuftragExporter &e) {
                if (!recorded) {
                    m_archivId = auftrag.ArchivId;
                    Save();
                    recorded = true;
                }
                if (progress)
                    progress(e);
            });
            m_archivId = auftrag.ArchivId;
            if (!recorded)
                Save();
        } catch (...) {
            if (recorded) {
                QFile::remove(TAuftragUploadRecord::FileName(m_archivDirectory, m_archivId));
                QDir().rmdir(m_archivDirectory + m_archivId);
            }
            m_archivId.clear();
            throw;
        }
    }
    TAuftragQueue queue;
    if (!queue.Ids().contains(m_archivId))
        queue.Add(m_archivId);
}

void TAuftragUploadStore::Adopt(const QString &archivId, const TAuftrag *imported)
{
    m_archivId = archivId;
    m_record = TAuftragUploadRecord();
    m_rebuilt = false;
    try {
        if (std::optional<TAuftragUploadRecord> r = TAuftragUploadRecord::Load(RecordFile()))
            m_record = *r;
    } catch (const EUploadRecordDamaged &e) {
        if (!imported)
            throw;
        const QString file = RecordFile();
        const QString aside = TFileTools::FreeBackupName(file, QStringLiteral(".defect"));
        if (!QFile::rename(file, aside))
            throw Exception(Format("Upload record %s is damaged (%s) and cannot be moved aside", file, e.Message()));
        m_record = TAuftragUploadRecord::Rebuild(*imported);
        Save();
        m_rebuilt = true;
        LogWarning(Format("Upload record %s was damaged (%s); rebuilt from the order file, the damaged one kept as %s",
                          file, e.Message(), aside));
    }
}

void TAuftragUploadStore::Attach(TAuftrag &auftrag, TAuftragSender &sender)
{
    if (auftrag.HasGutschein()) {
        if (m_record.GutscheinUsed)
            auftrag.Gutschein().Used = true;
        if (m_record.GutscheinPending)
            sender.SetGutscheinUnderWay(true);
    }
    sender.OnCheckpoint = [this](TAuftragSender *, const TAuftragSenderCheckpoint &cp) { Checkpoint(cp); };
    // a registration asked for and never heard answered is asked for again
    // under its own key: a lab that holds it answers with the same number
    if (!m_record.Checkpoint && !m_record.RegistrationKey.isEmpty())
        sender.SetRegistrationKey(m_record.RegistrationKey);
    sender.OnRegistrationKey = [this](TAuftragSender *, const QString &key) { RegistrationKey(key); };
}

void TAuftragUploadStore::RegistrationKey(const QString &key)
{
    std::uint64_t ticket = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_archivId.isEmpty())
            return;
        m_record.RegistrationKey = key;
        ticket = m_writer->Submit(RecordFile(), m_record);
    }
    m_writer->Wait(ticket);
}

void TAuftragUploadStore::Checkpoint(const TAuftragSenderCheckpoint &checkpoint)
{
    std::uint64_t ticket = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_archivId.isEmpty())
            return;
        m_record.Take(checkpoint);
        ticket = m_writer->Submit(RecordFile(), m_record);
    }
    // a sent file's note goes down while the next file goes out: lost, it only
    // costs that file once more; the order's own steps are durable first
    if (checkpoint.Stage != TAuftragSenderCheckpoint::stFileSent)
        m_writer->Wait(ticket);
}

void TAuftragUploadStore::GutscheinRequested()
{
    m_record.GutscheinPending = true;
    Save();
}

void TAuftragUploadStore::GutscheinRedeemed()
{
    m_record.GutscheinPending = false;
    m_record.GutscheinUsed = true;
    Save();
}

void TAuftragUploadStore::WriteAuftragNr(const QString &zipPath, const QString &auftragNr)
{
    const QString password = TAuftragArchiv::Password();
    const QByteArray xml = ReadZipEntry(zipPath, TAuftragArchiv::OrderFileName(), password);
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.constData(), std::size_t(xml.size())))
        throw Exception(Format("The order file of %s does not parse", zipPath));
    pugi::xml_node root = doc.document_element();
    pugi::xml_attribute id = root.attribute("id");
    if (!id)
        id = root.append_attribute("id");
    id.set_value(auftragNr.toUtf8().constData());
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    WriteZipEntry(zipPath, TAuftragArchiv::OrderFileName(), QByteArray::fromStdString(out.str()), password, true);
}

void TAuftragUploadStore::Finished(const QString &auftragNr)
{
    if (m_archivId.isEmpty())
        return;
    if (m_record.State != TAuftragUploadRecord::rsFinished) {
        m_record.State = TAuftragUploadRecord::rsFinished;
        Save();
    }
    if (m_record.KeepArchive) {
        if (!auftragNr.isEmpty() && QFileInfo::exists(ZipPath()))
            WriteAuftragNr(ZipPath(), auftragNr);
    }
    TAuftragQueue queue;
    if (queue.Ids().contains(m_archivId))
        queue.Remove(m_archivId);
    if (!m_record.KeepArchive)
        RemoveArchive();
}

void TAuftragUploadStore::Reset()
{
    if (m_archivId.isEmpty())
        return;
    m_record.Checkpoint.reset();
    m_record.RegistrationKey.clear();  // the next registration is a new one
    m_record.State = TAuftragUploadRecord::rsWaiting;
    Save();
}

void TAuftragUploadStore::RemoveArchive()
{
    Flush();  // no write of the record comes after its removal
    const QString folder = m_archivDirectory + m_archivId;
    QFile::remove(RecordFile());
    QFile::remove(ZipPath());
    if (!QDir().rmdir(folder))
        LogWarning(QStringLiteral("Archive folder ") + folder + QStringLiteral(" not removed"));
}

void TAuftragUploadStore::Withdraw(TAuftrag &auftrag)
{
    if (m_archivId.isEmpty())
        return;
    // marked first: a copy that then cannot leave the queue is never sent (the
    // queue dialog tells the dealer and takes it out)
    std::exception_ptr marking;
    try {
        m_record.Withdrawn = true;
        Save();
    } catch (...) {
        marking = std::current_exception();
    }
    try {
        TAuftragQueue queue;
        if (queue.Ids().contains(m_archivId))
            queue.Remove(m_archivId);
    } catch (const std::exception &e) {
        if (marking)
            throw;  // neither happened: the copy stays queued as it was
        // the marked copy stays in the queue and is never sent; its archive
        // stays for the dealer
        throw ApplicationException(Format("Order %s was withdrawn but stays in the queue, marked as withdrawn: %s",
                                          m_archivId, ExceptionMessage(e)));
    }
    if (marking) {
        try {
            std::rethrow_exception(marking);
        } catch (const std::exception &e) {
            LogWarning(Format("Order %s left the queue; its record could not be marked as withdrawn: %s", m_archivId,
                              ExceptionMessage(e)));
        }
    }
    RemoveArchive();
    if (auftrag.ArchivId == m_archivId)
        auftrag.ArchivId.clear();
    m_archivId.clear();
    m_record = TAuftragUploadRecord();
}

} // namespace pelvaro
