/*
 * Text in the mountinfo format is parsed into a list of entries, in which paths are then looked
 * up. A file that cannot be opened or a line that cannot be parsed means fewer entries, not an
 * error. The entries keep the order of the text, and both lookups rely on it to prefer the later
 * of two mounts on one place. Paths are compared by name after cleaning; symbolic links are not
 * resolved.
 */
#include "umounttable.h"

#include <QDir>
#include <QFile>

namespace pelvaro {

QString TMountTable::CleanPath(const QString &path)
{
    QString p = QDir::cleanPath(path);
    if (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p;
}

bool TMountTable::Holds(const QString &mountPoint, const QString &path)
{
    if (mountPoint.isEmpty())
        return false;
    // The general test would look for a second slash right after the root's own.
    if (mountPoint == QLatin1String("/"))
        return path.startsWith(u'/');
    // The next character must be a slash: /media/card holds /media/card/a but not /media/card2.
    // Equality is tested first, so the path is longer than the mount point when that character is
    // read.
    return path == mountPoint || (path.startsWith(mountPoint) && path.at(mountPoint.size()) == u'/');
}

bool TMountEntry::ReadOnly() const
{
    // Whole options are compared, so "errors=remount-ro" does not count as read-only.
    return mountOptions.contains(QStringLiteral("ro")) || superOptions.contains(QStringLiteral("ro"));
}

QString TMountTable::DecodeEscapes(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        if (c == '\\' && i + 3 < field.size()) {
            const char a = field.at(i + 1), b = field.at(i + 2), d = field.at(i + 3);
            const auto octal = [](char x) { return x >= '0' && x <= '7'; };
            if (octal(a) && octal(b) && octal(d)) {
                // For "\040" this is 0 + 4 * 8 + 0 = 32, a blank.
                out.append(char(((a - '0') << 6) | ((b - '0') << 3) | (d - '0')));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    // Names are decoded only after all bytes are back, since one character may be made of several
    // escapes.
    return QFile::decodeName(out);
}

TMountTable TMountTable::Read()
{
    return Read(DefaultFile());
}

TMountTable TMountTable::Read(const QString &mountInfoFile)
{
    QFile file(mountInfoFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The table is a kernel file of unknown size: read until its end, bounded.
    const QByteArray text = file.read(16 * 1024 * 1024);
    return Parse(text);
}

TMountTable TMountTable::Parse(const QByteArray &text)
{
    TMountTable table;
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
        const int dash = f.indexOf(QByteArray("-"), 6);
        // The number of optional fields varies, so the dash locates the rest: with one such field
        // it is at 7, the type at 8 and the source at 9. No dash gives -1, which also drops the
        // empty piece after the last line break.
        if (dash < 6 || dash + 2 >= f.size())
            continue;
        TMountEntry e;
        bool ok1 = false, ok2 = false;
        e.id = f.at(0).toInt(&ok1);
        e.parentId = f.at(1).toInt(&ok2);
        const QList<QByteArray> dev = f.at(2).split(':');
        if (!ok1 || !ok2 || dev.size() != 2)
            continue;
        e.major = dev.at(0).toUInt();
        e.minor = dev.at(1).toUInt();
        e.root = DecodeEscapes(f.at(3));
        e.mountPoint = DecodeEscapes(f.at(4));
        e.mountOptions = QString::fromLatin1(f.at(5)).split(u',');
        e.fsType = DecodeEscapes(f.at(dash + 1));
        e.source = DecodeEscapes(f.at(dash + 2));
        if (dash + 3 < f.size())
            e.superOptions = QString::fromLatin1(f.at(dash + 3)).split(u',');
        table.m_entries.push_back(std::move(e));
    }
    return table;
}

const TMountEntry *TMountTable::FindMountPoint(const QString &path) const
{
    const QString p = CleanPath(path);
    // The loop runs to the end so that the last match wins. The pointer leads into this table's
    // entries and is valid only as long as they are.
    const TMountEntry *found = nullptr;
    for (const TMountEntry &e : m_entries)
        if (e.mountPoint == p)
            found = &e;
    return found;
}

const TMountEntry *TMountTable::FindHolding(const QString &path) const
{
    const QString p = CleanPath(path);
    const TMountEntry *found = nullptr;
    // For /media/a both "/" and "/media" hold the path and the longer one wins; at equal length
    // ">=" lets the later mount replace the earlier.
    for (const TMountEntry &e : m_entries)
        if (Holds(e.mountPoint, p) && (!found || e.mountPoint.size() >= found->mountPoint.size()))
            found = &e;
    return found;
}

} // namespace pelvaro
