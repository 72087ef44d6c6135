/*
 * Crops the pictures of an order to 2:3 in their own files while a small window shows the
 * progress. Run goes over the picture lines twice: first it cuts the files of the lines that
 * qualify and remembers their paths, then it renews the checksum of every line that uses one of
 * them. The work runs on the calling thread, so the window is repainted by hand.
 */
#include "ufrmimagecutter.h"

#include "business/catalogue/uartikelkatalog.h"
#include "business/imaging/uimagecutter.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "system/uexception.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QGuiApplication>
#include <QScreen>
#include <QSet>

namespace pelvaro {

TFrmImageCutter::TFrmImageCutter(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmImageCutter"));
    setWindowTitle(QStringLiteral("Bilder in 2:3 Format konvertieren"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(16);
    setFont(f);
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Aktuelle Datei:"), this), 0, 0);
    lblFileName = new QLabel(this);
    lblFileName->setObjectName(QStringLiteral("lblFileName"));
    grid->addWidget(lblFileName, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Fortschritt:"), this), 1, 0);
    pbFileCopy = new QProgressBar(this);
    pbFileCopy->setObjectName(QStringLiteral("pbFileCopy"));
    pbFileCopy->setTextVisible(false);
    grid->addWidget(pbFileCopy, 1, 1);
    grid->setColumnStretch(1, 1);
    resize(497, 71);
    // Centred on the parent's top-level window, or on the primary screen without a parent. With
    // neither, the position is left to the system.
    const QWidget *main = parent ? parent->window() : nullptr;
    const QRect area = main ? main->geometry()
                            : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                                : QRect());
    if (area.isValid())
        move(area.center() - rect().center());
}

void TFrmImageCutter::Run(TAuftrag &order)
{
    lblFileName->clear();
    // The value is raised before each picture, so with 5 pictures the maximum is 4 and the fifth
    // is held there by the limit in the loop.
    pbFileCopy->setRange(0, std::max(0, order.GetBildCount() - 1));
    pbFileCopy->setValue(0);
    const TArtikelKatalogPtr katalog = TArtikelKatalog::Aktuell();
    QSet<QString> cut;
    auto it = order.GetBildIterator();
    while (it->HasNext()) {
        auto *line = it->NextAs<TAuftragPositionBild>();
        pbFileCopy->setValue(std::min(pbFileCopy->value() + 1, pbFileCopy->maximum()));
        repaint();
        const TArtikel &article = katalog->FindArtikel(line->ArtikelNr);
        // Tested before the skip below, so even a line that would not be cut stops the run if its
        // file is on the medium.
        if (line->CopyState == TAuftragPositionBild::CopyOnMedium)
            throw Exception(QStringLiteral("Cannot process file on media ") + line->GetFileName());
        if (line->SystemPosition || !article.AllowResize)
            continue;
        lblFileName->setText(line->Filename);
        repaint();
        TImageCutter cutter;
        cutter.CutFile(line->GetFileName());
        // Cleaned so that "a//b.jpg" and "a/b.jpg" count as the same file in the second pass.
        cut.insert(QDir::cleanPath(line->GetFileName()));
    }
    // A cut file has new bytes: every line on it (a line that was not cut may
    // share the file) gets the checksum the delivered copy is proven against.
    if (cut.isEmpty())
        return;
    // A separate pass after the last cut, since a line sharing a cut file may come earlier in the
    // order.
    auto lines = order.GetBildIterator();
    while (lines->HasNext()) {
        auto *line = lines->NextAs<TAuftragPositionBild>();
        if (cut.contains(QDir::cleanPath(line->GetFileName())))
            line->CalcMd5();
    }
}

} // namespace pelvaro
