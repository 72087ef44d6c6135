#pragma once

// Copies a file in one pass, hashing the bytes as they are written, so every copy
// is proven equal to what was read earlier without reading either file again.
//
// A file's digest is its MD5 (what an order keeps and the lab checks) and a
// 128-bit fingerprint (XXH3) that costs next to nothing to compute. Whoever read
// a file once for its MD5 keeps both; a later copy then proves itself against the
// fingerprint alone instead of computing a second MD5. A copy that cannot be
// proven equal leaves no file behind.

#include <QByteArray>
#include <QString>

namespace pelvaro {

struct TFileDigest
{
    QString Md5;            // 32 upper-case hex digits; empty when unknown
    QByteArray Fingerprint; // 16 bytes; empty when unknown

    bool IsEmpty() const { return Md5.isEmpty() && Fingerprint.isEmpty(); }
};

class TCheckedFileCopy
{
public:
    enum TOption : unsigned {
        // The source is opened without following a link (a customer's medium).
        NoFollow = 1,
        // The copy is written under its own name, for a folder no one sees until it
        // is complete; otherwise it is written under a temporary name in the
        // target's folder and renamed only once proven.
        InPlace = 2,
        // The medium starts receiving the copy at once, so a later flush of the
        // whole folder waits less.
        StartWriteback = 4,
    };

    // The error text of a copy that differs from what it was expected to be.
    static QString MismatchText();

    // Reads a file once: its MD5 and fingerprint. Raises EInOutError with the reason.
    static TFileDigest Digest(const QString &path, unsigned options = NoFollow);
    // The same read also looks for marker (exact bytes, anywhere in the file):
    // markerFound tells whether it occurs. One pass for what adding a picture
    // needs to know of its file.
    static TFileDigest Digest(const QString &path, unsigned options, const QByteArray &marker, bool &markerFound);

    // Copies source to target (an existing target is replaced). expected is what
    // the source must hash to: with a fingerprint the copy is checked against it
    // and the MD5 taken over; with only an MD5 the copy's MD5 is checked; with
    // neither both are computed. Returns the copy's digest. Raises EInOutError with
    // the reason (MismatchText() when the copy differs); nothing of either name is
    // left then.
    static TFileDigest Copy(const QString &source, const QString &target, const TFileDigest &expected,
                            unsigned options);

    // Waits until everything written to the file system that holds path has
    // reached its medium. Raises EInOutError.
    static void FlushFileSystem(const QString &path);
    // Makes a folder's entries (a file renamed into it) durable. Raises EInOutError.
    static void FlushDirectory(const QString &path);
};

} // namespace pelvaro
