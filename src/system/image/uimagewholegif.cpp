// The whole-picture check of a GIF (uimagewhole.h): the screen from its
// header, weighed against the file's bytes; the blocks walked up to the
// trailer, and the first frame's codes decoded without keeping a pixel: codes
// that name no string, or data that ends before the frame is painted, refuse it.
#include "uimagewhole.h"

#include "uimagelibrary.h"
#include "uimagewholereader.h"

#include <array>

namespace pelvaro::ImageLibrary {

namespace {

// Walks a GIF from its header to its trailer through one forward-only reader, so each step must
// consume exactly its own bytes for the next to begin at the right place. Extensions and later
// frames are passed over by their sub-block lengths, while the first frame's codes are decoded
// into string lengths and added up against its pixel count. Every refusal is an exception whose
// first line is the reason and whose second names the file; a picture that passes yields its
// screen size.
[[noreturn]] void ThrowGif(const QString &path, const char *reason, const QString &what)
{
    throw EImageLibraryError(Format("%s\n%s %s", QString::fromLatin1(reason), path, what));
}

// Passes over data sub-blocks up to their terminator; false at the file's end.
bool SkipSubBlocks(TWholeReader &in)
{
    // On success the reader stands just after the zero-length block, where the next block of the
    // file begins.
    while (true) {
        const int length = in.Next();
        if (length < 0)
            return false;
        if (length == 0)
            return true;
        if (!in.Skip(length))
            return false;
    }
}

// The codes of a frame of pixels pixels, decoded into the lengths of their
// strings only; stops once the frame is painted, then passes the rest.
void CheckFrameCodes(TWholeReader &in, int minimum, qint64 pixels, const QString &path)
{
    // With 11 the first codes are 12 bits wide, the widest the table of 4096 entries serves.
    if (minimum < 1 || minimum > 11)
        ThrowGif(path, "Image cannot be read", Format("has a code size of %d", minimum));
    // Pixels in the string of each code made so far. Codes below clear stand for one pixel and are
    // never stored here, so they are tested for before any lookup.
    std::array<quint16, 4096> length{};
    const int clear = 1 << minimum;
    const int end = clear + 1;
    int size = minimum + 1;
    int next = clear + 2;
    int previous = -1;
    qint64 painted = 0;
    quint32 bits = 0;
    int held = 0;
    int block = 0; // bytes left in the current sub-block
    bool ended = false;
    while (painted < pixels) {
        // A code may straddle bytes and sub-blocks. At most 11 bits are held when a byte is added,
        // so 32 bits are enough.
        while (held < size) {
            if (block == 0) {
                block = in.Next();
                if (block < 0)
                    ThrowGif(path, "Premature end of data", QStringLiteral("ends in its first frame"));
                if (block == 0) {
                    ended = true;
                    break;
                }
            }
            const int byte = in.Next();
            if (byte < 0)
                ThrowGif(path, "Premature end of data", QStringLiteral("ends in its first frame"));
            --block;
            bits |= quint32(byte) << held;
            held += 8;
        }
        if (ended)
            break;
        // Codes come lowest bits first: with size 3, the byte 0x8C gives 4 (the clear code when
        // minimum is 2), then 1, and leaves 2 bits for the next code.
        const int code = int(bits & ((1u << size) - 1));
        bits >>= size;
        held -= size;
        if (code == clear) {
            size = minimum + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == end)
            break;
        int produced = 0;
        if (previous < 0) {
            if (code >= clear)
                ThrowGif(path, "Image cannot be read", Format("has the code %d where a colour belongs", code));
            produced = 1;
        } else {
            // The step's new entry is the previous string plus one pixel. A code equal to next
            // names that very entry before it is stored, hence before + 1.
            const int before = previous < clear ? 1 : length[size_t(previous)];
            if (code < clear)
                produced = 1;
            else if (code < next)
                produced = length[size_t(code)];
            else if (code == next && next < 4096)
                produced = before + 1;
            else
                ThrowGif(path, "Image cannot be read", Format("has the code %d before it was made", code));
            // A full table takes no more entries; codes stay 12 bits wide until a clear code.
            if (next < 4096) {
                length[size_t(next)] = quint16(before + 1);
                ++next;
                // With minimum 2, next starts at 6 and size at 3; once next reaches 8, codes are
                // read 4 bits wide.
                if (next == (1 << size) && size < 12)
                    ++size;
            }
        }
        painted += produced;
        previous = code;
    }
    if (painted < pixels)
        ThrowGif(path, "Premature end of data",
                 Format("paints %d of its first frame's %d pixels", static_cast<long long>(painted),
                        static_cast<long long>(pixels)));
    // When ended is set the terminator is already consumed, and another pass would swallow the
    // blocks that follow.
    if (!ended && (!in.Skip(block) || !SkipSubBlocks(in)))
        ThrowGif(path, "Premature end of data", QStringLiteral("ends in its first frame"));
}

} // namespace

QSize CheckGifWhole(int fd, qint64 fileBytes, const QString &path)
{
    TWholeReader in(fd, 0);
    QByteArray head;
    for (int i = 0; i < 13; ++i) {
        const int byte = in.Next();
        if (byte < 0)
            ThrowGif(path, "Premature end of data", QStringLiteral("has no whole header"));
        head.append(char(byte));
    }
    const int width = uchar(head[6]) | uchar(head[7]) << 8;
    const int height = uchar(head[8]) | uchar(head[9]) << 8;
    CheckDimensions(width, height, path);
    CheckGifScreen(head, fileBytes, path);
    const int flags = uchar(head[10]);
    // A flags value of 7 in the low bits means 3 << 8 = 768 bytes: 256 colours of three bytes.
    if ((flags & 0x80) && !in.Skip(3 << ((flags & 7) + 1)))
        ThrowGif(path, "Premature end of data", QStringLiteral("ends in its colour table"));
    bool framed = false;
    while (true) {
        const int block = in.Next();
        if (block == 0x3B)
            break;
        if (block == 0x21) {
            if (in.Next() < 0 || !SkipSubBlocks(in))
                ThrowGif(path, "Premature end of data", QStringLiteral("ends in an extension"));
            continue;
        }
        // Must come before the pass over unknown bytes: Next() keeps returning -1 at the end, and
        // the loop would never finish.
        if (block < 0)
            ThrowGif(path, "Premature end of data", QStringLiteral("has no trailer"));
        // a decoder passes over any other byte between blocks
        if (block != 0x2C)
            continue;
        int descriptor[9];
        for (int &byte : descriptor)
            if ((byte = in.Next()) < 0)
                ThrowGif(path, "Premature end of data", QStringLiteral("ends in a frame's header"));
        // 64 bits because the product of two 16-bit sides can overflow an int.
        const qint64 frameWidth = descriptor[4] | descriptor[5] << 8;
        const qint64 frameHeight = descriptor[6] | descriptor[7] << 8;
        const int frameFlags = descriptor[8];
        if ((frameFlags & 0x80) && !in.Skip(3 << ((frameFlags & 7) + 1)))
            ThrowGif(path, "Premature end of data", QStringLiteral("ends in a frame's colour table"));
        const int minimum = in.Next();
        if (minimum < 0)
            ThrowGif(path, "Premature end of data", QStringLiteral("ends in a frame"));
        if (!framed) {
            CheckFrameCodes(in, minimum, frameWidth * frameHeight, path);
            framed = true;
        } else if (!SkipSubBlocks(in)) {
            ThrowGif(path, "Premature end of data", QStringLiteral("ends in a frame"));
        }
    }
    if (!framed)
        ThrowGif(path, "Image cannot be read", QStringLiteral("has no frame"));
    return QSize(width, height);
}

} // namespace pelvaro::ImageLibrary
