/*
 * Derives a plug-in's folders and build from DllPath alone, so DllPath must be set before Load,
 * which reads the description file beside the library first and the library's version second.
 */
#include "uplugininfo.h"

#include "business/settings/uapplicationsettings.h"
#include "system/files/ufiletools.h"
#include "system/uexception.h"

#include <QFileInfo>

namespace pelvaro {

TPluginInfo::TPluginInfo() : m_settings(std::make_unique<TPluginSettings>()) {}

TPluginInfo::~TPluginInfo() = default;

QString TPluginInfo::GetDirectory() const
{
    return QFileInfo(DllPath).path();
}

void TPluginInfo::Load()
{
    PELVARO_TRY
    {
        m_settings->LoadFromDirectory(GetDirectory());
        FileVersion = TFileTools::GetFileVersion(DllPath);
    }
    PELVARO_RETHROW("%s.Load", QStringLiteral("TPluginInfo"))
}

QString TPluginInfo::GetRelativeDirectory() const
{
    QString path = DllPath;
    const QString prefix = TApplicationSettings::GetApplicationDirectory() + u'/';
    // With program folder /opt/p, "/opt/p/plugins/abc/abc.so" shrinks to "plugins/abc/abc.so" and
    // the cut at the last slash gives "plugins/abc"; an empty DllPath gives an empty text.
    const qsizetype at = path.indexOf(prefix);
    if (at >= 0)
        path.remove(at, prefix.size());
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash >= 0 ? path.left(slash) : QString();
}

} // namespace pelvaro
