#pragma once

// A station with design plug-ins in a scratch folder: a program folder with
// "plugins", a home with the three settings files of the demo installation
// (the plug-in versions of "system.zip" chosen by the test), a keys file and
// the station's settings root. Fixture plug-ins are copied in under any id.

#include "support/testsupport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include <ostream>

// Readable texts in the tests' failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace pelvaro::test {

class PluginStation
{
public:
    // pluginVersions: the elements inside <pluginversions> of "system.zip".
    explicit PluginStation(const QByteArray &pluginVersions = QByteArray());
    ~PluginStation();

    QString programDir() const { return m_program; }
    QString homeDir() const;
    QString pluginsDir() const { return m_program + QStringLiteral("/plugins"); }
    ScratchDir &scratch() { return m_dir; }

    // Copies the fixture library <variant> (fixture_good, fixture_sinkonly, ...)
    // as plugins/<id>/<id>.so and writes its description file. Returns the folder.
    QString install(const QString &variant, const QString &id, const QString &version = QStringLiteral("1.0"),
                    const QString &name = QString());
    // Copies a staged plug-in, <stageProgramDir>/plugins/<id> with everything in it
    // (library, "system.zip", its data), and the staged program folder's "fonts"
    // into this station's program folder. Returns the plug-in's folder here, or
    // the empty text when nothing of that id is staged.
    QString installStaged(const QString &id, const QString &stageProgramDir = QString());
    // A staged design plug-in as the demo station has it: the staged program's
    // keys, the plug-in's demo "system.zip" from data/plugins/<id>/system.xml and
    // the article master given. Returns the path of <id>.so, or the empty text
    // when something of it could not be put in place.
    QString installDemo(const QString &id, const QByteArray &articleMaster);
    // A description file "system.zip" in a folder.
    void writeDescription(const QString &folder, const QString &id, const QString &version, const QString &name);
    void writeSettings(const QString &path, const QByteArray &xml) const;
    QByteArray readSettings(const QString &path) const;
    // The station takes another keys file (a staged one, whose templates are
    // packed with its password); its settings files are written again with it.
    void useKeysFile(const QString &keysFile);
    // Rewrites "system.zip" with other plug-in versions and reloads the root.
    void setPluginVersions(const QByteArray &pluginVersions);
    // The first server and the plug-in update URL of "system.zip" (from the next
    // setPluginVersions on).
    void setPluginDownload(const QString &host, const QString &url);

    // The fixture's journal of export calls (cleared by clearJournal).
    QStringList journal() const;
    void clearJournal() const;
    QString logText() const;

    static QString fixtureLibrary(const QString &variant);
    // The built plug-in installer (copy it into programDir() to use it).
    static QString installerProgram();

private:
    void createRoot();

    ScratchDir m_dir;
    QString m_program;
    QString m_oldCwd;
    QString m_serverHost;
    QString m_downloadUrl;
    QByteArray m_pluginVersions;
    std::vector<std::unique_ptr<EnvGuard>> m_env;
};

} // namespace pelvaro::test
