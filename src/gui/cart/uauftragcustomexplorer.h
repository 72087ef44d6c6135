#pragma once

// What the strip controller needs of the order screen's file list: which file of
// the customer's medium became a line (its mark in the list), and the list's own
// thumbnail of a file. Only the order screen has a file list; the cart and the
// whole-disc page leave the controller without one.

#include <QImage>
#include <QString>

namespace pelvaro {

class TAuftragPositionBild;

class IAuftragCustomExplorer
{
public:
    virtual ~IAuftragCustomExplorer() = default;

    // The name (without folder) of the file that became the line; empty when none.
    virtual QString GetSourceFileName(const TAuftragPositionBild *line) const = 0;
    // Drops the line's mark: its file no longer shows as being in the order.
    virtual void RemoveMark(const TAuftragPositionBild *line) = 0;
    // The file list's thumbnail of the file of that name in the shown folder (name
    // compared ignoring case); a null image when the list has none.
    virtual QImage ExplorerThumbnail(const QString &fileName) const = 0;
};

} // namespace pelvaro
