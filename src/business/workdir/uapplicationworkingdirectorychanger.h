#pragma once

// Checks a new working directory against the current one before the station
// changes or moves to it. Directories are compared as canonical paths (links
// and "//", "." and ".." resolved, then folder by folder), so another spelling
// or a link of the current folder counts as the current folder, and /work2 is
// not inside /work.

#include <QString>
#include <QStringList>
#include <cstdint>

namespace pelvaro {

class TWorkingDirectoryUserSettings;

enum TApplicationWorkingDirectoryChangeError : std::uint8_t {
    ceNone,
    ceDirectoryNotChanged,
    ceCustomDirectoryWithSystemName,
    ceDirectoryUnderExisting,
    ceDirectoryErrorCreating,
    ceDirectorySourceNotExists,
    ceNotEnoughSpace,
    ceRemoveableDrive,
};

// "ceNone", "ceDirectoryNotChanged", ...
QString ChangeErrorName(TApplicationWorkingDirectoryChangeError error);

class TApplicationWorkingDirectoryChanger
{
public:
    enum Mode : std::uint8_t { mdChange = 0, mdMove = 1 };

    // The first error of the checks (ceNone when all pass; the new directory
    // is then created).
    static TApplicationWorkingDirectoryChangeError Check(std::uint8_t mode,
                                                         const TWorkingDirectoryUserSettings &current,
                                                         const TWorkingDirectoryUserSettings &target);

    // The path with links of its existing part resolved and "//", "." and ".."
    // taken out; a part that does not exist yet is kept as written.
    static QString CanonicalPath(const QString &path);
    // Folder by folder on canonical paths: a equals b, or lies inside b.
    static bool IsSame(const QString &a, const QString &b);
    static bool IsInside(const QString &inner, const QString &outer);
    // Two folders of which one is the other or lies inside the other.
    static bool Overlap(const QString &a, const QString &b);

private:
    static QStringList Components(const QString &path);
};

} // namespace pelvaro
