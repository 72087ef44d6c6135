#pragma once

// Names in the two trees of a disc: the ISO 9660 identifiers (upper case, short)
// and the Joliet names (big-endian UCS-2). Linux reports no short aliases, so the
// 8.3 alias of a long name is made here.

#include <QByteArray>
#include <QString>
#include <functional>

namespace pelvaro {

class TIsoNames
{
public:
    // Longest Joliet name the image writes, an appended "." counted.
    static constexpr int MaxJolietName = 103;
    // Longest ISO identifier the image writes (without ";1").
    static constexpr int MaxIsoName = 13;

    // The ISO name of a directory (and of a taken-over entry): the first 13
    // characters in upper case, every character below "!" or above "z" as "_".
    static QString DirectoryName(const QString &name);

    // True when the name (as given) is a valid 8.3 name of A-Z, 0-9 and "_" once
    // upper-cased: a base of 1 to 8 characters, an optional extension of up to 3.
    static bool IsShortName(const QString &name);

    // The 8.3 alias of a long file name: the name itself in upper case when it is a
    // valid short name and not taken, else a base of up to 8 characters with "~N"
    // and an extension of up to 3. Taken tells whether a name is in use already.
    static QString ShortAlias(const QString &longName, const std::function<bool(const QString &)> &taken);

    // The name with a "~N" tail, cut so that it stays within MaxIsoName characters;
    // an extension after the last "." is kept for files.
    static QString WithTail(const QString &name, int n, bool isFile);

    // The name as Joliet can hold it: controls, * / : ; ? \ and characters outside
    // the Basic Multilingual Plane become "_".
    static QString JolietSafe(const QString &name);

    static QByteArray ToUcs2BE(const QString &text);
    static QString FromUcs2BE(const char *data, int length);
};

} // namespace pelvaro
