/*
 * Loads thumbnails in worker threads and keeps them in a cache limited by bytes. Find answers from
 * the cache or queues a request; HandOver passes the queue to m_pool, a worker runs Load, and
 * Deliver stores the result and emits Loaded or Failed. A thumbnail taken from EXIF data is shown
 * first and checked in m_checks afterwards; TakeBack withdraws it if the picture is refused. The
 * workers touch none of the containers but post their results to the loader's own thread, where
 * Find, Clear and the waits must be called too, as nothing is locked.
 */
#include "uthumbnailloader.h"

#include "uimagethumbnailer.h"

#include "system/image/uimagelibrary.h"
#include "system/image/uimagewhole.h"
#include "system/uexception.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRunnable>

#include <new>

namespace pelvaro {

TThumbnailLoader::TThumbnailLoader(qint64 cacheBytes, int threads, QObject *parent) : QObject(parent)
{
    m_cache.setMaxCost(qMax<qint64>(1, cacheBytes));
    m_pool.setMaxThreadCount(threads > 0 ? threads : qMax(1, QThread::idealThreadCount()));
    // half of the workers: the thumbnails asked for keep the others
    m_checks.setMaxThreadCount(qMax(1, m_pool.maxThreadCount() / 2));
}

TThumbnailLoader::~TThumbnailLoader()
{
    // Queued work is dropped and running work awaited while the object still exists, since workers
    // post their results to it.
    m_pool.clear();
    m_checks.clear();
    m_pool.waitForDone();
    m_checks.waitForDone();
}

QString TThumbnailLoader::Key(const QString &path, const QSize &box)
{
    return QStringLiteral("%1x%2|").arg(box.width()).arg(box.height()) + path;
}

bool TThumbnailLoader::IsFailed(const QString &path, const QSize &box) const
{
    return m_failed.contains(Key(path, box));
}

TThumbnailRefusal TThumbnailLoader::Refusal(const QString &path, const QSize &box) const
{
    // None is also the answer for a failed key without a known reason; IsFailed tells the two
    // cases apart.
    return m_failed.value(Key(path, box), TThumbnailRefusal::None);
}

TThumbnailRefusal TThumbnailLoader::RefusalOf(const std::exception &e)
{
    // by the class's name: the image module's exceptions come from a library of their own
    const auto *chain = dynamic_cast<const ApplicationException *>(&e);
    const auto is = [&](const QString &name) {
        return ExceptionClassName(e) == name || (chain && chain->HasExceptionClass(name));
    };
    if (is(QStringLiteral("EImageTooLargeError")))
        return TThumbnailRefusal::TooLarge;
    // a lack of memory says nothing about the picture
    if (dynamic_cast<const std::bad_alloc *>(&e) || is(QStringLiteral("EImageLibraryResourceError")))
        return TThumbnailRefusal::None;
    return TThumbnailRefusal::Damaged;
}

QString TThumbnailLoader::RefusalText(TThumbnailRefusal refusal)
{
    switch (refusal) {
    case TThumbnailRefusal::TooLarge: return QStringLiteral("Zu groß");
    case TThumbnailRefusal::Damaged: return QStringLiteral("Beschädigt");
    case TThumbnailRefusal::None: break;
    }
    return QString();
}

QImage TThumbnailLoader::LoadThumbnail(const QString &path, const QSize &box)
{
    bool checkPending = false;
    return Load(path, box, false, checkPending);
}

QImage TThumbnailLoader::Load(const QString &path, const QSize &box, bool checkLater, bool &checkPending)
{
    checkPending = false;
    QImage picture;
    if (TImageThumbnailer::IsJpegName(path)) {
        // what the print refuses as too large shows no thumbnail of its own
        ImageLibrary::WeighDecode(path);
        QStringList tags;
        try {
            // standing only for a picture whose data is whole, as every other
            // way reads it: checked here, or behind it by the caller
            picture = TImageThumbnailer::ReadExifThumbnail(
                path, tags, box,
                checkLater ? TImageThumbnailer::TPictureCheck::ByCaller : TImageThumbnailer::TPictureCheck::Now);
            // Set only after the call has returned, so a refusal leaves it false and the read
            // below decides.
            checkPending = checkLater && !picture.isNull();
        } catch (const std::exception &) {
            // The picture itself is read below and reports the error.
        }
    }
    if (picture.isNull()) {
        QSize full;
        picture = TImageThumbnailer::LoadPicture(path, box.width(), box.height(), full);
    }
    // Only shrinks: 160 x 120 for 80 x 80 becomes 80 x 60, while a picture smaller than the box
    // keeps its size.
    if (picture.width() > box.width() || picture.height() > box.height())
        picture = picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return picture.convertToFormat(QImage::Format_RGB32);
}

QImage TThumbnailLoader::Find(const QString &path, const QSize &box, TPriority priority)
{
    const QString key = Key(path, box);
    if (const QImage *cached = m_cache.object(key))
        return *cached;
    // A failed key is not tried again until Clear, and a waiting one keeps the priority of its
    // first request.
    if (m_pending.contains(key) || m_failed.contains(key))
        return {};
    m_pending.insert(key);
    m_queued.push_back(TRequest{key, path, box, priority});
    // One queued call serves all requests made before the event loop runs again; until then
    // DropPending can discard them unstarted.
    if (!m_handOverPlanned) {
        m_handOverPlanned = true;
        QPointer<TThumbnailLoader> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self)
                    self->HandOver();
            },
            Qt::QueuedConnection);
    }
    return {};
}

