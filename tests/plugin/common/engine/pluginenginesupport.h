#pragma once

// A station in scratch folders for the plug-in framework's tests: its own keys,
// application-data folder, program folder (<scratch>/app/bin) with one plug-in
// folder (plugins/<id>/) that the settings root takes as its own, the station's
// demo settings files and the plug-in's description file.

#include "support/testsupport.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace pelvaro::test {

inline const QString kEngineSettingsPassword = QStringLiteral("engine-Probe#Pass-5");

class PluginTestStation
{
public:
    explicit PluginTestStation(const QString &id = QStringLiteral("kalender"));
    ~PluginTestStation();

    QString home() const { return m_home; }
    QString programDir() const { return m_programDir; }
    QString pluginDir() const { return m_pluginDir; }
    QString scratch() const { return m_dir.path(); }
    // Packs xml as <name>.zip ("user", "system", "version") into the home directory.
    void put(const QString &name, const QByteArray &xml) const;
    // The XML entry of <name>.zip in the home directory.
    QByteArray stored(const QString &name) const;
    // The three demo settings files, and a description file naming the plug-in's id.
    void putDemo() const;
    // The plug-in's description file "system.zip" (its entry "system.xml").
    void putPluginSystem(const QByteArray &xml) const;

private:
    ScratchDir m_dir;
    std::unique_ptr<EnvGuard> m_keys;
    std::unique_ptr<EnvGuard> m_xdg;
    QString m_id;
    QString m_programDir;
    QString m_pluginDir;
    QString m_home;
};

// A description file with the id and, when given, the catalogue's lists.
QByteArray PluginSystemXml(const QString &id, const QByteArray &inner = QByteArray());

} // namespace pelvaro::test
