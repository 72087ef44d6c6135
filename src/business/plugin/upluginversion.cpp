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
    // A plug-in version's missing parts are zeros: "1.2" is older than "1.2.5",
    // so an older plug-in never passes for the required one.
    QString x = Normalised(a);
    QString y = Normalised(b);
    const qsizetype px = x.count(u'.');
    const qsizetype py = y.count(u'.');
    for (qsizetype i = px; i < py; ++i)
        x += QStringLiteral(".0");
    for (qsizetype i = py; i < px; ++i)
        y += QStringLiteral(".0");
    return TStringTools::CompareVersion(x, y);
}

} // namespace pelvaro::PluginVersion
