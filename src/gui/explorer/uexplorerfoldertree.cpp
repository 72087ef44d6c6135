/*
 * Shows folders as a tree that reads the disk lazily: a folder's subfolders are listed when it is
 * first opened, and each item carries its full path and a flag that it has been read. The tree
 * starts either from one given root or from the mapped drives, and both ways clear what was there.
 * Opening by finger and walking down to a path in code go through the same filling step, so a
 * folder is listed at most once per item. A change of the current item is passed on as a signal
 * without a path, and the listener asks for the selected path itself.
 */
#include "uexplorerfoldertree.h"

#include "gui/skin/ukiosklook.h"
#include "gui/skin/uskinlayout.h"
#include "gui/utouchscrolling.h"
#include "system/platform/udrivemap.h"
#include "system/platform/uscreenresolution.h"

#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelvaro {

namespace {
constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kLoadedRole = Qt::UserRole + 2;

// Paths are compared as text, so each root and each wanted path takes this one form first:
// "/media/usb//" becomes "/media/usb", while "/" alone stays as it is.
QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}
} // namespace

TExplorerFolderTree::TExplorerFolderTree(QWidget *parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("lstDirectories"));
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAcceptDrops(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    // Rows a finger hits; the selection covers the whole row, its arrow included,
    // and each arrow sits in a cell about three quarters of a target wide.
    const TScreenResolution screen = SkinEnvironment::ScreenResolution();
    const KioskLook::TScreenLook &look = KioskLook::ForScreen(screen.Width(), screen.Height());
    const auto colour = [](KioskLook::TColourRole role) { return KioskLook::Colour(role).name(); };
    setStyleSheet(QStringLiteral("QTreeView { font-size: %1px; show-decoration-selected: 1; }"
                                 " QTreeView::item { min-height: %2px; }"
                                 " QTreeView::item:selected, QTreeView::branch:selected { background: %3; color: %4; }")
                      .arg(KioskLook::TextPx(look, KioskLook::TTextRole::Body))
                      .arg(look.minTouch)
                      .arg(colour(KioskLook::TColourRole::Action), colour(KioskLook::TColourRole::Text)));
    // Three quarters of the touch target, but at least 40 pixels: a target of 64 gives 48, one of
    // 48 would give 36 and is raised to 40.
    setIndentation(std::max(40, look.minTouch * 3 / 4));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    EnableTouchScrolling(this);
    // Runs for expansions made in code as well; an item already read is left alone by Populate.
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) { Populate(item); });
    connect(this, &QTreeWidget::currentItemChanged, this, [this] { emit SelectedPathChanged(); });
}

// Names only, sorted, without links and without folders on which another file system is mounted. A
// folder that cannot be opened gives an empty list, just like one without subfolders.
QStringList TExplorerFolderTree::SubFolders(const QString &folder)
{
    QStringList names;
    // O_NOFOLLOW refuses the folder when its last path component is itself a link; links further
    // up the path are still followed.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return names;
    // The folder's own device number, against which each entry is checked below.
    struct stat own {};
    if (::fstat(fd, &own) != 0) {
        ::close(fd);
        return names;
    }
    DIR *dir = ::fdopendir(fd);
    // Once fdopendir succeeds the descriptor belongs to the stream and closedir closes it; only on
    // failure must it be closed by hand.
    if (!dir) {
        ::close(fd);
        return names;
    }
    while (const dirent *e = ::readdir(dir)) {
        if (::strcmp(e->d_name, ".") == 0 || ::strcmp(e->d_name, "..") == 0)
            continue;
        struct stat st {};
        // Links are looked at themselves, not their targets, so a link to a parent folder cannot
        // make the tree endless. A mount point reports the device of what is mounted on it and so
        // drops out.
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)
            || st.st_dev != own.st_dev)
            continue;
        names << QFile::decodeName(e->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        // Names that differ only in case, such as "Foto" and "foto", still get a fixed order.
        return c != 0 ? c < 0 : a.compare(b, Qt::CaseSensitive) < 0;
    });
    return names;
}

QTreeWidgetItem *TExplorerFolderTree::AddFolderItem(QTreeWidgetItem *parent, const QString &path, const QString &caption)
{
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, caption);
    item->setData(0, kPathRole, path);
    item->setData(0, kLoadedRole, false);
    // The arrow is shown before anything is known about subfolders; without it an unread folder
    // could not be opened by touch.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

// Fills an item once. The flag stays set even when nothing was found, so later changes on the disk
// appear only after the tree is built anew.
void TExplorerFolderTree::Populate(QTreeWidgetItem *item)
{
    if (!item || item->data(0, kLoadedRole).toBool())
        return;
    item->setData(0, kLoadedRole, true);
    const QString path = item->data(0, kPathRole).toString();
    // Keeps children of "/" at "/name" instead of "//name", the form FindItem compares with.
    const QString prefix = path.endsWith(u'/') ? path : path + u'/';
    const QStringList names = SubFolders(path);
    for (const QString &name : names)
        AddFolderItem(item, prefix + name, name);
    // With the folder now read, the arrow stays only where there is something to open.
    item->setChildIndicatorPolicy(names.isEmpty() ? QTreeWidgetItem::DontShowIndicator
                                                  : QTreeWidgetItem::ShowIndicator);
}

