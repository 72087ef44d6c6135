#include "upluginversion.h"

#include "system/text/ustringtools.h"
#include "system/uexception.h"

namespace pelvaro::PluginVersion {

namespace {
QString Normalised(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QStringLiteral("0");
    for (const QString &part : t.split(u'.')) {
        bool ok = false;
        part.toULongLong(&ok);
        if (!ok)
            return QStringLiteral("0");
    }
    return t;
}
} // namespace

int Compare(const QString &a, const QString &b)
{
    return TStringTools::CompareVersion(Normalised(a), Normalised(b));
}

} // namespace pelvaro::PluginVersion
