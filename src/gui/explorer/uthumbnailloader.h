#pragma once

// Thumbnails for long file lists, loaded by a pool of workers.
//
// Find answers a cached thumbnail at once; otherwise it queues a request and the
// result arrives through Loaded on the user-interface thread. The requests of
// one turn of the event loop go to the workers together when the loop is back
// (a page painting its cells asks for each of them: the paint ends before any
// worker is woken or started). Requests of the
// visible page go before preloads; DropPending forgets every request that has not
// started (a page change or a new folder), so stale work never delays what is on
// screen. The cache lives in memory only and is bounded in bytes; a file that
// cannot be read is remembered as failed, with the reason the print would give
// (too large to decode, or missing or damaged), which its tile says.
//
// A camera's EXIF thumbnail is shown as soon as it is read (a card's folder
// opens at its pace), and the picture's data is checked behind it on workers
// of their own, after the thumbnails asked for, whatever page is shown: a
// picture the check refuses (cut short, damaged) loses its thumbnail and
// fails with its reason, as every other way refuses it.

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <exception>
#include <memory>
#include <vector>

namespace pelvaro {

// Why a file has no thumbnail, as the print would refuse it.
enum class TThumbnailRefusal { None, TooLarge, Damaged };

class TThumbnailLoader : public QObject
{
    Q_OBJECT
public:
    enum TPriority { Background = 0, Visible = 10 };

    explicit TThumbnailLoader(qint64 cacheBytes = 96ll * 1024 * 1024, int threads = 0, QObject *parent = nullptr);
    ~TThumbnailLoader() override;

    // The cached thumbnail, or a null image after queueing the request.
    QImage Find(const QString &path, const QSize &box, TPriority priority = Visible);
    void Preload(const QString &path, const QSize &box) { Find(path, box, Background); }
    bool IsFailed(const QString &path, const QSize &box) const;
    // Why the file failed (None while it has not).
    TThumbnailRefusal Refusal(const QString &path, const QSize &box) const;
    // The reason for what reading a thumbnail raised: a picture whose decode
    // the station refuses as too large; None for a lack of memory (nothing
    // about the picture); else a file missing or damaged.
    static TThumbnailRefusal RefusalOf(const std::exception &e);
    // The tile's short words for the reason ("Zu groß", "Beschädigt"; empty for None).
    static QString RefusalText(TThumbnailRefusal refusal);
    // Requests that have not started are dropped.
    void DropPending();
    void Clear();
    int PendingCount() const { return int(m_pending.size()); }
    qint64 CachedBytes() const { return m_cache.totalCost(); }
    qint64 CacheLimit() const { return m_cache.maxCost(); }
    // Hands the queued requests to the workers and waits until every one has
    // finished (tests, shutdown); the checks behind EXIF thumbnails go on.
    void WaitForDone();
    // After WaitForDone: the thumbnails it made delivered, the checks behind
    // their EXIF thumbnails done and their answers delivered (tests, benchmarks).
    void WaitForChecks();

    // The thumbnail of one file, fitted into the box: the EXIF thumbnail when it
    // covers the box, else the picture decoded at down to an eighth. The
    // picture is weighed from its header first, so one the print refuses as
    // too large has no thumbnail (its EXIF one neither). Raises on an
    // unreadable file.
    static QImage LoadThumbnail(const QString &path, const QSize &box);

signals:
    void Loaded(const QString &path, const QSize &box, const QImage &image);
    void Failed(const QString &path, const QSize &box);

private:
    static QString Key(const QString &path, const QSize &box);
    // LoadThumbnail; with checkLater, an EXIF thumbnail is answered before
    // the picture's data is checked, and checkPending says so.
    static QImage Load(const QString &path, const QSize &box, bool checkLater, bool &checkPending);
    void Deliver(const QString &key, const QString &path, const QSize &box, const QImage &image,
                 TThumbnailRefusal refusal, quint64 generation, bool checkPending);
    // The picture behind an EXIF thumbnail shown is checked; refused, its
    // thumbnail goes and it fails.
    void CheckBehind(const QString &key, const QString &path, const QSize &box);
    void TakeBack(const QString &key, const QString &path, const QSize &box, TThumbnailRefusal refusal,
                  quint64 listing);
    // The requests queued since the last hand-over go to the workers.
    void HandOver();

    struct TRequest
    {
        QString Key;
        QString Path;
        QSize Box;
        TPriority Priority;
    };
    QThreadPool m_pool;
    // the checks behind EXIF thumbnails: never dropped with the pending
    // requests (their thumbnails stay cached), only with the cache
    QThreadPool m_checks;
    quint64 m_listing = 0;
    std::vector<TRequest> m_queued;
    bool m_handOverPlanned = false;
    QCache<QString, QImage> m_cache;
    QSet<QString> m_pending;
    QHash<QString, TThumbnailRefusal> m_failed;
    quint64 m_generation = 0;
};

} // namespace pelvaro
