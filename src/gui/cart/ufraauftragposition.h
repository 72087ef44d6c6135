#pragma once

// One tile of the cart's strip: the thumbnail of a picture line with its name,
// options, quantity and price. The tile holds its line weakly: when the line
// leaves the order (a new order, delete-all, a discarded disc order) the tile
// shows nothing and the strip controller drops it at its next rebuild.

#include "business/order/uauftragpositioniterator.h"
#include "gui/skin/uimagelistview.h"

#include <QColor>
#include <QFrame>
#include <QImage>
#include <memory>

class QLabel;

namespace pelvaro {

class TAuftragPositionBild;

class TFraAuftragPosition : public QFrame, public IImageListViewTile
{
    Q_OBJECT
public:
    static constexpr int kWidth = 187;
    static constexpr int kHeight = 90;

    TFraAuftragPosition(QWidget *strip, const QImage &thumbnail, const TAuftragEintragPtr &line);

    // The line while it is alive; nullptr once the order let it go.
    TAuftragPositionBild *Line() const;
    // The line's id when the tile was made.
    const QString &RememberedId() const { return m_id; }
    const QImage &Thumbnail() const { return m_thumbnail; }
    void SetThumbnail(const QImage &thumbnail);

    void Refresh();
    bool GetSelected() const override { return m_selected; }
    void SetSelected(bool selected) override;
    void SetTileColor(const QColor &color);
    void SetImageColor(const QColor &color);
    void Assign(const TFraAuftragPosition *other);

    QLabel *lblArtikelBezeichnung = nullptr;
    QLabel *lblAnzahl = nullptr;
    QLabel *lblPreis = nullptr;
    QLabel *imgThumbnail = nullptr;
    QFrame *pnlImage = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;
    // A press on the tile or its labels selects it (it never deselects); with
    // Ctrl held it toggles. The strip then settles the other tiles on the click.
    void mousePressEvent(QMouseEvent *event) override;

private:
    void ApplyColors();

    std::weak_ptr<TAuftragEintrag> m_line;
    QString m_id;
    QImage m_thumbnail;
    bool m_selected = false;
    QColor m_tileColor = QColor(192, 192, 192);
    QColor m_imageColor; // invalid: the background's colour
};

} // namespace pelvaro
