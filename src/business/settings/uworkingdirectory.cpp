/*
 * Keeps the working directory as text with placeholders and turns it into a real path on demand.
 * Since SolveDir replaces the placeholders at each call, the stored setting follows the program
 * folder or home directory.
 */
#include "uworkingdirectory.h"

#include "usettings.h"
#include "system/uexception.h"
#include "system/uplatform.h"

#include <QDir>
#include <pugixml.hpp>

namespace pelvaro {

namespace {
const QString kAppDirToken = QStringLiteral("%appdir%");
const QString kHomeDirToken = QStringLiteral("%homedir%");
const QString kPluginDirToken = QStringLiteral("%plugindir%");

QString withSlash(QString path)
{
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

QString replacePlaceholders(QString path)
{
    path.replace(kAppDirToken, Platform::ProgramDir(), Qt::CaseInsensitive);
    // HomeDir() is asked only when the lower-case token occurs, so other paths do not depend on
    // it.
    if (path.contains(kHomeDirToken, Qt::CaseSensitive))
        path.replace(kHomeDirToken, Platform::HomeDir(), Qt::CaseInsensitive);
    return path;
}
} // namespace

// With the program folder "/opt/app", base "%appdir%\data" and sub "save" give
// "/opt/app/data/save/". The root test looks at the cleaned path, so "/opt/.." is refused as well
// as "/".
QString TWorkingDirectoryUserSettings::SolveDir(const QString &base, const QString &sub) const
{
    PELVARO_TRY
    {
        QString b = base;
        b.replace(u'\\', u'/');
        if (b.trimmed().isEmpty())
            throw Exception(QStringLiteral("The working directory is empty"));
        b = withSlash(b);
        const QString root = replacePlaceholders(b);
        if (QDir::cleanPath(root) == QStringLiteral("/"))
            throw Exception(Format("The working directory %s resolves to the root folder", base));
        QString s = sub;
        s.replace(u'\\', u'/');
        return withSlash(replacePlaceholders(b + s));
    }
    PELVARO_RETHROW("%s.SolveDir", ClassName())
}

void TWorkingDirectoryUserSettings::LoadFromXml(const pugi::xml_node &node)
{
    m_text = TSettings::NodeText(node);
}

void TWorkingDirectoryUserSettings::SaveToXml(const pugi::xml_node &node) const
{
    TSettings::SetNodeText(node, m_text);
}

std::uint8_t TWorkingDirectoryUserSettings::GetKind() const
{
    if (m_text.contains(kHomeDirToken, Qt::CaseSensitive))
        return kHomeDir;
    if (m_text.contains(kAppDirToken, Qt::CaseSensitive) || m_text.contains(kPluginDirToken, Qt::CaseSensitive))
        return kAppDir;
    return kLiteral;
}

void TWorkingDirectoryUserSettings::SetKind(std::uint8_t kind)
{
    switch (kind) {
    case kAppDir:
        m_text = kAppDirToken;
        break;
    case kPluginDir:
        m_text = kPluginDirToken;
        break;
    case kHomeDir:
        m_text = kHomeDirToken;
        break;
    case kLiteral:
        // Freezes the current text: "%homedir%" with the home "/home/lab" becomes "/home/lab/".
        // GetDirectory raises on an empty text before anything is assigned.
        m_text = GetDirectory();
        break;
    // An unknown kind leaves the text as it was.
    default:
        break;
    }
}

} // namespace pelvaro
