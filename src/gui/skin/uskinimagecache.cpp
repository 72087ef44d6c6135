/*
 * Decodes pictures once and hands out shared copies from one process-wide list guarded by a single
 * mutex. A file request looks for a held entry first, then for a decode already running in a
 * worker, and only then decodes on its own thread and inserts the result. The mutex covers lookups
 * and bookkeeping but is released while a picture is decoded or waited for. Nobody reports giving
 * a picture back: Trim notices it from the image's reference count the next time it runs.
 */
#include "uskinimagecache.h"

#include "uskinguicontrols.h"
#include "system/uexception.h"

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>

#include <QRunnable>
#include <QThreadPool>

#include <future>
#include <list>
#include <mutex>

namespace pelvaro {

namespace {

struct Entry
{
    QString key;        // the file (with stamp) or the stream's hash
    QByteArray stream;  // the bytes of a stream entry, to tell collisions apart
    QImage image;
    bool complete = true; // every row of the file, not only its top
};

struct Cache
{
    std::mutex mutex;
    std::list<Entry> entries; // most recently used first
    // List iterators stay valid when other entries are erased or this one is spliced to the front,
    // so the index changes only on insert and erase.
    QHash<QString, std::list<Entry>::iterator> index;
    // Files being decoded by Prefetch: a DecodeFile of one waits for that decode.
    QHash<QString, std::shared_future<QImage>> pending;
    // Tops of files being decoded by PrefetchTop, with their number of rows: a
    // DecodeFileTop asking for no more rows waits for that decode.
    QHash<QString, std::pair<int, std::shared_future<QImage>>> pendingTop;
    std::int64_t budget = 96LL * 1024 * 1024;
    int decodes = 0;

    // Bytes of the pictures that only the cache still holds.
    static bool Unused(const QImage &image) { return image.isDetached(); }

    // Walks from the most to the least recently used entry, adding up only the unused pictures.
    // One that would pass the budget is dropped and its bytes taken off again, so an older,
    // smaller one can still fit: with 96 MiB and unused pictures of 60, 50 and 30 MiB, the 50 goes
    // (110) and the 30 stays (90).
    void Trim()
    {
        std::int64_t unusedBytes = 0;
        for (auto it = entries.begin(); it != entries.end();) {
            if (Unused(it->image)) {
                unusedBytes += it->image.sizeInBytes();
                if (unusedBytes > budget) {
                    unusedBytes -= it->image.sizeInBytes();
                    index.remove(it->key);
                    it = entries.erase(it);
                    continue;
                }
            }
            ++it;
        }
    }

    // rows: how many top rows are enough (0: all of them).
    QImage *Find(const QString &key, const QByteArray *stream, int rows = 0)
    {
        const auto found = index.constFind(key);
        if (found == index.constEnd())
            return nullptr;
        const auto it = found.value();
        // Equal hash and size do not prove equal bytes. A mismatch counts as a miss, and the
        // Insert that follows replaces the other stream's entry.
        if (stream && it->stream != *stream)
            return nullptr;
        // A held top of 200 rows serves a request for 150, but not one for 300 or for the whole
        // picture (0).
        if (!it->complete && (rows <= 0 || it->image.height() < rows))
            return nullptr;
        // The returned pointer is good only while the mutex is held; callers copy the image before
        // unlocking.
        entries.splice(entries.begin(), entries, it);
        return &entries.front().image;
    }

