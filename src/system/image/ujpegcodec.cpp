#include "ujpegcodec.h"
#include "ujpegsource.h"

#include "system/uworkstop.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <sched.h>
#include <unistd.h>

// jpeglib.h first: its configuration decides which messages jerror.h names.
#include <jpeglib.h>
#include <jerror.h>

namespace pelvaro::JpegCodec {

namespace {

// The cores this process may run on.
int CodecCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// libjpeg stays silent; an error and (while decoding) any warning end the
// work through the jump: a file libjpeg has doubts about goes to the library.
struct CodecErrors
{
    jpeg_error_mgr pub{};
    std::jmp_buf jump{};
};

[[noreturn]] void CodecErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<CodecErrors *>(info->err)->jump, 1);
}

void CodecEmitMessage(j_common_ptr info, int level)
{
    if (level < 0 && info->is_decompressor)
        std::longjmp(reinterpret_cast<CodecErrors *>(info->err)->jump, 1);
}

void CodecOutputMessage(j_common_ptr)
{
}

void SetErrors(CodecErrors &errors)
{
    jpeg_std_error(&errors.pub);
    errors.pub.error_exit = CodecErrorExit;
    errors.pub.emit_message = CodecEmitMessage;
    errors.pub.output_message = CodecOutputMessage;
}

// ---- decoding --------------------------------------------------------------

// Batches of decoded rows passed from the decoding thread to the one that
// takes them, through a few buffers in turn (bounded memory).
class RowPipe
{
public:
    static constexpr int kRows = 16;

    RowPipe(size_t rowBytes, const TDecodeRows &deliver) : m_rowBytes(rowBytes), m_deliver(deliver)
    {
        // Some 8 MB of rows in hand (4 to 32 batches): either side may be held
        // up for a while (other work on its core) without stopping the other.
        const size_t batch = rowBytes * kRows;
        const int buffers = int(std::clamp<size_t>((8u << 20) / std::max<size_t>(batch, 1), 4, 32));
        for (int i = 0; i < buffers; ++i) {
            m_buffers.emplace_back(rowBytes * kRows);
            m_free.push_back(i);
        }
        try {
            m_thread = std::thread([this] { Take(); });
        } catch (const std::system_error &) {
            // no second thread: the rows are taken as they come
        }
    }

    ~RowPipe() { Finish(false); }

    // A buffer to fill with kRows rows.
    unsigned char *Acquire()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_free.empty(); });
        m_current = m_free.front();
        m_free.pop_front();
        return m_buffers[size_t(m_current)].data();
    }

    void Submit(int y, int count)
    {
        if (!m_thread.joinable()) {
            m_deliver(y, count, m_buffers[size_t(m_current)].data());
            std::lock_guard lock(m_mutex);
            m_free.push_back(m_current);
            return;
        }
        std::lock_guard lock(m_mutex);
        m_filled.push_back({m_current, y, count});
        m_changed.notify_all();
    }

    // Waits until every submitted batch was taken (or, without delivering,
    // drops what is left).
    void Finish(bool deliver)
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
            m_drop = !deliver;
            m_changed.notify_all();
        }
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    struct Filled
    {
        int buffer;
        int y;
        int count;
    };

    void Take()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return !m_filled.empty() || m_done; });
            if (m_filled.empty() || m_drop)
                return;
            const Filled f = m_filled.front();
            m_filled.pop_front();
            lock.unlock();
            m_deliver(f.y, f.count, m_buffers[size_t(f.buffer)].data());
            lock.lock();
            m_free.push_back(f.buffer);
            m_changed.notify_all();
        }
    }

    size_t m_rowBytes;
    const TDecodeRows &m_deliver;
    std::vector<std::vector<unsigned char>> m_buffers;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<int> m_free;
    std::deque<Filled> m_filled;
    int m_current = -1;
    bool m_done = false;
    bool m_drop = false;
    std::thread m_thread;
};

struct DecodeState
{
    jpeg_decompress_struct info{};
    CodecErrors errors{};
    JpegSource::TFileSource source;
    JpegSource::TScanWatch scans;
    bool created = false;
    TFrame frame;
    std::unique_ptr<RowPipe> pipe;
};

