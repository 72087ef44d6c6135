#pragma once

// The working directory as the user settings store it: a literal path or a path
// that begins with "%appdir%" (the program folder) or "%homedir%" (the station's
// home directory), with its sub-folders "save", "temp" and "update".

#include <QString>
#include <cstdint>

namespace pugi {
class xml_node;
}

namespace pelvaro {

class TWorkingDirectoryUserSettings
{
public:
    enum Kind : std::uint8_t { kAppDir = 0, kPluginDir = 1, kHomeDir = 2, kLiteral = 3 };

    TWorkingDirectoryUserSettings() = default;
    explicit TWorkingDirectoryUserSettings(std::uint8_t kind) { SetKind(kind); }

    QString ClassName() const { return QStringLiteral("TWorkingDirectoryUserSettings"); }

    const QString &Text() const { return m_text; }
    void SetText(const QString &text) { m_text = text; }

    // base + sub with trailing separators, "\" read as "/", the placeholders
    // replaced. An empty base, or one that resolves to "/", is refused: the
    // station deletes inside its working directory. Errors: "%s.SolveDir".
    QString SolveDir(const QString &base, const QString &sub) const;
    QString GetDirectory() const { return SolveDir(m_text, QString()); }
    QString GetSaveDirectory() const { return SolveDir(m_text, QStringLiteral("save")); }
    QString GetTempDirectory() const { return SolveDir(m_text, QStringLiteral("temp")); }
    QString GetUpdateDirectory() const { return SolveDir(m_text, QStringLiteral("update")); }

    void LoadFromXml(const pugi::xml_node &node);
    void SaveToXml(const pugi::xml_node &node) const;

    // 2 with "%homedir%" anywhere, else 0 with "%appdir%" or "%plugindir%", else 3.
    std::uint8_t GetKind() const;
    // 0 "%appdir%", 1 "%plugindir%", 2 "%homedir%", 3 the resolved directory.
    void SetKind(std::uint8_t kind);

    void Assign(const TWorkingDirectoryUserSettings &other) { m_text = other.m_text; }
    bool Equals(const TWorkingDirectoryUserSettings &other) const { return m_text == other.m_text; }

private:
    QString m_text;
};

} // namespace pelvaro
