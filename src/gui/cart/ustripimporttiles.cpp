/*
 * Hands the strip's tiles to the file import and gives order pages a quantity edit and a totals
 * display. The constructor takes one snapshot of the tiles that show a line; count and indexes
 * stay fixed from then on. The index methods check the held pointer at each call, so a tile that
 * has vanished yields null or an empty picture.
 */
#include "ustripimporttiles.h"

#include "gui/unumberbox.h"

#include "ufraauftragposition.h"

#include "business/order/uauftrag.h"
#include "gui/skin/uimagelistview.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinguipaintbox.h"
#include "system/text/unumbers.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace pelvaro {

TStripImportTiles::TStripImportTiles(TImageListView *strip)
{
    for (TFraAuftragPosition *tile : StripTiles(strip))
        if (tile->Line())
            m_tiles.push_back(tile->Pointer());
}

int TStripImportTiles::ImportTileCount() const
{
    return static_cast<int>(m_tiles.size());
}

const TAuftragPositionBild *TStripImportTiles::ImportTileLine(int index) const
{
    // A negative index becomes a huge std::size_t, so at() throws std::out_of_range for it just as
    // for one past the end.
    const TFraAuftragPosition *tile = m_tiles.at(std::size_t(index));
    return tile ? tile->Line() : nullptr;
}

QImage TStripImportTiles::ImportTilePicture(int index) const
{
    const TFraAuftragPosition *tile = m_tiles.at(std::size_t(index));
    return tile ? tile->Thumbnail() : QImage();
}

QLineEdit *CreateAnzahlEdit(QWidget *parent, const QString &name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    // The pattern limits the digits, not the value: 0 and 007 both pass.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{1,3}")), edit));
    edit->setStyleSheet(QStringLiteral("font-size: 22px; min-height: 64px;"));
    TNumberBox::Attach(edit);
    return edit;
}

void ShowAuftragTotals(TSkinGuiPaintbox *paintBox, const TAuftrag *auftrag)
{
    if (!paintBox)
        return;
    // Without an order both labels go to zero instead of keeping the former order's figures.
    const int anzahl = auftrag ? auftrag->GetBildAnzahl() : 0;
    const double summe = auftrag ? auftrag->GetBildSumme(false, QString(), QString()) : 0.0;
    if (auto *c = dynamic_cast<TSkinGuiLabel *>(paintBox->FindControl(QStringLiteral("lblAuftragBildAnzahl"))))
        c->SetCaption(Numbers::FormatFloat(QStringLiteral("0"), anzahl));
    if (auto *c = dynamic_cast<TSkinGuiLabel *>(paintBox->FindControl(QStringLiteral("lblAuftragPreis"))))
        c->SetCaption(Numbers::FormatFloat(QStringLiteral(",0.00"), summe) + QStringLiteral(" €"));
}

} // namespace pelvaro
