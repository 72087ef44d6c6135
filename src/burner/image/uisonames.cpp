/*
 * Builds the names a disc image stores: upper-case identifiers, 8.3 aliases, and Joliet text as
 * 16-bit units with the high byte first. The functions are static and keep no state. ShortAlias
 * learns which names are used only from the caller's taken callback, so an alias must be recorded
 * there before the next one is requested. WithTail checks nothing itself; its caller picks the
 * number.
 */
#include "uisonames.h"

namespace pelvaro {

namespace {

bool IsShortChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

// Upper case, A-Z 0-9 "_" kept, blanks and dots dropped, anything else "_".
QString ShortPart(const QString &text)
{
    QString out;
    for (QChar c : text.toUpper()) {
        if (c == u' ' || c == u'.')
            continue;
        out += IsShortChar(c) ? c : QChar(u'_');
    }
    return out;
}

} // namespace

QString TIsoNames::DirectoryName(const QString &name)
{
    QString out = name.left(MaxIsoName).toUpper();
    for (QChar &c : out) {
        // This range is wider than that of IsShortChar: "-" and "." stay, while a blank becomes
        // "_".
        if (c.unicode() < u'!' || c.unicode() > u'z')
            c = u'_';
    }
    return out;
}

bool TIsoNames::IsShortName(const QString &name)
{
    const QString upper = name.toUpper();
    // Splitting at the first dot leaves any second dot in the extension, where it is refused:
    // "a.b.c" gives the extension "B.C".
    const qsizetype dot = upper.indexOf(u'.');
    const QString base = dot < 0 ? upper : upper.left(dot);
    const QString ext = dot < 0 ? QString() : upper.mid(dot + 1);
    if (base.isEmpty() || base.size() > 8 || ext.size() > 3 || ext.contains(u'.'))
        return false;
    for (QChar c : base + ext) {
        if (!IsShortChar(c))
            return false;
    }
    return true;
}

QString TIsoNames::ShortAlias(const QString &longName, const std::function<bool(const QString &)> &taken)
{
    const QString upper = longName.toUpper();
    if (IsShortName(longName) && !taken(upper))
        return upper;
    const qsizetype dot = longName.lastIndexOf(u'.');
    QString base = ShortPart(dot < 0 ? longName : longName.left(dot));
    // The uncut extension is kept so that shortening it counts as a cut: "a.jpeg" becomes
    // "A~1.JPE", not "A.JPE".
    const QString fullExt = ShortPart(dot < 0 ? QString() : longName.mid(dot + 1));
    const QString ext = fullExt.left(3);
    // A name with nothing before its last dot still needs a base: ".profile" becomes "_~1.PRO".
    if (base.isEmpty())
        base = QStringLiteral("_");
    const QString suffix = ext.isEmpty() ? QString() : QStringLiteral(".") + ext;
    // A cleaned name that was not cut and is free needs no tail.
    if (base.size() <= 8 && fullExt.size() <= 3 && !taken(base + suffix))
        return base + suffix;
    for (int n = 1;; ++n) {
        const QString tail = QStringLiteral("~") + QString::number(n);
        // The base shrinks as the number grows, so base and tail stay within 8 characters:
        // "MYHOLIDAYPICS" gives "MYHOLI~1", then "MYHOL~10".
        const QString candidate = base.left(qMax<qsizetype>(1, 8 - tail.size())) + tail + suffix;
        if (!taken(candidate))
            return candidate;
    }
}

QString TIsoNames::WithTail(const QString &name, int n, bool isFile)
{
    const QString tail = QStringLiteral("~") + QString::number(n);
    const qsizetype dot = isFile ? name.lastIndexOf(u'.') : -1;
    const QString base = dot < 0 ? name : name.left(dot);
    const QString ext = dot < 0 ? QString() : name.mid(dot);
    // For the file "HOLIDAY01.JPG" and n = 1 the room is 13 - 2 - 4 = 7, giving "HOLIDAY~1.JPG".
    const qsizetype room = qMax<qsizetype>(1, MaxIsoName - tail.size() - ext.size());
    return base.left(room) + tail + ext;
}

QString TIsoNames::JolietSafe(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // A surrogate pair is one character and becomes a single "_"; a lone surrogate falls
        // through to the test below.
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            out += u'_';
            ++i;
            continue;
        }
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || c.isSurrogate() || u == u'*' || u == u'/' || u == u':' || u == u';'
            || u == u'?' || u == u'\\')
            out += u'_';
        else
            out += c;
    }
    return out;
}

QByteArray TIsoNames::ToUcs2BE(const QString &text)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        out += char(c.unicode() >> 8);
        out += char(c.unicode() & 0xff);
    }
    return out;
}

QString TIsoNames::FromUcs2BE(const char *data, int length)
{
    QString out;
    out.reserve(length / 2);
    // An odd last byte is ignored, so 5 bytes give 2 characters. The quint8 casts keep bytes from
    // 0x80 up from being sign-extended.
    for (int i = 0; i + 1 < length; i += 2)
        out += QChar(char16_t((quint8(data[i]) << 8) | quint8(data[i + 1])));
    return out;
}

} // namespace pelvaro