// Only plain data lives in this frame: libjpeg may jump back into it.
bool RunDecode(DecodeState &s, const TDecodeStart &start, const TDecodeRows &deliver)
{
    if (setjmp(s.errors.jump))
        return false;
    jpeg_create_decompress(&s.info);
    s.created = true;
    s.info.src = &s.source.pub;
    jpeg_read_header(&s.info, TRUE);
    if (s.info.data_precision != 8)
        return false;
    switch (s.info.jpeg_color_space) {
    case JCS_GRAYSCALE:
        s.info.out_color_space = JCS_GRAYSCALE;
        break;
    case JCS_YCbCr:
    case JCS_RGB:
        s.info.out_color_space = JCS_RGB;
        break;
    default:
        return false; // CMYK, YCCK and the unknown
    }
    s.info.dct_method = JDCT_ISLOW;
    s.info.do_fancy_upsampling = TRUE;
    s.scans.Attach(&s.info);
    jpeg_start_decompress(&s.info);
    // A component whose scan never came is no picture of the file's: it
    // would be grey.
    if (s.scans.Missing(&s.info) >= 0)
        return false;
    s.frame.width = int(s.info.output_width);
    s.frame.height = int(s.info.output_height);
    s.frame.components = s.info.output_components;
    if (!start(s.frame))
        return false;
    const size_t rowBytes = size_t(s.frame.width) * size_t(s.frame.components);
    s.pipe = std::make_unique<RowPipe>(rowBytes, deliver);
    // The calling thread's stop ends the decode between its batches of rows.
    const TWorkStop *stop = TWorkStop::Current();
    while (s.info.output_scanline < s.info.output_height) {
        if (stop && stop->Stopped())
            return false;
        const int y = int(s.info.output_scanline);
        unsigned char *buffer = s.pipe->Acquire();
        const int count = std::min(RowPipe::kRows, s.frame.height - y);
        JSAMPROW rows[RowPipe::kRows];
        for (int i = 0; i < count; ++i)
            rows[i] = buffer + size_t(i) * rowBytes;
        int got = 0;
        while (got < count)
            got += int(jpeg_read_scanlines(&s.info, rows + got, JDIMENSION(count - got)));
        s.pipe->Submit(y, count);
    }
    jpeg_finish_decompress(&s.info);
    return true;
}

// ---- encoding --------------------------------------------------------------

struct EncodeState
{
    jpeg_compress_struct info{};
    CodecErrors errors{};
    bool created = false;
    unsigned char *memory = nullptr;
    unsigned long size = 0;
    std::vector<unsigned char> buffer;
};

struct Stripe
{
    int first = 0;    // first row
    int count = 0;    // rows
    int restart = 0;  // the restart interval in blocks, 0 for none
    bool header = false; // with the markers
};

constexpr int kEncodeRows = 16;

// Only plain data lives in this frame: libjpeg may jump back into it.
bool RunEncode(EncodeState &s, int width, const Stripe &stripe, const TEncodeSettings &settings,
               const TEncodeRows &rows)
{
    if (setjmp(s.errors.jump))
        return false;
    jpeg_create_compress(&s.info);
    s.created = true;
    jpeg_mem_dest(&s.info, &s.memory, &s.size);
    s.info.image_width = JDIMENSION(width);
    s.info.image_height = JDIMENSION(stripe.count);
    s.info.input_components = settings.components;
    s.info.in_color_space = settings.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&s.info);
    jpeg_set_quality(&s.info, std::clamp(settings.quality, 1, 100), TRUE);
    s.info.dct_method = settings.fastDct ? JDCT_IFAST : JDCT_ISLOW;
    s.info.optimize_coding = FALSE;
    s.info.write_JFIF_header = FALSE;
    s.info.write_Adobe_marker = FALSE;
    if (settings.components == 3) {
        s.info.comp_info[0].h_samp_factor = settings.hSampling;
        s.info.comp_info[0].v_samp_factor = settings.vSampling;
        for (int c = 1; c < 3; ++c)
            s.info.comp_info[c].h_samp_factor = s.info.comp_info[c].v_samp_factor = 1;
    }
    s.info.restart_interval = static_cast<unsigned int>(stripe.restart);
    jpeg_start_compress(&s.info, TRUE);
    if (stripe.header) {
        for (const TMarker &m : settings.markers)
            jpeg_write_marker(&s.info, m.code, reinterpret_cast<const JOCTET *>(m.data.constData()),
                              static_cast<unsigned int>(m.data.size()));
    }
    const size_t rowBytes = size_t(width) * size_t(settings.components);
    while (s.info.next_scanline < s.info.image_height) {
        const int y = int(s.info.next_scanline);
        const int count = std::min(kEncodeRows, stripe.count - y);
        rows(stripe.first + y, count, s.buffer.data());
        JSAMPROW pointers[kEncodeRows];
        for (int i = 0; i < count; ++i)
            pointers[i] = s.buffer.data() + size_t(i) * rowBytes;
        int done = 0;
        while (done < count)
            done += int(jpeg_write_scanlines(&s.info, pointers + done, JDIMENSION(count - done)));
    }
    jpeg_finish_compress(&s.info);
    return true;
}