    QImage Insert(const QString &key, const QByteArray *stream, QImage image, bool complete = true)
    {
        if (const auto old = index.constFind(key); old != index.constEnd()) {
            // A part never replaces a larger picture decoded meanwhile.
            if (!complete && (old.value()->complete || old.value()->image.height() >= image.height()))
                return image;
            entries.erase(old.value());
            index.remove(key);
        }
        entries.push_front(Entry{key, stream ? *stream : QByteArray(), image, complete});
        index.insert(key, entries.begin());
        // The parameter still shares the new entry's data here, so Trim sees it as in use and
        // cannot drop it, even with a budget of 0.
        Trim();
        return image;
    }
};

Cache &cache()
{
    static Cache c;
    return c;
}

// Time stamp and size are part of the key, so a changed file simply misses; the entry under its
// old key stays until Trim or Clear drops it.
QString FileKey(const QString &path)
{
    const QFileInfo info(path);
    return QStringLiteral("file:%1|%2|%3")
        .arg(info.absoluteFilePath())
        .arg(info.lastModified().toMSecsSinceEpoch())
        .arg(info.size());
}

} // namespace

namespace SkinImageCache {

QImage DecodeFile(const QString &path)
{
    return DecodeFileTop(path, 0);
}

QImage DecodeFileTop(const QString &path, int rows)
{
    const QString key = FileKey(path);
    Cache &c = cache();
    std::shared_future<QImage> prefetching;
    {
        std::lock_guard lock(c.mutex);
        c.Trim();
        if (QImage *hit = c.Find(key, nullptr, rows))
            return *hit;
        prefetching = c.pending.value(key);
        if (!prefetching.valid() && rows > 0)
            if (const auto top = c.pendingTop.constFind(key); top != c.pendingTop.constEnd() && top->first >= rows)
                prefetching = top->second;
    }
    // The wait comes after the lock is released, because the worker needs the mutex to store its
    // result before it fulfils the promise.
    if (prefetching.valid())
        return prefetching.get(); // raises what the decode raised
    bool complete = true;
    QImage image = rows > 0 ? TGraphicTools::LoadBitmap32Top(path, rows, complete) : TGraphicTools::LoadBitmap32(path);
    std::lock_guard lock(c.mutex);
    ++c.decodes;
    return c.Insert(key, nullptr, std::move(image), complete);
}

void Prefetch(const QStringList &paths)
{
    Cache &c = cache();
    for (const QString &path : paths) {
        if (!QFileInfo(path).isFile())
            continue;
        const QString key = FileKey(path);
        auto promise = std::make_shared<std::promise<QImage>>();
        {
            std::lock_guard lock(c.mutex);
            if (c.pending.contains(key))
                continue;
            if (const auto held = c.index.constFind(key); held != c.index.constEnd() && held.value()->complete)
                continue;
            c.pending.insert(key, promise->get_future().share());
        }
        QThreadPool::globalInstance()->start([path, key, promise] {
            Cache &c = cache();
            try {
                QImage image = TGraphicTools::LoadBitmap32(path);
                {
                    std::lock_guard lock(c.mutex);
                    ++c.decodes;
                    // Storing the picture and ending the pending mark under one lock leaves no
                    // moment in which another thread finds neither and decodes again. Waiters hold
                    // their own copy of the future.
                    c.Insert(key, nullptr, image);
                    c.pending.remove(key);
                }
                promise->set_value(std::move(image));
            } catch (...) {
                {
                    std::lock_guard lock(c.mutex);
                    // A failure reaches those already waiting but leaves nothing behind, so the
                    // next request tries the file again.
                    c.pending.remove(key);
                }
                promise->set_exception(std::current_exception());
            }
        });
    }
}

void PrefetchTop(const QString &path, int rows)
{
    if (rows <= 0 || !QFileInfo(path).isFile())
        return;
    Cache &c = cache();
    const QString key = FileKey(path);
    auto promise = std::make_shared<std::promise<QImage>>();
    {
        std::lock_guard lock(c.mutex);
        if (c.pending.contains(key) || c.pendingTop.contains(key) || c.Find(key, nullptr, rows))
            return;
        c.pendingTop.insert(key, {rows, promise->get_future().share()});
    }
    QThreadPool::globalInstance()->start([path, key, rows, promise] {
        Cache &c = cache();
        try {
            bool complete = true;
            QImage image = TGraphicTools::LoadBitmap32Top(path, rows, complete);
            {
                std::lock_guard lock(c.mutex);
                ++c.decodes;
                // If the full picture was stored meanwhile, Insert keeps that one and returns this
                // part, which still has the rows its waiters asked for.
                image = c.Insert(key, nullptr, std::move(image), complete);
                c.pendingTop.remove(key);
            }
            promise->set_value(std::move(image));
        } catch (...) {
            {
                std::lock_guard lock(c.mutex);
                c.pendingTop.remove(key);
            }
            promise->set_exception(std::current_exception());
        }
    });
}

QImage DecodeStream(const QByteArray &bytes)
{
    const QString key = QStringLiteral("stream:%1|%2").arg(qHash(bytes)).arg(bytes.size());
    Cache &c = cache();
    {
        std::lock_guard lock(c.mutex);
        c.Trim();
        if (QImage *hit = c.Find(key, &bytes))
            return *hit;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    // Only the decoder the first bytes name is asked (see TGraphicTools::OpenPicture).
    const QByteArray format = TGraphicTools::PictureFormat(bytes.left(32));
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(format.isEmpty());
    QImage img;
    if (!reader.read(&img))
        throw Exception(QStringLiteral("Picture stream could not be decoded"));
    // The step through RGB32 drops any transparency, so each pixel ends up opaque in the
    // premultiplied format.
    img = img.convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::lock_guard lock(c.mutex);
    ++c.decodes;
    return c.Insert(key, &bytes, std::move(img));
}

void SetBudget(std::int64_t bytes)
{
    Cache &c = cache();
    std::lock_guard lock(c.mutex);
    c.budget = std::max<std::int64_t>(0, bytes);
    c.Trim();
}

void Clear()
{
    Cache &c = cache();
    std::lock_guard lock(c.mutex);
    // Pictures held elsewhere live on through their own references, and a decode still running
    // stores its result after this.
    c.entries.clear();
    c.index.clear();
}

int DecodeCount()
{
    Cache &c = cache();
    std::lock_guard lock(c.mutex);
    // A decode that raised is not counted, while one of only the top rows is.
    return c.decodes;
}

} // namespace SkinImageCache

} // namespace pelvaro
