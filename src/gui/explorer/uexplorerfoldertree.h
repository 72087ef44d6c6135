#pragma once

// The order screen's folder tree ("lstDirectories"). Folders are read as the
// customer opens them: in name order ignoring case (ties by character code),
// links never followed and never a folder of another file system, so the tree
// stays on the customer's medium. Without a custom root the tree lists the
// station's mapped drive letters. The Delete key does nothing here.

#include <QStringList>
#include <QTreeWidget>

namespace pelvaro {

class TExplorerFolderTree : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TExplorerFolderTree(QWidget *parent = nullptr);

    // Roots the tree at a folder (the edition's drive); caption: the root item's text.
    void SetCustomRoot(const QString &path, const QString &caption);
    QString CustomRootPath() const { return m_customRoot; }
    // The mapped drive letters as the tree's top items (no custom root).
    void ShowDriveRoots();
    // The selected folder; empty when none is selected.
    QString SelectedPath() const;
    // Expands every folder from its top item down to the path and selects it;
    // false when the path does not lie below one of the top items.
    bool BrowseTo(const QString &path);
    // The item of a loaded folder, or nullptr.
    QTreeWidgetItem *FindItem(const QString &path) const;

    // The subfolders of a folder in the tree's order: names ignoring case, ties by
    // character code; links, hidden "." and ".." and folders of another file
    // system left out. An unreadable folder has none.
    static QStringList SubFolders(const QString &folder);

    // The cell a tap opens or closes the item in (the arrow's), in viewport coordinates.
    QRect ArrowRect(const QTreeWidgetItem *item) const;

signals:
    // The selection moved to another folder (or to none).
    void SelectedPathChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const override;

private:
    QTreeWidgetItem *AddFolderItem(QTreeWidgetItem *parent, const QString &path, const QString &caption);
    void Populate(QTreeWidgetItem *item);

    QString m_customRoot;
};

} // namespace pelvaro
