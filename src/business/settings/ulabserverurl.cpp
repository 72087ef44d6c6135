/*
 * Joins host and path unchanged after testing the path for its own scheme first, so the path must
 * bring its leading slash.
 */
#include "ulabserverurl.h"

namespace pelvaro {

namespace {
bool HasScheme(const QString &text)
{
    return text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}
} // namespace

QString LabServiceUrl(const QString &host, const QString &path)
{
    if (HasScheme(path))
        return path;
    if (HasScheme(host))
        return host + path;
    return QStringLiteral("http://") + host + path;
}

} // namespace pelvaro
