#include "ujpegfile.h"
#include "ujpegsource.h"

#include "system/uexception.h"
#include "system/uworkstop.h"
#include "uimagelibrary.h"

#include <QImage>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <algorithm>
#include <limits>
#include <memory>

#include <unistd.h>

// jpeglib.h first: its configuration decides which messages jerror.h names.
#include <jpeglib.h>
#include <jerror.h>

namespace pelvaro::JpegFile {

namespace {

// libjpeg's messages stay silent; an error ends the read through the jump, and
// while the picture data is decoded a warning that means data is missing or
// damaged ends it too (libjpeg itself would go on and fill in the rest).
struct JpegFileErrors
{
    jpeg_error_mgr pub{};
    std::jmp_buf jump{};
    bool readingData = false;
    bool damaged = false;
    char text[JMSG_LENGTH_MAX] = {};
};

bool IsDataDamage(int code)
{
    switch (code) {
    case JWRN_HIT_MARKER: // a marker, or the file's end, inside a scan's data
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC: // restart markers out of order: data lost between them
        return true;
    default:
        return false;
    }
}

[[noreturn]] void JpegFileErrorExit(j_common_ptr info)
{
    auto *errors = reinterpret_cast<JpegFileErrors *>(info->err);
    (*info->err->format_message)(info, errors->text);
    std::longjmp(errors->jump, 1);
}

void JpegFileEmitMessage(j_common_ptr info, int level)
{
    if (level >= 0)
        return; // trace output
    auto *errors = reinterpret_cast<JpegFileErrors *>(info->err);
    ++info->err->num_warnings;
    if (errors->readingData && IsDataDamage(info->err->msg_code)) {
        (*info->err->format_message)(info, errors->text);
        errors->damaged = true;
        std::longjmp(errors->jump, 1);
    }
}

void JpegFileOutputMessage(j_common_ptr)
{
}

// One read: the decompressor, its messages and its source, kept on the heap so
// that nothing the jump returns to lives in a register.
struct JpegFileRead
{
    jpeg_decompress_struct info{};
    JpegFileErrors errors;
    JpegSource::TFileSource source;
    JpegSource::TScanWatch scans;
    bool created = false;

    JpegFileRead(int fd, const QByteArray &head, size_t bufferSize)
    {
        info.err = jpeg_std_error(&errors.pub);
        errors.pub.error_exit = JpegFileErrorExit;
        errors.pub.emit_message = JpegFileEmitMessage;
        errors.pub.output_message = JpegFileOutputMessage;
        JpegSource::Init(source, fd, bufferSize, head);
    }
    // Called after the jump is set: creating may fail through it.
    void Create()
    {
        jpeg_create_decompress(&info);
        created = true;
        info.src = &source.pub;
    }
    ~JpegFileRead()
    {
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

} // namespace

namespace {

// The file's bytes by offset: the first bytes the caller has, then reads of at
// least a page from where the walk needs them.
class JpegScanWindow
{
public:
    JpegScanWindow(int fd, const QByteArray &head) : m_fd(fd), m_bytes(head) {}

