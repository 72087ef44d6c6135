#pragma once

// One run of the data-disc plug-in: empties its folders, shows the order
// wizard, and for an applied order builds the header line and one line per
// position, moving each imported copy under its encoded name into the export
// folder, where the host takes the files from. Remembers the last folder. The
// lines go to the host before the order protocol is offered: lines the host
// refuses get no protocol, their pictures go back and the wizard shows again
// with the order as it was.

#include "plugin/common/position/upluginpositionexport.h"

#include <QChar>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace pelvaro {

class TFrmWizard;
class TMorvenFormat;
class TMorvenPosition;

using TMorvenPositionList = std::vector<std::unique_ptr<TMorvenPosition>>;

class TPlugin
{
public:
    QChar BrowseDrive; // null: none
    QString InitialDir;
    // The host's image editor and read-only viewer; empty when not registered.
    std::function<void(const QString &file, const QString &article, bool &flag1, bool &flag2)> EditImage;
    std::function<void(const QString &file)> ViewImage;
    // Hands the lines of an applied order to the host; false when the host
    // refused them. Unset: the lines stay in the list for the caller.
    std::function<bool(TPluginAuftragPositionList &list)> HandOver;

    // The whole run; on failure the message box, the log and an empty list.
    void Execute(TPluginAuftragPositionList &list);
    void CreatePositions(const TMorvenPositionList &positions, TPluginAuftragPositionList &list,
                         const QString &orderName);
    QString CopyHeaderImage(int orderNumber, const QString &orderName);
    // Moves the position's imported copy; a position that was never imported
    // (its current file is the customer's) raises and nothing moves.
    QString MoveToExport(const TMorvenPosition &position, int lineNumber, int orderNumber,
                         const TMorvenFormat &format);
    void PrintProtocol(TFrmWizard &wizard, const QString &orderName, const TMorvenPositionList &positions);
    // The station refused the lines: the list is emptied, each moved picture
    // goes back to its copy's place in the temp folder (where its position
    // still points), the export folder is emptied. A picture that cannot go
    // back makes its position point at the customer's file again.
    void TakeBack(const TMorvenPositionList &positions, TPluginAuftragPositionList &list);
    void ShowImage(const QString &fileName, bool readOnly, bool &flag1, bool &flag2);
    QString LoadBrowseDir() const;
    void SaveBrowseDir(const QString &folder) const;

    // "ZLT_%3.3d_%3.3d_%s.jpg" with the order number, 0 and the order name made
    // fit for a file name.
    static QString HeaderImageName(int orderNumber, const QString &orderName);
    // "ZLT_%3.3d_%3.3d_%2.2d_%d_%2.2d_%s".
    static QString PositionFileName(int orderNumber, int lineNumber, int formatNumber, int surface, int count,
                                    const QString &sourceName);
    // Control characters and what a file name on the lab's side cannot hold
    // (<>:"/\|?*) become "_".
    static QString FileNamePart(const QString &text);
    // The name with everything up to its first "-" removed (the import counter).
    static QString StripImportPrefix(const QString &fileName);
    // The run's tick: Services::Now in milliseconds, modulo 2^32, never 0.
    static std::int32_t TickCount();

private:
    // The pictures MoveToExport moved in the last CreatePositions: the export file by position.
    std::map<const TMorvenPosition *, QString> m_moved;
};

} // namespace pelvaro
