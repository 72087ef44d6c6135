/*
 * Keeps a list of order ids in a small XML file that several objects and processes may share. Each
 * change takes TQueueLock, reloads the document, edits it and saves it before the lock goes, so
 * the edit is based on the newest state. Plain reads take no lock. The document in Private is a
 * copy of the file as last seen; some queries refresh it first and others answer from it directly.
 */
#include "uauftragqueue.h"

#include "business/settings/uapplicationsettings.h"
#include "business/settings/usettings.h"
#include "system/files/ufiletools.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <pugixml.hpp>
#include <sys/file.h>
#include <unistd.h>

namespace pelvaro {

namespace {

const QString kQueueFile = QStringLiteral("queue.xml");
constexpr qint64 kMaxQueueFile = 16LL * 1024 * 1024;

// An exclusive lock on "<file>.lock" for one read-change-write of the queue;
// the kernel releases it when the process dies.
class TQueueLock
{
public:
    // The lock sits on a file of its own because saving replaces the queue file, and a lock on the
    // replaced file would no longer hold off anyone opening the new one. Each object opens its own
    // descriptor, so two queues in one process also exclude each other. For the same reason a
    // method holding the lock must not call another one that takes it: it would wait for itself.
    explicit TQueueLock(const QString &fileName)
    {
        const QByteArray path = QFile::encodeName(fileName + QStringLiteral(".lock"));
        // O_CLOEXEC keeps the descriptor out of started programs, which would otherwise hold the
        // lock after the destructor has closed it here.
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd >= 0) {
            // A signal can interrupt the wait; only that case is tried again.
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~TQueueLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    TQueueLock(const TQueueLock &) = delete;
    TQueueLock &operator=(const TQueueLock &) = delete;

private:
    int m_fd = -1;
};

void NewDocument(pugi::xml_document &doc)
{
    doc.reset();
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    doc.append_child("auftragqueue");
}

// Loads the file into doc; a missing file gives the empty queue.
void LoadFile(pugi::xml_document &doc, const QString &fileName)
{
    QFile file(fileName);
    if (!file.exists()) {
        NewDocument(doc);
        return;
    }
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(Format("Cannot open file %s: %s", fileName, file.errorString()));
    // Asking for one byte more than the limit shows that a file is too large without reading all
    // of it.
    const QByteArray bytes = file.read(kMaxQueueFile + 1);
    if (bytes.size() > kMaxQueueFile)
        throw EInOutError(Format("File %s is larger than %d bytes", fileName, kMaxQueueFile));
    try {
        TSettings::ParseDocument(doc, bytes);
    } catch (const std::exception &e) {
        throw CreateFmt("Error loading %s", e, fileName);
    }
}

QStringList IdsOf(const pugi::xml_document &doc)
{
    QStringList ids;
    for (pugi::xml_node n = doc.document_element().child("auftrag"); n; n = n.next_sibling("auftrag"))
        ids << TSettings::NodeText(n);
    return ids;
}

} // namespace

struct TAuftragQueue::Private
{
    QString fileName;
    pugi::xml_document doc;

    void Reload() { LoadFile(doc, fileName); }
    void Save() const { TFileTools::WriteFileAtomic(fileName, TSettings::SerializeDocument(doc)); }

    // Appends the ids of a queue file an older station kept in its current
    // directory, once: the old file is renamed afterwards, so it is not read again.
    void TakeOver(const QString &oldFile)
    {
        // When the station runs in its home directory both paths are the same, and there is
        // nothing to take over.
        const QString oldPath = QFileInfo(oldFile).absoluteFilePath();
        if (oldPath == QFileInfo(fileName).absoluteFilePath() || !QFileInfo(oldPath).isFile())
            return;
        pugi::xml_document old;
        LoadFile(old, oldPath);
        const QStringList ids = IdsOf(old);
        {
            TQueueLock lock(fileName);
            Reload();
            // Taken once before the loop, so only ids already queued are skipped. With B in the
            // queue and A, A, B in the old file, the result is B, A, A.
            const QStringList present = IdsOf(doc);
            pugi::xml_node root = doc.document_element();
            for (const QString &id : ids) {
                if (!present.contains(id))
                    TSettings::AppendChildText(root, QStringLiteral("auftrag"), id);
            }
            // Saved before the old file is renamed. If the process dies in between, the next start
            // reads the old file again and skips the ids that are already queued.
            Save();
        }
        QString moved = oldPath + QStringLiteral(".moved");
        // Tries .moved, then .moved1, .moved2 and so on, so an earlier renamed file is kept.
        for (int n = 1; QFileInfo::exists(moved); ++n)
            moved = oldPath + QStringLiteral(".moved%1").arg(n);
        if (!QFile::rename(oldPath, moved))
            LogWarning(Format("Queue file %s could not be renamed to %s", oldPath, moved));
        LogInfo(Format("Queue %s taken over into %s (%d orders)", oldPath, fileName, ids.size()));
    }
};

TAuftragQueue::TAuftragQueue()
    : d(std::make_unique<Private>())
{
    d->fileName = DefaultFileName();
    d->TakeOver(QDir::current().absoluteFilePath(kQueueFile));
    // Needed even after a take-over, which returns early without loading anything when there is no
    // old file.
    d->Reload();
}

TAuftragQueue::TAuftragQueue(const QString &fileName)
    : d(std::make_unique<Private>())
{
    d->fileName = fileName;
    d->Reload();
}

// Defined here because unique_ptr needs the complete Private type to delete it.
TAuftragQueue::~TAuftragQueue() = default;

QString TAuftragQueue::DefaultFileName()
{
    return TApplicationSettings::GetHomeDir() + u'/' + kQueueFile;
}

QString TAuftragQueue::FileName() const
{
    return d->fileName;
}

void TAuftragQueue::Add(const QString &archivId)
{
    TQueueLock lock(d->fileName);
    d->Reload();
    TSettings::AppendChildText(d->doc.document_element(), QStringLiteral("auftrag"), archivId);
    d->Save();
}

void TAuftragQueue::Remove(const QString &archivId)
{
    TQueueLock lock(d->fileName);
    d->Reload();
    pugi::xml_node root = d->doc.document_element();
    // With A, B, A queued, removing A leaves B, A. The loop must end right after the removal,
    // since n no longer refers to a node of the document.
    for (pugi::xml_node n = root.child("auftrag"); n; n = n.next_sibling("auftrag")) {
        if (TSettings::NodeText(n) == archivId) {
            root.remove_child(n);
            d->Save();
            return;
        }
    }
    throw Exception(QStringLiteral("Auftrag ") + archivId + QStringLiteral(" not in Queue."));
}

bool TAuftragQueue::Contains(const QString &archivId) const
{
    return IdsOf(d->doc).contains(archivId);
}

int TAuftragQueue::GetCount()
{
    // If the file has vanished, the last loaded state is kept instead of being replaced by an
    // empty queue.
    if (QFileInfo::exists(d->fileName))
        d->Reload();
    return static_cast<int>(IdsOf(d->doc).size());
}

QString TAuftragQueue::GetFirst()
{
    if (QFileInfo::exists(d->fileName))
        d->Reload();
    const QStringList ids = IdsOf(d->doc);
    // An empty queue gives a null string, not an error.
    return ids.isEmpty() ? QString() : ids.first();
}

QStringList TAuftragQueue::Ids() const
{
    return IdsOf(d->doc);
}

} // namespace pelvaro
