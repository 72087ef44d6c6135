#include "ufraauftragposition.h"

#include "business/catalogue/uartikelkatalog.h"
#include "business/order/uauftragpositionbild.h"
#include "system/text/unumbers.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QToolTip>

namespace pelvaro {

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
    resize(kWidth, kHeight);
    LayOutTexts();
    if (const TAuftragPositionBild *l = Line())
        m_id = l->Id();
    ApplyColors();
}

TAuftragPositionBild *TFraAuftragPosition::Line() const
{
    const TAuftragEintragPtr line = m_line.lock();
    return dynamic_cast<TAuftragPositionBild *>(line.get());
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
    return m_selected ? QApplication::palette().color(QPalette::Highlight) : m_tileColor;
}

QColor TFraAuftragPosition::ImagePanelColor() const
{
    const bool own = m_imageColor.isValid() && m_imageColor != m_tileColor;
    return own ? m_imageColor : BackgroundColor();
}

void TFraAuftragPosition::ApplyColors()
{
    const QColor text = m_selected ? Qt::white : Qt::black;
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
    p.setFont(font());
    for (const TTileText &part : m_texts) {
        if (part.m_text.isEmpty())
            continue;
        p.setPen(part.m_color);
        p.drawText(part.m_rect, part.m_flags, part.m_text);
    }
}

void TFraAuftragPosition::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LayOutTexts();
}

void TFraAuftragPosition::LayOutTexts()
{
    // Each text as wide as the tile less its left edge and 5 pixels.
    const int left = kImageWidth + 5;
    const int w = qMax(0, width() - left - 5);
    m_texts[0].m_rect = QRect(left, 2, w, height() - 44);
    m_texts[1].m_rect = QRect(left, height() - 42, w, 20);
    m_texts[2].m_rect = QRect(left, height() - 22, w, 20);
}

} // namespace pelvaro
