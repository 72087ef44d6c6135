/*
 * Lets the user pick a file, a name to save under or a folder from a lazily filled tree and a list
 * of the selected folder's files. BuildRoot makes the top-level items, FillChildren lists a
 * folder's subfolders when it is first needed, and a change of the current tree item leads through
 * FolderSelected to ListFiles. The tree's current item, the list's selection and the typed name
 * are the whole choice, and GetFileName and GetDirectory work it out on request. The caller sets
 * the public fields, calls ApplyOptions and SetInitialDir, then Execute, which activates the
 * dialog once and runs it or passes it to the installed handler.
 */
#include "ufrmfileopendialog.h"

#include "gui/records/utouchlook.h"
#include "gui/uinputquery.h"
#include "gui/umessagedlg.h"
#include "system/platform/udrivemap.h"
#include "system/ulogfile.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPair>
#include <QListView>
#include <QPushButton>
#include <QScroller>
#include <QStringListModel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

namespace pelvaro {

namespace {

// The folder's full path. Lookups compare it as text, so paths are stored without a trailing or
// doubled slash.
constexpr int PathRole = Qt::UserRole + 1;
// True once the folder's children were listed, so that expanding it again does not add them twice.
constexpr int FilledRole = Qt::UserRole + 2;

// Shared by all dialogs of the process; while it is empty, Execute shows the real dialog.
TFrmFileOpenDialog::Handler g_handler;

// "/a/b/" -> "/a/b"; "/" stays.
QString WithoutTrailingSeparator(QString path)
{
    // The length test keeps the root "/" from being cut down to an empty string.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

QString Join(const QString &folder, const QString &name)
{
    // "/" and "media" give "/media", not "//media", which SelectDirectory would not find among the
    // stored paths.
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

bool LessIgnoringCase(const QString &a, const QString &b)
{
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    // Names that differ in case alone are ordered by their characters ("A" before "a"), so the
    // order is the same each time and does not depend on the input.
    return c != 0 ? c < 0 : a < b;
}

} // namespace

// Builds and connects the widgets but lists no folder yet: the tree is filled by ApplyOptions,
// SelectDirectory or the first activation.
TFrmFileOpenDialog::TFrmFileOpenDialog(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmFileOpenDialog"));
    setWindowTitle(QStringLiteral("Datei öffnen"));
    setModal(true);
    ApplyTouchLook(this);
    const double s = TouchScale(this);
    // A row is 56 pixels at scale 1 and never under 48: scale 0.5 would give 28 and is raised to
    // 48.
    const int row = std::max(48, int(56 * s));

    QVBoxLayout *layout = TouchDialogLayout(this, windowTitle());
    // Without a window manager the caption is shown inside the frame.
    lblCaption = qobject_cast<QLabel *>(layout->itemAt(0)->widget());
    auto *panes = new QHBoxLayout;
    tvwFolders = new QTreeWidget(this);
    tvwFolders->setObjectName(QStringLiteral("tvwFolders"));
    tvwFolders->setHeaderHidden(true);
    tvwFolders->setIndentation(int(32 * s));
    tvwFolders->setUniformRowHeights(true);
    lvwFiles = new QListView(this);
    lvwFiles->setObjectName(QStringLiteral("lvwFiles"));
    m_files = new QStringListModel(this);
    // Setting the model gives the view a new selection model, so this has to come before the
    // connection to selectionModel() below.
    lvwFiles->setModel(m_files);
    lvwFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvwFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    lvwFiles->setUniformItemSizes(true);
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(tvwFolders), static_cast<QAbstractItemView *>(lvwFiles)}) {
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        QScroller::grabGesture(view->viewport(), QScroller::LeftMouseButtonGesture);
    }
    // Appended to the style sheet already set, which would otherwise be lost. The first arg fills
    // %1 and the second fills both %2: at scale 1, rows of 56 and scroll bars of 40 pixels.
    setStyleSheet(styleSheet()
                  + QStringLiteral("QTreeView::item, QListView::item { min-height: %1px; }"
                                   "QScrollBar:vertical { width: %2px; } QScrollBar:horizontal { height: %2px; }")
                        .arg(row)
                        .arg(std::max(32, int(40 * s))));
    panes->addWidget(tvwFolders, 2);
    panes->addWidget(lvwFiles, 3);
    layout->addLayout(panes, 1);