void TExplorerFolderTree::SetCustomRoot(const QString &path, const QString &caption)
{
    clear();
    m_customRoot = path;
    // The drive's root always stands open: its arrow would only take the room
    // the folder names need.
    setRootIsDecorated(false);
    QTreeWidgetItem *root = AddFolderItem(nullptr, withoutTrailingSlash(path), caption);
    Populate(root);
    root->setExpanded(true);
}

void TExplorerFolderTree::ShowDriveRoots()
{
    clear();
    m_customRoot.clear();
    setRootIsDecorated(true);
    for (const TDriveMapping &m : TDriveMap::Load())
        AddFolderItem(nullptr, withoutTrailingSlash(m.mountPoint), QString(m.letter) + QStringLiteral(":"));
}

QString TExplorerFolderTree::SelectedPath() const
{
    const QTreeWidgetItem *item = currentItem();
    return item ? item->data(0, kPathRole).toString() : QString();
}

// Searches level by level, since items are taken from the front and children added at the end.
// Only items already created are found; a folder below an unopened one gives null, and nothing is
// read from disk.
QTreeWidgetItem *TExplorerFolderTree::FindItem(const QString &path) const
{
    const QString wanted = withoutTrailingSlash(path);
    QList<QTreeWidgetItem *> stack;
    for (int i = 0; i < topLevelItemCount(); ++i)
        stack << topLevelItem(i);
    while (!stack.isEmpty()) {
        QTreeWidgetItem *item = stack.takeFirst();
        if (item->data(0, kPathRole).toString() == wanted)
            return item;
        for (int i = 0; i < item->childCount(); ++i)
            stack << item->child(i);
    }
    return nullptr;
}

bool TExplorerFolderTree::BrowseTo(const QString &path)
{
    const QString wanted = withoutTrailingSlash(path);
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = topLevelItem(i);
        const QString top = item->data(0, kPathRole).toString();
        // The slash keeps "/media/usb2" from matching the root "/media/usb"; the root "/" already
        // ends in one.
        if (wanted != top && !wanted.startsWith(top == QLatin1String("/") ? top : top + u'/'))
            continue;
        // Walk down folder by folder, opening each one on the way.
        const QStringList parts = wanted.mid(top.size()).split(u'/', Qt::SkipEmptyParts);
        for (const QString &part : parts) {
            // The children must exist before they are searched. For root "/media/usb" and path
            // "/media/usb/DCIM/100" the steps are "DCIM", then "100".
            Populate(item);
            item->setExpanded(true);
            QTreeWidgetItem *next = nullptr;
            for (int c = 0; c < item->childCount() && !next; ++c)
                if (item->child(c)->text(0) == part)
                    next = item->child(c);
            // The selection is left as it was, but folders opened on the way stay open.
            if (!next)
                return false;
            item = next;
        }
        setCurrentItem(item);
        scrollToItem(item);
        return true;
    }
    return false;
}

void TExplorerFolderTree::drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const
{
    // The selection under the whole branch area, then one large arrow in the
    // item's own cell: pointing right when closed, down when open.
    if (selectionModel() && selectionModel()->isSelected(index))
        painter->fillRect(rect, KioskLook::Colour(KioskLook::TColourRole::Action));
    const QTreeWidgetItem *item = itemFromIndex(index);
    if (!item || item->childIndicatorPolicy() == QTreeWidgetItem::DontShowIndicator
        || (item->childIndicatorPolicy() == QTreeWidgetItem::DontShowIndicatorWhenChildless && item->childCount() == 0))
        return;
    // The branch area spans all levels, and the item's own cell is its rightmost part: with an
    // area from 0 to 119 and an indentation of 40, the cell starts at 80.
    const QRect cell(rect.right() + 1 - indentation(), rect.top(), indentation(), rect.height());
    const qreal side = std::min(cell.width(), cell.height()) * 0.4;
    const QPointF c = QRectF(cell).center();
    QPainterPath arrow;
    if (item->isExpanded()) {
        arrow.moveTo(c.x() - side / 2, c.y() - side / 4);
        arrow.lineTo(c.x() + side / 2, c.y() - side / 4);
        arrow.lineTo(c.x(), c.y() + side / 3);
    } else {
        arrow.moveTo(c.x() - side / 4, c.y() - side / 2);
        arrow.lineTo(c.x() + side / 3, c.y());
        arrow.lineTo(c.x() - side / 4, c.y() + side / 2);
    }
    arrow.closeSubpath();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(KioskLook::Colour(KioskLook::TColourRole::Text));
    painter->drawPath(arrow);
    painter->restore();
}

// The cell left of the item's row, where drawBranches puts the arrow; empty when the item has no
// visible row.
QRect TExplorerFolderTree::ArrowRect(const QTreeWidgetItem *item) const
{
    const QRect row = visualItemRect(item);
    if (!row.isValid())
        return {};
    return QRect(row.left() - indentation(), row.top(), indentation(), row.height());
}

void TExplorerFolderTree::keyPressEvent(QKeyEvent *event)
{
    // Nothing on the customer's medium is deleted from here.
    if (event->key() == Qt::Key_Delete) {
        // Accepted, so the key does not travel on to the parent widget either.
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

} // namespace pelvaro
