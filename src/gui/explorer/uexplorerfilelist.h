#pragma once

// The order screen's file list ("lstFiles"): the image files of one folder as
// thumbnails in three sizes, or as a details table whose column headers sort.
// Both views share one model and one selection. The list paints the marks
// (image-quality icon, file already in the order), searches as the customer
// types (the typed text is forgotten after 1000 ms), offers a hover preview and
// keeps the medium untouched: no delete, no opening, no drop.

#include "uexplorerfilemodel.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QStackedWidget>
#include <functional>
#include <memory>

class QLabel;
class QListView;
class QTreeView;
class QItemSelectionModel;
class QAbstractItemView;

namespace pelvaro {

class ITimer;
class TThumbnailLoader;

class TExplorerFileList : public QStackedWidget
{
    Q_OBJECT
public:
    explicit TExplorerFileList(QWidget *parent = nullptr);
    ~TExplorerFileList() override;

    TExplorerFileModel *Model() const { return m_model; }
    TThumbnailLoader *Loader() const { return m_loader.get(); }
    QListView *ThumbnailView() const { return m_icons; }
    QTreeView *DetailsView() const { return m_details; }

    // Lists the folder (empty: nothing); the selection is cleared.
    void SetFolder(const QString &folder);
    QString Folder() const { return m_model->Folder(); }

    // 0 to 2 thumbnails small, medium, large; 3 details. True when it changed.
    bool SetView(int view);
    int View() const { return m_view; }
    // The thumbnail cell; true when it changed.
    bool SetCellSize(const QSize &cell);
    QSize CellSize() const { return m_cell; }
    // One cell of the thumbnail view: the thumbnail with the file name under it.
    QSize ItemSize() const;
    // A picture the station refuses has no thumbnail: its tile says why in
    // short words, in the kiosk's small text, across the tile above the name.
    static QFont RefusalFont();
    // Where those words lie in the thumbnail view (empty: the row has none).
    QRect RefusalTextRect(int row) const;

    // File names of the selected files in the list's order.
    QStringList SelectedNames() const;
    void SelectAll();
    void SelectRows(const QList<int> &rows);
    // Touch screens: a tap toggles a file's selection and leaves the others
    // (a finger has no Ctrl key). Otherwise a click selects one file, Ctrl and
    // Shift extend.
    void SetTapToggles(bool on);
    bool TapToggles() const { return m_tapToggles; }
    bool HasFocusedView() const;

    // True when the customer sorted the details view by a column header.
    bool HasSortedColumn() const;
    void ClearSortDirection();

    // The thumbnail the list shows for a file name (ignoring case); null when none is loaded.
    QImage Thumbnail(const QString &fileName) const;
    void RefreshPaths(const QStringList &paths);

    // Marks: the file is in the order; the icon of the image's quality (painted
    // by the page). Both may stay unset.
    std::function<bool(const QString &path)> IsMarked;
    std::function<int(QPainter &painter, const QRect &cell, int row)> PaintQuality;
    QImage MarkImage;

    // Hover preview: asked when the pointer rests on a file; shown at the preview
    // size with the colour (invalid: the list's own) and hidden after 5000 ms.
    std::function<bool(int row)> CanShowPreview;
    QSize PreviewSize;
    QColor PreviewColor;
    bool ShowPreview(int row, const QPoint &globalPos);
    void HidePreview();
    QLabel *PreviewWindow() const { return m_preview; }
    // The text of the typing search so far.
    QString SearchText() const { return m_search; }
    void TypeSearch(const QString &text);

signals:
    void ItemDblClick(int row);
    void SelectionChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Configure(QAbstractItemView *view);
    int RowAt(QAbstractItemView *view, const QPoint &pos) const;
    void UpdateGrid();
    void SizeDetailsColumns();

    TExplorerFileModel *m_model = nullptr;
    std::unique_ptr<TThumbnailLoader> m_loader;
    QListView *m_icons = nullptr;
    QTreeView *m_details = nullptr;
    bool m_tapToggles = false;
    QItemSelectionModel *m_selection = nullptr;
    int m_view = -1;
    QSize m_cell{110, 110};
    QLabel *m_preview = nullptr;
    std::unique_ptr<ITimer> m_previewTimer;
    QString m_search;
    QDateTime m_lastKey;
};

} // namespace pelvaro
