/*
 * Converts numbers to and from a fixed byte order by shifting single bytes, so the result does not
 * depend on the host's byte order and the address needs no alignment. The pointer versions check
 * nothing: the caller must provide 2 or 4 accessible bytes.
 */
#pragma once

// Reading and writing the big- and little-endian numbers of command blocks,
// replies and disc structures.

#include <QByteArray>
#include <QtGlobal>

namespace pelvaro::byteorder {

inline quint16 BE16(const void *at)
{
    const auto *p = static_cast<const quint8 *>(at);
    return quint16(p[0] << 8 | p[1]);
}
inline quint32 BE32(const void *at)
{
    const auto *p = static_cast<const quint8 *>(at);
    // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would
    // reach the sign bit.
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}
inline quint32 LE32(const void *at)
{
    const auto *p = static_cast<const quint8 *>(at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
// The number at At of a reply; 0 when the reply is shorter.
inline quint16 BE16(const QByteArray &b, int at)
{
    // In a 4-byte reply, offset 2 is the last that can be read. A result of 0 may also be a stored
    // zero.
    return at >= 0 && at + 1 < b.size() ? BE16(b.constData() + at) : 0;
}
inline quint32 BE32(const QByteArray &b, int at)
{
    return at >= 0 && at + 3 < b.size() ? BE32(b.constData() + at) : 0;
}
inline void PutBE16(void *at, quint16 v)
{
    auto *p = static_cast<quint8 *>(at);
    p[0] = quint8(v >> 8);
    p[1] = quint8(v);
}
inline void PutBE32(void *at, quint32 v)
{
    auto *p = static_cast<quint8 *>(at);
    p[0] = quint8(v >> 24);
    p[1] = quint8(v >> 16);
    p[2] = quint8(v >> 8);
    p[3] = quint8(v);
}
inline void PutLE16(void *at, quint16 v)
{
    // The low byte goes first: 0x1234 is stored as 34 12.
    auto *p = static_cast<quint8 *>(at);
    p[0] = quint8(v);
    p[1] = quint8(v >> 8);
}
inline void PutLE32(void *at, quint32 v)
{
    auto *p = static_cast<quint8 *>(at);
    p[0] = quint8(v);
    p[1] = quint8(v >> 8);
    p[2] = quint8(v >> 16);
    p[3] = quint8(v >> 24);
}

} // namespace pelvaro::byteorder
