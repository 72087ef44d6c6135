#pragma once

// One tile of the cart's strip: the thumbnail of a picture line with its name,
// options, quantity and price. The tile holds its line weakly: when the line
// leaves the order (a new order, delete-all, a discarded disc order) the tile
// shows nothing and the strip controller drops it at its next rebuild.
//
// A strip can hold hundreds of tiles, so a tile is one widget that paints its
// image panel, thumbnail and texts itself (no child widgets) and takes nothing
// from the page's style sheet: each child label, or the style sheet's polish
// of each tile, cost more than everything else of showing the cart.
//
// Texts are in the kiosk look's small size for the screen, in white or in the
// dark text colour, whichever reads better on the tile's colour; the tile is as
// high as its texts need (name and options on up to three lines, quantity and
// price below), never lower than the thumbnail's panel. A selected tile takes
// the look's choice colour and a frame in its highlight colour.

#include "business/order/uauftragpositioniterator.h"
#include "gui/skin/uimagelistview.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>
#include <memory>

namespace pelvaro {

class TAuftragPositionBild;

class TFraAuftragPosition;

// One text of a tile as it is drawn: the text, its hint and its place.
class TTileText
{
public:
    const QString &text() const;
    const QString &toolTip() const;
    const QColor &textColor() const { return m_color; }
    const QRect &geometry() const { return m_rect; }

private:
    friend class TFraAuftragPosition;
    const TFraAuftragPosition *m_tile = nullptr;
    QString m_text;
    QString m_toolTip;
    QColor m_color = Qt::black;
    QRect m_rect;
    int m_flags = 0;
};

class TFraAuftragPosition : public QWidget, public IImageListViewTile
{
    Q_OBJECT
public:
    static constexpr int kWidth = 187;
    static constexpr int kHeight = 90;
    // The image panel at the left: this wide, the tile's height tall.
    static constexpr int kImageWidth = 90;

    TFraAuftragPosition(QWidget *strip, const QImage &thumbnail, const TAuftragEintragPtr &line);

    // A tile that stands for no single line (a whole-disc CD order): it shows
    // the texts given, whatever becomes of any line.
    void SetFixedTexts(const QString &name, const QString &anzahl, const QString &preis);
    bool HasFixedTexts() const { return m_fixed; }
    // The width the skin gives the tiles; the height follows the texts.
    void SetTileWidth(int width);
    // The colour the texts take on the given background: white or the dark text
    // colour, whichever contrasts more.
    static QColor TextColorOn(const QColor &background);
    // WCAG contrast ratio of two colours (1 to 21).
    static double Contrast(const QColor &a, const QColor &b);

    // The line while it is alive; nullptr once the order let it go.
    TAuftragPositionBild *Line() const;
    // The line's id when the tile was made.
    const QString &RememberedId() const { return m_id; }
    const QImage &Thumbnail() const { return m_thumbnail; }
    void SetThumbnail(const QImage &thumbnail);

    // Takes the texts from the line anew: when the tile is next painted or a
    // text is asked for (only the tiles in view are painted).
    void Refresh();
    bool GetSelected() const override { return m_selected; }
    void SetSelected(bool selected) override;
    void SetTileColor(const QColor &color);
    void SetImageColor(const QColor &color);
    void Assign(const TFraAuftragPosition *other);

    // The colours as drawn now: the tile's background and its image panel.
    QColor BackgroundColor() const;
    QColor ImagePanelColor() const;
    // The font the texts are drawn in.
    const QFont &TextFont() const { return m_font; }

    // The texts: name and options at the top right, quantity and price below.
    const TTileText *const lblArtikelBezeichnung = &m_texts[0];
    const TTileText *const lblAnzahl = &m_texts[1];
    const TTileText *const lblPreis = &m_texts[2];

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // A press on the tile (its picture or a text) selects it (it never deselects); with
    // Ctrl held it toggles. The strip then settles the other tiles on the click.
    void mousePressEvent(QMouseEvent *event) override;

private:
    friend class TTileText;
    void ApplyColors();
    void LayOutTexts();
    void UpdateTexts() const;

    std::weak_ptr<TAuftragEintrag> m_line;
    QString m_id;
    QImage m_thumbnail;
    mutable TTileText m_texts[3];
    mutable bool m_textsStale = true;
    bool m_selected = false;
    QColor m_tileColor = QColor(192, 192, 192);
    QColor m_imageColor; // invalid: the background's colour
    bool m_fixed = false;
    QString m_fixedTexts[3];
    QFont m_font;
    int m_lineSpacing = 0;
};

} // namespace pelvaro
