// What the design plug-ins' host tests read from the station's screens and do
// on them: shown windows, the project dialog's names, the page strip's
// pictures, the customer's photo on them and a picture dropped on the page shown.
#pragma once

#include "plugin/wizardcustomer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QByteArray>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QMimeData>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace pelvaro::test::hostscreens {

using pelvaro::test::VisibleTop;

// The page the design step's canvas shows, in its paint box's coordinates:
// what differs in colour from the layout editor panel's backdrop. box: the
// canvas, nullptr (and an empty rectangle) when it shows no page.
inline QRect ShownPage(QWidget *design, QWidget *&box)
{
    QWidget *panel = design->findChild<QWidget *>(QStringLiteral("pnlLayoutEditor"));
    box = design->findChild<QWidget *>(QStringLiteral("pbxSkinGui"));
    if (!box)
        for (QWidget *w : design->findChildren<QWidget *>())
            if (QByteArray(w->metaObject()->className()).endsWith("TSkinGuiPaintbox") && w->isVisible())
                box = w;
    if (!panel || !box) {
        box = nullptr;
        return {};
    }
    const QRect area(box->mapFromGlobal(panel->mapToGlobal(QPoint(0, 0))), panel->size());
    const QImage shot = box->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    // Inside the panel's frame.
    const QRgb backdrop = shot.pixel(3, 3);
    QRect page;
    for (int y = 3; y < shot.height() - 3; ++y)
        for (int x = 3; x < shot.width() - 3; ++x) {
            const QRgb c = shot.pixel(x, y);
            if (std::abs(qRed(c) - qRed(backdrop)) + std::abs(qGreen(c) - qGreen(backdrop))
                    + std::abs(qBlue(c) - qBlue(backdrop)) > 30)
                page |= QRect(x, y, 1, 1);
        }
    if (page.isEmpty())
        box = nullptr;
    return page.translated(area.topLeft());
}

// The names of the projects the dialog's list shows, top to bottom.
inline QStringList ListedNames(QAbstractItemView *list)
{
    QStringList names;
    if (!list || !list->model())
        return names;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        names << Kept(list->model()->index(row, 0).data().toString().section(u'\n', 0, 0));
    return names;
}

// The pictures the page strip shows, one a spread.
inline QList<QImage> StripPictures(QWidget *design)
{
    QList<QImage> out;
    for (QWidget *tile : TWizardCustomer::stripTiles(design)) {
        auto *label = tile->findChild<QLabel *>();
        out << (label ? label->pixmap().toImage() : QImage());
    }
    return out;
}

// What the design step shows of a project: the strip's captions, the page
// shown and the strip's picture of the first spread.
struct TProjectShown
{
    QStringList captions;
    QImage page, strip;

    void look(QWidget *design)
    {
        captions = TWizardCustomer::stripCaptions(design);
        if (auto *panel = design->findChild<QWidget *>(QStringLiteral("pnlLayoutEditor")))
            page = design->grab(panel->geometry()).toImage();
        if (const QList<QImage> pictures = StripPictures(design); !pictures.isEmpty())
            strip = pictures.first();
    }
};

// Whether a strip picture shows the customer's photo: a green of its own.
inline bool ShowsPhoto(const QImage &image)
{
    int hits = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            hits += qRed(c) < 70 && qGreen(c) > 90 && qGreen(c) < 160 && qBlue(c) < 90 ? 1 : 0;
        }
    return hits >= 20;
}

// Drops the picture `file` on the page shown, trying a few places until one
// takes it: beside the centre first, or, with `centreFirst`, the centre and
// then above, below and beside it.
inline bool DropPicture(QWidget *design, const QString &file, bool centreFirst = false)
{
    QWidget *box = design->findChild<QWidget *>(QStringLiteral("PaintBox"));
    if (!box)
        for (QWidget *w : design->findChildren<QWidget *>())
            if (QByteArray(w->metaObject()->className()).endsWith("TSkinGuiPaintbox"))
                box = w;
    QWidget *panel = design->findChild<QWidget *>(QStringLiteral("pnlLayoutEditor"));
    if (!box || !panel)
        return false;
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file)});
    const QRect place = panel->geometry();
    const QPoint c = place.center(), across(place.width() / 4, 0), down(0, place.height() / 4);
    const std::vector<QPoint> places = centreFirst ? std::vector<QPoint>{c, c - down, c + down, c - across, c + across}
                                                   : std::vector<QPoint>{c - across, c + across, c - down, c};
    for (const QPoint at : places) {
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &drop);
        if (drop.isAccepted())
            return true;
    }
    return false;
}

} // namespace pelvaro::test::hostscreens
