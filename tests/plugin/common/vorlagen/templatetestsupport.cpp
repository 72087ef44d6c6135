/*
 * Builds the material the template tests run on: a keys file made current through an environment
 * variable, a started lab process, a downloader aimed at it, and catalogues and saved projects
 * written into folders the test names. The XML builders only return bytes; WriteCatalogue and
 * WriteSavedProject pack such bytes as config.xml into an archive under kCataloguePassword.
 * TemplateKeysFile writes the same password as SettingsPassword, so a test that reads those
 * archives back keeps one alive meanwhile. Snapshot reduces a folder to text, so that two states
 * can be compared with a plain string comparison.
 */
#include "templatetestsupport.h"

#include "lab/labprocess.h"
#include "plugin/common/vorlagen/upluginapplicationurlbuilder.h"
#include "plugin/common/vorlagen/upluginprojekttemplatedownloader.h"
#include "system/files/uziparchive.h"
#include "system/net/uhttpclient.h"
#include "system/ukeys.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>

namespace pelvaro::test {

TemplateKeysFile::TemplateKeysFile()
{
    // The password comes from the constant the archives are packed with, so keys and archives
    // cannot drift apart.
    const QByteArray ini = "[Keys]\nSettingsPassword=" + kCataloguePassword.toUtf8()
        + "\nExportPassword=e\nFtpSessionKey=f\nHttpCheckKey=h\nCardReplySuffix=c\nSupportSessionKey=s\n";
    m_path = m_dir.write(QStringLiteral("keys.ini"), ini);
    // The variable has to name the new file before the reload, or the reload would still see the
    // previous setting.
    m_env = std::make_unique<EnvGuard>("PELVARO_KEYS_FILE", m_path);
    Keys::ReloadForTests();
}

TemplateKeysFile::~TemplateKeysFile()
{
    // Members are destroyed only after this body has run, so the guard is dropped by hand first;
    // otherwise the reload would still find the variable naming this object's file.
    m_env.reset();
    Keys::ReloadForTests();
}

std::unique_ptr<LabProcess> StartTemplateLab(const QString &keysFile)
{
    LabOptions options;
    options.servers = 1;
    options.ftp = false;
    options.keysFile = keysFile;
    auto lab = std::make_unique<LabProcess>(options);
    lab->start();
    return lab;
}

void PointAtTemplateLab(TPluginProjektTemplateAbstractDownloader &d, const LabProcess &lab, const TUrlIdentity &station,
                        const QString &pluginVersion, int timeoutMs, int deadlineMs)
{
    d.Host = lab.host(0);
    d.Path = lab.routePath(QStringLiteral("pluginprojecttemplate"));
    TPluginUrlIdentity id;
    id.Station = station;
    id.PluginId = QStringLiteral("kalender");
    id.PluginVersion = pluginVersion;
    d.Identity = id;
    // The time-out is captured by value because the downloader calls this after the function has
    // returned.
    d.ConfigureClient = [timeoutMs](THttpClient &c) { c.SetTimeouts(timeoutMs); };
    d.Deadline = deadlineMs;
}

void WriteCatalogue(const QString &folder, const QByteArray &xml)
{
    QDir().mkpath(folder);
    WriteZipEntry(folder + QStringLiteral("/config.zip"), QStringLiteral("config.xml"), xml, kCataloguePassword,
                  false);
}

// A "<pages" or "<visibility" in extra suppresses the default element of that name. No other child
// is checked this way, so a second <version> in extra would stand beside the first.
QByteArray ThemeXml(const QString &id, const QString &category, const QString &version, const QString &extra,
                    const QString &preview)
{
    // Only a null preview gets the default, "winter" giving "preview/winter.png"; an empty but
    // non-null text is written as it is.
    const QString p = preview.isNull() ? QStringLiteral("preview/") + id + QStringLiteral(".png") : preview;
    return QStringLiteral("<theme id=\"%1\" title=\"Titel %1\"><previewimage>%2</previewimage>"
                          "<releasedate>24.12.2026 18:30:05</releasedate><version>%3</version>"
                          "<produktKategorie>wand</produktKategorie><category>%4</category>%5"
                          "<size unit=\"bytes\">123456789012</size>")
               .arg(id, p, version, category, extra)
               .toUtf8()
        + (extra.contains(QStringLiteral("<pages")) ? QByteArray() : QByteArray("<pages>13</pages>"))
        + (extra.contains(QStringLiteral("<visibility")) ? QByteArray() : QByteArray("<visibility>all</visibility>"))
        + "</theme>";
}

QByteArray CatalogueXml(const QByteArray &themes, const QByteArray &categories)
{
    return "<?xml version=\"1.0\"?><catalogue version=\"7\"><categories><!-- c -->" + categories
        + "</categories><themes>" + themes + "</themes></catalogue>";
}

std::string Snapshot(const QString &folder, const QStringList &exclude)
{
    QStringList out;
    const QDir root(folder);
    // Hidden entries are included so that a left-over such as ".staging" shows up as a difference.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = root.relativeFilePath(path);
        // Only the first path part is compared: excluding "template.zip" drops that top-level
        // entry and what lies below it, but not a file of that name deeper down.
        if (exclude.contains(rel.section(u'/', 0, 0)))
            continue;
        if (it.fileInfo().isDir()) {
            out << rel + QStringLiteral(" <dir>");
            continue;
        }
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        out << rel + u' '
                + QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
    }
    // The iterator promises no order, so equal folders give equal text only once the lines are
    // sorted.
    out.sort();
    return out.join(u'\n').toStdString();
}

