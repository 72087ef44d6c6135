#pragma once

// The resume record of an order on its way to the lab: "upload.xml" in the
// order's archive folder, beside the zip. It is written before the lab hears of
// the order and replaced (temporary name, rename) at every checkpoint of the
// sender, so a station that dies at any point knows on its next start whether
// the order waits, how far it went (the sender's checkpoint: lab number,
// servers, files through; never a password) and whether its voucher was used
// up. An order whose record waits is queued again when its id is missing from
// the queue; one whose record says finished only leaves the queue.

#include "uauftragsendercheckpoint.h"
#include "system/uexception.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace pelvaro {

class TAuftrag;
class TAuftragQueue;

// A record that was read but is no record (not well-formed, or not the form
// the station writes). A record that cannot be read at all raises Exception.
class EUploadRecordDamaged : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EUploadRecordDamaged"); }
};

class TAuftragUploadRecord
{
public:
    enum TState : std::uint8_t { rsWaiting = 0, rsSending = 1, rsFinished = 2 };

    TState State = rsWaiting;
    // With false the archive goes once the lab confirmed the order (the upload
    // screen with archiving switched off).
    bool KeepArchive = true;
    bool GutscheinUsed = false;
    bool GutscheinPending = false;  // a redemption was asked for, its answer not heard
    std::optional<TAuftragSenderCheckpoint> Checkpoint;
    // The idempotency key of a registration asked for whose lab number is not
    // known yet: every sender of the order registers under it until then.
    QString RegistrationKey;
    // The customer took the order back (changed or deleted it) while its copy
    // could not leave the queue: the copy is never sent.
    bool Withdrawn = false;

    // Takes over a sender's checkpoint (state sending, finished at its last
    // stage); a checkpoint with the lab's number ends the registration's key.
    void Take(const TAuftragSenderCheckpoint &checkpoint);

    QByteArray ToXml() const;
    // Raises EUploadRecordDamaged on a document that is not a record.
    static TAuftragUploadRecord FromXml(const QByteArray &xml);
    // What the archived order file still tells of a record that was damaged:
    // the order waits and keeps its archive; its voucher counts as used when the
    // order file says so, else as possibly redeemed already (the lab's "used"
    // answer then means it was this order's redemption). How far a run got is
    // lost: the order is registered anew and every file is sent again.
    static TAuftragUploadRecord Rebuild(const TAuftrag &auftrag);

    // <archive directory>/<id>/upload.xml
    static QString FileName(const QString &archivDirectory, const QString &archivId);
    // Writes through a temporary name and renames.
    void Save(const QString &fileName) const;
    // None when the file does not exist; raises Exception when it cannot be
    // read, EUploadRecordDamaged when it is no record.
    static std::optional<TAuftragUploadRecord> Load(const QString &fileName);

    // Adds to the queue every archive id whose record is not finished nor
    // withdrawn, whose zip exists and which the queue lacks; returns the ids
    // added. A damaged record is logged and skipped.
    static QStringList Requeue(TAuftragQueue &queue, const QString &archivDirectory);
};

} // namespace pelvaro
