/*
 * Draws one template tile straight from the item's data roles and turns a released left click on
 * it into a callback. paint and editorEvent shrink the cell by the same 3 pixels and take the
 * symbol places from StatusRect and InfoRect, so a tap lands on what is seen; a change to one side
 * must be made on the other. Both test tsNotInstalled before tsUpdate. Nothing is kept per item:
 * the delegate's own state is four pictures and two callbacks, so a changed tile comes from
 * changed item data.
 */
#include "ufrapluginprojekttemplatedetail.h"

#include "plugin/common/gui/vorlagen/upluginprojekttemplatetilerules.h"
#include "system/text/unumbers.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace pelvaro {

namespace {

// The tile frame's colour ($00BDDDDD) and its parts' sizes.
const QColor kTileColour(0xDD, 0xDD, 0xBD);
// The cell includes the 3 pixel gap on its sides, so the visible frame is 230 x 294. The panel is
// 102 high: a 90 pixel thumbnail with 6 pixels above and below.
constexpr int kTileWidth = 236;
constexpr int kTileHeight = 300;
constexpr int kMargin = 6;
constexpr int kPanelHeight = 102;
constexpr int kSymbol = 44; // a finger's tap on a 1024 x 768 screen

// A missing file gives a null pixmap and no error; drawSymbol tests for that and draws its own
// symbol instead.
QPixmap loadSkinPicture(const QString &folder, const char *name)
{
    const QString file = folder + QStringLiteral("/skin/") + QLatin1String(name);
    QPixmap picture;
    if (QFileInfo(file).isFile())
        picture.load(file);
    return picture;
}

// Below 1 MB the size is rounded up to whole KB, so 1 byte shows as 1 KB and 1500 bytes as 2 KB.
// From there up to 10 MB it has one decimal (1572864 bytes give "1,5 MB"), above that it is
// rounded to whole MB. Zero or a negative size skips the KB branch, so 0 shows as "0,0 MB".
QString sizeText(qint64 bytes)
{
    static const QLocale german(QLocale::German, QLocale::Germany);
    if (bytes > 0 && bytes < 1024 * 1024)
        return german.toString((bytes + 1023) / 1024) + QStringLiteral(" KB");
    const double mb = double(bytes) / 1024.0 / 1024.0;
    if (mb < 10)
        return german.toString(mb, 'f', 1) + QStringLiteral(" MB");
    return german.toString(qint64(mb + 0.5)) + QStringLiteral(" MB");
}

} // namespace

TFraPluginProjektTemplateDetail::TFraPluginProjektTemplateDetail(QObject *parent) : QStyledItemDelegate(parent) {}

TFraPluginProjektTemplateDetail::~TFraPluginProjektTemplateDetail() = default;

void TFraPluginProjektTemplateDetail::LoadImages(const QString &programFolder)
{
    m_server = loadSkinPicture(programFolder, "pluginprojekttemplate_server.gif");
    m_update = loadSkinPicture(programFolder, "pluginprojekttemplate_update.gif");
    m_local = loadSkinPicture(programFolder, "pluginprojekttemplate_local.gif");
    m_info = loadSkinPicture(programFolder, "btn_info.gif");
}

QSize TFraPluginProjektTemplateDetail::TileSize()
{
    return {kTileWidth, kTileHeight};
}

QSize TFraPluginProjektTemplateDetail::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return TileSize();
}

// Expects the shrunken tile, not the whole cell. QRect::right() is the last pixel inside, hence
// the + 1: a tile from x = 3 to 232 puts the symbol at 183 to 226, which leaves 6 pixels free at
// the right.
QRect TFraPluginProjektTemplateDetail::StatusRect(const QRect &rect)
{
    return {rect.right() - kMargin - kSymbol + 1, rect.top() + kMargin, kSymbol, kSymbol};
}

QRect TFraPluginProjektTemplateDetail::InfoRect(const QRect &rect)
{
    return {rect.left() + kMargin, rect.top() + kMargin, kSymbol, kSymbol};
}