void TThumbnailLoader::HandOver()
{
    m_handOverPlanned = false;
    std::vector<TRequest> requests;
    requests.swap(m_queued);
    // The number travels with each request so that Deliver can tell it from one made after
    // DropPending.
    const quint64 generation = m_generation;
    QPointer<TThumbnailLoader> self(this);
    for (TRequest &request : requests)
        m_pool.start(QRunnable::create([self, key = std::move(request.Key), path = std::move(request.Path),
                                        box = request.Box, generation] {
                         QImage image;
                         TThumbnailRefusal refusal = TThumbnailRefusal::None;
                         bool checkPending = false;
                         try {
                             image = Load(path, box, true, checkPending);
                         } catch (const std::exception &e) {
                             image = QImage();
                             refusal = RefusalOf(e);
                         } catch (...) {
                             image = QImage();
                         }
                         if (!self)
                             return;
                         QMetaObject::invokeMethod(
                             self.data(),
                             [self, key, path, box, image, refusal, generation, checkPending] {
                                 if (self)
                                     self->Deliver(key, path, box, image, refusal, generation, checkPending);
                             },
                             Qt::QueuedConnection);
                     }),
                     int(request.Priority));
}

void TThumbnailLoader::Deliver(const QString &key, const QString &path, const QSize &box, const QImage &image,
                               TThumbnailRefusal refusal, quint64 generation, bool checkPending)
{
    // After DropPending the same key may be pending again for a newer request, and an old result
    // must not remove that mark. The result itself is still used.
    if (generation == m_generation)
        m_pending.remove(key);
    if (image.isNull()) {
        m_failed.insert(key, refusal);
        emit Failed(path, box);
        return;
    }
    // The cache owns this copy and discards it at once when it alone exceeds the limit; the signal
    // carries the image even then.
    m_cache.insert(key, new QImage(image), qMax<qint64>(1, image.sizeInBytes()));
    if (checkPending)
        CheckBehind(key, path, box);
    emit Loaded(path, box, image);
}

void TThumbnailLoader::CheckBehind(const QString &key, const QString &path, const QSize &box)
{
    // m_listing changes only in Clear, so a check outlasts DropPending: its thumbnail is already
    // in the cache and would otherwise stand unchecked.
    const quint64 listing = m_listing;
    QPointer<TThumbnailLoader> self(this);
    m_checks.start(QRunnable::create([self, key, path, box, listing] {
        TThumbnailRefusal refusal = TThumbnailRefusal::None;
        try {
            TImageThumbnailer::CheckPicture(path);
        } catch (const std::exception &e) {
            refusal = RefusalOf(e);
        } catch (...) {
            refusal = TThumbnailRefusal::Damaged;
        }
        // a lack of memory says nothing about the picture: its thumbnail stays
        if (!self || refusal == TThumbnailRefusal::None)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, key, path, box, refusal, listing] {
                if (self)
                    self->TakeBack(key, path, box, refusal, listing);
            },
            Qt::QueuedConnection);
    }));
}

void TThumbnailLoader::TakeBack(const QString &key, const QString &path, const QSize &box, TThumbnailRefusal refusal,
                                quint64 listing)
{
    if (listing != m_listing)
        return; // the cache was cleared since
    // The refusal takes the cached picture's place, so the next Find returns a null image and does
    // not load again. Listeners get Failed after an earlier Loaded.
    m_cache.remove(key);
    m_failed.insert(key, refusal);
    emit Failed(path, box);
}

void TThumbnailLoader::DropPending()
{
    // All three go together: a key left in m_pending would make Find wait for a result that never
    // comes. Loads already running carry on under the old generation.
    m_queued.clear();
    m_pool.clear();
    m_pending.clear();
    ++m_generation;
}

void TThumbnailLoader::Clear()
{
    DropPending();
    // Checks that already run cannot be recalled; the raised m_listing makes TakeBack ignore their
    // answers.
    m_checks.clear();
    ++m_listing;
    m_cache.clear();
    m_failed.clear();
}

void TThumbnailLoader::WaitForDone()
{
    // Called directly so that requests still queued are started; a call already planned later
    // finds the queue empty. The results wait as posted events until the event loop delivers them.
    HandOver();
    m_pool.waitForDone();
}

// Does not wait for loads that are still running, so WaitForDone has to come first when their
// checks matter.
void TThumbnailLoader::WaitForChecks()
{
    // the thumbnails delivered (their checks started), the checks, their answers
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    m_checks.waitForDone();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

} // namespace pelvaro
