// The readers of customer files on entries that are no regular files: a FIFO (or a
// link to one) on a medium must be refused at once, never waited on for ever.

#include "exifjpeg.h"
#include "business/imaging/uexplorerexifcache.h"
#include "gui/explorer/uexplorerfilemodel.h"
#include "gui/explorer/uimagethumbnailer.h"
#include "gui/explorer/uthumbnailloader.h"
#include "support/testsupport.h"
#include "system/image/uexiflibrary.h"

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tst_customerfiles {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// Runs the call on a thread of its own. When it has not returned within the
// time, the FIFO gets a writer that closes at once (the reader then sees its end),
// so a reader that blocked fails the test instead of hanging it.
bool FinishesWithoutWaiting(const std::function<void()> &call, const QString &fifo)
{
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread worker([&] {
        try {
            call();
        } catch (...) {
        }
        done.set_value();
    });
    const bool quick = finished.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    while (finished.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    worker.join();
    return quick;
}

TEST(CustomerFiles, EveryReaderRefusesAFifoWithoutBlocking)
{
    ScratchDir dir;
    const QString fifo = dir.path() + QStringLiteral("/IMG_0001.JPG");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = dir.path() + QStringLiteral("/IMG_0002.jpg");
    ASSERT_TRUE(QFile::link(fifo, link));
    // A good picture beside them: the model lists only it.
    dir.write(QStringLiteral("IMG_0003.jpg"), PlainJpeg(64, 48, QColor(10, 120, 30)));

    struct Case
    {
        const char *name;
        std::function<void(const QString &)> call;
        bool raises; // false: answers "nothing" instead
    };
    const Case cases[] = {
        {"MakeThumbFromFile", [](const QString &p) {
             QImage bitmap;
             int w = 0, h = 0;
             TImageThumbnailer::MakeThumbFromFile(p, &bitmap, 90, 90, false, Qt::gray, false, true, false, w, h);
         }, true},
        {"MakeThumbFromFile with the EXIF thumbnail", [](const QString &p) {
             QImage bitmap;
             int w = 0, h = 0;
             TImageThumbnailer::MakeThumbFromFile(p, &bitmap, 90, 90, false, Qt::gray, false, true, true, w, h);
         }, true},
        {"LoadPicture", [](const QString &p) {
             QSize full;
             TImageThumbnailer::LoadPicture(p, 90, 90, full);
         }, true},
        {"ReadExifThumbnail", [](const QString &p) {
             QStringList tags;
             TImageThumbnailer::ReadExifThumbnail(p, tags);
         }, true},
        {"LoadThumbnail", [](const QString &p) { TThumbnailLoader::LoadThumbnail(p, QSize(130, 130)); }, true},
        {"ReadDateTimeOriginal", [](const QString &p) { ExifLibrary::ReadDateTimeOriginal(p); }, true},
        {"GetItem", [](const QString &p) {
             TExplorerExifCache cache;
             TExplorerExifCacheItem *item = cache.GetItem(p, true);
             if (!item || item->Date.isValid())
                 throw std::runtime_error("no item, or a date from nothing");
         }, false},
    };
    for (const QString &target : {fifo, link}) {
        for (const Case &c : cases) {
            bool raised = false;
            const bool quick = FinishesWithoutWaiting(
                [&] {
                    try {
                        c.call(target);
                    } catch (const std::exception &) {
                        raised = true;
                    }
                },
                fifo);
            EXPECT_TRUE(quick) << c.name << " waited on " << target.toStdString();
            EXPECT_EQ(raised, c.raises) << c.name << " on " << target.toStdString();
        }
    }

    // The file list's size marks read the same way; the FIFO is not even listed.
    TExplorerFileModel model;
    model.SetFolder(dir.path());
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.ImageSize(0), QSize(64, 48));
}

} // namespace

}  // namespace tst_customerfiles
