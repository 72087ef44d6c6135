#pragma once

// Makes sure the home directory holds a usable copy of every settings archive
// before any of them is loaded: damaged archives are taken out of the way,
// missing ones are installed from the program folder, and a new installation
// (a different "setup.txt") reinstalls everything but the dealer's "user.zip".
//
// Only an archive that opens and then fails (bad zip data, entry missing, XML
// that does not parse) is damaged; it is moved aside as a ".defect" copy. A
// missing keys file, a wrong password, an entry without encryption or a file
// that cannot be read is not damage: Execute then returns 3 and touches no file
// (RefusedMessage says why). A damaged "user.zip" is reported through
// DefectUserSettings(), so the dealer learns that the settings were reset. A
// dealer-edited article master that a new installation replaces or removes is
// kept as "artikelstamm.zip.bak". Backup copies never overwrite an earlier one
// (".defect.2", ".bak.2", ...).

#include <QString>
#include <QStringList>

#include <memory>

namespace pelvaro {

class TApplicationSettingFileChecker
{
public:
    explicit TApplicationSettingFileChecker(bool withDealerFile);

    // 0 complete, 1 an essential file is missing in the program folder,
    // 2 an essential file is still missing in the home directory, 3 a settings
    // archive of the home directory cannot be read for a reason other than damage.
    quint8 Execute();

    enum class TZipState { Valid, Damaged, Refused };
    // Classifies one settings archive; why receives the reason when it is not valid.
    TZipState CheckSettingsZip(const QString &fileName, QString &why, int &step) const;

    bool FilesMissing(const QString &folder, const QStringList &list) const;
    void InstallFiles(const QString &source, const QString &target, bool overwrite, const QStringList &list);
    void RemoveFiles(const QString &folder, const QStringList &list);
    bool SetupChanged() const;
    void CopySetupFile();
    void RemoveTrashedFiles(const QString &folder, const QStringList &list, const QString &kind);
    bool IsValidSettingsZip(const QString &fileName) const;
    void ScheduleUpdate();

    // Where the checked files live: the program's own folder, whatever the
    // current directory.
    static QString ProgramFolder();
    static QString HomeFolder();

    // Why Execute returned 3 (file and reason).
    QString RefusedMessage() const { return m_refused; }
    // Full path of the kept copy when the home directory's "user.zip" was damaged.
    QString DefectUserSettings() const { return m_defectUserSettings; }
    // Full path of the kept copy of a dealer-edited article master, when one was made.
    QString ArticleBackup() const { return m_articleBackup; }

    const QStringList &Essential() const { return m_essential; }
    const QStringList &Optional() const { return m_optional; }

    // How often copies into the home directory were flushed to disk in this
    // process: an installation flushes all its files at once.
    static int FlushPasses();

    ~TApplicationSettingFileChecker();

private:
    class TInstallCopies;

    QString Path(const QString &folder, const QString &file) const;
    void KeepEditedArticles(const QString &target);
    // Copies a file into the home directory: into the installation's batch
    // while Execute runs, else at once.
    void Install(const QString &source, const QString &target);

    QStringList m_essential;
    QStringList m_neverOverwrite;
    QStringList m_optional;
    QStringList m_runtime;
    QString m_defectUserSettings;
    QString m_articleBackup;
    QString m_refused;
    std::unique_ptr<TInstallCopies> m_copies; // the installation Execute runs
};

} // namespace pelvaro
