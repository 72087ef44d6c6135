#pragma once

// What the template tests share: a keys file that the station and the test lab
// both read, the lab's template service and a downloader pointed at it,
// catalogue documents packed the way the lab packs them, and a snapshot of a
// folder's files by content.

#include "support/testsupport.h"

#include <QByteArray>
#include <string>
#include <QString>
#include <memory>

namespace pelvaro {
class TPluginProjektTemplateAbstractDownloader;
struct TUrlIdentity;
} // namespace pelvaro

namespace pelvaro::test {

class LabProcess;

inline const QString kCataloguePassword = QStringLiteral("Vorlagen#Probe-52");

class TemplateKeysFile
{
public:
    TemplateKeysFile();
    ~TemplateKeysFile();
    QString path() const { return m_path; }

private:
    ScratchDir m_dir;
    QString m_path;
    std::unique_ptr<EnvGuard> m_env;
};

// The test lab with one server (no FTP server), started, reading the keys of keysFile.
std::unique_ptr<LabProcess> StartTemplateLab(const QString &keysFile);
// Points d at the lab's template service as plug-in "kalender" pluginVersion on
// the station `station`; each request times out after timeoutMs, the whole
// download after deadlineMs.
void PointAtTemplateLab(TPluginProjektTemplateAbstractDownloader &d, const LabProcess &lab, const TUrlIdentity &station,
                        const QString &pluginVersion, int timeoutMs, int deadlineMs);

// "config.zip" in folder holding "config.xml" with the settings password.
void WriteCatalogue(const QString &folder, const QByteArray &xml);
// One <theme> element with every child; override single children through replace.
QByteArray ThemeXml(const QString &id, const QString &category = QStringLiteral("c1"),
                    const QString &version = QStringLiteral("1.0"), const QString &extra = QString(),
                    const QString &preview = QString());
QByteArray CatalogueXml(const QByteArray &themes,
                        const QByteArray &categories = "<category id=\"c1\" title=\"Eins\"/>");

// A saved project of template wand-a4 below <dir>/save: one page layout per
// entry of sides ("left|right" layout ids), the last page's image area with a
// border on the right.
void WriteSavedProject(const ScratchDir &dir, const QString &folder, bool doubleSided, const QStringList &sides,
                       const QString &border = QString());

// Every file and folder below folder (relative path -> sha256 hex, "<dir>" for
// folders), optionally leaving out some top-level names.
// One "path sha256" line each, in name order.
std::string Snapshot(const QString &folder, const QStringList &exclude = {});

} // namespace pelvaro::test
