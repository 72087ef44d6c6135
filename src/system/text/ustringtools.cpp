/*
 * Pads, trims, splits, compares and checks short texts; the methods are static and work from their
 * arguments alone. IsValidEmail is the one that builds on another: it cuts the address into parts
 * and hands the last two to IsValidEmailPart. Bad input gives false or an unchanged or empty text,
 * except in CompareVersion, which raises EConvertError.
 */
#include "ustringtools.h"

#include "system/uexception.h"

#include <QStringList>

namespace pelvaro {

QString TStringTools::Pad(const QString &text, int length, bool left, QChar padChar)
{
    if (text.size() >= length)
        return text;
    const QString fill(length - text.size(), padChar);
    return left ? fill + text : text + fill;
}

std::int8_t TStringTools::CompareVersion(const QString &a, const QString &b)
{
    const QString va = a.isEmpty() ? QStringLiteral("0.0.0.0") : a;
    const QString vb = b.isEmpty() ? QStringLiteral("0.0.0.0") : b;
    // Identical texts return before any parsing, so two equal texts that are not numeric give 0
    // and raise nothing.
    if (va == vb)
        return 0;
    const QStringList pa = va.split(u'.');
    const QStringList pb = vb.split(u'.');
    auto part = [](const QStringList &parts, qsizetype i) -> long long {
        bool ok = false;
        const long long v = parts.at(i).trimmed().toLongLong(&ok);
        if (!ok)
            throw EConvertError(Format("'%s' is not a valid integer value", parts.at(i)));
        return v;
    };
    // Only the parts both texts have count: "1.2" and "1.2.5" are equal.
    const qsizetype n = std::min(pa.size(), pb.size());
    for (qsizetype i = 0; i < n; ++i) {
        // Parts compare as numbers, so 1.10 is above 1.9. Parts behind the first difference are
        // not parsed: "2.x" against "1.0" gives 1 without an error.
        const long long x = part(pa, i);
        const long long y = part(pb, i);
        if (x != y)
            return x > y ? 1 : -1;
    }
    return 0;
}

QString TStringTools::TrimLeadingChars(const QString &text, QChar limit)
{
    // This is a range test, not a match: with the limit "0", leading blanks and "-" go as well,
    // since their codes are lower.
    qsizetype i = 0;
    while (i < text.size() && text.at(i).unicode() <= limit.unicode())
        ++i;
    return text.mid(i);
}

bool TStringTools::IsValidEmailPart(const QString &part, int minLength)
{
    bool alnum = false;
    for (const QChar c : part) {
        const char16_t u = c.unicode();
        const bool letter = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
        const bool digit = u >= '0' && u <= '9';
        if (letter || digit)
            alnum = true;
        else if (u != '-' && u != '_')
            return false;
    }
    // A part of dashes or underscores alone fails. Letters are A-Z and a-z only, so an umlaut
    // fails too.
    return alnum && part.size() >= minLength;
}

bool TStringTools::IsValidEmail(const QString &text)
{
    // Trim blanks and control characters at both ends.
    qsizetype b = 0, e = text.size();
    while (b < e && text.at(b).unicode() <= ' ')
        ++b;
    while (e > b && text.at(e - 1).unicode() <= ' ')
        --e;
    const QString s = text.mid(b, e - b);

    QStringList parts;
    int ats = 0;
    QString current;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (u < '!' || u == '<' || u == '>' || u == '?')
            return false;
        if (u == '.' || u == '@') {
            if (current.isEmpty())
                return false;
            parts << current;
            current.clear();
            if (u == '@')
                ++ats;
        } else {
            current += c;
        }
    }
    // The last part has no separator behind it and is added here. After a final point it is empty
    // and fails the length test below.
    parts << current;
    if (ats != 1 || parts.size() < 3)
        return false;
    const QString &last = parts.at(parts.size() - 1);
    // Top-level domains may be longer than four letters (".photo", ".museum").
    if (!IsValidEmailPart(last, 2) || last.size() > 63)
        return false;
    return IsValidEmailPart(parts.at(parts.size() - 2), 1);
}

QByteArray TStringTools::XorText(const QByteArray &text, std::uint8_t key)
{
    QByteArray out(text);
    for (char &c : out)
        c = static_cast<char>(static_cast<std::uint8_t>(c) ^ key);
    return out;
}

QString TStringTools::GetLastToken(const QString &text, QChar separator)
{
    QString s;
    s.reserve(text.size());
    // Separators become line breaks, so one split serves both. "\r\n" has to be replaced before a
    // lone "\r", or it would count as two breaks.
    for (const QChar c : text)
        s += (c.toLower() == separator.toLower()) ? QChar(u'\n') : c;
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(u'\r', u'\n');
    QStringList lines = s.split(u'\n');
    // Only one empty end part is dropped: "a;b;" gives "b", but "a;;" gives an empty text.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // a final line break opens no further line
    return lines.isEmpty() ? QString() : lines.last();
}

bool TStringTools::MatchesWildcard(const QString &pattern, const QString &text)
{
    if (pattern.size() != text.size())
        return false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const char16_t p = pattern.at(i).unicode();
        const char16_t t = text.at(i).unicode();
        if (p == '*')
            continue;
        // Adding 32 maps A-Z to a-z; other characters, umlauts included, must match exactly.
        auto low = [](char16_t c) { return (c >= 'A' && c <= 'Z') ? char16_t(c + 32) : c; };
        if (low(p) != low(t))
            return false;
    }
    return true;
}

} // namespace pelvaro
