#include "ufraauftragposition.h"

#include "business/catalogue/uartikelkatalog.h"
#include "business/order/uauftragpositionbild.h"
#include "gui/skin/ukiosklook.h"
#include "gui/skin/uskinlayout.h"
#include "system/platform/uscreenresolution.h"
#include "system/text/unumbers.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QToolTip>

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
    int lineSpacing = 0;
};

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

double luminance(const QColor &c)
{
    const auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

} // namespace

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
    const QRgb key = background.rgba();
    for (int i = 0; i < used; ++i)
        if (recent[i].background == key && recent[i].light == light.rgba() && recent[i].dark == dark.rgba())
            return recent[i].text;
    const QColor text = Contrast(light, background) >= Contrast(dark, background) ? light : dark;
    recent[next] = Choice{key, light.rgba(), dark.rgba(), text};
    next = (next + 1) % 4;
    used = std::min(used + 1, 4);
    return text;
}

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

TFraAuftragPosition::TFraAuftragPosition(QWidget *strip, const QImage &thumbnail, const TAuftragEintragPtr &line)
    : QWidget(strip)
    , m_line(line)
    , m_thumbnail(thumbnail)
{
    // Every pixel is painted below: nothing of the strip shows through.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_texts[0].m_flags = Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap;
    m_texts[1].m_flags = Qt::AlignRight | Qt::AlignVCenter;
    m_texts[2].m_flags = Qt::AlignRight | Qt::AlignVCenter;
    for (TTileText &part : m_texts)
        part.m_tile = this;
    m_font = tileFont().font;
    m_lineSpacing = tileFont().lineSpacing;
    SetTileWidth(kWidth);
    if (const TAuftragPositionBild *l = Line())
        m_id = l->Id();
    ApplyColors();
}

TAuftragPositionBild *TFraAuftragPosition::Line() const
{
    const TAuftragEintragPtr line = m_line.lock();
    return dynamic_cast<TAuftragPositionBild *>(line.get());
}

void TFraAuftragPosition::SetTileWidth(int width)
{
    // Name and options on three lines, quantity and price below them.
    const int lines = m_lineSpacing * (kNameLines + 2);
    resize(qMax(kImageWidth + 2 * kPad + 1, width), qMax(kHeight, lines + 2 * kPad));
    LayOutTexts();
}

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
    update(0, 0, kImageWidth, height());
}

void TFraAuftragPosition::Refresh()
{
    m_textsStale = true;
    update();
}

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
    if (name.isEmpty()) {
        const TArtikelKatalogPtr katalog = TArtikelKatalog::Aktuell();
        name = line->Bezeichnung + QStringLiteral("\r\n")
               + katalog->FindArtikel(line->ArtikelNr).GetAuspraegungText(line->AuspraegungCodes);
    }
    m_texts[0].m_toolTip = line->SystemPosition ? name : name + QStringLiteral("\r\nDateiname: ") + line->Filename;
    m_texts[0].m_text = name;
    m_texts[1].m_text = QStringLiteral("Anzahl: %1").arg(line->Anzahl);
    m_texts[1].m_toolTip = m_texts[1].m_text;
    QString preis = QStringLiteral("Preis: %1")
                        .arg(Numbers::FormatFloat(QStringLiteral("0.00"), line->Anzahl * line->PreisBasis));
    m_texts[2].m_toolTip = preis;
    if (line->PreisAktion) {
        preis += u'*';
        m_texts[2].m_toolTip += QStringLiteral("\r\n\r\nFür diesen Artikel gilt ein Aktionspreis. Dieser wird in der "
                                               "Bestellübersicht berücksichtigt.");
    }
    m_texts[2].m_text = preis;
}

void TFraAuftragPosition::SetSelected(bool selected)
{
    m_selected = selected;
    ApplyColors();
}

void TFraAuftragPosition::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (event->modifiers().testFlag(Qt::ControlModifier))
        SetSelected(!m_selected);
    else if (!m_selected)
        SetSelected(true);
    event->accept();
}

void TFraAuftragPosition::SetTileColor(const QColor &color)
{
    m_tileColor = color;
    m_imageColor = color;
    ApplyColors();
}

void TFraAuftragPosition::SetImageColor(const QColor &color)
{
    m_imageColor = color;
    ApplyColors();
}

QColor TFraAuftragPosition::BackgroundColor() const
{
    return m_selected ? KioskLook::Colour(KioskLook::TColourRole::Action) : m_tileColor;
}

QColor TFraAuftragPosition::ImagePanelColor() const
{
    const bool own = m_imageColor.isValid() && m_imageColor != m_tileColor;
    return own ? m_imageColor : BackgroundColor();
}

void TFraAuftragPosition::ApplyColors()
{
    const QColor text = TextColorOn(BackgroundColor());
    for (TTileText &part : m_texts)
        part.m_color = text;
    update();
}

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

bool TFraAuftragPosition::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Polish:
        // Nothing of the tile is drawn by the style: the page's style sheet has
        // nothing to set up here (its polish would be most of a tile's cost).
        setAttribute(Qt::WA_WState_Polished);
        return true;
    case QEvent::ToolTip: {
        // Each text shows its own hint, as a label would.
        const auto *help = static_cast<QHelpEvent *>(event);
        UpdateTexts();
        for (const TTileText &part : m_texts)
            if (part.m_rect.contains(help->pos()) && !part.m_toolTip.isEmpty()) {
                QToolTip::showText(help->globalPos(), part.m_toolTip, this, part.m_rect);
                return true;
            }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    default:
        return QWidget::event(event);
    }
}

void TFraAuftragPosition::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect panel(0, 0, kImageWidth, height());
    p.fillRect(panel, ImagePanelColor());
    p.fillRect(QRect(panel.width(), 0, width() - panel.width(), height()), BackgroundColor());
    if (!m_thumbnail.isNull()) {
        // Centred in the panel; a larger picture is cut at the panel's edges.
        p.save();
        p.setClipRect(panel);
        p.drawImage(QPoint((panel.width() - m_thumbnail.width()) / 2, (panel.height() - m_thumbnail.height()) / 2),
                    m_thumbnail);
        p.restore();
    }
    UpdateTexts();
    p.setFont(m_font);
    for (const TTileText &part : m_texts) {
        if (part.m_text.isEmpty())
            continue;
        p.setPen(part.m_color);
        p.drawText(part.m_rect, part.m_flags, part.m_text);
    }
    if (m_selected) {
        // A finger hides part of the tile: the frame shows the choice all round.
        QPen pen(KioskLook::Colour(KioskLook::TColourRole::Focus), kSelectionFrame);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(kSelectionFrame / 2.0, kSelectionFrame / 2.0, -kSelectionFrame / 2.0,
                                           -kSelectionFrame / 2.0));
    }
}

void TFraAuftragPosition::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LayOutTexts();
}

void TFraAuftragPosition::LayOutTexts()
{
    // Each text as wide as the tile less the panel and the padding on both
    // sides: the name at the top, quantity and price on the last two lines.
    const int left = kImageWidth + kPad;
    const int w = qMax(0, width() - left - kPad);
    const int line = m_lineSpacing;
    m_texts[2].m_rect = QRect(left, height() - kPad - line, w, line);
    m_texts[1].m_rect = QRect(left, m_texts[2].m_rect.top() - line, w, line);
    m_texts[0].m_rect = QRect(left, kPad, w, qMax(0, m_texts[1].m_rect.top() - kPad));
}

} // namespace pelvaro
