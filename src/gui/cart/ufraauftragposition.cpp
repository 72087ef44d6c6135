/*
 * Keeps one cart line's texts, colours and geometry and draws them when the strip asks. Setters
 * only store values and ask the strip for a redraw; the texts are built later, by UpdateTexts,
 * when Paint, ToolTip or a TTileText getter first needs them. They come from the weakly held line
 * or from the fixed texts. Geometry is set earlier, by SetTileWidth through LayOutTexts, and Paint
 * and ToolTip both rely on the same rectangles. Selection stays with the strip, and the font and
 * text colour choices are cached in statics shared by the tiles.
 */
#include "ufraauftragposition.h"

#include "business/catalogue/uartikelkatalog.h"
#include "business/order/uauftragpositionbild.h"
#include "gui/skin/ukiosklook.h"
#include "gui/skin/uskinlayout.h"
#include "system/platform/uscreenresolution.h"
#include "system/text/unumbers.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace pelvaro {

namespace {

// Space around the texts and the thumbnail's panel.
constexpr int kPad = KioskLook::SpaceXs;
// Lines of the name and its options.
constexpr int kNameLines = 3;
// The frame of a selected tile.
constexpr int kSelectionFrame = 3;

// The tiles' font for the screen and its line height, made once per screen
// size: a strip makes hundreds of tiles, and a font set on each widget (or
// metrics asked of each) costs more than the rest of making it.
struct TTileFont
{
    QFont font;
    // Zero means that nothing has been measured yet.
    int lineSpacing = 0;
};

// The reference is to the one shared entry, which a call after a screen size change overwrites.
// The constructor copies font and spacing, so tiles already made keep theirs.
const TTileFont &tileFont()
{
    static QSize cachedFor;
    static TTileFont cached;
    const TScreenResolution screen = SkinEnvironment::ScreenResolution();
    const QSize size(screen.Width(), screen.Height());
    if (size != cachedFor || cached.lineSpacing == 0) {
        const KioskLook::TScreenLook &look = screen.IsAssigned() ? KioskLook::ForScreen(screen.Width(), screen.Height())
                                                                 : KioskLook::Screens[0];
        cached.font = KioskLook::Font(look, KioskLook::TTextRole::Small);
        cached.lineSpacing = QFontMetrics(cached.font).lineSpacing();
        cachedFor = size;
    }
    return cached;
}

// Relative luminance, from 0 for black to 1 for white. Each channel is made linear before
// weighting; alpha plays no part.
double luminance(const QColor &c)
{
    const auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

} // namespace

// The order of the colours doesn't matter. The 0.05 keeps the divisor above zero: black and white
// give 1.05 / 0.05 = 21, two equal colours give 1.
double TFraAuftragPosition::Contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor TFraAuftragPosition::TextColorOn(const QColor &background)
{
    const QColor light = KioskLook::Colour(KioskLook::TColourRole::Text);
    const QColor dark = KioskLook::Colour(KioskLook::TColourRole::TextOnLight);
    // A strip's tiles share a handful of backgrounds (plain, selected): the
    // contrasts, a dozen powers each, are worked out once for each of them.
    struct Choice
    {
        QRgb background, light, dark;
        QColor text;
    };
    static Choice recent[4];
    static int used = 0;
    static int next = 0;
    // The look's two text colours are compared along with this key, so a choice made under other
    // look colours is not reused.
    const QRgb key = background.rgba();
    for (int i = 0; i < used; ++i)
        if (recent[i].background == key && recent[i].light == light.rgba() && recent[i].dark == dark.rgba())
            return recent[i].text;
    // A tie goes to the light colour. On the default grey of 192, luminance about 0.53, pure white
    // would reach about 1.8 and pure black about 11.5, so dark wins.
    const QColor text = Contrast(light, background) >= Contrast(dark, background) ? light : dark;
    // The four entries form a ring: a fifth choice overwrites the oldest, while used stays at 4.
    recent[next] = Choice{key, light.rgba(), dark.rgba(), text};
    next = (next + 1) % 4;
    used = std::min(used + 1, 4);
    return text;
}

// The reference is to the tile's own string, which a later update rewrites; copy it to keep the
// old text.
const QString &TTileText::text() const
{
    m_tile->UpdateTexts();
    return m_text;
}

const QString &TTileText::toolTip() const
{
    m_tile->UpdateTexts();
    return m_toolTip;
}

QColor TTileText::textColor() const
{
    return TFraAuftragPosition::TextColorOn(m_tile->BackgroundColor());
}

// m_self is a small shared cell holding the tile's address. Each TTilePointer shares that cell, so
// clearing it once in the destructor turns them all null.
TFraAuftragPosition::TFraAuftragPosition(TImageListView *strip, const QImage &thumbnail, const TAuftragEintragPtr &line)
    : m_strip(strip)
    , m_self(std::make_shared<TFraAuftragPosition *>(this))
    , m_line(line)
    , m_thumbnail(thumbnail)
{
    m_texts[0].m_flags = Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap;
    m_texts[1].m_flags = Qt::AlignRight | Qt::AlignVCenter;
    m_texts[2].m_flags = Qt::AlignRight | Qt::AlignVCenter;
    for (TTileText &part : m_texts)
        part.m_tile = this;
    m_font = tileFont().font;
    m_lineSpacing = tileFont().lineSpacing;
    // Must come after the line spacing is set, because the tile's height and the text rectangles
    // are computed from it.
    SetTileWidth(kWidth);
    if (const TAuftragPositionBild *l = Line())
        m_id = l->Id();
}

TFraAuftragPosition::~TFraAuftragPosition()
{
    // Whoever still holds the tile sees it gone.
    *m_self = nullptr;
}

// The lock ends on return, so the raw pointer lasts only as long as the order keeps the line: use
// it at once, don't store it. An entry of another type gives nullptr too.
TAuftragPositionBild *TFraAuftragPosition::Line() const
{
    const TAuftragEintragPtr line = m_line.lock();
    return dynamic_cast<TAuftragPositionBild *>(line.get());
}

void TFraAuftragPosition::SetTileWidth(int width)
{
    // Name and options on three lines, quantity and price below them.
    const int lines = m_lineSpacing * (kNameLines + 2);
    // The smallest width leaves the texts one pixel. With a padding of 4, a line spacing of 16
    // needs 88 and the height stays 90; a spacing of 20 needs 108 and the tile grows.
    m_size = QSize(qMax(kImageWidth + 2 * kPad + 1, width), qMax(kHeight, lines + 2 * kPad));
    LayOutTexts();
    Update();
}

// Nothing here takes m_fixed back, so these texts outlast even an Assign.
void TFraAuftragPosition::SetFixedTexts(const QString &name, const QString &anzahl, const QString &preis)
{
    m_fixed = true;
    m_fixedTexts[0] = name;
    m_fixedTexts[1] = anzahl;
    m_fixedTexts[2] = preis;
    Refresh();
}

void TFraAuftragPosition::SetThumbnail(const QImage &thumbnail)
{
    m_thumbnail = thumbnail;
    Update();
}

void TFraAuftragPosition::Refresh()
{
    m_textsStale = true;
    Update();
}

void TFraAuftragPosition::Update() const
{
    // Drawn again if the tile is in the strip and its cell in view.
    if (m_strip)
        m_strip->UpdateItem(this);
}

// Runs at most once per Refresh. A change in the line itself goes unnoticed until Refresh marks
// the texts stale.
void TFraAuftragPosition::UpdateTexts() const
{
    if (!m_textsStale)
        return;
    m_textsStale = false;
    if (m_fixed) {
        for (int i = 0; i < 3; ++i) {
            m_texts[i].m_text = m_fixedTexts[i];
            m_texts[i].m_toolTip = m_fixedTexts[i];
        }
        return;
    }
    const TAuftragPositionBild *line = Line();
    if (!line) {
        for (TTileText &part : m_texts) {
            part.m_text.clear();
            part.m_toolTip.clear();
        }
        return;
    }
    QString name = line->Text;
    // The line's own text takes precedence; only without one are the article's name and options
    // put together from the catalogue.
    if (name.isEmpty()) {
        const TArtikelKatalogPtr katalog = TArtikelKatalog::Aktuell();
        name = line->Bezeichnung + QStringLiteral("\r\n")
               + katalog->FindArtikel(line->ArtikelNr).GetAuspraegungText(line->AuspraegungCodes);
    }
    m_texts[0].m_toolTip = line->SystemPosition ? name : name + QStringLiteral("\r\nDateiname: ") + line->Filename;
    m_texts[0].m_text = name;
    m_texts[1].m_text = QStringLiteral("Anzahl: %1").arg(line->Anzahl);
    m_texts[1].m_toolTip = m_texts[1].m_text;
    // The price for the whole quantity: 3 pieces at 0.29 make 0.87.
    QString preis = QStringLiteral("Preis: %1")
                        .arg(Numbers::FormatFloat(QStringLiteral("0.00"), line->Anzahl * line->PreisBasis));
    // Taken before the asterisk is added, so the hint shows the plain price and then explains the
    // promotion.
    m_texts[2].m_toolTip = preis;
    if (line->PreisAktion) {
        preis += u'*';
        m_texts[2].m_toolTip += QStringLiteral("\r\n\r\nFür diesen Artikel gilt ein Aktionspreis. Dieser wird in der "
                                               "Bestellübersicht berücksichtigt.");
    }
    m_texts[2].m_text = preis;
}

bool TFraAuftragPosition::GetSelected() const
{
    return m_strip && m_strip->IsItemSelected(m_strip->IndexOfItem(this));
}

void TFraAuftragPosition::SetSelected(bool selected)
{
    if (m_strip)
        m_strip->SetItemSelected(m_strip->IndexOfItem(this), selected);
}

// Resets the panel's colour as well, so a panel colour of its own has to be set after this call.
void TFraAuftragPosition::SetTileColor(const QColor &color)
{
    m_tileColor = color;
    m_imageColor = color;
    Update();
}

void TFraAuftragPosition::SetImageColor(const QColor &color)
{
    m_imageColor = color;
    Update();
}

QColor TFraAuftragPosition::BackgroundColor(bool selected) const
{
    return selected ? KioskLook::Colour(KioskLook::TColourRole::Action) : m_tileColor;
}

// A panel with its own colour keeps it when selected; otherwise it changes with the background.
QColor TFraAuftragPosition::ImagePanelColor(bool selected) const
{
    const bool own = m_imageColor.isValid() && m_imageColor != m_tileColor;
    return own ? m_imageColor : BackgroundColor(selected);
}

// Takes over line, id and picture, but not colours, width or object name. Null empties the tile.
void TFraAuftragPosition::Assign(const TFraAuftragPosition *other)
{
    if (other) {
        m_line = other->m_line;
        m_id = other->m_id;
        SetThumbnail(other->m_thumbnail);
    } else {
        m_line.reset();
        m_id.clear();
        SetThumbnail(QImage());
    }
    Refresh();
}

// The position counts from the tile's top left corner, as the text rectangles do. Over the picture
// there is no hint.
QString TFraAuftragPosition::ToolTip(QPoint pos, QSize) const
{
    UpdateTexts();
    for (const TTileText &part : m_texts)
        if (part.m_rect.contains(pos) && !part.m_toolTip.isEmpty())
            return part.m_toolTip;
    return QString();
}

void TFraAuftragPosition::Paint(QPainter &p, const QRect &rect, bool selected) const
{
    // Only the corner of rect is used; the size is the tile's own. The shifted origin, font and
    // pen stay set on return.
    p.translate(rect.topLeft());
    const int w = m_size.width();
    const int h = m_size.height();
    const QRect panel(0, 0, kImageWidth, h);
    const QColor background = BackgroundColor(selected);
    p.fillRect(panel, ImagePanelColor(selected));
    p.fillRect(QRect(panel.width(), 0, w - panel.width(), h), background);
    if (!m_thumbnail.isNull()) {
        // Centred in the panel; a larger picture is cut at the panel's edges.
        p.save();
        p.setClipRect(panel);
        // A picture 120 wide starts at (90 - 120) / 2 = -15 and loses 15 pixels on each side.
        p.drawImage(QPoint((panel.width() - m_thumbnail.width()) / 2, (panel.height() - m_thumbnail.height()) / 2),
                    m_thumbnail);
        p.restore();
    }
    UpdateTexts();
    p.setFont(m_font);
    p.setPen(TextColorOn(background));
    for (const TTileText &part : m_texts)
        if (!part.m_text.isEmpty())
            p.drawText(part.m_rect, part.m_flags, part.m_text);
    if (selected) {
        // A finger hides part of the tile: the frame shows the choice all round.
        QPen pen(KioskLook::Colour(KioskLook::TColourRole::Focus), kSelectionFrame);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The pen is centred on its path, so moving it in by half its width keeps the whole frame
        // inside the tile.
        p.drawRect(QRectF(0, 0, w, h).adjusted(kSelectionFrame / 2.0, kSelectionFrame / 2.0, -kSelectionFrame / 2.0,
                                              -kSelectionFrame / 2.0));
    }
}

void TFraAuftragPosition::LayOutTexts()
{
    // Each text as wide as the tile less the panel and the padding on both
    // sides: the name at the top, quantity and price on the last two lines.
    const int left = kImageWidth + kPad;
    const int w = qMax(0, width() - left - kPad);
    const int line = m_lineSpacing;
    // Placed from the bottom up, each rectangle building on the one below. With width 187, height
    // 90, padding 4 and line spacing 16, the price starts at 70, the quantity at 54, and the name
    // gets 4 to 54, room for three lines.
    m_texts[2].m_rect = QRect(left, height() - kPad - line, w, line);
    m_texts[1].m_rect = QRect(left, m_texts[2].m_rect.top() - line, w, line);
    m_texts[0].m_rect = QRect(left, kPad, w, qMax(0, m_texts[1].m_rect.top() - kPad));
}

TFraAuftragPosition *StripTile(const TImageListView *strip, int index)
{
    return strip ? dynamic_cast<TFraAuftragPosition *>(strip->Item(index)) : nullptr;
}

// The strip still owns the tiles returned; keep a TTilePointer for any that must be remembered.
QList<TFraAuftragPosition *> StripTiles(const TImageListView *strip)
{
    QList<TFraAuftragPosition *> tiles;
    if (!strip)
        return tiles;
    tiles.reserve(strip->ItemCount());
    for (int i = 0; i < strip->ItemCount(); ++i)
        if (auto *tile = dynamic_cast<TFraAuftragPosition *>(strip->Item(i)))
            tiles.append(tile);
    return tiles;
}

QList<TFraAuftragPosition *> SelectedStripTiles(const TImageListView *strip)
{
    QList<TFraAuftragPosition *> tiles;
    if (!strip || strip->SelectedItemCount() == 0)
        return tiles;
    for (IImageListViewItem *item : strip->SelectedItems())
        if (auto *tile = dynamic_cast<TFraAuftragPosition *>(item))
            tiles.append(tile);
    return tiles;
}

} // namespace pelvaro
