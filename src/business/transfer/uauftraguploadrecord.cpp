/*
 * Keeps an order's upload state and moves it between memory, XML and the record file. Take merges
 * a sender's checkpoint into the record, ToXml and Save write it, and Load and FromXml bring it
 * back, with the checkpoint nested as a child element in its own format. Requeue reads the stored
 * records to find orders the queue has lost. Take changes the object alone, so its caller has to
 * write the record afterwards for the change to survive a restart.
 */
#include "uauftraguploadrecord.h"

#include "business/order/uauftrag.h"
#include "business/records/uauftragarchiv.h"
#include "business/records/uauftragqueue.h"
#include "system/files/ufiletools.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pugixml.hpp>

#include <sstream>

namespace pelvaro {

void TAuftragUploadRecord::Take(const TAuftragSenderCheckpoint &cp)
{
    Checkpoint = cp;
    if (!cp.AuftragNr.isEmpty())
        RegistrationKey.clear();
    // stFinishing still counts as sending, because the lab's answer is open; only stFinished
    // closes the record.
    State = cp.Stage == TAuftragSenderCheckpoint::stFinished ? rsFinished : rsSending;
    // Once used, the voucher stays used, and a used one is not pending: if the record says used
    // and the checkpoint brings used false and pending true, the result is used true and pending
    // false.
    GutscheinUsed = GutscheinUsed || cp.GutscheinUsed;
    GutscheinPending = !GutscheinUsed && cp.GutscheinPending;
}

QByteArray TAuftragUploadRecord::ToXml() const
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("uploadrecord");
    static const char *const states[] = {"waiting", "sending", "finished"};
    // A State beyond the table is written as "waiting" instead of reading past the array.
    root.append_attribute("state") = states[State <= rsFinished ? State : 0];
    root.append_attribute("keeparchive") = KeepArchive;
    root.append_attribute("voucherused") = GutscheinUsed;
    root.append_attribute("voucherpending") = GutscheinPending;
    if (!RegistrationKey.isEmpty())
        root.append_attribute("registrationkey") = RegistrationKey.toUtf8().constData();
    if (Withdrawn)
        root.append_attribute("withdrawn") = true;
    if (Checkpoint) {
        // The checkpoint delivers finished XML text, so it is parsed again to graft its root
        // element in as a child; the copy is needed because inner ends with this block.
        const QByteArray cp = Checkpoint->ToXml();
        pugi::xml_document inner;
        if (!inner.load_buffer(cp.constData(), std::size_t(cp.size())))
            throw Exception(QStringLiteral("The sender checkpoint could not be written"));
        root.append_copy(inner.document_element());
    }
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return QByteArray::fromStdString(out.str());
}

TAuftragUploadRecord TAuftragUploadRecord::FromXml(const QByteArray &xml)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.constData(), std::size_t(xml.size())))
        throw EUploadRecordDamaged(QStringLiteral("The upload record is not a well-formed document"));
    const pugi::xml_node root = doc.child("uploadrecord");
    if (!root)
        throw EUploadRecordDamaged(QStringLiteral("The document is no upload record"));
    TAuftragUploadRecord r;
    const std::string state = root.attribute("state").value();
    if (state == "waiting")
        r.State = rsWaiting;
    else if (state == "sending")
        r.State = rsSending;
    else if (state == "finished")
        r.State = rsFinished;
    else
        throw EUploadRecordDamaged(QStringLiteral("The upload record has no valid state"));
    // A record lacking this attribute keeps its archive. The other flags fall back to false and a
    // missing key reads as empty, which fits ToXml leaving out an empty key and an unset
    // withdrawal.
    r.KeepArchive = root.attribute("keeparchive").as_bool(true);
    r.GutscheinUsed = root.attribute("voucherused").as_bool();
    r.GutscheinPending = root.attribute("voucherpending").as_bool();
    r.RegistrationKey = QString::fromUtf8(root.attribute("registrationkey").value());
    r.Withdrawn = root.attribute("withdrawn").as_bool();
    if (const pugi::xml_node cp = root.child("sendercheckpoint")) {
        // The child is printed back to text because the checkpoint's FromXml takes a whole
        // document. Its errors become EUploadRecordDamaged, the type on which the store rebuilds
        // the record.
        std::ostringstream out;
        cp.print(out, "", pugi::format_raw);
        try {
            r.Checkpoint = TAuftragSenderCheckpoint::FromXml(QByteArray::fromStdString(out.str()));
        } catch (const std::exception &e) {
            throw EUploadRecordDamaged(QStringLiteral("The upload record's checkpoint is damaged: ") + ExceptionMessage(e));
        }
    }
    return r;
}

TAuftragUploadRecord TAuftragUploadRecord::Rebuild(const TAuftrag &auftrag)
{
    TAuftragUploadRecord r;
    r.State = rsWaiting;
    r.KeepArchive = true;
    if (auftrag.HasGutschein()) {
        r.GutscheinUsed = auftrag.Gutschein().Used;
        r.GutscheinPending = !r.GutscheinUsed;
    }
    return r;
}

QString TAuftragUploadRecord::FileName(const QString &archivDirectory, const QString &archivId)
{
    QString dir = archivDirectory;
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir + archivId + QStringLiteral("/upload.xml");
}

void TAuftragUploadRecord::Save(const QString &fileName) const
{
    TFileTools::WriteFileAtomic(fileName, ToXml());
}

std::optional<TAuftragUploadRecord> TAuftragUploadRecord::Load(const QString &fileName)
{
    QFile f(fileName);
    if (!f.exists())
        return std::nullopt;
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(Format("Upload record %s cannot be read: %s", fileName, f.errorString()));
    return FromXml(f.read(1024 * 1024));
}

QStringList TAuftragUploadRecord::Requeue(TAuftragQueue &queue, const QString &archivDirectory)
{
    QStringList added;
    if (archivDirectory.isEmpty() || !QFileInfo(archivDirectory).isDir())
        return added;
    const QStringList queued = queue.Ids();
    for (const QString &id : TAuftragArchiv::ListFolders(archivDirectory)) {
        const QString file = FileName(archivDirectory, id);
        if (!QFileInfo::exists(file) || queued.contains(id))
            continue;
        // The try sits inside the loop, so a bad record or a failing Add costs only its own order
        // and the rest are still queued again.
        try {
            const std::optional<TAuftragUploadRecord> r = Load(file);
            // The file may have vanished since the check above, hence the test of r; without a zip
            // there would be nothing to send.
            if (!r || r->State == rsFinished || r->Withdrawn || !QFileInfo::exists(TAuftragArchiv::ZipPathOf(archivDirectory, id)))
                continue;
            LogWarning(QStringLiteral("Auftrag ") + id + QStringLiteral(" was not in the queue; queued again"));
            queue.Add(id);
            added << id;
        } catch (const std::exception &e) {
            LogError(QStringLiteral("Upload record ") + file + QStringLiteral(": ") + ExceptionMessage(e));
        }
    }
    return added;
}

} // namespace pelvaro