QByteArray EncodeStripe(int width, const Stripe &stripe, const TEncodeSettings &settings, const TEncodeRows &rows)
{
    EncodeState s;
    SetErrors(s.errors);
    s.info.err = &s.errors.pub;
    s.buffer.resize(size_t(width) * size_t(settings.components) * kEncodeRows);
    const bool ok = RunEncode(s, width, stripe, settings, rows);
    QByteArray out;
    if (ok && s.memory)
        out = QByteArray(reinterpret_cast<const char *>(s.memory), qsizetype(s.size));
    if (s.created)
        jpeg_destroy_compress(&s.info);
    std::free(s.memory);
    return out;
}

unsigned Be16(const QByteArray &b, qsizetype at)
{
    return (unsigned(uchar(b[at])) << 8) | uchar(b[at + 1]);
}

// Where the segment of the marker (the first of code's kind) starts, or -1;
// start of scan ends the search.
qsizetype FindSegment(const QByteArray &file, int code)
{
    qsizetype at = 2;
    while (at + 4 <= file.size() && uchar(file[at]) == 0xFF) {
        const int marker = uchar(file[at + 1]);
        if (marker == code)
            return at;
        if (marker == 0xDA)
            return -1;
        at += 2 + Be16(file, at + 2);
    }
    return -1;
}

// The coded data of the file's one scan: after the scan's header, before the
// end marker.
QByteArray ScanData(const QByteArray &file)
{
    const qsizetype sos = FindSegment(file, 0xDA);
    if (sos < 0 || file.size() < 2 || uchar(file[file.size() - 1]) != 0xD9)
        return {};
    const qsizetype from = sos + 2 + Be16(file, sos + 2);
    return file.mid(from, file.size() - 2 - from);
}

} // namespace

bool Decode(int fd, const TDecodeStart &start, const TDecodeRows &deliver)
{
    DecodeState s;
    SetErrors(s.errors);
    s.info.err = &s.errors.pub;
    // The file's end is a warning, and so the end of the decode.
    JpegSource::Init(s.source, fd, 256 * 1024);
    const bool ok = RunDecode(s, start, deliver);
    if (s.pipe)
        s.pipe->Finish(ok);
    if (s.created)
        jpeg_destroy_decompress(&s.info);
    return ok;
}

