#pragma once

// File, folder and process helpers with their Linux meaning.
//
// Deletion goes through one guard: it refuses the empty path, "/", the user's
// home, mount points and anything outside the folders registered as the
// station's own (the home directory and working directory register themselves;
// tests register their scratch folders).

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>

class QFileDevice;

namespace pelvaro {

class TFileTools
{
public:
    static bool GetFileTimes(const QString &path, QDateTime &creation, QDateTime &lastAccess, QDateTime &lastWrite);

    // Deletes a folder with everything in it, or a file. The name is literal: "*"
    // or "?" in it is part of the name, never a pattern. Never follows links.
    // False when refused or failed.
    static bool DeleteDirectory(const QString &path);
    // Deletes the entries of the folder whose names match the wildcard pattern
    // ("*.*" and "*" match every entry); the folder stays.
    static bool DeleteMatching(const QString &folder, const QString &pattern);
    // Deletes everything inside the folder; the folder stays.
    static bool ClearDirectory(const QString &path);
    static bool DeleteFile(const QString &path);

    // Size in bytes (64-bit); raises EInOutError when the file cannot be opened.
    static std::int64_t GetFileSize(const QString &path);
    // The version a library or program carries (see pelvaro_file_version.h): empty
    // without a version record, "Version Info Not Available" when it is empty.
    static QString GetFileVersion(const QString &path);
    // Runs a program with an argument list (no shell) and waits for its exit code.
    // Raises when it cannot be started.
    static int ExecuteAndWait(const QString &workingDir, const QString &program, const QStringList &arguments);
    // The same with the program's standard error kept (its last 64 KiB, as
    // UTF-8) in *errorOutput instead of passed on; standard output passes on.
    static int ExecuteAndWait(const QString &workingDir, const QString &program, const QStringList &arguments,
                              QString *errorOutput);
    // Runs a program with administrator rights and waits for its exit code. The
    // rights come only from the helper configured as "ElevationHelper" under the
    // station's registry key (for example /usr/bin/pkexec), started with argv
    // helper, program, arguments...; without a configured helper, or with one that
    // is not an absolute path to an executable file, it raises and starts nothing.
    static int ExecuteElevatedAndWait(const QString &program, const QStringList &arguments);
    static QString ElevationHelper();
    // Raises "Directory %s could not be created (Code %d, Error %s))".
    static void ForceDirectories(const QString &path);
    static bool FileExists(const QString &path);
    // Byte offset of the first occurrence, -1 when absent or when file or text is empty.
    static std::int64_t FindTextInFile(const QString &fileName, const QByteArray &text, bool caseSensitive);
    // Folder ids of the special folders (the values the station's files use).
    enum TShellFolder : int {
        sfDesktop = 0x0000,
        sfPersonal = 0x0005,
        sfMyMusic = 0x000d,
        sfMyVideo = 0x000e,
        sfTemplates = 0x0015,
        sfAppData = 0x001a,
        sfLocalAppData = 0x001c,
        sfMyPictures = 0x0027,
        sfProfile = 0x0028,
    };
    // The folder of the user's session for the id: the application-data folder
    // (XDG_DATA_HOME), the home folder, or the XDG user folder (user-dirs.dirs)
    // when it exists. Empty for an unknown id or a folder that does not exist.
    static QString GetShellFolderPath(int folderId);
    // GetShellFolderPath; when empty, the value named in the user's user-dirs.dirs
    // ("Desktop", "Personal", "My Pictures", ... or the XDG name "PICTURES"), then
    // in the machine's user-dirs.defaults (relative to the home folder); else empty.
    static QString GetSpecialFolder(int folderId, const QString &valueName);
    // GetSpecialFolder(sfAppData, "AppData").
    static QString GetAppDataDir();
    static std::int64_t GetDirectorySize(const QString &folder);
    static std::int64_t GetFilesSize(const QStringList &paths);
    // Copies through a temporary file and a rename, so the target is whole or absent.
    // Raises ApplicationException "TFileTools.CopyFile(src,dst,True|False)".
    static void CopyFile(const QString &source, const QString &target, bool failIfExists);
    // Writes a file through a temporary name in the same folder, flushed and renamed.
    // Raises EInOutError on failure; the old file stays whole.
    static void WriteFileAtomic(const QString &path, const QByteArray &bytes);
    // Writes every byte to a file opened with QIODevice::Unbuffered, straight to
    // its descriptor, so a short write (file-size limit, full disk, I/O error) is
    // never lost in a buffer. Empty on success, else the system's reason
    // ("File too large", "No space left on device", ...).
    static QString WriteAll(QFileDevice &file, const char *data, std::int64_t size);
    static QString WriteAll(QFileDevice &file, const QByteArray &bytes)
    {
        return WriteAll(file, bytes.constData(), bytes.size());
    }

    // A name for a backup copy that overwrites no earlier one: path + suffix
    // (".bak", ".defect"), else path + suffix + ".2", ".3", ...
    static QString FreeBackupName(const QString &path, const QString &suffix);
    // The newest backup FreeBackupName made for path, empty when there is none.
    static QString LatestBackupName(const QString &path, const QString &suffix);

    // The delete guard.
    static void AddDeletableRoot(const QString &folder);
    static void RemoveDeletableRoot(const QString &folder);
    static bool IsDeletable(const QString &path);

    // Paths below take "/" and read "\\" as a separator too.
    // The folder's modification time; invalid (0) when the folder does not exist.
    static QDateTime GetDirectoryDate(const QString &folder);
    // Deletes the files in order through the delete guard, every one tried even
    // after a failure; a folder is never deleted here. With onlyExisting, paths
    // that are not existing files are skipped. True when every tried deletion
    // succeeded.
    static bool DeleteFiles(const QStringList &paths, bool onlyExisting);
    // Every file below source (in name order, by its path relative to source)
    // is copied or moved to the same place below target; folders are created.
    // Never replaces a file: a copy raises "TFileTools.CopyFile(...)", a move
    // raises the system's error and keeps both files. A move across file
    // systems copies without overwriting, then deletes the source file.
    // Links to folders are not followed.
    static void CopyDirectory(const QString &source, const QString &target, bool move);
    // Renames a file or folder in one step, never over something at the
    // target: renameat2 with RENAME_NOREPLACE, or, where the file system lacks
    // the flag, a look at the target and a plain rename. 0, else the errno.
    static int RenameNoReplace(const QString &from, const QString &to);
    // Sets the modification time of a file or folder; false when it fails.
    static bool SetFileDate(const QString &path, const QDateTime &date);
    // The existing entry below folder whose relative name equals name ignoring
    // case (an exact match wins, else the first in name order), element by
    // element; empty when there is none or when name is absolute or holds "."
    // or "..".
    static QString FindFileIgnoringCase(const QString &folder, const QString &name);
};

} // namespace pelvaro