// Gives four to six lines: the download line needs an installed package, the id line the tsSource
// flag. An invalid date leaves its label standing with nothing behind it. paint treats the first
// entry as the name, so that one must stay in front.
QStringList TFraPluginProjektTemplateDetail::Lines(const QModelIndex &index)
{
    const int state = index.data(RoleState).toInt();
    QStringList lines;
    lines << index.data(RoleTitle).toString();
    lines << QStringLiteral("%1 (%2 S.)").arg(index.data(RoleKategorie).toString()).arg(index.data(RolePages).toInt());
    lines << QStringLiteral("Größe: ") + sizeText(index.data(RoleSize).toLongLong());
    const QDateTime release = index.data(RoleRelease).toDateTime();
    lines << QStringLiteral("Erstellt: ") + (release.isValid() ? Numbers::FormatDate(release.date()) : QString());
    if (!(state & TemplateTiles::tsNotInstalled)) {
        const QDateTime download = index.data(RoleDownload).toDateTime();
        lines << QStringLiteral("Dowload am: ") + (download.isValid() ? Numbers::FormatDate(download.date()) : QString());
    }
    if (state & TemplateTiles::tsSource)
        lines << QStringLiteral("Herkunft: ") + index.data(RoleId).toString();
    return lines;
}

// The status symbol is tested first, then the info button, and the rest of the tile is tpTile. The
// info corner counts only when there is an address, because paint draws no button without one.
TFraPluginProjektTemplateDetail::TPart TFraPluginProjektTemplateDetail::HitTest(const QRect &rect,
                                                                                const QModelIndex &index,
                                                                                const QPoint &point)
{
    if (!rect.contains(point))
        return tpNone;
    if (StatusRect(rect).contains(point)) {
        const int state = index.data(RoleState).toInt();
        if (state & TemplateTiles::tsNotInstalled)
            return tpStatusServer;
        if (state & TemplateTiles::tsUpdate)
            return tpStatusUpdate;
        return tpStatusLocal;
    }
    if (!index.data(RoleInfoUrl).toString().isEmpty() && InfoRect(rect).contains(point))
        return tpInfo;
    return tpTile;
}

// Any part other than the three status values gets the info picture. A skin picture is stretched
// to the given square, whatever its own size.
void TFraPluginProjektTemplateDetail::drawSymbol(QPainter &p, const QRect &rect, TPart part) const
{
    const QPixmap *picture = part == tpStatusServer   ? &m_server
                             : part == tpStatusUpdate ? &m_update
                             : part == tpStatusLocal  ? &m_local
                                                      : &m_info;
    if (!picture->isNull()) {
        p.drawPixmap(rect, *picture);
        return;
    }
    // Without the skin's picture: a round symbol of the state's colour.
    struct Look { QColor colour; QString glyph; };
    const Look look = part == tpStatusServer   ? Look{QColor(0x1F, 0x6F, 0xB5), QStringLiteral("\u2193")}
                      : part == tpStatusUpdate ? Look{QColor(0xE0, 0x8A, 0x00), QStringLiteral("\u21BB")}
                      : part == tpStatusLocal  ? Look{QColor(0x2E, 0x8B, 0x3A), QStringLiteral("\u2713")}
                                               : Look{QColor(0x55, 0x55, 0x55), QStringLiteral("i")};
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(look.colour);
    // The inset keeps the 2 pixel white outline inside the square.
    p.drawEllipse(rect.adjusted(2, 2, -2, -2));
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(rect.height() / 2);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(rect, Qt::AlignCenter, look.glyph);
    p.restore();
}

