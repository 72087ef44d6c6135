#pragma once

// Text helpers shared by every part of the system.

#include <QByteArray>
#include <QChar>
#include <QString>
#include <cstdint>

namespace pelvaro {

class TStringTools
{
public:
    // Fills the text with the character in front (left) or behind up to the length; never cuts.
    static QString Pad(const QString &text, int length, bool left, QChar padChar);
    // 1 when a is the higher version, -1 when lower, 0 when equal. Parts missing in the
    // shorter text count as 0, so 1.2 < 1.2.5 and 1.2 == 1.2.0. A part that is not a
    // whole number raises EConvertError.
    static std::int8_t CompareVersion(const QString &a, const QString &b);
    // Removes the leading characters whose code is at or below the limit's.
    static QString TrimLeadingChars(const QString &text, QChar limit);
    static bool IsValidEmail(const QString &text);
    static bool IsValidEmailPart(const QString &part, int minLength);
    // XOR of every byte with the key; its own inverse.
    static QByteArray XorText(const QByteArray &text, std::uint8_t key);
    // Last part of the text split at the separator (ignoring case) and at line breaks.
    static QString GetLastToken(const QString &text, QChar separator);
    // Same length and, at every position, "*" in the pattern or the same character
    // ignoring the case of a-z. "*" stands for exactly one character.
    static bool MatchesWildcard(const QString &pattern, const QString &text);
};

} // namespace pelvaro
