#pragma once

#include "gui/cart/ufraauftragposition.h"
#include "gui/import/uauftragcustomfileimportcontroller.h"

#include <vector>

class QLineEdit;
class QString;
class QWidget;

namespace pelvaro {

class TAuftrag;
class TImageListView;
class TSkinGuiPaintbox;

// The strip's tiles as the file import sees them: every tile that shows an order
// line, held weakly (a tile the strip lets go meanwhile shows no line).
class TStripImportTiles : public IAuftragImportTiles
{
public:
    explicit TStripImportTiles(TImageListView *strip);
    int ImportTileCount() const override;
    const TAuftragPositionBild *ImportTileLine(int index) const override;
    QImage ImportTilePicture(int index) const override;

private:
    std::vector<TTilePointer> m_tiles;
};

// A touch-sized edit for a number of prints (one to three digits).
QLineEdit *CreateAnzahlEdit(QWidget *parent, const QString &name);

// Shows the order's picture count and sum in the skin labels "lblAuftragBildAnzahl" and "lblAuftragPreis".
void ShowAuftragTotals(TSkinGuiPaintbox *paintBox, const TAuftrag *auftrag);

} // namespace pelvaro
