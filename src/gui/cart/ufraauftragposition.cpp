#include "ufraauftragposition.h"

#include "business/catalogue/uartikelkatalog.h"
#include "business/order/uauftragpositionbild.h"
#include "system/text/unumbers.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>

namespace pelvaro {

TFraAuftragPosition::TFraAuftragPosition(QWidget *strip, const QImage &thumbnail, const TAuftragEintragPtr &line)
    : QFrame(strip)
    , m_line(line)
{
    resize(kWidth, kHeight);
    setAutoFillBackground(true);
    pnlImage = new QFrame(this);
    pnlImage->setAutoFillBackground(true);
    pnlImage->setGeometry(0, 0, 90, 90);
    imgThumbnail = new QLabel(pnlImage);
    imgThumbnail->setAlignment(Qt::AlignCenter);
    imgThumbnail->setGeometry(0, 0, 90, 90);
    lblArtikelBezeichnung = new QLabel(this);
    lblArtikelBezeichnung->setWordWrap(true);
    lblArtikelBezeichnung->setAlignment(Qt::AlignRight | Qt::AlignTop);
    lblAnzahl = new QLabel(this);
    lblAnzahl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblPreis = new QLabel(this);
    lblPreis->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (const TAuftragPositionBild *l = Line())
        m_id = l->Id();
    SetThumbnail(thumbnail);
    ApplyColors();
    Refresh();
}

TAuftragPositionBild *TFraAuftragPosition::Line() const
{
    const TAuftragEintragPtr line = m_line.lock();
    return dynamic_cast<TAuftragPositionBild *>(line.get());
}

void TFraAuftragPosition::SetThumbnail(const QImage &thumbnail)
{
    m_thumbnail = thumbnail;
    imgThumbnail->setPixmap(thumbnail.isNull() ? QPixmap() : QPixmap::fromImage(thumbnail));
}

void TFraAuftragPosition::Refresh()
{
    const TAuftragPositionBild *line = Line();
    if (!line) {
        for (QLabel *l : {lblArtikelBezeichnung, lblAnzahl, lblPreis}) {
            l->clear();
            l->setToolTip(QString());
        }
        return;
    }
    QString name = line->Text;
    if (name.isEmpty()) {
        const TArtikelKatalogPtr katalog = TArtikelKatalog::Aktuell();
        name = line->Bezeichnung + QStringLiteral("\r\n") + katalog->FindArtikel(line->ArtikelNr).GetAuspraegungText(line->AuspraegungCodes);
    }
    lblArtikelBezeichnung->setText(name);
    lblArtikelBezeichnung->setToolTip(line->SystemPosition ? name
                                                           : name + QStringLiteral("\r\nDateiname: ") + line->Filename);
    const QString anzahl = QStringLiteral("Anzahl: %1").arg(line->Anzahl);
    lblAnzahl->setText(anzahl);
    lblAnzahl->setToolTip(anzahl);
    QString preis = QStringLiteral("Preis: %1").arg(Numbers::FormatFloat(QStringLiteral("0.00"), line->Anzahl * line->PreisBasis));
    QString hint = preis;
    if (line->PreisAktion) {
        preis += u'*';
        hint += QStringLiteral("\r\n\r\nFür diesen Artikel gilt ein Aktionspreis. Dieser wird in der Bestellübersicht "
                               "berücksichtigt.");
    }
    lblPreis->setText(preis);
    lblPreis->setToolTip(hint);
}

void TFraAuftragPosition::SetSelected(bool selected)
{
    m_selected = selected;
    ApplyColors();
}

void TFraAuftragPosition::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QFrame::mousePressEvent(event);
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

void TFraAuftragPosition::ApplyColors()
{
    const QColor background = m_selected ? QApplication::palette().color(QPalette::Highlight) : m_tileColor;
    const QColor text = m_selected ? Qt::white : Qt::black;
    QPalette p = palette();
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, text);
    setPalette(p);
    // Set on each label too: a style sheet on the page stops the tile's palette
    // from reaching them.
    for (QLabel *l : {lblArtikelBezeichnung, lblAnzahl, lblPreis}) {
        QPalette lp = l->palette();
        lp.setColor(QPalette::WindowText, text);
        l->setPalette(lp);
    }
    const bool own = m_imageColor.isValid() && m_imageColor != m_tileColor;
    QPalette ip = pnlImage->palette();
    ip.setColor(QPalette::Window, own ? m_imageColor : background);
    pnlImage->setPalette(ip);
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

void TFraAuftragPosition::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    const int left = 95;
    const int w = qMax(0, width() - left - 5);
    lblArtikelBezeichnung->setGeometry(left, 2, w, height() - 44);
    lblAnzahl->setGeometry(left, height() - 42, w, 20);
    lblPreis->setGeometry(left, height() - 22, w, 20);
}

} // namespace pelvaro