// A saved project of template wand-a4: one page layout per entry of sides
// ("left|right" layout ids), the last page's image area with a border on the right.
void WriteSavedProject(const ScratchDir &dir, const QString &folder, bool doubleSided, const QStringList &sides,
                  const QString &border)
{
    QFile f(sourceDir() + "/data/plugins/kalender/vorlagen/wand-a4/config.xml");
    f.open(QIODevice::ReadOnly);
    QByteArray config = f.readAll();
    if (doubleSided)
        config.replace("<sided>single</sided>", "<sided>double</sided>");
    QDir().mkpath(dir.file("save/" + folder));
    WriteZipEntry(dir.file("save/" + folder + "/config.zip"), "config.xml", config, kCataloguePassword, false);
    for (int p = 0; p < sides.size(); ++p) {
        // "A10|W1" gives the left and right ids; a single-sided project uses just the first. A
        // missing right id becomes an empty layoutid, as value() returns an empty string beyond
        // the end.
        const QStringList ids = sides[p].split(u'|');
        QByteArray xml = QStringLiteral("<pagelayout id=\"S%1\" name=\"Seite\" vieworientation=\"portrait\"><areas>")
                             .arg(p).toUtf8();
        if (!border.isEmpty() && p == sides.size() - 1)
            xml += QStringLiteral("<imagearea pageOfInterest=\"any\" ownerside=\"%1\"><left>0</left><top>0</top>"
                                  "<width>10</width><height>10</height><border><id>%2</id><color>$00000000</color>"
                                  "</border></imagearea>").arg(doubleSided ? "right" : "single", border).toUtf8();
        xml += "</areas><backgrounds/><sides>";
        if (doubleSided) {
            xml += QStringLiteral("<side type=\"left\" layoutid=\"%1\"/><side type=\"right\" layoutid=\"%2\"/>")
                       .arg(ids.value(0), ids.value(1)).toUtf8();
        } else {
            xml += QStringLiteral("<side type=\"single\" layoutid=\"%1\"/>").arg(ids.value(0)).toUtf8();
        }
        xml += "</sides></pagelayout>";
        // The page number is padded to two digits, so pages 0 and 1 become 00.xml and 01.xml.
        dir.write(QStringLiteral("save/%1/%2.xml").arg(folder).arg(p, 2, 10, QChar(u'0')), xml);
    }
}

} // namespace pelvaro::test
