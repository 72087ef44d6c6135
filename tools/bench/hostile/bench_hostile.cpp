// Hostile inputs against the station's readers: each must end in a clear error (or,
// for the many-frame GIF, the first frame's size) within bounded time and memory.
// Every input runs in a child process of its own, so the table shows that input's
// wall time and peak resident memory (the "baseline" row is the child doing nothing).
//
//   build/tools/bench/hostile/bench_hostile            (prints a markdown table)
#include "business/settings/usettings.h"
#include "gui/skin/uskinlayout.h"
#include "system/files/uziparchive.h"
#include "system/image/uexiflibrary.h"
#include "system/image/uimagelibrary.h"
#include "system/image/uimageresolutionreader.h"
#include "system/net/uhttpclient.h"
#include "system/uexception.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <pugixml.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace pelvaro;

namespace {

// A small HTTP server on 127.0.0.1 with three hostile answers:
// /endless (200, no length, bytes for ever), /trickle (one byte a second),
// /huge (a declared Content-Length of 2 GiB, then bytes for ever).
class HostileServer
{
public:
    // The address leaves the port at 0, so the kernel picks a free one and getsockname reads it
    // back. The socket already listens before the thread starts, so a client can connect as soon
    // as the constructor returns.
    HostileServer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::listen(m_listen, 16);
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    // The order matters: the flag is set first, then shutdown wakes the thread blocked in accept4,
    // which close alone would not do on Linux, and only then can join return.
    ~HostileServer()
    {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_thread.join();
    }
    QString Url(const char *path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }

private:
    // Each connection gets a detached thread, since an answer may go on without end and would
    // otherwise keep the next client waiting. A failing accept4 ends the loop, which is how the
    // destructor stops it.
    void serve()
    {
        while (!m_stop) {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            std::thread([fd] { answer(fd); }).detach();
        }
    }
    // Static and given only the descriptor, so a detached thread never touches the server object
    // and may outlive it. A path other than /huge and /trickle gets the endless answer.
    static void answer(int fd)
    {
        char request[4096];
        const ssize_t n = ::recv(fd, request, sizeof request - 1, 0);
        if (n <= 0) {
            ::close(fd);
            return;
        }
        // recv was given one byte less than the buffer holds, so n is at most 4095 and the
        // terminator fits.
        request[n] = 0;
        const std::string line(request, strnlen(request, sizeof request));
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n";
        const bool trickle = line.find("GET /trickle") == 0;
        if (line.find("GET /huge") == 0)
            head += "Content-Length: 2147483648\r\n";
        head += "\r\n";
        ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
        static const std::string block(64 * 1024, 'x');
        for (;;) {
            // The loop ends only when sending fails, normally because the client has closed the
            // connection. MSG_NOSIGNAL turns that into an error return; a SIGPIPE would kill the
            // parent and with it the whole run.
            const ssize_t sent = trickle ? ::send(fd, "x", 1, MSG_NOSIGNAL)
                                         : ::send(fd, block.data(), block.size(), MSG_NOSIGNAL);
            if (sent <= 0)
                break;
            if (trickle)
                ::sleep(1);
        }
        ::close(fd);
    }

