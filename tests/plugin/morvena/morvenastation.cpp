/*
 * Builds a throwaway plug-in folder and card below the scratch area and points the plug-in's
 * settings there through a process-wide override. The constructor writes the files but leaves the
 * settings root to createMorvenaRoot(), so a test can still replace the description or add files
 * first. The destructor takes the process-wide settings back, so that the next station starts
 * without them.
 */
#include "morvenastation.h"

#include "business/settings/uapplicationsettings.h"
#include "plugin/morvena/umorvenaapplicationsettings.h"
#include "plugin/morvena/umorvenaexports.h"
#include "system/platform/udrivemap.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace pelvaro::test {

// The order of the formats matters: the settings test reads them by index, with 10x15 second and
// 20x30 last.
QByteArray MorvenaStation::DefaultDescription()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plugin version=\"1.0.0.0\"><id>morvena</id>"
           "<name>Morvena</name><description>Daten</description><artikelnr>330</artikelnr><formats>"
           "<format name=\"9x13\" number=\"9\"><defaultoberflaeche>matt</defaultoberflaeche>"
           "<artikelnr>109</artikelnr></format>"
           "<format name=\"10x15\" number=\"13\"><defaultoberflaeche>Glanz</defaultoberflaeche>"
           "<artikelnr>110</artikelnr><artikelnr oberflaeche=\"glanz\">210</artikelnr></format>"
           "<format name=\"13x18\" number=\"18\"><artikelnr>113</artikelnr></format>"
           "<format name=\"20x30\" number=\"20\"/>"
           "</formats></plugin>";
}

MorvenaStation::MorvenaStation(const QByteArray &description)
    : PluginStation("<morvena title=\"Morvena\" currVersion=\"1.0\" minVersion=\"1.0\" minBuild=\"1.0.0.0\"/>")
{
    m_plugin = pluginsDir() + QStringLiteral("/morvena");
    m_card = scratch().file(QStringLiteral("card"));
    QDir().mkpath(m_plugin);
    QDir().mkpath(m_card);
    writeDescriptionXml(description);
    QImage header(60, 90, QImage::Format_RGB32);
    header.fill(QColor(90, 120, 160));
    header.save(m_plugin + QStringLiteral("/zlt.jpg"), "JPG");
    QFile master(sourceDir() + QStringLiteral("/data/catalogue/artikelstamm.xml"));
    // If the master cannot be opened, no archive is written and construction carries on.
    if (master.open(QIODevice::ReadOnly))
        writeSettings(homeDir() + QStringLiteral("/artikelstamm.zip"), master.readAll());
    TMorvenaApplicationSettings::SetPluginDirOverride(m_plugin);
}

MorvenaStation::~MorvenaStation()
{
    // Only a station that mapped its card clears the source; one set elsewhere stays.
    if (m_cardMapped)
        TDriveMap::SetSource(nullptr);
    MorvenaExports::ResetForTests();
    TMorvenaApplicationSettings::SetPluginDirOverride(QString());
}

void MorvenaStation::writeDescriptionXml(const QByteArray &xml)
{
    // A root that already exists is not reloaded here, so call this before createMorvenaRoot().
    writeSettings(m_plugin + QStringLiteral("/system.zip"), xml);
}

QString MorvenaStation::picture(const QString &relativePath, const QColor &colour)
{
    const QString path = m_card + u'/' + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    image.save(path, "JPG");
    return path;
}

void MorvenaStation::mapCardAsDriveE()
{
    m_cardMapped = true;
    // The lambda keeps its own copy of the path and so does not depend on this object.
    TDriveMap::SetSource([card = m_card] {
        TDriveMapping m;
        m.letter = u'E';
        m.mountPoint = card;
        m.kind = TDriveKind::Folder;
        return std::vector<TDriveMapping>{m};
    });
}

void MorvenaStation::createMorvenaRoot()
{
    // Freeing an existing root first lets a test call this repeatedly.
    if (TApplicationSettings::HasInstance())
        TApplicationSettings::FreeInstance();
    TApplicationSettings::CreateInstance<TMorvenaApplicationSettings>();
}

QString MorvenaStation::sha256(const QString &file)
{
    QFile f(file);
    // An unreadable file gives a null string, not a hash.
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
}

} // namespace pelvaro::test