void TFraPluginProjektTemplateDetail::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const
{
    QPainter &p = *painter;
    p.save();
    const QRect tile = option.rect.adjusted(3, 3, -3, -3);
    const bool selected = option.state & QStyle::State_Selected;
    const int state = index.data(RoleState).toInt();

    p.fillRect(tile, kTileColour);
    // A pen is centred on the line it draws, so the 4 pixel selection frame is moved in by 2 to
    // stay within the tile. The thin frame gives up one pixel at the right and bottom, where
    // drawRect would otherwise go past the tile.
    p.setPen(selected ? QPen(option.palette.color(QPalette::Highlight), 4) : QPen(kTileColour.darker(130), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(selected ? tile.adjusted(2, 2, -2, -2) : tile.adjusted(0, 0, -1, -1));

    // pnlImage with imgThumbnail in its centre
    const QRect panel(tile.left() + kMargin, tile.top() + kMargin, tile.width() - 2 * kMargin, kPanelHeight);
    const QPixmap thumbnail = index.data(RoleThumbnail).value<QPixmap>();
    if (!thumbnail.isNull()) {
        // Fits the picture into 90 x 90 without distorting it: 180 x 120 becomes 90 x 60, and a
        // smaller one is enlarged. The + 1 below makes up for center() rounding down on an
        // even-sized panel.
        const QSize size = thumbnail.size().scaled(panel.size().boundedTo(QSize(90, 90)), Qt::KeepAspectRatio);
        p.drawPixmap(QRect(QPoint(panel.center().x() - size.width() / 2 + 1, panel.center().y() - size.height() / 2 + 1),
                           size),
                     thumbnail);
    }
    const TPart status = (state & TemplateTiles::tsNotInstalled) ? tpStatusServer
                         : (state & TemplateTiles::tsUpdate)     ? tpStatusUpdate
                                                                 : tpStatusLocal;
    drawSymbol(p, StatusRect(tile), status);
    if (!index.data(RoleInfoUrl).toString().isEmpty())
        drawSymbol(p, InfoRect(tile), tpInfo);

    // the labels
    const QColor text = (state & TemplateTiles::tsGrey) ? QColor(0x70, 0x70, 0x70) : QColor(Qt::black);
    QFont font = option.font;
    // In a cell of TileSize this leaves 218 x 174 pixels for the text. Lines that no longer fit
    // are dropped from the end, as the loop stops once the height is used up.
    QRect area(tile.left() + kMargin, panel.bottom() + kMargin, tile.width() - 2 * kMargin,
               tile.bottom() - panel.bottom() - 2 * kMargin);
    const QStringList lines = Lines(index);
    for (int i = 0; i < lines.size() && area.height() > 0; ++i) {
        QFont f = font;
        f.setBold(i == 0 && (state & TemplateTiles::tsBold));
        if (i > 0)
            f.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() * 0.85 : font.pointSizeF());
        p.setFont(f);
        p.setPen(text);
        const int flags = Qt::AlignLeft | Qt::AlignTop | (i == 0 ? Qt::TextWordWrap : Qt::TextSingleLine);
        // the name takes at most two lines; the others one each, cut with an ellipsis
        const QFontMetrics metrics(f);
        QRect bounds = metrics.boundingRect(area, flags, lines[i]);
        // The name is not shortened with an ellipsis, so this cap is what keeps a long one from
        // pushing the other lines down.
        bounds.setHeight(std::min(bounds.height(), (i == 0 ? 2 : 1) * metrics.lineSpacing()));
        const QString shown = i == 0 ? lines[i] : metrics.elidedText(lines[i], Qt::ElideRight, area.width());
        p.drawText(QRect(area.topLeft(), QSize(area.width(), bounds.height())), flags, shown);
        // Moving only the top edge keeps the bottom fixed, so the remaining height shrinks and can
        // end the loop.
        area.setTop(area.top() + bounds.height() + 2);
    }
    p.restore();
}

// Acts on the release of the left button. Taps on the server, update and info symbols are consumed
// even when no callback is set; the installed symbol and the plain tile go on to the base class.
bool TFraPluginProjektTemplateDetail::editorEvent(QEvent *event, QAbstractItemModel *model,
                                                  const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            const QRect tile = option.rect.adjusted(3, 3, -3, -3);
            switch (HitTest(tile, index, mouse->position().toPoint())) {
            case tpStatusServer:
                if (OnStatusClick)
                    OnStatusClick(index, 0);
                return true;
            case tpStatusUpdate:
                if (OnStatusClick)
                    OnStatusClick(index, 1);
                return true;
            case tpInfo:
                if (OnInfoClick)
                    OnInfoClick(index);
                return true;
            default:
                break;
            }
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace pelvaro
