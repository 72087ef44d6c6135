/*
 * Joins and splits a position's folder and file name at the last slash.
 */
#include "umorvenposition.h"

namespace pelvaro {

QString TMorvenPosition::GetFullPath() const
{
    if (Folder.isEmpty() || Folder.endsWith(u'/'))
        return Folder + FileName;
    return Folder + u'/' + FileName;
}

void TMorvenPosition::SetFullPath(const QString &path)
{
    // Without a slash lastIndexOf gives -1, leaving Folder empty.
    const qsizetype slash = path.lastIndexOf(u'/');
    Folder = path.left(slash + 1);
    FileName = path.mid(slash + 1);
}

} // namespace pelvaro
