/*
 * Compares two version texts from left to right and decides at the first field that differs, so
 * earlier fields outweigh later ones.
 */
#include "uversiontext.h"

#include <QStringList>

namespace pelvaro {

int CompareVersionTexts(const QString &a, const QString &b)
{
    const QStringList fa = a.trimmed().split(u'.');
    const QStringList fb = b.trimmed().split(u'.');
    const int n = qMax(fa.size(), fb.size());
    for (int i = 0; i < n; ++i) {
        const QString x = i < fa.size() ? fa[i].trimmed() : QString();
        const QString y = i < fb.size() ? fb[i].trimmed() : QString();
        bool okX = true;
        bool okY = true;
        // An empty field counts as 0 without being parsed, so "1..2" equals "1.0.2".
        const qulonglong nx = x.isEmpty() ? 0 : x.toULongLong(&okX);
        const qulonglong ny = y.isEmpty() ? 0 : y.toULongLong(&okY);
        if (okX && okY) {
            if (nx != ny)
                return nx < ny ? -1 : 1;
            continue;
        }
        // One non-numeric side is enough to compare as text: "10" against "9b" gives -1, because
        // "1" sorts before "9".
        const int c = QString::compare(x, y, Qt::CaseSensitive);
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    return 0;
}

} // namespace pelvaro
