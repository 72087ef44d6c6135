/*
 * Pairs source paths with the picture lines made from them, in a plain list searched from the
 * front. Add appends without looking for duplicates. Sync brings the list in step with the order's
 * lines, and only there is a line looked into through the caller's own pointers.
 */
#include "uauftragcustomexplorerselectedfiles.h"

#include "business/order/uauftragpositionbild.h"

#include <QFileInfo>
#include <algorithm>

namespace pelvaro {

void TAuftragCustomExplorerSelectedFiles::Add(const QString &sourcePath, const TAuftragPositionBild *line)
{
    if (line)
        m_entries.push_back({sourcePath, line, line->Id()});
}

bool TAuftragCustomExplorerSelectedFiles::Contains(const QString &path) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry &e) { return e.sourcePath == path; });
}

void TAuftragCustomExplorerSelectedFiles::Remove(const TAuftragPositionBild *line)
{
    // Compares addresses only, and takes out each entry of the line, not just the first.
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), [&](const Entry &e) { return e.line == line; }),
                    m_entries.end());
}

QString TAuftragCustomExplorerSelectedFiles::GetSourceFileName(const TAuftragPositionBild *line) const
{
    for (const Entry &e : m_entries)
        if (e.line == line)
            return QFileInfo(e.sourcePath).fileName();
    return QString();
}

void TAuftragCustomExplorerSelectedFiles::Sync(const std::vector<TAuftragPositionBild *> &lines)
{
    // Only pointers of lines that are still in the order are looked at.
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const Entry &e) {
                                       // The stored pointer may be stale, so it is only compared;
                                       // the id is read through the pointer found in lines. The id
                                       // also exposes a new line that was given a deleted line's
                                       // address.
                                       const auto it = std::find(lines.begin(), lines.end(), e.line);
                                       return it == lines.end() || (*it)->Id() != e.id;
                                   }),
                    m_entries.end());
    for (const TAuftragPositionBild *line : lines) {
        const bool known = std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry &e) { return e.id == line->Id(); });
        if (!known)
            m_entries.push_back({line->FilenameOriginal, line, line->Id()});
    }
}

} // namespace pelvaro
