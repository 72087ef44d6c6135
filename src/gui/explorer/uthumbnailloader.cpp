#include "uthumbnailloader.h"

#include "uimagethumbnailer.h"

#include <QPointer>
#include <QRunnable>

namespace pelvaro {

TThumbnailLoader::TThumbnailLoader(qint64 cacheBytes, int threads, QObject *parent) : QObject(parent)
{
    m_cache.setMaxCost(qMax<qint64>(1, cacheBytes));
    m_pool.setMaxThreadCount(threads > 0 ? threads : qMax(1, QThread::idealThreadCount()));
}

TThumbnailLoader::~TThumbnailLoader()
{
    m_pool.clear();
    m_pool.waitForDone();
}

QString TThumbnailLoader::Key(const QString &path, const QSize &box)
{
    return QStringLiteral("%1x%2|").arg(box.width()).arg(box.height()) + path;
}

bool TThumbnailLoader::IsFailed(const QString &path, const QSize &box) const
{
    return m_failed.contains(Key(path, box));
}

QImage TThumbnailLoader::LoadThumbnail(const QString &path, const QSize &box)
{
    QImage picture;
    if (TImageThumbnailer::IsJpegName(path)) {
        QStringList tags;
        try {
            const QImage exif = TImageThumbnailer::ReadExifThumbnail(path, tags);
            if (!exif.isNull() && (exif.width() >= box.width() || exif.height() >= box.height()))
                picture = exif;
        } catch (const std::exception &) {
            // The picture itself is read below and reports the error.
        }
    }
    if (picture.isNull()) {
        QSize full;
        picture = TImageThumbnailer::LoadPicture(path, box.width(), box.height(), full, 8);
    }
    if (picture.width() > box.width() || picture.height() > box.height())
        picture = picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return picture.convertToFormat(QImage::Format_RGB32);
}

QImage TThumbnailLoader::Find(const QString &path, const QSize &box, TPriority priority)
{
    const QString key = Key(path, box);
    if (const QImage *cached = m_cache.object(key))
        return *cached;
    if (m_pending.contains(key) || m_failed.contains(key))
        return {};
    m_pending.insert(key);
    m_queued.push_back(TRequest{key, path, box, priority});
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
    const quint64 generation = m_generation;
    QPointer<TThumbnailLoader> self(this);
    for (TRequest &request : requests)
        m_pool.start(QRunnable::create([self, key = std::move(request.Key), path = std::move(request.Path),
                                        box = request.Box, generation] {
                         QImage image;
                         try {
                             image = LoadThumbnail(path, box);
                         } catch (const std::exception &) {
                             image = QImage();
                         }
                         if (!self)
                             return;
                         QMetaObject::invokeMethod(
                             self.data(),
                             [self, key, path, box, image, generation] {
                                 if (self)
                                     self->Deliver(key, path, box, image, generation);
                             },
                             Qt::QueuedConnection);
                     }),
                     int(request.Priority));
}

void TThumbnailLoader::Deliver(const QString &key, const QString &path, const QSize &box, const QImage &image,
                               quint64 generation)
{
    if (generation == m_generation)
        m_pending.remove(key);
    if (image.isNull()) {
        m_failed.insert(key);
        emit Failed(path, box);
        return;
    }
    m_cache.insert(key, new QImage(image), qMax<qint64>(1, image.sizeInBytes()));
    emit Loaded(path, box, image);
}

void TThumbnailLoader::DropPending()
{
    m_queued.clear();
    m_pool.clear();
    m_pending.clear();
    ++m_generation;
}

void TThumbnailLoader::Clear()
{
    DropPending();
    m_cache.clear();
    m_failed.clear();
}

void TThumbnailLoader::WaitForDone()
{
    HandOver();
    m_pool.waitForDone();
}

} // namespace pelvaro
