// The batch of file calls a load hands to the kernel at once: every call gives
// what it gives when made on its own, also where more calls are queued than
// the ring holds, and with the ring switched off.

#include "../plugincommonsupport.h"

#include "plugin/common/projekt/upluginprojektfilebatch.h"
#include "plugin/common/projekt/upluginprojektfiles.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tst_pluginprojektfilebatch {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// The descriptors the process has open.
int OpenDescriptors()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System).size());
}

struct Outcome
{
    int open;
    int read;
    std::string bytes;
    bool operator==(const Outcome &) const = default;
};

// Opens each name in the folder, reads up to 8 bytes of each file that
// opened, then closes them: two runs and the closes at the batch's end.
std::vector<Outcome> OpenReadClose(int folder, const std::vector<std::string> &names)
{
    std::vector<Outcome> out(names.size(), Outcome{0, 0, std::string(8, '\0')});
    TPluginProjektFileBatch batch;
    for (size_t i = 0; i < names.size(); ++i)
        batch.Open(folder, names[i].c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, &out[i].open);
    batch.Run();
    for (Outcome &o : out)
        if (o.open >= 0)
            batch.Read(o.open, o.bytes.data(), 8, &o.read);
    batch.Run();
    for (Outcome &o : out)
        if (o.open >= 0) {
            batch.Close(o.open);
            o.open = 0; // the number itself may differ
        }
    return out;
}

} // namespace

TEST(PluginProjektFileBatch, CallsGiveWhatTheyGiveOneByOne)
{
    ScratchDir dir;
    dir.write("kurz.txt", "abc");
    dir.write("lang.txt", "0123456789abcdef");
    dir.write("leer.txt", QByteArray());
    ASSERT_TRUE(QDir().mkpath(dir.file("ordner")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file("rohr")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(dir.file("kurz.txt"), dir.file("verweis")));
    // More calls than the ring holds at once.
    std::vector<std::string> names;
    for (int round = 0; round < 30; ++round)
        for (const char *name : {"kurz.txt", "lang.txt", "leer.txt", "ordner", "rohr", "verweis", "fehlt"})
            names.emplace_back(name);
    const int folder = ::open(QFile::encodeName(dir.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    const auto closeFolder = qScopeGuard([folder] { ::close(folder); });
    const auto enable = qScopeGuard([] { TPluginProjektFileBatch::SetEnabled(true); });

    TPluginProjektFileBatch::SetEnabled(true);
    TPluginProjektFileBatch().Run(); // the thread's ring, kept for good, set up
    const int before = OpenDescriptors();
    const std::vector<Outcome> batched = OpenReadClose(folder, names);
    EXPECT_EQ(OpenDescriptors(), before);
    TPluginProjektFileBatch::SetEnabled(false);
    EXPECT_FALSE(TPluginProjektFileBatch().Available());
    const std::vector<Outcome> direct = OpenReadClose(folder, names);
    EXPECT_EQ(OpenDescriptors(), before);

    ASSERT_EQ(batched.size(), direct.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(batched[i].open, direct[i].open) << names[i];
        EXPECT_EQ(batched[i].read, direct[i].read) << names[i];
        EXPECT_EQ(batched[i].bytes, direct[i].bytes) << names[i];
    }
    const auto expect = [&](size_t i, int open, int read, const char *bytes) {
        EXPECT_EQ(direct[i].open, open) << names[i];
        EXPECT_EQ(direct[i].read, read) << names[i];
        EXPECT_EQ(direct[i].bytes, std::string(bytes, 8)) << names[i];
    };
    const char none[8] = {};
    expect(0, 0, 3, "abc\0\0\0\0\0");
    expect(1, 0, 8, "01234567");
    expect(2, 0, 0, none);
    expect(3, 0, -EISDIR, none);
    expect(4, 0, 0, none); // a pipe without writer: its end at once
    expect(5, 0, 3, "abc\0\0\0\0\0");
    expect(6, -ENOENT, 0, none);
}

// A saved project's flushes and the removal of its old content: each flush and
// removal gives what it gives made on its own; a link goes as a link.
TEST(PluginProjektFileBatch, FlushesAndRemovalsGiveWhatTheyGiveOneByOne)
{
    const auto enable = qScopeGuard([] { TPluginProjektFileBatch::SetEnabled(true); });
    const std::vector<std::string> names{"bild.jpg", "00.xml", "ordner", "verweis", "fehlt"};
    std::vector<int> results[2];
    for (const bool ring : {true, false}) {
        TPluginProjektFileBatch::SetEnabled(ring);
        ScratchDir dir;
        dir.write("bild.jpg", "jpeg");
        dir.write("00.xml", "<pagelayout/>");
        dir.write("ziel.txt", "bleibt");
        ASSERT_TRUE(QDir().mkpath(dir.file("ordner")));
        ASSERT_TRUE(QFile::link(dir.file("ziel.txt"), dir.file("verweis")));
        const int folder = ::open(QFile::encodeName(dir.path()).constData(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        std::vector<int> &result = results[ring ? 0 : 1];
        result.assign(names.size() + 1, 1);
        {
            TPluginProjektFileBatch batch;
            const int fd = ::openat(folder, "bild.jpg", O_RDONLY | O_CLOEXEC);
            batch.Flush(fd, &result.back());
            batch.Run();
            ::close(fd);
            for (size_t i = 0; i < names.size(); ++i)
                batch.Remove(folder, names[i].c_str(), &result[i]);
            batch.Run();
        }
        ::close(folder);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name),
                  (QStringList{"ordner", "ziel.txt"}));
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[1], (std::vector<int>{0, 0, -EISDIR, 0, -ENOENT, 0}));
}

// The old content of a saved project goes whole, a sub-folder with it, and a
// link in it goes without what it points to.
TEST(PluginProjektFileBatch, RemoveFolderDeletesTheContentNotWhatLinksPointTo)
{
    ScratchDir dir;
    dir.write("alt/00.xml", "<pagelayout/>");
    dir.write("alt/bild.jpg", "jpeg");
    dir.write("alt/unter/01.xml", "<pagelayout/>");
    dir.write("draussen.jpg", "bleibt");
    ASSERT_TRUE(QFile::link(dir.file("draussen.jpg"), dir.file("alt/verweis.jpg")));
    ASSERT_EQ(::link(QFile::encodeName(dir.file("draussen.jpg")).constData(),
                     QFile::encodeName(dir.file("alt/zweiter_name.jpg")).constData()),
              0);
    EXPECT_TRUE(PluginProjektFiles::RemoveFolder(dir.file("alt")));
    EXPECT_FALSE(QFileInfo::exists(dir.file("alt")));
    QFile kept(dir.file("draussen.jpg"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("bleibt"));
    // Outside the station's own folders nothing is deleted.
    EXPECT_FALSE(PluginProjektFiles::RemoveFolder(QStringLiteral("/usr/share")));
}

} // namespace tst_pluginprojektfilebatch
