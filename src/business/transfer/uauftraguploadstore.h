#pragma once

// Durable first: an order that goes to the lab is archived and queued, with its
// resume record beside the archive, before the lab hears of it; every
// checkpoint of the sender replaces the record; after the lab confirmed the
// finish the record says so, the archived order file gets the lab's number (or
// the archive goes, when it was kept only for the upload) and the id leaves the
// queue. A station that dies anywhere on the way finds the order in the queue
// on its next start, and the queue dialog continues it from the record.
//
// Every step raises on failure; what Store created is taken back then, so
// nothing is sent for an order that is not safely queued.
//
// The record is written on a thread of its own, in the order the writes were
// asked for. A sender's checkpoints arrive on the sender's thread: each step of
// the order is durable before the sender goes on, a sent file's checkpoint is
// written while the next file goes out (neither waits for the screen).

#include "uauftraguploadrecord.h"
#include "business/records/uauftragexporter.h"

#include <QString>

#include <memory>
#include <mutex>

namespace pelvaro {

class TAuftrag;
class TAuftragSender;

class TAuftragUploadStore
{
public:
    // archivDirectory empty: the archive directory of the user settings.
    explicit TAuftragUploadStore(QString archivDirectory = QString());
    // Waits for the writes still under way.
    ~TAuftragUploadStore();
    TAuftragUploadStore(const TAuftragUploadStore &) = delete;
    TAuftragUploadStore &operator=(const TAuftragUploadStore &) = delete;

    // Archives the order with its images (unless its archive exists already),
    // writes a waiting record and queues its id (unless queued). keepArchive:
    // see TAuftragUploadRecord::KeepArchive.
    void Store(TAuftrag &auftrag, bool keepArchive, TAuftragExporter::TProgressCallback progress = {});
    // Adopts an order that is archived and queued (the queue dialog): its record
    // is read (a missing one counts as waiting). A damaged record is derived
    // data: with the order imported from the archive it is rebuilt from the
    // order file (TAuftragUploadRecord::Rebuild), the damaged file kept beside it
    // as ".defect"; without the order it raises EUploadRecordDamaged. A record
    // that cannot be read raises and is left as it is.
    void Adopt(const QString &archivId, const TAuftrag *imported = nullptr);
    // The last Adopt rebuilt a damaged record.
    bool Rebuilt() const { return m_rebuilt; }

    // Hands the record's state to a sender of the order: a voucher used up or
    // under way, and the record is written at each of its checkpoints.
    void Attach(TAuftrag &auftrag, TAuftragSender &sender);
    // Any thread. Returns once the record holding it is durable, but for a
    // sent file's checkpoint (stage stFileSent), which is only queued; raises
    // when a write it waited for failed.
    void Checkpoint(const TAuftragSenderCheckpoint &checkpoint);
    // Waits until every write asked for so far is done.
    void Flush();
    // The voucher's redemption outside a sender (the queue screen): before the
    // request and after its answer.
    void GutscheinRequested();
    void GutscheinRedeemed();
    // The lab confirmed the finish: record finished, lab number into the
    // archived order file (or the archive removed), id out of the queue.
    void Finished(const QString &auftragNr);
    // The registration was cancelled at the lab: the order stays queued and
    // will be registered anew.
    void Reset();
    // The order goes back to the customer: its record is marked withdrawn, its
    // id leaves the queue, its archive is removed and the order forgets the
    // archive id. When the id cannot leave the queue it raises, and the marked
    // copy stays queued but is never sent (the queue dialog tells the dealer).
    void Withdraw(TAuftrag &auftrag);

    bool IsStored() const { return !m_archivId.isEmpty(); }
    const QString &ArchivId() const { return m_archivId; }
    QString ZipPath() const;
    QString RecordFile() const;
    const TAuftragUploadRecord &Record() const { return m_record; }
    const QString &ArchivDirectory() const { return m_archivDirectory; }

    // The archive directory of the user settings, else "archiv" in the home directory.
    static QString DefaultDirectory();
    // Writes the lab's number into the order file of an archive.
    static void WriteAuftragNr(const QString &zipPath, const QString &auftragNr);

private:
    class Writer;

    void Save();
    void RemoveArchive();
    // Writes a new registration's idempotency key (the sender waits for it).
    void RegistrationKey(const QString &key);

    QString m_archivDirectory;
    QString m_archivId;
    TAuftragUploadRecord m_record;
    bool m_rebuilt = false;
    std::mutex m_lock;  // the record and the id against a sender's checkpoints
    std::unique_ptr<Writer> m_writer;
};

} // namespace pelvaro
