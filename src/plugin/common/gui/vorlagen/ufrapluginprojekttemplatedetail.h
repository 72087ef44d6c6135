#pragma once

// One tile of the template browser, drawn into the tile list: the tile frame
// of the saved-project list (light olive, the picture on its own panel, the
// name word-wrapped, the category with its pages, "Größe:", "Erstellt:") with
// the template's own parts: the download date ("Dowload am:", hidden while
// not installed), the "Herkunft:" line with the id, the status symbol in the
// picture's top right corner ("Nicht installiert", "Neuere Version
// verfügbar", "Bereits installiert") and, with an info page, the info button
// in its top left corner. A tap on the server or update symbol installs or
// updates, a tap on the info button opens the page.

#include <QPixmap>
#include <QRect>
#include <QStyledItemDelegate>
#include <functional>

namespace pelvaro {

class TFraPluginProjektTemplateDetail : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // What a tile item carries (the item's data roles).
    enum TRole {
        RoleId = Qt::UserRole + 1,
        RoleState,
        RoleRelease,   // QDateTime
        RoleDownload,  // QDateTime, invalid while not installed
        RoleTitle,
        RoleInfoUrl,
        RoleSize,      // bytes
        RolePages,
        RoleKategorie, // the product category's title
        RoleThumbnail  // QPixmap of 90 x 90
    };
    // The parts of a tile a finger can hit.
    enum TPart { tpNone, tpTile, tpStatusServer, tpStatusUpdate, tpStatusLocal, tpInfo };

    explicit TFraPluginProjektTemplateDetail(QObject *parent = nullptr);
    ~TFraPluginProjektTemplateDetail() override;

    // The pictures "pluginprojekttemplate_server.gif", "..._update.gif",
    // "..._local.gif" and "btn_info.gif" of <folder>/skin; a missing one is
    // drawn as a plain symbol.
    void LoadImages(const QString &programFolder);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // Where a point (in the tile's coordinates, tile at rect) hits the tile.
    static TPart HitTest(const QRect &rect, const QModelIndex &index, const QPoint &point);
    static QRect StatusRect(const QRect &rect);
    static QRect InfoRect(const QRect &rect);
    // The lines under the picture, in order (name first).
    static QStringList Lines(const QModelIndex &index);
    static QSize TileSize();

    // Fired for a tap on the server (0) or the update symbol (1).
    std::function<void(const QModelIndex &index, int kind)> OnStatusClick;
    // Fired for a tap on the info button.
    std::function<void(const QModelIndex &index)> OnInfoClick;

private:
    void drawSymbol(QPainter &p, const QRect &rect, TPart part) const;

    QPixmap m_server;
    QPixmap m_update;
    QPixmap m_local;
    QPixmap m_info;
};

} // namespace pelvaro
