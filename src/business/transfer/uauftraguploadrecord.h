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

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace pelvaro {

class TAuftragQueue;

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

    // Takes over a sender's checkpoint (state sending, finished at its last stage).
    void Take(const TAuftragSenderCheckpoint &checkpoint);

    QByteArray ToXml() const;
    // Raises Exception on a document that is not a record.
    static TAuftragUploadRecord FromXml(const QByteArray &xml);

    // <archive directory>/<id>/upload.xml
    static QString FileName(const QString &archivDirectory, const QString &archivId);
    // Writes through a temporary name and renames.
    void Save(const QString &fileName) const;
    // None when the file does not exist; raises when it cannot be read.
    static std::optional<TAuftragUploadRecord> Load(const QString &fileName);

    // Adds to the queue every archive id whose record is not finished, whose zip
    // exists and which the queue lacks; returns the ids added. A damaged record
    // is logged and skipped.
    static QStringList Requeue(TAuftragQueue &queue, const QString &archivDirectory);
};

} // namespace pelvaro
