#pragma once

// Makes sure the home directory holds a usable copy of every settings archive
// before any of them is loaded: damaged archives are taken out of the way,
// missing ones are installed from the program folder, and a new installation
// (a different "setup.txt") reinstalls everything but the dealer's "user.zip".
//
// A damaged "user.zip" is kept beside as "user.zip.defect" and reported through
// DefectUserSettings(), so the dealer learns that the settings were reset. A
// dealer-edited article master that a new installation replaces or removes is
// kept as "artikelstamm.zip.bak".

#include <QString>
#include <QStringList>

namespace pelvaro {

class TApplicationSettingFileChecker
{
public:
    explicit TApplicationSettingFileChecker(bool withDealerFile);

    // 0 complete, 1 an essential file is missing in the program folder,
    // 2 an essential file is still missing in the home directory.
    quint8 Execute();

    bool FilesMissing(const QString &folder, const QStringList &list) const;
    void InstallFiles(const QString &source, const QString &target, bool overwrite, const QStringList &list);
    void RemoveFiles(const QString &folder, const QStringList &list);
    bool SetupChanged() const;
    void CopySetupFile();
    void RemoveTrashedFiles(const QString &folder, const QStringList &list, const QString &kind);
    bool IsValidSettingsZip(const QString &fileName) const;
    void ScheduleUpdate();

    // Where the checked files live: the program folder is the current directory.
    static QString ProgramFolder();
    static QString HomeFolder();

    // Full path of the kept copy when the home directory's "user.zip" was damaged.
    QString DefectUserSettings() const { return m_defectUserSettings; }
    // Full path of the kept copy of a dealer-edited article master, when one was made.
    QString ArticleBackup() const { return m_articleBackup; }

    const QStringList &Essential() const { return m_essential; }
    const QStringList &Optional() const { return m_optional; }

private:
    QString Path(const QString &folder, const QString &file) const;
    void KeepEditedArticles(const QString &target);

    QStringList m_essential;
    QStringList m_neverOverwrite;
    QStringList m_optional;
    QStringList m_runtime;
    QString m_defectUserSettings;
    QString m_articleBackup;
};

} // namespace pelvaro