    auto *nameRow = new QHBoxLayout;
    lblFileName = new QLabel(QStringLiteral("Dateiname"), this);
    lblFileName->setObjectName(QStringLiteral("lblFileName"));
    edtFileName = new QLineEdit(this);
    edtFileName->setObjectName(QStringLiteral("edtFileName"));
    nameRow->addWidget(lblFileName);
    nameRow->addWidget(edtFileName, 1);
    layout->addLayout(nameRow);

    auto *buttons = new QHBoxLayout;
    btnNewFolder = new QPushButton(QStringLiteral("Neues Verzeichnis"), this);
    btnNewFolder->setObjectName(QStringLiteral("btnNewFolder"));
    btnOK = new QPushButton(QStringLiteral("&Öffnen"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Abbrechen"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnNewFolder);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    // Hidden until ApplyOptions reads the option bits; setting Options alone changes nothing on
    // screen.
    lblFileName->hide();
    edtFileName->hide();
    btnNewFolder->hide();

    // This is what makes the tree lazy: a folder is read from disk when it is opened, not when its
    // item is made.
    connect(tvwFolders, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) { FillChildren(item); });
    connect(tvwFolders, &QTreeWidget::currentItemChanged, this, [this] { FolderSelected(); });
    connect(lvwFiles, &QListView::activated, this, [this](const QModelIndex &i) { FileActivated(i); });
    connect(lvwFiles->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &i) { FileFocused(i); });
    connect(btnOK, &QPushButton::clicked, this, [this] { Open(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(btnNewFolder, &QPushButton::clicked, this, [this] { NewFolder(); });

    // The size is taken from a 1920 x 1080 layout times the scale, not from the real screen: at
    // scale 1 about 1344 x 810.
    const QSize screen = QSize(int(1920 * s), int(1080 * s));
    resize(int(screen.width() * 0.7), int(screen.height() * 0.75));
}

TFrmFileOpenDialog::~TFrmFileOpenDialog() = default;

void TFrmFileOpenDialog::SetInitialDir(const QString &folder)
{
    // Kept for the first activation; setting it later does not move the selection.
    m_initialDir = folder;
}

void TFrmFileOpenDialog::ApplyOptions()
{
    btnNewFolder->setVisible(Options & foNewFolder);
    const bool save = Options & foSave;
    lblFileName->setVisible(save);
    edtFileName->setVisible(save);
    btnOK->setText(save ? QStringLiteral("Speichern") : QStringLiteral("&Öffnen"));
    BuildRoot();
    // Extensions may have changed since the folder was listed, so the filter is applied again.
    // Before activation this is left to Activate.
    if (m_activated && !m_listedFolder.isEmpty())
        ListFiles(m_listedFolder);
}

void TFrmFileOpenDialog::BuildRoot()
{
    // The computer: its file system and each mapped drive's mount point
    // ("E: /media/card"). With the desktop option the customer's media alone:
    // the mapped drives whose mount point is there, named by their letter as
    // the customer knows them ("E:"), never the station's own folders; without
    // any the tree is empty and there is nothing to choose.
    QList<QPair<QString, QString>> roots;
    const bool desktop = Options & foDesktop;
    if (!desktop)
        roots.append({QStringLiteral("/"), QStringLiteral("/")});
    for (const TDriveMapping &drive : TDriveMap::Load()) {
        const QString mount = WithoutTrailingSeparator(QDir::cleanPath(drive.mountPoint));
        // A drive mapped to "/" would repeat the file system's own item, or offer the whole
        // station where only media are wanted.
        if (mount.isEmpty() || mount == QLatin1String("/"))
            continue;
        if (desktop && !QFileInfo(mount).isDir()) {
            LogInfo(QStringLiteral("Drive %1: mount point %2 missing; not offered").arg(drive.letter, mount));
            continue;
        }
        roots.append({mount, desktop ? QString(drive.letter) + u':' : QStringLiteral("%1: %2").arg(drive.letter, mount)});
    }
    if (roots.isEmpty()) {
        // An empty m_rootPath marks the tree as not built, so Activate and SelectDirectory try
        // again, for instance after a medium was inserted.
        m_rootPath.clear();
        tvwFolders->clear();
        return;
    }
    // With the same first root and the same number of roots the tree stays, and with it what the
    // user opened and selected. RefreshTree clears m_rootPath to get past this test.
    if (roots.first().first == m_rootPath && tvwFolders->topLevelItemCount() == roots.size())
        return;
    m_rootPath = roots.first().first;
    tvwFolders->clear();
    for (const auto &[path, caption] : roots)
        AddFolderItem(nullptr, path, caption);
    // Making the first root current also lists its files, through currentItemChanged and
    // FolderSelected.
    tvwFolders->setCurrentItem(tvwFolders->topLevelItem(0));
}

// Without a parent the item becomes a top-level one. The tree owns it either way, so a returned
// pointer is dead after the next clear().
QTreeWidgetItem *TFrmFileOpenDialog::AddFolderItem(QTreeWidgetItem *parent, const QString &path, const QString &caption)
{
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tvwFolders);
    item->setText(0, caption);
    item->setData(0, PathRole, path);
    item->setData(0, FilledRole, false);
    // Expandable until it was opened and turned out to be empty.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

void TFrmFileOpenDialog::FillChildren(QTreeWidgetItem *item)
{
    if (item->data(0, FilledRole).toBool())
        return;
    // From here on the folder is not read again; folders created later show up after RefreshTree
    // has rebuilt the items.
    item->setData(0, FilledRole, true);
    const QString path = item->data(0, PathRole).toString();
    // Without QDir::Hidden the listing leaves hidden folders out; SelectDirectory adds such an
    // item itself when it needs one.
    QStringList names = QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(names.begin(), names.end(), LessIgnoringCase);
    for (const QString &name : names)
        AddFolderItem(item, Join(path, name), name);
    item->setChildIndicatorPolicy(names.isEmpty() ? QTreeWidgetItem::DontShowIndicatorWhenChildless
                                                  : QTreeWidgetItem::ShowIndicator);
}

void TFrmFileOpenDialog::RefreshTree()
{
    // Remembered as a path, because rebuilding the tree deletes the items.
    const QString selected = SelectedFolder();
    m_rootPath.clear();
    BuildRoot();
    if (!selected.isEmpty())
        SelectDirectory(selected);
}

// Finds the root that holds the folder, then walks down one path part at a time, filling and
// expanding on the way. On false the current item is left as it was, unless the roots had to be
// built first.
bool TFrmFileOpenDialog::SelectDirectory(const QString &folder)
{
    if (m_rootPath.isEmpty())
        BuildRoot();
    QString target = WithoutTrailingSeparator(QDir::cleanPath(folder));
    // A relative folder counts from the working directory: "jobs" in "/srv" becomes "/srv/jobs".
    if (QFileInfo(target).isRelative())
        target = WithoutTrailingSeparator(QDir::cleanPath(QDir::current().absoluteFilePath(target)));
    if (!QFileInfo(target).isDir())
        return false;
    // The root that holds the folder (the longest one: a drive before the file system).
    QTreeWidgetItem *item = nullptr;
    // The path below the chosen root. For "/media/card/DCIM" the root "/" leaves "media/card/DCIM"
    // and the root "/media/card" leaves "DCIM"; the second root is longer and wins.
    QString rest;
    for (int i = 0; i < tvwFolders->topLevelItemCount(); ++i) {
        QTreeWidgetItem *candidate = tvwFolders->topLevelItem(i);
        const QString root = candidate->data(0, PathRole).toString();
        QString tail;
        // The slash added in the last test below matters: without it "/media/card2" would count as
        // lying inside "/media/card".
        if (target == root)
            tail.clear();
        else if (root == QLatin1String("/"))
            tail = target.mid(1);
        else if (target.startsWith(root + u'/'))
            tail = target.mid(root.size() + 1);
        else
            continue;
        if (!item || root.size() > item->data(0, PathRole).toString().size()) {
            item = candidate;
            rest = tail;
        }
    }
    // Reached when no root holds the folder, as with a folder outside the mapped drives under
    // foDesktop.
    if (!item)
        return false;
    QString path = item->data(0, PathRole).toString();
    for (const QString &part : rest.split(u'/', Qt::SkipEmptyParts)) {
        // The children must exist before the search below. Filling first also means that the
        // itemExpanded signal of the next line finds nothing left to do.
        FillChildren(item);
        item->setExpanded(true);
        path = Join(path, part);
        QTreeWidgetItem *next = nullptr;
        for (int i = 0; i < item->childCount() && !next; ++i) {
            if (item->child(i)->data(0, PathRole).toString() == path)
                next = item->child(i);
        }
        if (!next) // a hidden folder the listing leaves out
            next = AddFolderItem(item, path, part);
        item = next;
    }
    item->setExpanded(true);
    // If this changes the current item, FolderSelected lists the folder's files before the call
    // returns.
    tvwFolders->setCurrentItem(item);
    tvwFolders->scrollToItem(item);
    return true;
}

void TFrmFileOpenDialog::FolderSelected()
{
    const QString folder = SelectedFolder();
    if (folder.isEmpty())
        m_files->setStringList({});
    else
        ListFiles(folder);
}

void TFrmFileOpenDialog::ListFiles(const QString &folder)
{
    // Stored even if no file passes the filter, so that ApplyOptions can list the same folder
    // again with other extensions.
    m_listedFolder = folder;
    QStringList shown;
    if (!Extensions.isEmpty()) {
        for (const QString &name : QDir(folder).entryList(QDir::Files)) {
            // An extension is a plain ending, so ".zip" accepts "a.ZIP". The name must be longer
            // than the ending, and an empty entry matches nothing instead of everything.
            const bool allowed = std::any_of(Extensions.begin(), Extensions.end(), [&](const QString &ext) {
                return !ext.isEmpty() && name.size() > ext.size() && name.endsWith(ext, Qt::CaseInsensitive);
            });
            if (allowed)
                shown << name;
        }
        std::sort(shown.begin(), shown.end(), LessIgnoringCase);
    }
    // Resetting the model also drops the selection, so SelectedFile is empty until a file of the
    // new list is chosen.
    m_files->setStringList(shown);
}

QStringList TFrmFileOpenDialog::ListedFiles() const
{
    return m_files->stringList();
}

QString TFrmFileOpenDialog::SelectedFolder() const
{
    const QTreeWidgetItem *item = tvwFolders->currentItem();
    return item ? item->data(0, PathRole).toString() : QString();
}

QString TFrmFileOpenDialog::SelectedFile() const
{
    const QModelIndexList rows = lvwFiles->selectionModel()->selectedIndexes();
    if (rows.size() != 1 || m_listedFolder.isEmpty())
        return QString();
    // Joined with the folder the list was made from, not with the tree's current item.
    return Join(m_listedFolder, rows.first().data().toString());
}

bool TFrmFileOpenDialog::SelectFile(const QString &name)
{
    // The name must match exactly, case included, and must have passed the extension filter.
    const int row = m_files->stringList().indexOf(name);
    if (row < 0)
        return false;
    const QModelIndex index = m_files->index(row);
    // Goes through the same signal as a tap, so FileFocused copies the name into a shown name
    // field.
    lvwFiles->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    return true;
}

void TFrmFileOpenDialog::SetTypedName(const QString &name)
{
    edtFileName->setText(name);
}

void TFrmFileOpenDialog::FileFocused(const QModelIndex &index)
{
    // isVisibleTo asks whether the field would show with the dialog, so this also works for a
    // handler that scripts a dialog not on screen. When opening a file the field is hidden and
    // stays as it is.
    if (index.isValid() && edtFileName->isVisibleTo(this))
        edtFileName->setText(index.data().toString());
}

void TFrmFileOpenDialog::FileActivated(const QModelIndex &index)
{
    // A file is never opened by the system here: a double tap confirms the choice.
    if (index.isValid() && lvwFiles->selectionModel()->selectedIndexes().size() == 1)
        Open();
}

QString TFrmFileOpenDialog::AddDefaultExtension(const QString &name) const
{
    // With several allowed extensions there is no single one to add, so the name stays as typed.
    if (name.isEmpty() || Extensions.size() != 1)
        return name;
    // Only the last part is searched for a dot: with ".zip" allowed, "/a.b/print" becomes
    // "/a.b/print.zip", while "print.v2" stays.
    const QString base = name.section(u'/', -1);
    if (base.contains(u'.'))
        return name;
    return name + Extensions.first();
}

// A typed name goes before the selected file. A bare name is placed in the selected folder ("x" in
// "/media/card" gives "/media/card/x"); one with a slash is used as the path itself. With nothing
// typed or selected the result is empty.
QString TFrmFileOpenDialog::GetFileName() const
{
    const QString typed = edtFileName->text().trimmed();
    QString name;
    if (typed.isEmpty()) {
        name = SelectedFile();
    } else if (!typed.contains(u'/')) {
        const QString folder = SelectedFolder();
        name = folder.isEmpty() ? typed : Join(folder, typed);
    } else {
        name = typed;
    }
    return AddDefaultExtension(name);
}

QString TFrmFileOpenDialog::GetDirectory() const
{
    const QString folder = SelectedFolder();
    // With no folder selected this is the first root, or empty when the tree has none.
    return folder.isEmpty() ? m_rootPath : folder;
}

void TFrmFileOpenDialog::Open()
{
    const QString typed = edtFileName->text().trimmed();
    // In folder mode the tree's selection is enough, so no file is asked for.
    if (SelectedFile().isEmpty() && typed.isEmpty() && Mode != fmFolder) {
        MessageDlg(QStringLiteral("Bitte wählen Sie eine Datei aus"), TMsgDlgType::Warning, mbOK);
        return;
    }
    // The part before the last slash: "/media/card/x.zip" gives "/media/card". Such a path names
    // its own folder, so none has to be selected in the tree.
    const QString typedFolder = typed.contains(u'/') ? typed.section(u'/', 0, -2) : QString();
    if (SelectedFolder().isEmpty() && typedFolder.isEmpty()) {
        MessageDlg(QStringLiteral("Bitte wählen Sie ein Verzeichnis aus."), TMsgDlgType::Warning, mbOK);
        return;
    }
    // ModalResult reads this value, so a handler can call Open and return ModalResult without the
    // dialog being shown.
    setResult(QDialog::Accepted);
    accept();
}

void TFrmFileOpenDialog::NewFolder()
{
    // The folder may have gone since it was listed, for instance with a removed medium, so it is
    // looked up on disk again.
    const QString folder = SelectedFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        MessageDlg(QStringLiteral("Das Verzeichnis %1 ist nicht vorhanden").arg(folder), TMsgDlgType::Warning, mbOK);
        return;
    }
    QString name;
    if (!InputQuery(QStringLiteral("Verzeichnis anlegen"), QStringLiteral("Name"), name))
        return;
    name = name.trimmed();
    // An empty name means the selected folder itself, which then counts as created. A name such as
    // "a/b" makes both levels.
    const QString created = name.isEmpty() ? folder : WithoutTrailingSeparator(QDir::cleanPath(Join(folder, name)));
    std::error_code error;
    // With the error_code argument a failure is reported in error instead of thrown, and a folder
    // that already exists is no failure.
    std::filesystem::create_directories(created.toStdString(), error);
    if (error || !QFileInfo(created).isDir()) {
        const QString reason = error ? QString::fromLocal8Bit(error.message().c_str()) : QStringLiteral("not a folder");
        MessageDlg(QStringLiteral("Fehler beim Anlegen des Verzeichnis: \r\n") + reason, TMsgDlgType::Warning, mbOK);
        return;
    }
    m_initialDir = created;
    // The parent was probably filled before and would not show the new folder. The rebuild selects
    // the old folder again, so the new one is selected after it.
    RefreshTree();
    SelectDirectory(created);
}

// Called by both Execute and showEvent; m_activated lets the initial folder be opened once, so
// showing the dialog again keeps the user's selection.
void TFrmFileOpenDialog::Activate()
{
    if (m_rootPath.isEmpty())
        BuildRoot();
    if (m_activated)
        return;
    m_activated = true;
    // An initial folder that is missing or outside the roots falls through to the first root.
    if (!m_initialDir.isEmpty() && SelectDirectory(m_initialDir))
        return;
    if (tvwFolders->topLevelItemCount() == 0)
        return;
    tvwFolders->topLevelItem(0)->setExpanded(true);
    // Called directly because the first root may be current already, in which case no signal would
    // list its files with the present Extensions.
    FolderSelected();
}

void TFrmFileOpenDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Covers a dialog shown without Execute; after Execute there is nothing left to open.
    Activate();
}

void TFrmFileOpenDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // The title set in the constructor arrives here before lblCaption exists, hence the null test.
    if (event->type() == QEvent::WindowTitleChange && lblCaption)
        lblCaption->setText(windowTitle());
}

int TFrmFileOpenDialog::ModalResult() const
{
    return result() == QDialog::Accepted ? mrOk : mrCancel;
}

int TFrmFileOpenDialog::Execute()
{
    Activate();
    // A dialog can be run again, and an acceptance from the run before must not count for this
    // one. It comes before the handler, which may call Open.
    setResult(QDialog::Rejected);
    // The handler's return value is passed on unchanged, and neither centring nor exec takes
    // place.
    if (g_handler)
        return g_handler(*this);
    CentreOnScreen(this);
    return exec() == QDialog::Accepted ? mrOk : mrCancel;
}

TFrmFileOpenDialog::Handler TFrmFileOpenDialog::SetHandler(Handler handler)
{
    // The previous handler is handed back so that the caller can put it in place again afterwards.
    return std::exchange(g_handler, std::move(handler));
}

} // namespace pelvaro