QByteArray Encode(int width, int height, const TEncodeSettings &settings, const TEncodeRows &rows)
{
    if (width <= 0 || height <= 0 || (settings.components != 1 && settings.components != 3))
        return {};
    const int h = settings.components == 3 ? std::clamp(settings.hSampling, 1, 4) : 1;
    const int v = settings.components == 3 ? std::clamp(settings.vSampling, 1, 4) : 1;
    TEncodeSettings used = settings;
    used.hSampling = h;
    used.vSampling = v;
    const int blockRows = (height + 8 * v - 1) / (8 * v);
    const int blocksPerRow = (width + 8 * h - 1) / (8 * h);
    // A restart interval counts at most 65535 blocks.
    const int maxBlockRows = std::max(1, 65535 / blocksPerRow);
    int stripes = settings.stripes;
    if (stripes <= 0) {
        // Stripes of at least half a million pixels (below that the threads
        // cost more than they bring), a few for each core, taken in turn: a
        // core busy with other work leaves its stripes to the others.
        constexpr long long kMinStripePixels = 512 * 1024;
        stripes = int(std::clamp<long long>(static_cast<long long>(width) * height / kMinStripePixels, 1,
                                            3LL * CodecCores()));
    }
    stripes = std::clamp(stripes, 1, blockRows);
    if (stripes == 1)
        return EncodeStripe(width, Stripe{0, height, 0, true}, used, rows);
    int perStripe = std::min((blockRows + stripes - 1) / stripes, maxBlockRows);
    stripes = (blockRows + perStripe - 1) / perStripe;
    if (stripes == 1)
        return EncodeStripe(width, Stripe{0, height, 0, true}, used, rows);
    const int stripeRows = perStripe * 8 * v;
    std::vector<QByteArray> parts(static_cast<size_t>(stripes));
    const auto job = [&](int i) {
        Stripe s;
        s.first = i * stripeRows;
        s.count = std::min(stripeRows, height - s.first);
        s.restart = perStripe * blocksPerRow;
        s.header = i == 0;
        parts[size_t(i)] = EncodeStripe(width, s, used, rows);
    };
    // As many threads as cores; each takes the next stripe left.
    const int threads = std::min(stripes, std::max(1, settings.stripes > 0 ? stripes : CodecCores()));
    std::mutex next;
    int taken = 0;
    // The calling thread's stop: no stripe begins after it (the file is then none).
    const TWorkStop *stop = TWorkStop::Current();
    bool stopped = false;
    const auto worker = [&] {
        for (;;) {
            int i = 0;
            {
                std::lock_guard lock(next);
                if (taken == stripes || stopped)
                    return;
                if (stop && stop->Stopped()) {
                    stopped = true;
                    return;
                }
                i = taken++;
            }
            job(i);
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) {
        try {
            pool.emplace_back(worker);
        } catch (const std::system_error &) {
            break;
        }
    }
    worker();
    for (std::thread &t : pool)
        t.join();
    if (stopped)
        return {};

    // The first stripe with its headers says the whole height; the others'
    // coded data follows it, each after the next restart marker.
    QByteArray file = parts[0];
    const qsizetype sof = FindSegment(file, 0xC0);
    if (sof < 0 || file.size() < 4 || uchar(file[file.size() - 1]) != 0xD9)
        return {};
    file[sof + 5] = char(uchar(height >> 8));
    file[sof + 6] = char(uchar(height & 0xFF));
    file.chop(2);
    for (int i = 1; i < stripes; ++i) {
        const QByteArray data = ScanData(parts[size_t(i)]);
        if (data.isEmpty())
            return {};
        file.append(char(0xFF));
        file.append(char(0xD0 + ((i - 1) & 7)));
        file.append(data);
    }
    file.append(char(0xFF));
    file.append(char(0xD9));
    return file;
}

QList<TMarker> LeadingMarkers(const QByteArray &file)
{
    QList<TMarker> markers;
    if (file.size() < 2 || uchar(file[0]) != 0xFF || uchar(file[1]) != 0xD8)
        return markers;
    qsizetype at = 2;
    while (at + 4 <= file.size() && uchar(file[at]) == 0xFF) {
        const int code = uchar(file[at + 1]);
        if (!((code >= 0xE0 && code <= 0xEF) || code == 0xFE))
            break;
        const qsizetype length = Be16(file, at + 2);
        if (length < 2 || at + 2 + length > file.size())
            break;
        markers.append({code, file.mid(at + 4, length - 2)});
        at += 2 + length;
    }
    return markers;
}

QList<QByteArray> SegmentNames(const QByteArray &file)
{
    QList<QByteArray> names;
    const auto name = [](int code) -> QByteArray {
        if (code == 0xD8)
            return "SOI";
        if (code == 0xD9)
            return "EOI";
        if (code >= 0xD0 && code <= 0xD7)
            return "RST" + QByteArray::number(code - 0xD0);
        if (code >= 0xE0 && code <= 0xEF)
            return "APP" + QByteArray::number(code - 0xE0);
        if (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC)
            return "SOF" + QByteArray::number(code - 0xC0);
        switch (code) {
        case 0xC4: return "DHT";
        case 0xDB: return "DQT";
        case 0xDD: return "DRI";
        case 0xDA: return "SOS";
        case 0xFE: return "COM";
        default: return "0x" + QByteArray::number(code, 16);
        }
    };
    qsizetype at = 0;
    bool inScan = false;
    while (at + 1 < file.size()) {
        if (uchar(file[at]) != 0xFF) {
            if (!inScan)
                break;
            ++at;
            continue;
        }
        const int code = uchar(file[at + 1]);
        if (inScan && (code == 0x00 || code == 0xFF)) {
            at += code == 0x00 ? 2 : 1;
            continue;
        }
        names.append(name(code));
        if (code == 0xD8 || code == 0xD9 || (code >= 0xD0 && code <= 0xD7)) {
            at += 2;
            continue;
        }
        if (at + 4 > file.size())
            break;
        inScan = code == 0xDA;
        at += 2 + Be16(file, at + 2);
    }
    return names;
}

} // namespace pelvaro::JpegCodec