    // The bytes [at, at + n), or nullptr when the file ends before (or cannot
    // be read).
    const unsigned char *Bytes(long long at, long long n)
    {
        if (at < m_start || at + n > m_start + m_bytes.size()) {
            if (++m_reads > kMaxReads)
                return nullptr;
            m_bytes.resize(qMax<qsizetype>(qsizetype(n), 4096));
            ssize_t got = 0;
            do {
                got = ::pread(m_fd, m_bytes.data(), size_t(m_bytes.size()), off_t(at));
            } while (got < 0 && errno == EINTR);
            m_bytes.resize(got > 0 ? qsizetype(got) : 0);
            m_start = at;
            if (got < n)
                return nullptr;
        }
        return reinterpret_cast<const unsigned char *>(m_bytes.constData()) + (at - m_start);
    }

private:
    static constexpr int kMaxReads = 64;
    int m_fd;
    QByteArray m_bytes;
    long long m_start = 0;
    int m_reads = 0;
};

int JpegScanWord(const unsigned char *p)
{
    return (p[0] << 8) | p[1];
}

// The tables of a DQT or DHT segment (data without its length) fill it exactly,
// each with a table number libjpeg takes.
bool JpegScanTablesFit(int marker, const unsigned char *p, int length)
{
    if (marker == 0xDB) { // DQT: 8-bit tables only
        for (; length > 0; p += 65, length -= 65)
            if (length < 65 || (p[0] >> 4) != 0 || (p[0] & 0x0F) >= 4)
                return false;
        return length == 0;
    }
    while (length > 16) { // DHT
        if ((p[0] & ~0x13) != 0) // class 0 or 1, table 0 to 3
            return false;
        int count = 0;
        for (int i = 1; i <= 16; ++i)
            count += p[i];
        if (count > 256 || count > length - 17)
            return false;
        p += 17 + count;
        length -= 17 + count;
    }
    return length == 0;
}

} // namespace

namespace {

// The walk behind ScanHeaderSize, noting what the frame and the first scan
// say in header.
QSize ScanHeader(int fd, const QByteArray &head, THeader *header)
{
    JpegScanWindow file(fd, head);
    const unsigned char *p = file.Bytes(0, 2);
    if (!p || p[0] != 0xFF || p[1] != 0xD8)
        return {};
    long long at = 2;
    int width = 0;
    int height = 0;
    int components = 0;
    int ids[4] = {};
    for (int segment = 0; segment < 256; ++segment) {
        p = file.Bytes(at, 4);
        // A marker right where the segment before ended: no fill bytes, no
        // stray data (libjpeg passes over those with a warning).
        if (!p || p[0] != 0xFF)
            return {};
        const int marker = p[1];
        const int length = JpegScanWord(p + 2);
        if (length < 2)
            return {};
        const bool app = (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
        const unsigned char *data = nullptr;
        if (!app) {
            data = file.Bytes(at + 4, length - 2);
            if (!data)
                return {};
        }
        switch (marker) {
        case 0xDB: // DQT
        case 0xC4: // DHT
            if (!JpegScanTablesFit(marker, data, length - 2))
                return {};
            break;
        case 0xDD: // DRI
            if (length != 4)
                return {};
            break;
        case 0xC0: // baseline
        case 0xC1: // extended sequential, Huffman
        case 0xC2: // progressive, Huffman
            if (components != 0 || length < 8)
                return {};
            components = data[5];
            if (header)
                header->progressive = marker == 0xC2;
            height = JpegScanWord(data + 1);
            width = JpegScanWord(data + 3);
            if (data[0] != 8 || components < 1 || components > 4 || length != 8 + 3 * components || height < 1
                || width < 1 || height > JPEG_MAX_DIMENSION || width > JPEG_MAX_DIMENSION)
                return {};
            for (int c = 0; c < components; ++c) {
                const unsigned char *component = data + 6 + 3 * c;
                const int h = component[1] >> 4;
                const int v = component[1] & 0x0F;
                if (h < 1 || h > 4 || v < 1 || v > 4)
                    return {};
                ids[c] = component[0];
                if (header) {
                    header->h[c] = h;
                    header->v[c] = v;
                }
                for (int before = 0; before < c; ++before)
                    if (ids[before] == ids[c])
                        return {};
            }
            break;
        case 0xDA: { // the first scan: the header is complete
            if (components == 0 || length < 8)
                return {};
            const int n = data[0];
            if (n < 1 || n > 4 || length != 6 + 2 * n)
                return {};
            // Each of the frame's components at most once, in the frame's order.
            int next = 0;
            for (int i = 0; i < n; ++i) {
                while (next < components && ids[next] != data[1 + 2 * i])
                    ++next;
                if (next == components)
                    return {};
                ++next;
            }
            if (header) {
                header->components = components;
                header->multiScan = header->progressive || n < components;
                header->size = QSize(width, height);
            }
            return QSize(width, height);
        }
        default:
            // APPn and COM are passed over; anything else (arithmetic coding,
            // other kinds, markers out of place) is left to libjpeg.
            if (!app)
                return {};
        }
        at += 2 + length;
    }
    return {};
}

} // namespace

QSize ScanHeaderSize(int fd, const QByteArray &head)
{
    return ScanHeader(fd, head, nullptr);
}

QSize HeaderSize(int fd, const QByteArray &head)
{
    const QSize scanned = ScanHeaderSize(fd, head);
    if (scanned.isValid())
        return scanned;
    return DecodeHeaderSize(fd, head);
}

QSize DecodeHeaderSize(int fd, const QByteArray &head)
{
    const auto read = std::make_unique<JpegFileRead>(fd, head, 4096);
    if (setjmp(read->errors.jump))
        return {};
    read->Create();
    jpeg_read_header(&read->info, TRUE);
    const JDIMENSION w = read->info.image_width;
    const JDIMENSION h = read->info.image_height;
    if (w > JDIMENSION(std::numeric_limits<int>::max()) || h > JDIMENSION(std::numeric_limits<int>::max()))
        return {};
    return QSize(int(w), int(h));
}

THeader ReadHeader(int fd, const QByteArray &head)
{
    THeader header;
    if (ScanHeader(fd, head, &header).isValid())
        return header;
    header = THeader();
    const auto read = std::make_unique<JpegFileRead>(fd, head, 4096);
    if (setjmp(read->errors.jump))
        return THeader();
    read->Create();
    jpeg_read_header(&read->info, TRUE);
    const jpeg_decompress_struct &info = read->info;
    if (info.image_width > JDIMENSION(std::numeric_limits<int>::max())
        || info.image_height > JDIMENSION(std::numeric_limits<int>::max()) || info.num_components < 1
        || info.num_components > 4)
        return THeader();
    header.components = info.num_components;
    header.arithmetic = info.arith_code;
    header.progressive = info.progressive_mode;
    header.multiScan = info.progressive_mode || info.comps_in_scan < info.num_components;
    for (int c = 0; c < info.num_components; ++c) {
        header.h[c] = info.comp_info[c].h_samp_factor;
        header.v[c] = info.comp_info[c].v_samp_factor;
    }
    header.size = QSize(int(info.image_width), int(info.image_height));
    return header;
}

namespace {

// The blocks of 8 x 8 samples of every component.
qint64 Blocks(const THeader &header)
{
    const qint64 width = std::max(header.size.width(), 0);
    const qint64 height = std::max(header.size.height(), 0);
    int hMax = 1, vMax = 1;
    for (int c = 0; c < header.components; ++c) {
        hMax = std::max(hMax, header.h[c]);
        vMax = std::max(vMax, header.v[c]);
    }
    qint64 blocks = 0;
    for (int c = 0; c < header.components; ++c) {
        const qint64 across = (width * std::max(header.h[c], 1) + 8 * hMax - 1) / (8 * hMax);
        const qint64 down = (height * std::max(header.v[c], 1) + 8 * vMax - 1) / (8 * vMax);
        blocks += across * down;
    }
    return blocks;
}

} // namespace

qint64 LeastDataBytes(const THeader &header)
{
    // Huffman codes every block's DC in one bit at least; arithmetic coding
    // may take less
    return header.arithmetic ? 0 : Blocks(header) / 8;
}

qint64 DecodeBytes(const THeader &header)
{
    const qint64 width = std::max(header.size.width(), 0);
    const qint64 height = std::max(header.size.height(), 0);
    // the library's four 16-bit channels, and a CMYK picture's black beside them
    qint64 bytes = width * height * (header.components == 4 ? 10 : 8);
    // libjpeg keeps every block's 64 coefficients of 2 bytes until the last scan came
    if (header.multiScan)
        bytes += Blocks(header) * 128;
    return bytes;
}

namespace {

[[noreturn]] void RaiseStopped(const JpegFileRead &read, const QString &path)
{
    if (read.scans.tooMany)
        throw EImageLibraryError(
            Format("Corrupt JPEG data\n%s comes in more than %d scans", path, JpegSource::TScanWatch::kMaxScans));
    throw EImageLibraryError(Format("%s\n%s", QString::fromLatin1(read.errors.text), path));
}

// Decodes every row of the picture whose header was read, row y into
// rowAt(y), and raises EImageLibraryError where a decoder would fill in what
// is missing: a scan cut off or damaged (through the jump the caller set), a
// component whose scan never came, the last scans of a progressive file.
template<typename RowAt>
void ReadCheckedRows(JpegFileRead &read, const QString &path, RowAt rowAt)
{
    jpeg_decompress_struct &info = read.info;
    read.errors.readingData = true;
    read.scans.Attach(&info);
    jpeg_start_decompress(&info);
    // A component whose scan never came (the file ends, or was cut, between
    // the scans of a file that gives each component its own) would be grey.
    if (const int missing = read.scans.Missing(&info); missing >= 0) {
        if (read.source.ended) {
            info.err->msg_code = JWRN_JPEG_EOF;
            (*info.err->format_message)(reinterpret_cast<j_common_ptr>(&info), read.errors.text);
            throw EImageLibraryError(Format("%s\n%s: component %d has no scan", QString::fromLatin1(read.errors.text),
                                            path, missing + 1));
        }
        throw EImageLibraryError(Format("Corrupt JPEG data\n%s: component %d has no scan", path, missing + 1));
    }
    while (info.output_scanline < info.output_height) {
        // the calling thread's stop, every band of rows
        if (info.output_scanline % 16 == 0)
            CheckWorkStop();
        JSAMPROW row = rowAt(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    read.errors.readingData = false;
    // A progressive file cut between two scans: its last scans are missing, each
    // coefficient's remaining precision says so (0 once every scan came).
    if (read.source.ended && info.progressive_mode && info.coef_bits) {
        for (int c = 0; c < info.num_components; ++c)
            for (int k = 0; k < DCTSIZE2; ++k)
                if (info.coef_bits[c][k] != 0) {
                    info.err->msg_code = JWRN_JPEG_EOF;
                    (*info.err->format_message)(reinterpret_cast<j_common_ptr>(&info), read.errors.text);
                    throw EImageLibraryError(Format("%s\n%s", QString::fromLatin1(read.errors.text), path));
                }
    }
    // After the last row only the end marker is left: a file without it keeps
    // its whole picture.
    jpeg_finish_decompress(&info);
}

} // namespace

void CheckData(int fd, const QString &path, long long memoryLimit)
{
    const auto read = std::make_unique<JpegFileRead>(fd, QByteArray(), 64 * 1024);
    if (setjmp(read->errors.jump))
        RaiseStopped(*read, path);
    read->Create();
    jpeg_decompress_struct &info = read->info;
    // Past the limit libjpeg would need a backing store, which it refuses.
    info.mem->max_memory_to_use = static_cast<long>(memoryLimit);
    jpeg_read_header(&info, TRUE);
    info.scale_num = 1;
    info.scale_denom = 8;
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    info.do_block_smoothing = FALSE;
    jpeg_calc_output_dimensions(&info);
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * JDIMENSION(info.output_components), 1);
    ReadCheckedRows(*read, path, [row](int) { return row[0]; });
}

QImage Decode(int fd, const QString &path, int denominator, const TPixelsFor &pixelsFor, long long memoryLimit)
{
    const auto read = std::make_unique<JpegFileRead>(fd, QByteArray(), 64 * 1024);
    const auto image = std::make_unique<QImage>();
    if (setjmp(read->errors.jump))
        RaiseStopped(*read, path);
    read->Create();
    jpeg_decompress_struct &info = read->info;
    info.mem->max_memory_to_use = static_cast<long>(memoryLimit);
    jpeg_read_header(&info, TRUE);
    const bool grey = info.jpeg_color_space == JCS_GRAYSCALE && info.num_components == 1;
    if (!grey && ((info.jpeg_color_space != JCS_YCbCr && info.jpeg_color_space != JCS_RGB) || info.num_components != 3))
        return QImage(); // CMYK and YCCK: the image library converts them
    info.out_color_space = grey ? JCS_GRAYSCALE : (Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB);
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned int>(std::clamp(denominator, 1, 8));
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = TRUE;
    jpeg_calc_output_dimensions(&info);
    const QSize size(int(info.output_width), int(info.output_height));
    const QImage::Format format = grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32;
    if (pixelsFor)
        *image = pixelsFor(size, format);
    if (image->size() != size || image->format() != format || !image->isDetached())
        *image = QImage(size, format);
    if (image->isNull())
        throw EImageLibraryResourceError(Format("Out of memory\nNo pixels for %s", path));
    uchar *const bits = image->bits();
    const qsizetype line = image->bytesPerLine();
    ReadCheckedRows(*read, path, [bits, line](int y) { return bits + qsizetype(y) * line; });
    return std::move(*image);
}

} // namespace pelvaro::JpegFile