    int m_listen = -1;
    int m_port = 0;
    // Atomic because the destructor writes it while the accept thread reads it.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A failed open or a short write ends the bench at once, so that a row is not measured on a
// truncated fixture.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A GIF with a big logical screen and many 1x1 frames (15 bytes each).
QByteArray manyFrameGif(int width, int height, int frames)
{
    QByteArray g("GIF89a");
    // GIF stores numbers low byte first: 4000 is 0x0FA0 and becomes A0 0F.
    auto u16 = [&](int v) { g.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    u16(width);
    u16(height);
    g.append(char(0x80)).append('\0').append('\0'); // global colour table of 2 entries
    // The explicit length is needed because the zero bytes would otherwise end the string at once.
    // The two colours are black and white.
    g.append(QByteArray("\0\0\0\xFF\xFF\xFF", 6));
    for (int i = 0; i < frames; ++i) {
        g.append(',');
        // The frames fill the screen row by row: with a width of 4000, frame 4001 lands at x = 1,
        // y = 1. The remainders keep each position inside the logical screen.
        u16(i % width);
        u16((i / width) % height);
        u16(1);
        u16(1);
        // No local colour table and no interlacing. The two data bytes that follow pack the codes
        // from the low bits up: 4 + (0 << 3) + (5 << 6) = 0x144, stored as 44 01.
        g.append('\0');
        // LZW, minimum code size 2: clear (4), pixel 0, end (5) in 3-bit codes
        g.append('\x02').append('\x02').append(char(0x44)).append(char(0x01)).append('\0');
    }
    g.append(';');
    return g;
}

// A little-endian TIFF of 1x1 pixel images whose IFDs form one long chain.
QByteArray manyIfdTiff(int ifds)
{
    QByteArray t("II*\0", 4);
    auto u16 = [&](QByteArray &b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto u32 = [&](QByteArray &b, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    };
    u32(t, 8);
    constexpr int kEntries = 8;
    // An entry count, eight entries of 12 bytes and the offset of the next IFD: 2 + 96 + 4 = 102
    // bytes. The offsets below rely on this, so kEntries must equal the number of entry() calls.
    constexpr int kIfdSize = 2 + kEntries * 12 + 4;
    const quint32 pixel = 8 + quint32(ifds) * kIfdSize; // one shared pixel byte at the end
    for (int i = 0; i < ifds; ++i) {
        const quint32 here = 8 + quint32(i) * kIfdSize;
        u16(t, kEntries);
        // The count is 1 each time, so the value sits in the entry itself instead of behind an
        // offset. Writing a 16-bit value as 32 bits works because little-endian order puts its two
        // bytes first. TIFF wants the tags in ascending order.
        auto entry = [&](quint16 tag, quint16 type, quint32 value) {
            u16(t, tag);
            u16(t, type);
            u32(t, 1);
            u32(t, value);
        };
        entry(256, 4, 1);      // ImageWidth
        entry(257, 4, 1);      // ImageLength
        entry(258, 3, 8);      // BitsPerSample
        entry(259, 3, 1);      // no compression
        entry(262, 3, 1);      // black is zero
        entry(273, 4, pixel);  // StripOffsets
        entry(278, 4, 1);      // RowsPerStrip
        entry(279, 4, 1);      // StripByteCounts
        // Links to the IFD that directly follows; 0 ends the chain. With two IFDs the first, at 8,
        // points to 110, the second holds 0, and the shared pixel lies at 212.
        u32(t, i + 1 < ifds ? here + kIfdSize : 0);
    }
    t.append('\x80');
    return t;
}

// The result has no content between the tags: a depth of 2 with <a> gives <a><a></a></a>, and a
// depth of 0 gives an empty array.
QByteArray nested(const char *open, const char *close, int depth)
{
    QByteArray x;
    for (int i = 0; i < depth; ++i)
        x += open;
    for (int i = 0; i < depth; ++i)
        x += close;
    return x;
}

// The function runs in the forked child, so changes it makes to memory are lost to the parent;
// only its text comes back, through the pipe.
struct Row
{
    const char *input;
    const char *through;
    std::function<QString()> run; // returns what happened; an exception is the clear error
};

// Line breaks would split the table row. Text over 90 characters is cut to 87 plus three dots,
// which also keeps the child's single write well within what a pipe takes without blocking.
QString oneLine(QString s)
{
    s.replace(u'\n', u' ').replace(u'\r', u' ');
    return s.size() > 90 ? s.left(87) + QStringLiteral("...") : s;
}

// Runs the row in a child; reports its result, wall time and peak resident memory.
void measure(const Row &row)
{
    int pipeFd[2];
    if (::pipe(pipeFd) != 0)
        return;
    const auto start = std::chrono::steady_clock::now();
    // Only the calling thread exists in the child. The HTTP server's threads go on in the parent
    // and answer the child over the loopback address.
    const pid_t pid = ::fork();
    // The child has to leave through _exit. Returning would run main's destructors and delete the
    // fixtures the later rows need, and a plain exit would print the inherited stdout buffer a
    // second time.
    if (pid == 0) {
        ::close(pipeFd[0]);
        ::alarm(60); // a hang shows as "killed"
        QString result;
        try {
            result = QStringLiteral("no error: ") + row.run();
        } catch (const std::exception &e) {
            result = QStringLiteral("error: ") + ExceptionMessage(e);
        }
        const QByteArray bytes = oneLine(result).toUtf8();
        (void)::write(pipeFd[1], bytes.constData(), bytes.size());
        ::_exit(0);
    }
    ::close(pipeFd[1]);
    QByteArray out;
    char buf[512];
    ssize_t n;
    // Reads until the child's end of the pipe is closed. The parent had to close its own write end
    // first, or this loop would never see the end.
    while ((n = ::read(pipeFd[0], buf, sizeof buf)) > 0)
        out.append(buf, n);
    ::close(pipeFd[0]);
    int status = 0;
    // wait4 fills in the usage of this one child, whereas RUSAGE_CHILDREN would give the highest
    // peak of all children so far. Linux reports ru_maxrss in KiB, hence the division by 1024 for
    // MiB.
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // A signal replaces whatever the child had written. The alarm after 60 seconds shows as signal
    // 14.
    if (WIFSIGNALED(status))
        out = "killed by signal " + QByteArray::number(WTERMSIG(status));
    std::printf("| %s | %s | %s | %.0f | %.1f |\n", row.input, row.through, out.constData(), ms,
                usage.ru_maxrss / 1024.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Done before the first fork, so the children inherit the prepared library and the baseline
    // row includes its memory.
    InitImageLibrary();
    QTemporaryDir dir;
    const QString root = dir.path();
    HostileServer server;

    // Fixtures, made before any child runs.
    const QString sparse = root + "/zeros";
    {
        QFile f(sparse);
        f.open(QIODevice::WriteOnly);
        // Growing the file without writing gives 1 GiB that reads as zeros and, where the file
        // system supports sparse files, takes hardly any disk space. The inner block closes it
        // before the zip writer reads it.
        f.resize(1024LL * 1024 * 1024);
    }
    const QString bomb = root + "/bomb.zip";
    {
        TZipWriter w(bomb, QStringLiteral("pw"), false);
        w.AddFile(QStringLiteral("config.xml"), sparse);
        w.Commit();
        QFile::remove(sparse);
    }
    const QString plain = root + "/plain.zip";
    {
        TZipWriter w(plain, QString(), false);
        w.AddBytes(QStringLiteral("config.xml"), "<config/>");
        w.Commit();
    }
    // Nothing ever opens this FIFO for writing, so a plain blocking open for reading would wait
    // for ever.
    const QString fifo = root + "/photo.jpg";
    ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
    // The device reports a size of 0 yet delivers zeros without end, so a check of the file size
    // alone would not stop a reader.
    const QString zeroLink = root + "/zero.jpg";
    QFile::link(QStringLiteral("/dev/zero"), zeroLink);
    const QString gif = root + "/frames.gif";
    // Only 2,100,020 bytes on disk, but a reader that kept each frame at screen size with 4 bytes
    // per pixel would need 64 MB for each of them.
    writeFile(gif, manyFrameGif(4000, 4000, 140000));
    const QString tiff = root + "/chain.tif";
    // 110,000 IFDs of 102 bytes plus the 8-byte header and the pixel make 11,220,009 bytes; the
    // 90,000 of the smaller file make 9,180,009.
    writeFile(tiff, manyIfdTiff(110000));
    const QString smallTiff = root + "/chain-small.tif"; // below the EXIF route's 10 MB
    writeFile(smallTiff, manyIfdTiff(90000));
    const QString layout = root + "/deep.xml";
    writeFile(layout, "<skin>" + nested("<g>", "</g>", 20000) + "</skin>");
    const QByteArray deepXml = "<config>" + nested("<a>", "</a>", 10000) + "</config>";

    std::printf("Fixtures: zip bomb %lld bytes (1 GiB expanded), GIF %lld bytes, TIFF %lld bytes\n\n",
                static_cast<long long>(QFile(bomb).size()), static_cast<long long>(QFile(gif).size()),
                static_cast<long long>(QFile(tiff).size()));
    std::printf("| input | through | result | ms | peak MiB |\n|---|---|---|---:|---:|\n");

    // Returns a function for the table instead of reading at once, so the work happens in the
    // child. The path is captured by copy because the parameter is gone by then.
    auto readSize = [](const QString &path) {
        return [path] {
            TImageResolutionReader r;
            r.Read(path);
            return QStringLiteral("%1x%2").arg(r.Width()).arg(r.Height());
        };
    };
    auto decode = [](const QString &path) {
        return [path] {
            const auto image = ImageLibrary::TDecodedImage::Read(path);
            return QStringLiteral("%1x%2").arg(image.Width()).arg(image.Height());
        };
    };
    const std::vector<Row> rows = {
        {"baseline", "nothing", [] { return QString(); }},
        {"zip bomb (1 GiB in 1 MB)", "settings zip limits", [&] {
             TZipArchive zip(bomb, QStringLiteral("pw"), TSettings::ZipLimits());
             return QString::number(zip.Read(QStringLiteral("config.xml")).size());
         }},
        {"unencrypted entry", "settings zip, password expected", [&] {
             TZipArchive zip(plain, QStringLiteral("pw"), TSettings::ZipLimits());
             return QString::fromUtf8(zip.Read(QStringLiteral("config.xml")));
         }},
        {"endless reply", "THttpClient::Get", [&] {
             THttpClient c;
             return QString::number(c.Get(server.Url("/endless")).size());
         }},
        {"trickling reply (1 B/s)", "THttpClient::Get, deadline 1 s", [&] {
             THttpClient c;
             // A byte arrives each second, so a limit on idle time alone might never expire; the
             // deadline has to cover the whole request.
             c.Deadline = 1000;
             return QString::number(c.Get(server.Url("/trickle")).size());
         }},
        {"2 GiB declared download", "THttpClient::GetToFile", [&] {
             THttpClient c;
             c.GetToFile(server.Url("/huge"), root + "/huge.bin");
             return QStringLiteral("written");
         }},
        {"endless download, no length", "THttpClient::GetToFile (1 GiB cap)", [&] {
             THttpClient c;
             c.GetToFile(server.Url("/endless"), root + "/endless.bin");
             return QStringLiteral("written");
         }},
        {"FIFO named .jpg", "TImageResolutionReader", readSize(fifo)},
        {"link to /dev/zero", "TImageResolutionReader", readSize(zeroLink)},
        {"GIF, 140,000 frames", "TImageResolutionReader", readSize(gif)},
        {"TIFF, 110,000 IFDs", "TImageResolutionReader (EXIF pass)", readSize(tiff)},
        {"TIFF, 90,000 IFDs", "TImageResolutionReader (header read)", readSize(smallTiff)},
        {"GIF, 140,000 frames", "TDecodedImage::Read", decode(gif)},
        {"TIFF, 110,000 IFDs", "TDecodedImage::Read", decode(tiff)},
        {"TIFF, 110,000 IFDs", "ExifLibrary::ReadDateTimeOriginal", [&] {
             return QStringLiteral("'%1'").arg(ExifLibrary::ReadDateTimeOriginal(tiff));
         }},
        {"layout nested 20,000 deep", "TSkinLayoutReader", [&] {
             TSkinLayoutReader::ReadFile(layout);
             return QStringLiteral("read");
         }},
        {"settings XML nested 10,000 deep", "TSettings::ParseDocument", [&] {
             pugi::xml_document doc;
             TSettings::ParseDocument(doc, deepXml);
             return QStringLiteral("parsed");
         }},
    };
    // The rows run one after another, as measure() returns only once its child has ended, so the
    // children do not compete with each other.
    for (const Row &row : rows)
        measure(row);
    return 0;
}
