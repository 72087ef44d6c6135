/*
 * Turns the base file chooser into a picture chooser with its own tiles and order. ApplyOptions
 * picks a plain list or the thumbnail delegate, which asks the dialog for a file's thumbnail or
 * refusal while it paints; the dialog looks both up in the loader by path and ThumbnailSize. A
 * finished or failed load repaints the list, so the tiles ask again. A reset of the list's model
 * runs SortListed, which reorders the names by the explorer settings. ThumbnailSize has to be set
 * before ApplyOptions, since the view mode depends on it.
 */
#include "ufrmimageopendialog.h"

#include "business/settings/uapplicationsettings.h"
#include "business/settings/upluginsusersettings.h"
#include "business/settings/uusersettings.h"
#include "business/imaging/uexplorerexifcache.h"
#include "gui/explorer/uexplorerfilelist.h"
#include "gui/explorer/uexplorerfilemodel.h"
#include "gui/explorer/uthumbnailloader.h"

#include <QFileInfo>
#include <QListView>
#include <QPainter>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <algorithm>

namespace pelvaro {

namespace {

// A cell of the thumbnail view: the picture fitted into the thumbnail size, the
// file name under it.
class TImageOpenThumbnailDelegate : public QStyledItemDelegate
{
public:
    explicit TImageOpenThumbnailDelegate(TFrmImageOpenDialog *dialog) : QStyledItemDelegate(dialog), m_dialog(dialog) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        const TImageSize &t = m_dialog->ThumbnailSize;
        // wide enough for the words of a picture the station refuses, as the file list's tiles
        const QFontMetrics refusal(TExplorerFileList::RefusalFont());
        int words = 0;
        for (const TThumbnailRefusal r : {TThumbnailRefusal::TooLarge, TThumbnailRefusal::Damaged})
            for (const QString &word : TThumbnailLoader::RefusalText(r).split(u' '))
                words = std::max(words, refusal.horizontalAdvance(word) + 12);
        // With a 100 x 80 thumbnail and a font height of 16 the tile is 108 high. In paint the
        // picture box then covers rows 4 to 83 and the name starts at row 89, so the two do not
        // overlap.
        return QSize(std::max(t.Width() + 8, words), t.Height() + option.fontMetrics.height() + 12);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        const QRect r = option.rect.adjusted(2, 2, -2, -2);
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(r, selected ? option.palette.highlight().color() : option.palette.base().color());
        const QSize box(m_dialog->ThumbnailSize.Width(), m_dialog->ThumbnailSize.Height());
        const QRect cell(r.left() + (r.width() - box.width()) / 2, r.top() + 2, box.width(), box.height());
        const QImage thumb = m_dialog->Thumbnail(index.data().toString());
        if (!thumb.isNull()) {
            // scaled would also enlarge, and boundedTo takes that back. In a 100 x 100 box a 400 x
            // 200 picture becomes 100 x 50, while a 60 x 40 one stays as it is instead of growing
            // to 100 x 66.
            const QSize fitted = thumb.size().scaled(box, Qt::KeepAspectRatio).boundedTo(thumb.size());
            painter->drawImage(QRect(cell.left() + (cell.width() - fitted.width()) / 2,
                                     cell.top() + (cell.height() - fitted.height()) / 2, fitted.width(), fitted.height()),
                               thumb);
        } else {
            painter->fillRect(cell.adjusted(6, 6, -6, -6), QColor(0xd0, 0xd6, 0xdc));
            // a picture the station refuses says why, across the tile above its name
            if (const QString refusal = m_dialog->Refusal(index.data().toString()); !refusal.isEmpty()) {
                // The inner save and restore keep the refusal font away from the name below, whose
                // height and shortening are measured with the painter's font.
                painter->save();
                painter->setFont(TExplorerFileList::RefusalFont());
                painter->setPen(selected ? option.palette.highlightedText().color() : QColor(0x9C, 0x00, 0x06));
                painter->drawText(QRect(r.left() + 2, cell.top(), r.width() - 4, cell.height()),
                                  Qt::AlignCenter | Qt::TextWordWrap, refusal);
                painter->restore();
            }
        }
        painter->setPen(selected ? option.palette.highlightedText().color() : option.palette.text().color());
        const int h = painter->fontMetrics().height();
        const QRect text(r.left() + 2, r.bottom() - h, r.width() - 4, h);
        painter->drawText(text, Qt::AlignCenter,
                          painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideMiddle, text.width()));
        painter->restore();
    }

private:
    TFrmImageOpenDialog *m_dialog;
};

TPluginsUserSettingsExplorer ExplorerSettings()
{
    return TApplicationSettings::HasInstance() ? TApplicationSettings::Instance().UserSettings().Plugins.Explorer
                                               : TPluginsUserSettingsExplorer();
}

} // namespace

