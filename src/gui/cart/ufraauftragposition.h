#pragma once

// One tile of the cart's strip: the thumbnail of a picture line with its name,
// options, quantity and price. The tile holds its line weakly: when the line
// leaves the order (a new order, delete-all, a discarded disc order) the tile
// shows nothing and the strip controller drops it at its next rebuild.
//
// A tile is an entry of its strip held as data (IImageListViewItem), not a
// widget: the strip draws the tiles whose cells are in view and keeps their
// selection, taps, double taps and scrolling, so an order of thousands of
// lines costs a record per line. The strip owns its tiles; TTilePointer holds
// one without owning it and turns null when the tile goes.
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
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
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
    // White or the dark text colour, by the tile's colour as drawn now.
    QColor textColor() const;
    const QRect &geometry() const { return m_rect; }

private:
    friend class TFraAuftragPosition;
    const TFraAuftragPosition *m_tile = nullptr;
    QString m_text;
    QString m_toolTip;
    QRect m_rect;
    int m_flags = 0;
};

// Holds a tile without owning it: null once the strip let the tile go.
class TTilePointer
{
public:
    TTilePointer() = default;
    TFraAuftragPosition *get() const { return m_ref ? *m_ref : nullptr; }
    operator TFraAuftragPosition *() const { return get(); }
    TFraAuftragPosition *operator->() const { return get(); }

private:
    friend class TFraAuftragPosition;
    explicit TTilePointer(std::shared_ptr<TFraAuftragPosition *> ref) : m_ref(std::move(ref)) {}
    std::shared_ptr<TFraAuftragPosition *> m_ref;
};

class TFraAuftragPosition : public IImageListViewItem
{
public:
    static constexpr int kWidth = 187;
    static constexpr int kHeight = 90;
    // The image panel at the left: this wide, the tile's height tall.
    static constexpr int kImageWidth = 90;

    // A tile for the line, to be added to the strip (TImageListView::AddItem).
    TFraAuftragPosition(TImageListView *strip, const QImage &thumbnail, const TAuftragEintragPtr &line);
    ~TFraAuftragPosition() override;
    TFraAuftragPosition(const TFraAuftragPosition &) = delete;
    TFraAuftragPosition &operator=(const TFraAuftragPosition &) = delete;

    TImageListView *Strip() const { return m_strip; }
    TTilePointer Pointer() const { return TTilePointer(m_self); }
    // The tile's name in its strip ("frmPreview" and its number).
    const QString &objectName() const { return m_name; }
    void setObjectName(const QString &name) { m_name = name; }

    // A tile that stands for no single line (a whole-disc CD order): it shows
    // the texts given, whatever becomes of any line.
    void SetFixedTexts(const QString &name, const QString &anzahl, const QString &preis);
    bool HasFixedTexts() const { return m_fixed; }
    // The width the skin gives the tiles; the height follows the texts.
    void SetTileWidth(int width);
    QSize size() const { return m_size; }
    int width() const { return m_size.width(); }
    int height() const { return m_size.height(); }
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
    // The selection as the strip keeps it.
    bool GetSelected() const;
    void SetSelected(bool selected);
    void SetTileColor(const QColor &color);
    void SetImageColor(const QColor &color);
    void Assign(const TFraAuftragPosition *other);

    // The colours as drawn now: the tile's background and its image panel.
    QColor BackgroundColor() const { return BackgroundColor(GetSelected()); }
    QColor ImagePanelColor() const { return ImagePanelColor(GetSelected()); }
    // The font the texts are drawn in.
    const QFont &TextFont() const { return m_font; }

    // The texts: name and options at the top right, quantity and price below.
    const TTileText *const lblArtikelBezeichnung = &m_texts[0];
    const TTileText *const lblAnzahl = &m_texts[1];
    const TTileText *const lblPreis = &m_texts[2];

    void Paint(QPainter &painter, const QRect &rect, bool selected) const override;
    // Each text shows its own hint, as a label would.
    QString ToolTip(QPoint pos, QSize cell) const override;

private:
    friend class TTileText;
    QColor BackgroundColor(bool selected) const;
    QColor ImagePanelColor(bool selected) const;
    void Update() const;
    void LayOutTexts();
    void UpdateTexts() const;

    TImageListView *m_strip;
    std::shared_ptr<TFraAuftragPosition *> m_self;
    QString m_name;
    std::weak_ptr<TAuftragEintrag> m_line;
    QString m_id;
    QImage m_thumbnail;
    QSize m_size;
    mutable TTileText m_texts[3];
    mutable bool m_textsStale = true;
    QColor m_tileColor = QColor(192, 192, 192);
    QColor m_imageColor; // invalid: the background's colour
    bool m_fixed = false;
    QString m_fixedTexts[3];
    QFont m_font;
    int m_lineSpacing = 0;
};

// The tiles of a strip: by index (nullptr for an entry that is no tile), all of
// them in the strip's order, and those selected.
TFraAuftragPosition *StripTile(const TImageListView *strip, int index);
QList<TFraAuftragPosition *> StripTiles(const TImageListView *strip);
QList<TFraAuftragPosition *> SelectedStripTiles(const TImageListView *strip);

} // namespace pelvaro