TFrmImageOpenDialog::TFrmImageOpenDialog(QWidget *owner)
    : TFrmFileOpenDialog(owner), m_exif(std::make_unique<TExplorerExifCache>()),
      m_loader(std::make_unique<TThumbnailLoader>(32ll * 1024 * 1024))
{
    setObjectName(QStringLiteral("FrmImageOpenDialog"));
    // Without this list ApplyOptions leaves the view alone, and without a string list model
    // nothing is sorted.
    m_list = findChild<QListView *>(QStringLiteral("lvwFiles"));
    m_model = m_list ? qobject_cast<QStringListModel *>(m_list->model()) : nullptr;
    if (m_model)
        connect(m_model, &QAbstractItemModel::modelReset, this, [this] { SortListed(); });
    connect(m_loader.get(), &TThumbnailLoader::Loaded, this, [this] {
        if (m_list)
            m_list->viewport()->update();
    });
    connect(m_loader.get(), &TThumbnailLoader::Failed, this, [this] {
        if (m_list)
            m_list->viewport()->update();
    });
}

TFrmImageOpenDialog::~TFrmImageOpenDialog()
{
    // Waiting jobs are dropped first, so only those already running hold up the close. The wait
    // has to end before the members are destroyed.
    m_loader->DropPending();
    m_loader->WaitForDone();
}

void TFrmImageOpenDialog::ApplyOptions()
{
    // Compared without regard to case, so ".JPG" counts as present and a second call adds nothing.
    if (!Extensions.contains(QStringLiteral(".jpg"), Qt::CaseInsensitive))
        Extensions << QStringLiteral(".jpg");
    // Only the customer's media, never the station's own folders.
    Options |= foDesktop;
    if (m_list) {
        const bool details = ExplorerSettings().Display == 3;
        if (details || ThumbnailSize.Width() == 0 || ThumbnailSize.Height() == 0) {
            m_list->setViewMode(QListView::ListMode);
            // setItemDelegate does not take ownership; the parent given here, or the dialog in the
            // other branch, deletes the delegate.
            m_list->setItemDelegate(new QStyledItemDelegate(m_list));
            m_list->setGridSize(QSize());
        } else {
            m_list->setViewMode(QListView::IconMode);
            m_list->setResizeMode(QListView::Adjust);
            // Icon mode lets items be dragged about by default; Static keeps them in their sorted
            // places.
            m_list->setMovement(QListView::Static);
            m_list->setWrapping(true);
            m_list->setItemDelegate(new TImageOpenThumbnailDelegate(this));
        }
    }
    // Runs last so that the base sees the extension and the option added above.
    TFrmFileOpenDialog::ApplyOptions();
}

bool TFrmImageOpenDialog::ShowsThumbnails() const
{
    return m_list && m_list->viewMode() == QListView::IconMode;
}

// Empty while no folder is current in the tree. Thumbnail and Refusal then return early instead of
// asking the loader about a path such as /a.jpg.
QString TFrmImageOpenDialog::ListedFolder() const
{
    auto *tree = findChild<QTreeWidget *>(QStringLiteral("tvwFolders"));
    return tree && tree->currentItem() ? GetDirectory() : QString();
}

QImage TFrmImageOpenDialog::Thumbnail(const QString &name) const
{
    const QString folder = ListedFolder();
    if (folder.isEmpty() || ThumbnailSize.Width() <= 0 || ThumbnailSize.Height() <= 0)
        return {};
    return m_loader->Find(folder + u'/' + name, QSize(ThumbnailSize.Width(), ThumbnailSize.Height()));
}

QString TFrmImageOpenDialog::Refusal(const QString &name) const
{
    const QString folder = ListedFolder();
    if (folder.isEmpty() || ThumbnailSize.Width() <= 0 || ThumbnailSize.Height() <= 0)
        return {};
    // Path and size must be built as in Thumbnail, so that both ask about the same picture.
    return TThumbnailLoader::RefusalText(
        m_loader->Refusal(folder + u'/' + name, QSize(ThumbnailSize.Width(), ThumbnailSize.Height())));
}

int TFrmImageOpenDialog::lstFilesItemCompare(const QString &nameA, const QString &nameB)
{
    const QString folder = ListedFolder();
    const TPluginsUserSettingsExplorer s = ExplorerSettings();
    TExplorerFile a, b;
    a.name = nameA;
    a.path = folder + u'/' + nameA;
    b.name = nameB;
    b.path = folder + u'/' + nameB;
    const int c = TExplorerFileModel::Compare(a, b, s.Sorting, m_exif.get());
    // Direction 1 turns the sign, so -1 becomes 1. Equal files give 0 either way, and the stable
    // sort leaves them in the order the model had.
    return s.SortDirection == 1 ? -c : c;
}

void TFrmImageOpenDialog::SortListed()
{
    // setStringList below resets the model, which calls this method again before it returns; the
    // flag ends that inner call.
    if (m_sorting || !m_model)
        return;
    m_sorting = true;
    m_loader->DropPending();
    QStringList names = m_model->stringList();
    std::stable_sort(names.begin(), names.end(),
                     [this](const QString &a, const QString &b) { return lstFilesItemCompare(a, b) < 0; });
    if (names != m_model->stringList())
        m_model->setStringList(names);
    m_sorting = false;
}

} // namespace pelvaro
