/*
 * Lets the customer put an order together: pick or drop pictures, choose format, surface and
 * count, and get one position for each picture. m_positions owns the order; the grid shows it
 * through m_adapter and the sorting proxy m_sorted. Signals run through RunHandler, which reports
 * what a handler throws, and changes of state end in UpdateControlState, which sets the buttons. A
 * position points at the customer's file until ImportPosition has copied it, then at the copy in
 * the temp folder. Initialize has to fill the boxes before a position can be saved; btnApplyClick
 * checks the order, copies what remains and accepts the dialog.
 */
#include "ufrmwizard.h"

#include "business/catalogue/uartikel.h"
#include "business/catalogue/uartikelrepository.h"
#include "business/catalogue/uoberflaeche.h"
#include "business/pricing/uartikelpassung.h"
#include "business/settings/upluginsusersettings.h"
#include "business/settings/usettings.h"
#include "business/settings/usystemsettings.h"
#include "gui/unumberbox.h"
#include "gui/explorer/uexplorerfilelist.h"
#include "gui/explorer/uexplorerfoldertree.h"
#include "gui/explorer/uimagethumbnailer.h"
#include "gui/ukeyboardfields.h"
#include "gui/ufrmstatus.h"
#include "gui/uguivalidator.h"
#include "gui/utouchscrolling.h"
#include "gui/umessagedlg.h"
#include "system/files/ufiletools.h"
#include "system/platform/udrivemap.h"
#include "system/uplatform.h"
#include "system/ucursorsetter.h"
#include "system/uexception.h"
#include "system/ulogfile.h"
#include "umorvenaapplicationsettings.h"
#include "umorvenapluginsettings.h"
#include "umorvenpositiongridadapter.h"
#include "uplugin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <set>
#include <utility>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelvaro {

namespace {

// Side of the square preview in pixels. The label is fixed to it and the thumbnail is made in the
// same size, so nothing is scaled when it is shown. resizeEvent reckons with 171 as well, so a
// change here has to be made there too.
constexpr int kPreviewSize = 171;
// What an export name adds to a file name at most: "ZLT_", the order number,
// line number, format number, surface and count with their separators.
constexpr int kExportNameReserve = 48;
// The import counter and its "-".
constexpr int kCopyNameReserve = 11;
// The limit counts bytes, so names are measured in UTF-8, where an umlaut takes two.
constexpr int kMaxNameBytes = 255;
// How often the import brings its status window up to date, in milliseconds.
constexpr int kImportRefreshMs = 40;

TMorvenaApplicationSettings &Settings()
{
    return TMorvenaApplicationSettings::Instance();
}

// The article of a format's lines in a surface; null when the article master lacks it.
TArtikelPtr ArtikelFuer(const TMorvenFormat &format, const TMorvenOberflaeche *oberflaeche)
{
    return TArtikelRepository::Instance().FindArtikel(format.ArtikelNrFuer(oberflaeche));
}

// Copies a customer's picture into the temp folder: the kernel copies the bytes
// (copy_file_range) into a temporary name that is renamed onto the target, so
// the copy is whole or absent. Only a regular file is read. A working copy is
// not synced to the disc: the order is built from it within this run.
void CopyPicture(const QString &source, const QString &target)
{
    const QByteArray from = QFile::encodeName(source);
    // The temporary name lies in the target's own folder, so the closing rename stays within one
    // file system. Across two it would fail with EXDEV.
    const QByteArray part = QFile::encodeName(target + QStringLiteral(".part"));
    // O_NONBLOCK keeps the open from waiting at a pipe nobody writes to, and O_NOFOLLOW refuses a
    // path whose last part is a symbolic link. Reading a regular file is not changed by either.
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (in < 0)
        throw EInOutError(Format("%s: %s", source, QString::fromLocal8Bit(std::strerror(errno))));
    // Asked of the open descriptor, not of the path, so the file tested is the very file copied
    // even if the name is given to another one in between. st_size also fixes the amount: bytes
    // appended later are left out.
    struct stat info{};
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(in);
        throw EInOutError(Format("%s: not a regular file", source));
    }
    const int out = ::open(part.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (out < 0) {
        // Kept before close, which may set errno itself.
        const int error = errno;
        ::close(in);
        throw EInOutError(Format("%s: %s", target, QString::fromLocal8Bit(std::strerror(error))));
    }
    QString failure;
    // The bytes still to be copied. The loop ends when none are left or failure holds a reason; an
    // empty file skips it and gives an empty copy.
    off_t left = info.st_size;
    while (left > 0 && failure.isEmpty()) {
        // With null offsets the kernel uses and advances the positions of both descriptors, so
        // after a short copy the next round goes on where this one stopped, and so do the read and
        // write below. One call asks for 1 GiB at most: a file of 2.5 GiB takes at least three
        // rounds.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t(std::min<off_t>(left, 1 << 30)), 0);
        if (n > 0) {
            left -= n;
            continue;
        }
        if (n == 0) // the file shrank while it was read
            failure = QStringLiteral("unexpected end of file");
        else if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
            // The kernel cannot copy between these two files itself, so one block of up to 64 KiB
            // goes through memory. The outer loop then tries copy_file_range again for the rest
            // and comes back here if it is refused again.
            char buffer[1 << 16];
            const ssize_t r = ::read(in, buffer, sizeof buffer);
            if (r <= 0) {
                failure = r == 0 ? QStringLiteral("unexpected end of file") : QString::fromLocal8Bit(std::strerror(errno));
                break;
            }
            // write may take fewer bytes than it is offered, so the block is sent on from done
            // until all r bytes are out, and an interrupted call is repeated. The break leaves
            // only this inner loop; failure then ends the outer one.
            for (ssize_t done = 0; done < r;) {
                const ssize_t w = ::write(out, buffer + done, std::size_t(r - done));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0) {
                    failure = QString::fromLocal8Bit(std::strerror(errno));
                    break;
                }
                done += w;
            }
            left -= r;
        } else if (errno != EINTR) {
            failure = QString::fromLocal8Bit(std::strerror(errno));
        }
    }
    ::close(in);
    // An error in writing may show only at close, on a network drive for example, so its result
    // counts too. A failure found earlier is kept, being nearer to the cause.
    if (::close(out) != 0 && failure.isEmpty())
        failure = QString::fromLocal8Bit(std::strerror(errno));
    // Only a complete part file gets the target's name; a file that has the name already is
    // replaced in the same step.
    if (failure.isEmpty() && ::rename(part.constData(), QFile::encodeName(target).constData()) != 0)
        failure = QString::fromLocal8Bit(std::strerror(errno));
    // The failures of copying, closing and renaming meet here, so that no part file is left behind
    // when the exception goes out.
    if (!failure.isEmpty()) {
        ::unlink(part.constData());
        throw EInOutError(Format("%s: %s", target, failure));
    }
}

// The canonical path's components, for comparing folders whatever the letter case.
QStringList Components(const QString &path)
{
    // canonicalFilePath resolves symbolic links and "..", but is empty for a path that does not
    // exist. The cleaned absolute path then takes its place, with links left as they are.
    QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return canonical.split(u'/', Qt::SkipEmptyParts);
}

// Compares whole components, not characters: /opt/app is a prefix of /opt/app/data but not of
// /opt/app2. Equal paths count as a match, and so does an empty prefix, which is the root folder.
bool StartsWithComponents(const QStringList &path, const QStringList &prefix)
{
    if (prefix.size() > path.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i)
        if (path[i].compare(prefix[i], Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

} // namespace

TFrmWizard::TFrmWizard(QWidget *parent) : TKioskDialog(parent, QStringLiteral("Sammelbestellung"))
{
    setObjectName(QStringLiteral("frmMorvenaWizard"));
    // The adapter has to exist before BuildControls, which hands it to the sorting proxy. Its
    // delete callback leads to RemovePosition, so a deletion from the grid also takes the working
    // copy along.
    m_adapter = std::make_unique<TMorvenPositionGridAdapter>(m_positions);
    m_adapter->OnDeletePosition = [this](TMorvenPosition *position) { RemovePosition(position); };
    BuildControls();
    resize(1024, 714);
}

TFrmWizard::~TFrmWizard()
{
    // m_adapter is a member and is destroyed before the base class deletes the child widgets. The
    // grid therefore lets go of its model here, while the models still stand.
    grdAuftragPositionen->setModel(nullptr);
}

// Creates the widgets first and connects them last, so that signals sent during the setup reach no
// handler. The boxes stay empty here; LoadFormats fills them. The keyboard comes after the
// window's buttons because it is told which of them to leave uncovered.
void TFrmWizard::BuildControls()
{
    const KioskLook::TScreenLook &look = Look();
    const int touch = qMax(look.minTouch, MinButtonHeight);

    auto label = [](const QString &text, const QString &name = QString()) {
        auto *l = new QLabel(text);
        if (!name.isEmpty())
            l->setObjectName(name);
        return l;
    };
    auto button = [touch](const QString &caption, const QString &hint, const QString &name) {
        auto *b = new QPushButton(caption);
        b->setObjectName(name);
        b->setToolTip(hint);
        b->setMinimumHeight(touch);
        // As the window's own buttons: the keyboard's Enter in a field presses
        // none of them ("Speichern" would add the selected pictures again).
        b->setAutoDefault(false);
        // Three share a row beside the pictures: narrower than the window's buttons.
        b->setStyleSheet(QStringLiteral("QPushButton { min-width: %1px; padding: 0 8px; }").arg(touch * 3 / 2));
        return b;
    };

    // The order name and the protocol switch.
    auto *top = new QHBoxLayout;
    top->addWidget(label(QStringLiteral("Auftragsname")));
    edtName = new QLineEdit;
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setFixedHeight(touch);
    edtName->setStyleSheet(QStringLiteral("QLineEdit { min-height: %1px; }").arg(touch - 4));
    top->addWidget(edtName, 1);
    chkPrintAuftragsPositionen = new QCheckBox(QStringLiteral("Auftragsprotokoll drucken"));
    chkPrintAuftragsPositionen->setObjectName(QStringLiteral("chkPrintAuftragsPositionen"));
    chkPrintAuftragsPositionen->setMinimumHeight(touch);
    chkPrintAuftragsPositionen->setStyleSheet(
        QStringLiteral("QCheckBox::indicator { width: %1px; height: %1px; }").arg(touch * 2 / 3));

    // The customer's folders and pictures on the left; the editor of one
    // position and the order's positions on the right.
    auto *main = new QHBoxLayout;
    auto *browsers = new QSplitter(Qt::Horizontal);
    m_browsers = browsers;
    lvwDirectoryBrowser = new TExplorerFolderTree;
    lvwDirectoryBrowser->setObjectName(QStringLiteral("lvwDirectoryBrowser"));
    lvwFileBrowser = new TExplorerFileList;
    lvwFileBrowser->setObjectName(QStringLiteral("lvwFileBrowser"));
    lvwFileBrowser->SetCellSize(QSize(110, 110));
    lvwFileBrowser->SetTapToggles(true);
    // The suffix is compared in capitals, so "jpg" and "JPG" both show. Only the name is judged,
    // the file is not opened. Dropped files do not pass this filter; DropPositionsListeDrop asks
    // IsSupportedFile instead.
    lvwFileBrowser->Model()->Filter = [](const QString &name) {
        const QString suffix = QFileInfo(name).suffix().toUpper();
        return suffix == u"JPG" || suffix == u"JPEG" || suffix == u"TIF";
    };
    browsers->addWidget(lvwDirectoryBrowser);
    browsers->addWidget(lvwFileBrowser);
    // Folders two levels down keep their names whole on the narrowest screen.
    browsers->setStretchFactor(0, 1);
    browsers->setStretchFactor(1, 1);
    auto *left = new QVBoxLayout;
    left->addLayout(top);
    left->addWidget(browsers, 1);
    left->addWidget(chkPrintAuftragsPositionen);
    main->addLayout(left, 5);

    auto *right = new QVBoxLayout;
    auto *editor = new QGridLayout;
    lblAuftragPositionAdd = label(QStringLiteral("Neue Position erfassen"), QStringLiteral("lblAuftragPositionAdd"));
    lblAuftragPositionEdit =
        label(QStringLiteral("Ausgewählte Position bearbeiten"), QStringLiteral("lblAuftragPositionEdit"));
    // Both headings lie in the same cell. UpdateControlState shows one and hides the other,
    // depending on m_editMode.
    editor->addWidget(lblAuftragPositionAdd, 0, 0, 1, 2);
    editor->addWidget(lblAuftragPositionEdit, 0, 0, 1, 2);
    cbxFormat = new QComboBox;
    cbxFormat->setObjectName(QStringLiteral("cbxFormat"));
    cbxOberflaeche = new QComboBox;
    cbxOberflaeche->setObjectName(QStringLiteral("cbxOberflaeche"));
    // Their lists with rows a finger hits (the dialog's style sheet sizes them).
    for (QComboBox *box : {cbxFormat, cbxOberflaeche}) {
        box->setItemDelegate(new QStyledItemDelegate(box));
        box->setFocusPolicy(Qt::NoFocus);
        // Never narrower than its longest choice: a surface is read whole.
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    }
    txtAnzahl = new QLineEdit;
    txtAnzahl->setObjectName(QStringLiteral("txtAnzahl"));
    TNumberBox::Attach(txtAnzahl);
    // At most five digits can be typed, so the count ends at 99999 and toInt cannot overflow.
    txtAnzahl->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{1,5}")), txtAnzahl));
    // Row 0 holds the headings. After the three fields row is 4, which is just the number of rows
    // the preview beside them spans.
    int row = 1;
    QList<QWidget *> editorParts{lblAuftragPositionAdd, lblAuftragPositionEdit, cbxFormat, cbxOberflaeche};
    for (auto [caption, field] : {std::pair<const char *, QWidget *>{"Format", cbxFormat},
                                  {"Oberfläche", cbxOberflaeche}, {"Stück", txtAnzahl}}) {
        field->setFixedHeight(touch);
        // The dialog's style sheet sizes line edits for the keyboard's keys.
        if (field == txtAnzahl)
            field->setStyleSheet(QStringLiteral("QLineEdit { min-height: %1px; }").arg(touch - 4));
        editorParts << label(QString::fromUtf8(caption));
        editor->addWidget(editorParts.back(), row, 0);
        editor->addWidget(field, row, 1);
        ++row;
    }
    imgPreview = new QLabel;
    imgPreview->setObjectName(QStringLiteral("imgPreview"));
    imgPreview->setFixedSize(kPreviewSize, kPreviewSize);
    imgPreview->setAlignment(Qt::AlignCenter);
    editor->addWidget(imgPreview, 0, 2, row, 1, Qt::AlignTop);
    editor->setColumnStretch(1, 1);
    cbxFormat->setMinimumWidth(touch * 2);
    cbxOberflaeche->setMinimumWidth(touch * 2);
    txtAnzahl->setMinimumWidth(touch * 2);
    right->addLayout(editor);
    // In a panel of their own: the window's buttons are evened out among its
    // direct children only.
    auto *buttonPanel = new QWidget;
    auto *buttons = new QHBoxLayout(buttonPanel);
    buttons->setContentsMargins(0, 0, 0, 0);
    btnAuftragPositionSave =
        button(QStringLiteral("Speichern"), QStringLiteral("Position speichern"), QStringLiteral("btnAuftragPositionSave"));
    btnAuftragPositionEdit = button(QStringLiteral("Bearbeiten"), QStringLiteral("Position bearbeiten"),
                                    QStringLiteral("btnAuftragPositionEdit"));
    btnAuftragPositionDelete = button(QStringLiteral("Löschen"), QStringLiteral("Position löschen"),
                                      QStringLiteral("btnAuftragPositionDelete"));
    buttons->addWidget(btnAuftragPositionSave);
    buttons->addWidget(btnAuftragPositionEdit);
    buttons->addWidget(btnAuftragPositionDelete);
    right->addWidget(buttonPanel);

    grdAuftragPositionen = new QTableView;
    grdAuftragPositionen->setObjectName(QStringLiteral("grdAuftragPositionen"));
    // The proxy sorts by its column 2 and leaves m_positions in the order of entry, so row numbers
    // of the grid and of the adapter differ. A grid row has to go through mapToSource before the
    // adapter is asked for its position, and mapFromSource leads back.
    m_sorted = new QSortFilterProxyModel(grdAuftragPositionen);
    m_sorted->setSourceModel(m_adapter.get());
    m_sorted->sort(2, Qt::AscendingOrder);
    grdAuftragPositionen->setModel(m_sorted);
    grdAuftragPositionen->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdAuftragPositionen->setSelectionMode(QAbstractItemView::SingleSelection);
    grdAuftragPositionen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdAuftragPositionen->verticalHeader()->hide();
    grdAuftragPositionen->verticalHeader()->setMinimumSectionSize(touch);
    grdAuftragPositionen->verticalHeader()->setDefaultSectionSize(touch);
    // The file name takes what the other columns leave; their headings stay whole.
    grdAuftragPositionen->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column <= 3; ++column)
        grdAuftragPositionen->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    grdAuftragPositionen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows follow the finger; the scroll bar is a finger-wide handle without
    // arrows, so that two rows and the heading are all the positions need of
    // a screen of 768 lines.
    EnableTouchScrolling(grdAuftragPositionen);
    grdAuftragPositionen->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: %1; width: %2px; margin: 0; border: none; }"
                       "QScrollBar::handle:vertical { background: %3; border-radius: 6px; margin: 4px; min-height: %2px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(KioskLook::Colour(KioskLook::TColourRole::SurfaceAlt).name())
            .arg(touch)
            .arg(KioskLook::Colour(KioskLook::TColourRole::Line).name()));
    grdAuftragPositionen->setMinimumHeight(grdAuftragPositionen->horizontalHeader()->sizeHint().height() + 2 * touch +
                                           2 * grdAuftragPositionen->frameWidth());
    // Drops arrive at the viewport, key presses at the table itself, so the event filter is
    // installed on both.
    grdAuftragPositionen->viewport()->setAcceptDrops(true);
    grdAuftragPositionen->viewport()->installEventFilter(this);
    grdAuftragPositionen->installEventFilter(this);
    right->addWidget(grdAuftragPositionen, 1);

    main->addLayout(right, 5);
    Body()->addLayout(main, 1);

    // The folder of the focused position, at the left of the window's buttons.
    ButtonRow()->insertWidget(0, label(QStringLiteral("Verzeichnis:")));
    lblAuftragPositionVerzeichnis = label(QString(), QStringLiteral("lblAuftragPositionVerzeichnis"));
    // A label asks for the width of its whole text, and a long folder would widen the window. With
    // a minimum of 1 it can shrink instead, and the event filter has ShowFolder shorten the text
    // anew after each change of size.
    lblAuftragPositionVerzeichnis->setMinimumWidth(1);
    lblAuftragPositionVerzeichnis->installEventFilter(this);
    ButtonRow()->insertWidget(1, lblAuftragPositionVerzeichnis, 1);

    btnImport = AddButton(QStringLiteral("Importieren"), KioskLook::TColourRole::Neutral, QStringLiteral("btnImport"));
    btnImport->setToolTip(QStringLiteral("Ausgewählte Bilder in Morvena übernehmen"));
    btnCancel = AddButton(QStringLiteral("Abbrechen"), KioskLook::TColourRole::Danger, QStringLiteral("btnCancel"));
    btnCancel->setToolTip(QStringLiteral("Zusammenstellung abbrechen und Morvena schließen"));
    btnApply = AddButton(QStringLiteral("Übernehmen"), KioskLook::TColourRole::Primary, QStringLiteral("btnApply"));
    btnApply->setToolTip(QStringLiteral("Auftrag abschließen"));
    EvenButtonWidths();

    // The order name and the count are typed on the on-screen keyboard, which
    // leaves the window's buttons free; Enter puts it away.
    m_keyboard = new TKeyboardFields(this);
    m_keyboard->AddField(edtName);
    m_keyboard->AddField(txtAnzahl);
    // The window's buttons and the editor's fields with their captions stay
    // in sight; the position's buttons too where the screen leaves room.
    for (QWidget *button : std::initializer_list<QWidget *>{btnApply, btnCancel, btnImport})
        m_keyboard->KeepInSight(button);
    for (QWidget *part : editorParts)
        m_keyboard->KeepInSight(part);
    for (QWidget *button : std::initializer_list<QWidget *>{btnAuftragPositionSave, btnAuftragPositionEdit,
                                                           btnAuftragPositionDelete})
        m_keyboard->KeepFree(button);

    // Connects a signal to a handler without parameters. The lambda drops what the signal carries,
    // such as the new index or text, so handlers read the current state from the widgets.
    auto on = [this](auto *sender, auto signal, void (TFrmWizard::*handler)()) {
        connect(sender, signal, this, [this, handler] { RunHandler([this, handler] { (this->*handler)(); }); });
    };
    on(btnApply, &QPushButton::clicked, &TFrmWizard::btnApplyClick);
    on(btnCancel, &QPushButton::clicked, &TFrmWizard::btnCancelClick);
    on(btnImport, &QPushButton::clicked, &TFrmWizard::btnImportClick);
    on(btnAuftragPositionSave, &QPushButton::clicked, &TFrmWizard::btnAuftragPositionSaveClick);
    on(btnAuftragPositionEdit, &QPushButton::clicked, &TFrmWizard::btnAuftragPositionEditClick);
    on(btnAuftragPositionDelete, &QPushButton::clicked, &TFrmWizard::btnAuftragPositionDeleteClick);
    on(cbxFormat, &QComboBox::currentIndexChanged, &TFrmWizard::cbxFormatPropertiesEditValueChanged);
    on(cbxOberflaeche, &QComboBox::currentIndexChanged, &TFrmWizard::UpdateControlState);
    on(txtAnzahl, &QLineEdit::textChanged, &TFrmWizard::UpdateControlState);
    on(lvwFileBrowser, &TExplorerFileList::SelectionChanged, &TFrmWizard::lvwFileBrowserItemSelectionChanged);
    on(grdAuftragPositionen, &QTableView::doubleClicked, &TFrmWizard::grdAuftragPositionenDblClick);
    connect(lvwFileBrowser, &TExplorerFileList::ItemDblClick, this,
            [this](int) { RunHandler([this] { lvwFileBrowserItemDblClick(); }); });
    connect(lvwDirectoryBrowser, &TExplorerFolderTree::SelectedPathChanged, this, [this] {
        RunHandler([this] {
            // A tapped folder opens too: its subfolders show under it.
            if (QTreeWidgetItem *item = lvwDirectoryBrowser->currentItem())
                item->setExpanded(true);
            lvwFileBrowser->SetFolder(lvwDirectoryBrowser->SelectedPath());
        });
    });
    // setModel gave the grid a new selection model, so this connection has to come after it. A
    // later setModel would need the connection made again.
    connect(grdAuftragPositionen->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { RunHandler([this] { grdAuftragPositionenFocusedRecordChanged(); }); });
    // A reset clears the current row without sending currentRowChanged. Without this second
    // connection the preview and the folder of a position that is gone would stay on screen.
    connect(m_sorted, &QAbstractItemModel::modelReset, this,
            [this] { RunHandler([this] { grdAuftragPositionenFocusedRecordChanged(); }); });
}

void TFrmWizard::RunHandler(const std::function<void()> &handler)
{
    // No exception may pass through Qt's event loop, so handlers end here. EAbort means that the
    // customer has cancelled and is dropped without a message; it has to be caught before the
    // general case. The settings root reports other errors, and a plain message box does so while
    // there is no root.
    try {
        handler();
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        if (TApplicationSettings::HasInstance())
            TApplicationSettings::Instance().AppException(e);
        else
            MessageDlg(ExceptionMessage(e), TMsgDlgType::Error, mbOK);
    }
}

void TFrmWizard::Initialize()
{
    // LoadFormats blocks the signals of both boxes, so nothing has set the buttons by the time it
    // returns. That is why UpdateControlState closes the sequence.
    LoadFormats();
    InitBrowsers();
    UpdateControlState();
}

void TFrmWizard::LoadFormats()
{
    m_shownFolder.clear();
    ShowFolder();
    // Filling or clearing a box changes its current index and would run the handlers on a
    // half-filled list. The blockers hold to the end of the method and so cover the resets to -1
    // too. An index of -1 means nothing chosen and keeps "Speichern" disabled.
    const QSignalBlocker blockFormat(cbxFormat), blockSurface(cbxOberflaeche);
    cbxFormat->clear();
    for (const auto &format : Settings().PluginSettings().Formats())
        cbxFormat->addItem(format->Name);
    cbxFormat->setCurrentIndex(-1);
    cbxOberflaeche->clear();
    // The value goes along as the item's data, because the other methods find a surface with
    // findData and read it with currentData, not by its caption.
    for (int value = 0; value <= 2; ++value)
        cbxOberflaeche->addItem(TMorvenOberflaeche::FromValue(value)->GetCaption(), value);
    cbxOberflaeche->setCurrentIndex(-1);
}

void TFrmWizard::InitBrowsers()
{
    lvwDirectoryBrowser->ShowDriveRoots();
    if (BrowseDrive.isNull())
        return;
    // StartFolder goes before the drive's mount point. Without a drive, a mapping or a folder the
    // tree can reach, the drive roots stay shown and the picture list keeps its folder.
    QString target = StartFolder;
    if (target.isEmpty()) {
        if (const auto mapping = TDriveMap::Find(BrowseDrive))
            target = mapping->mountPoint;
    }
    if (!target.isEmpty() && lvwDirectoryBrowser->BrowseTo(target)) {
        if (QTreeWidgetItem *item = lvwDirectoryBrowser->currentItem())
            item->setExpanded(true);
        lvwFileBrowser->SetFolder(lvwDirectoryBrowser->SelectedPath());
    }
}

QString TFrmWizard::GetBrowseDir() const
{
    return lvwFileBrowser->Folder();
}

QString TFrmWizard::OrderName() const
{
    return edtName->text();
}

void TFrmWizard::showEvent(QShowEvent *event)
{
    // Runs at the first showing only. A dialog hidden and shown again keeps the customer's tick,
    // its size and its focus.
    if (!m_activated) {
        m_activated = true;
        const QString value = Settings().GetPluginUserSettings()->OptionValue(
            TMorvenaApplicationSettings::PrintingOption());
        // The box is ticked unless the stored option clearly says no: a missing value and one that
        // StrToBool throws on both leave it ticked.
        bool checked = true;
        if (!value.isEmpty()) {
            try {
                checked = TSettings::StrToBool(value);
            } catch (const std::exception &) {
                checked = true;
            }
        }
        chkPrintAuftragsPositionen->setChecked(checked);
        const QRect area = AreaFor(this);
        resize(area.size());
        // The folders take the focus first: the keyboard comes with a tap on
        // the order name or the count, not over the pictures at the start.
        lvwDirectoryBrowser->setFocus();
    }
    TKioskDialog::showEvent(event);
}

void TFrmWizard::resizeEvent(QResizeEvent *event)
{
    // The pictures take half the window, or what the editor's row of three
    // buttons leaves on a narrow screen.
    const int editor = 3 * (qMax(Look().minTouch, MinButtonHeight) * 3 / 2 + 16) + 171 + 4 * Look().gap +
                       2 * Look().pageMargin;
    // For a touch size of 48, a gap of 8 and a page margin of 16, editor is 3 * (72 + 16) + 171 +
    // 32 + 32 = 499. At a width of 1024 half the window, 512, is less than the 525 left over, so
    // the browsers get 512 - 16 = 496. At 800 only 301 are left over and they get 285. The result
    // never falls below 200.
    m_browsers->setMinimumWidth(qMax(200, qMin(width() / 2, width() - editor) - 2 * Look().gap));
    TKioskDialog::resizeEvent(event);
}

bool TFrmWizard::eventFilter(QObject *watched, QEvent *event)
{
    // The label has its new width already when this event arrives, so the text can be shortened to
    // it at once. The event then goes on to the label as usual.
    if (watched == lblAuftragPositionVerzeichnis && event->type() == QEvent::Resize)
        ShowFolder();
    if (watched == grdAuftragPositionen->viewport()) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            // Drag enter and drag move events both derive from QDropEvent, so one cast serves
            // them. The action is set to copy because a source that is told "move" may delete its
            // files afterwards.
            auto *drag = static_cast<QDropEvent *>(event);
            if (drag->mimeData()->hasUrls() && (drag->possibleActions() & Qt::CopyAction)) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto *drop = static_cast<QDropEvent *>(event);
            if (!(drop->possibleActions() & Qt::CopyAction))
                return true;
            // Only local files become positions; other addresses in the same drop are passed over
            // without a message.
            QStringList files;
            for (const QUrl &url : drop->mimeData()->urls())
                if (url.isLocalFile())
                    files << url.toLocalFile();
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            RunHandler([this, files] { DropPositionsListeDrop(files); });
            return true;
        }
    }
    if (watched == grdAuftragPositionen && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        // The current row is one of the sorted view, while DeleteRecord counts in the adapter's
        // order, so it is mapped first. Without a current row the key does nothing, but it is
        // still consumed.
        RunHandler([this] {
            if (const QModelIndex current = grdAuftragPositionen->currentIndex(); current.isValid())
                m_adapter->DeleteRecord(m_sorted->mapToSource(current).row());
        });
        return true;
    }
    return TKioskDialog::eventFilter(watched, event);
}

void TFrmWizard::UpdateControlState()
{
    // Sets the buttons and headings from the present state alone and keeps none of its own, so it
    // may be called at any time and any number of times. Saving needs a format, a surface and a
    // count, and also a source: selected pictures, or a position being edited.
    const bool haveEditors =
        cbxFormat->currentIndex() >= 0 && cbxOberflaeche->currentIndex() >= 0 && !txtAnzahl->text().isEmpty();
    const bool haveSource = m_editMode || !lvwFileBrowser->SelectedNames().isEmpty();
    btnAuftragPositionSave->setEnabled(haveSource && haveEditors);
    // A selected row brings one index for each of its columns. The set reduces them to rows, so
    // one row with four columns counts as 1 and not as 4.
    QSet<int> rows;
    for (const QModelIndex &index : grdAuftragPositionen->selectionModel()->selectedIndexes())
        rows.insert(index.row());
    const bool oneRow = rows.size() == 1 && grdAuftragPositionen->currentIndex().isValid();
    btnAuftragPositionEdit->setEnabled(oneRow);
    btnAuftragPositionDelete->setEnabled(oneRow);
    lblAuftragPositionAdd->setVisible(!m_editMode);
    lblAuftragPositionEdit->setVisible(m_editMode);
    // "Importieren" has work only while a position waits for its copy.
    btnImport->setEnabled(std::any_of(m_positions.begin(), m_positions.end(),
                                      [](const auto &position) { return !position->Imported; }));
}

void TFrmWizard::BackAfterRefusal()
{
    // Goes back to entering new positions with no picture selected. Focusing the first row brings
    // the preview and the folder up to date through currentRowChanged; an empty order has no row
    // to focus.
    lvwFileBrowser->SelectRows({});
    m_editMode = false;
    m_edited = nullptr;
    if (m_sorted->rowCount() > 0)
        grdAuftragPositionen->selectionModel()->setCurrentIndex(
            m_sorted->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    UpdateControlState();
}

void TFrmWizard::cbxFormatPropertiesEditValueChanged()
{
    if (cbxFormat->currentIndex() >= 0) {
        // A format with a default surface selects it in the other box, over an earlier choice. For
        // a format whose default is Keine the surface stays as the customer left it.
        const TMorvenFormat &format = Settings().PluginSettings().FindFormat(cbxFormat->currentText());
        if (format.DefaultOberflaeche != TMorvenOberflaeche::Keine())
            cbxOberflaeche->setCurrentIndex(cbxOberflaeche->findData(format.DefaultOberflaeche->GetValue()));
    }
    UpdateControlState();
}

void TFrmWizard::lvwFileBrowserItemSelectionChanged()
{
    // A change in the picture selection is taken as the wish to enter new positions, so a running
    // edit ends. Format, surface and count stay in their fields and serve the next positions.
    m_editMode = false;
    m_edited = nullptr;
    UpdateControlState();
}

TMorvenPosition *TFrmWizard::FocusedPosition() const
{
    // The pointer returned belongs to m_positions and holds until RemovePosition erases that
    // position. It is null when the grid has no current row, as in an empty order.
    const QModelIndex current = grdAuftragPositionen->currentIndex();
    if (!current.isValid())
        return nullptr;
    return m_adapter->Position(m_sorted->mapToSource(current).row());
}

void TFrmWizard::FocusPosition(const TMorvenPosition *position)
{
    // Searches by address, so two positions with the same picture, format and count are still told
    // apart. The row found is the adapter's and is mapped to the sorted view before it is made
    // current. A position not in the order changes nothing.
    for (int r = 0; r < m_adapter->GetRowCount(); ++r) {
        if (m_adapter->Position(r) != position)
            continue;
        const QModelIndex shown = m_sorted->mapFromSource(m_adapter->index(r, 0));
        grdAuftragPositionen->selectionModel()->setCurrentIndex(
            shown, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        return;
    }
}

void TFrmWizard::btnAuftragPositionSaveClick()
{
    if (m_editMode) {
        TMorvenPosition *position = FocusedPosition();
        if (!position)
            throw Exception(QStringLiteral("Keine Position ausgewählt"));
        const TMorvenOberflaeche *oberflaeche = TMorvenOberflaeche::FromValue(cbxOberflaeche->currentData().toInt());
        // Checked before a field is written, so a refused surface leaves the position as it was.
        // Handing over the position skips the comparison with the rest of the order.
        CheckArtikel(cbxFormat->currentText(), oberflaeche, position);
        position->FormatName = cbxFormat->currentText();
        position->Oberflaeche = oberflaeche;
        position->Anzahl = txtAnzahl->text().toInt();
        // The new values may sort the position into another row, so it is looked up and made
        // current again after the refresh. Its address is unchanged, since only its fields were
        // written.
        m_adapter->Refresh();
        FocusPosition(position);
        m_editMode = false;
        m_edited = nullptr;
        UpdateControlState();
        return;
    }
    const QString folder = lvwFileBrowser->Folder();
    // Folder, format and surface are the same for the whole selection and are checked once, before
    // the first position is added. The length of the name differs from picture to picture, so
    // AddPosition tests it each time. Pictures added before a name that is too long stay in the
    // order.
    CheckSourcePath(folder);
    CheckArtikel(cbxFormat->currentText(), TMorvenOberflaeche::FromValue(cbxOberflaeche->currentData().toInt()),
                 nullptr);
    for (const QString &name : lvwFileBrowser->SelectedNames())
        AddPosition(QDir(folder).filePath(name));
}

void TFrmWizard::CheckSourcePath(const QString &folder) const
{
    // Both paths are resolved first, so a link that leads into the program folder is recognised as
    // well as the folder itself.
    const bool inside = StartsWithComponents(Components(folder), Components(Platform::ProgramDir()));
    TGuiValidator::Validate(!inside, nullptr, TMsgDlgType::Warning,
                            QStringLiteral("Das Programmverzeichnis kann nicht als Datenquelle verwendet werden."));
}

void TFrmWizard::AddPosition(const QString &filePath)
{
    const QString name = QFileInfo(filePath).fileName();
    // The larger reserve decides: a name of 207 bytes still fits, as 207 + 48 = 255, and one of
    // 208 does not. The path is limited separately and in characters, to 254 including the export
    // folder and the slash.
    const int nameBytes = static_cast<int>(name.toUtf8().size());
    // The path as the export folder would hold it, and the copy's and the
    // export's names, which a file system holds up to 255 bytes.
    const bool fits = (Settings().GetExportDir() + u'/' + filePath).size() <= 254 &&
                      nameBytes + kCopyNameReserve <= kMaxNameBytes &&
                      nameBytes + kExportNameReserve <= kMaxNameBytes;
    TGuiValidator::Validate(
        fits, nullptr, TMsgDlgType::Error,
        Format("Der Dateiname '%s' ist zu lang. Vergeben Sie einen kürzeren Dateinamen.", filePath));
    auto position = std::make_unique<TMorvenPosition>();
    // Both begin at the customer's file. ImportPosition later turns the full path to the copy,
    // while SourcePath keeps the origin, from which the folder beside the buttons is shown.
    position->SetFullPath(filePath);
    position->SourcePath = filePath;
    position->FormatName = cbxFormat->currentText();
    position->Oberflaeche = cbxOberflaeche->currentIndex() >= 0
                                ? TMorvenOberflaeche::FromValue(cbxOberflaeche->currentData().toInt())
                                : TMorvenOberflaeche::Keine();
    position->Anzahl = txtAnzahl->text().toInt();
    // The vector holds owning pointers. When it grows, the pointers move but the positions do not,
    // so m_edited and other plain pointers to them stay valid.
    m_positions.push_back(std::move(position));
    m_adapter->Refresh();
    UpdateControlState();
}

void TFrmWizard::DropPositionsListeDrop(const QStringList &files)
{
    if (cbxFormat->currentIndex() < 0 || cbxOberflaeche->currentIndex() < 0 || txtAnzahl->text().isEmpty())
        TGuiValidator::Validate(false, cbxFormat, TMsgDlgType::Warning,
                                QStringLiteral("Bitte vervollständigen Sie zuerst die Bestellinformation."));
    // Format and surface hold for the whole drop and are checked once. A drop may mix folders and
    // file types, so those are checked file by file inside the loop, and files ahead of a refused
    // one are in the order already.
    CheckArtikel(cbxFormat->currentText(), TMorvenOberflaeche::FromValue(cbxOberflaeche->currentData().toInt()),
                 nullptr);
    for (const QString &file : files) {
        CheckSourcePath(QFileInfo(file).absolutePath());
        TGuiValidator::Validate(Settings().GetSystemSettings().IsSupportedFile(file), nullptr, TMsgDlgType::Warning,
                                QStringLiteral("Ungültiges Bildformat."));
        AddPosition(file);
    }
}

void TFrmWizard::btnAuftragPositionEditClick()
{
    TMorvenPosition *position = FocusedPosition();
    if (!position)
        return;
    // The line being edited already: what was just picked for it stays.
    if (m_editMode && m_edited == position) {
        UpdateControlState();
        return;
    }
    // From here "Speichern" changes the focused position and no longer adds the selected pictures.
    // m_edited remembers for which position the fields were filled, which the check above needs.
    m_editMode = true;
    m_edited = position;
    // Without the blocker a change of format would first put that format's default surface into
    // the other box. The position's own surface is what belongs there.
    const QSignalBlocker blockFormat(cbxFormat);
    // MatchFixedString compares the whole name without regard to letter case. A name missing from
    // the box gives -1, so no format is chosen and "Speichern" stays disabled.
    cbxFormat->setCurrentIndex(cbxFormat->findText(position->FormatName, Qt::MatchFixedString));
    cbxOberflaeche->setCurrentIndex(cbxOberflaeche->findData(position->Oberflaeche->GetValue()));
    txtAnzahl->setText(QString::number(position->Anzahl));
    UpdateControlState();
}

void TFrmWizard::btnAuftragPositionDeleteClick()
{
    // The grid holds one selected row at most.
    if (TMorvenPosition *position = FocusedPosition())
        RemovePosition(position);
    UpdateControlState();
}

void TFrmWizard::RemovePosition(TMorvenPosition *position)
{
    // The position is about to be destroyed, so m_edited must not go on pointing at it.
    if (position == m_edited)
        m_edited = nullptr;
    // Only after the import does the full path name the working copy. Before that it is the
    // customer's own picture, which must not be deleted.
    if (position->Imported)
        TFileTools::DeleteFile(position->GetFullPath());
    // Erasing the entry destroys the position, so the pointer handed in cannot be used after the
    // loop. The break is needed too, because erase makes the iterator invalid.
    for (auto it = m_positions.begin(); it != m_positions.end(); ++it) {
        if (it->get() == position) {
            m_positions.erase(it);
            break;
        }
    }
    m_adapter->Refresh();
    UpdateControlState();
}

void TFrmWizard::grdAuftragPositionenFocusedRecordChanged()
{
    const TMorvenPosition *position = FocusedPosition();
    if (position) {
        // Drawn from the full path, so the preview of an imported position comes from its copy and
        // no longer needs the customer's medium.
        ShowPreview(position->GetFullPath());
        // The picture's folder as the customer knows it, on the medium: the
        // copy's folder is the station's own.
        m_shownFolder = TDriveMap::CustomerPath(QFileInfo(position->SourcePath).absolutePath());
    } else {
        imgPreview->clear();
        m_shownFolder.clear();
    }
    ShowFolder();
    UpdateControlState();
}

void TFrmWizard::ShowFolder()
{
    // A deep folder is shortened in its middle to the label's width.
    lblAuftragPositionVerzeichnis->setText(lblAuftragPositionVerzeichnis->fontMetrics().elidedText(
        m_shownFolder, Qt::ElideMiddle, lblAuftragPositionVerzeichnis->width()));
    lblAuftragPositionVerzeichnis->setToolTip(m_shownFolder);
}

void TFrmWizard::ShowPreview(const QString &filePath)
{
    const auto cursor = TCursorSetter::Create(Qt::WaitCursor);
    // Cleared before loading, so that a picture that cannot be read does not leave the former one
    // standing beside the new row.
    imgPreview->clear();
    QImage thumbnail(kPreviewSize, kPreviewSize, QImage::Format_RGB32);
    int width = 0, height = 0;
    // A broken picture must not keep its row from being selected: the preview stays empty and the
    // reason goes to the log.
    try {
        if (TImageThumbnailer::MakeThumbFromFile(filePath, &thumbnail, kPreviewSize, kPreviewSize, true,
                                                 QColor(Qt::gray), false, true, false, width, height))
            imgPreview->setPixmap(QPixmap::fromImage(thumbnail));
    } catch (const std::exception &e) {
        LogWarning(QStringLiteral("No preview of %1: %2").arg(filePath, ExceptionMessage(e)));
    }
}

void TFrmWizard::ImportPositions()
{
    // Its destructor sets the buttons on every way out, including the exceptions of a cancelled or
    // failed copy. Some positions may have been imported by then. It is declared before status and
    // so runs after the status window is gone.
    struct TAfter
    {
        TFrmWizard *wizard;
        ~TAfter() { wizard->UpdateControlState(); }
    } after{this};
    std::unique_ptr<TFrmStatus> status;
    // Up to three pictures are copied without a status window; status then stays null and is
    // tested before each use.
    if (m_positions.size() > 3) {
        status = std::make_unique<TFrmStatus>(this);
        status->SetTitle(QStringLiteral("Importieren Bilddaten"));
        status->show();
    }
    TFileTools::ForceDirectories(Settings().GetTempDir());
    // The window is brought up to date a few times a second, not once a
    // picture: thousands of small pictures would wait for their own repaints.
    QElapsedTimer sinceShown;
    const std::size_t count = m_positions.size();
    for (std::size_t k = 0; k < count; ++k) {
        // The reference is held across processEvents below. User input is excluded there, so no
        // tap can remove a position while the loop is running.
        TMorvenPosition &position = *m_positions[k];
        // Positions already copied are skipped, which lets a cancelled or failed import be started
        // again and go on with the rest.
        if (position.Imported)
            continue;
        // The timer is invalid until its first start, so the first picture to be copied is shown
        // at once and not after 40 ms.
        if (!sinceShown.isValid() || sinceShown.elapsed() >= kImportRefreshMs) {
            if (status) {
                status->SetStatusText(position.FileName);
                // The share of positions already passed, not of bytes: the fourth of eight has k =
                // 3 and shows 37.5, rounded to 38.
                status->SetProgress(qRound(double(k) / double(count) * 100.0));
                status->repaint();
            }
            // Many large pictures take a while: the screen keeps painting meanwhile.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            sinceShown.start();
        }
        // "Wiederholen" goes round again and looks for the file anew, for instance after the
        // medium was put back. Cancelling leaves the whole import through EAbort, which RunHandler
        // drops silently. Other answers leave this position without a copy and go on to the next.
        for (;;) {
            if (QFileInfo(position.GetFullPath()).isFile()) {
                ImportPosition(position);
                break;
            }
            const int answer = MessageDlg(Format("Die Datei %s ist nicht mehr vorhanden.", position.GetFullPath()),
                                          TMsgDlgType::Warning, mbCancel | mbRetry | mbIgnore);
            if (answer == mrCancel)
                throw EAbort(QStringLiteral("Cancelled due to File not exist"));
            if (answer != mrRetry)
                break;
        }
    }
}

void TFrmWizard::ImportPosition(TMorvenPosition &position)
{
    // A double click and the import can both ask for the same position. A second copy would take
    // the first one as its source, so a position already imported is left alone.
    if (position.Imported)
        return;
    const QString source = position.GetFullPath();
    // Only a plain file is read: a pipe or a device would never end.
    if (!QFileInfo(source).isFile())
        throw EInOutError(Format("Die Datei %s ist nicht mehr vorhanden.", source));
    // The number keeps pictures of the same name from different folders apart: two files named
    // A.JPG become 1-A.JPG and 2-A.JPG. It is raised before the copy, so a failed attempt does not
    // give its number to the next one.
    ++m_importCounter;
    const QString target =
        Settings().GetTempDir() + u'/' + QString::number(m_importCounter) + u'-' + position.FileName;
    TFileTools::ForceDirectories(Settings().GetTempDir());
    CopyPicture(source, target);
    // Reached only when the copy is complete. CopyPicture throws otherwise, and the position keeps
    // pointing at the customer's file with Imported still false. The path and the flag have to
    // change together, because RemovePosition deletes the file the path names once the flag is
    // set.
    position.SetFullPath(target);
    position.Imported = true;
}

void TFrmWizard::CheckArtikel(const QString &formatName, const TMorvenOberflaeche *oberflaeche,
                              const TMorvenPosition *except) const
{
    const TMorvenaPluginSettings &plugin = Settings().PluginSettings();
    const TMorvenFormat &format = plugin.FindFormat(formatName);
    // An article depends on both format and surface. Where the master has none for the pair, there
    // is nothing to compare and the choice is accepted here.
    const TArtikelPtr artikel = ArtikelFuer(format, oberflaeche);
    if (!artikel)
        return;
    // The article is made in the surface chosen, or in any.
    const bool madeSo = artikel->Oberflaeche == TOberflaeche::Keine() ||
                        artikel->Oberflaeche->GetValue() == oberflaeche->GetValue();
    TGuiValidator::Validate(madeSo, cbxOberflaeche, TMsgDlgType::Warning,
                            Format("Das Format %s kann nicht in %s bestellt werden.", format.Name,
                                   oberflaeche->GetCaption()));
    // A position changed in its place may stand apart from the others for a
    // while (the customer changes them one by one); the order is held together
    // when it is taken over (CheckOrder).
    if (except)
        return;
    // One look at each format and surface the order holds.
    std::set<std::pair<const TMorvenFormat *, int>> seen;
    for (const auto &position : m_positions) {
        const TMorvenFormat &other = plugin.FindFormat(position->FormatName);
        // emplace reports false for a pair met before. An order of 500 pictures in one format and
        // surface is thus looked up and compared once, not 500 times.
        if (!seen.emplace(&other, position->Oberflaeche->GetValue()).second)
            continue;
        if (const TArtikelPtr held = ArtikelFuer(other, position->Oberflaeche)) {
            // The reason comes back as text and is shown as it is; an empty text means that the
            // two articles go together.
            const QString why = TArtikelPassung::Konflikt(*artikel, *held);
            TGuiValidator::Validate(why.isEmpty(), cbxOberflaeche, TMsgDlgType::Warning, why);
        }
    }
}

// Looks at the order as a whole, which CheckArtikel does not do for a position changed in its
// place. Nothing is altered besides the focused row, so the customer can correct the order and try
// again.
void TFrmWizard::CheckOrder()
{
    TMorvenaPluginSettings &plugin = Settings().PluginSettings();
    const QString tooLong = QStringLiteral("Die Artikelnummer %s hat mehr als drei Stellen und kann nicht bestellt werden.");
    TGuiValidator::Validate(plugin.ArtikelNr.size() <= 3, nullptr, TMsgDlgType::Error,
                            Format(tooLong, plugin.ArtikelNr));
    for (const auto &position : m_positions) {
        const TMorvenFormat &format = plugin.FindFormat(position->FormatName);
        // Taken by the position's surface, as one format may have a different number in each.
        // Numbers of up to three characters pass; "1234" is refused.
        const QString &nr = format.ArtikelNrFuer(position->Oberflaeche);
        TGuiValidator::Validate(nr.size() <= 3, nullptr, TMsgDlgType::Error, Format(tooLong, nr));
    }
    // Every position's article can stand in one order with every other's.
    std::vector<TArtikelPtr> held;
    std::set<std::pair<const TMorvenFormat *, int>> seen;
    for (const auto &position : m_positions) {
        const TMorvenFormat &format = plugin.FindFormat(position->FormatName);
        if (!seen.emplace(&format, position->Oberflaeche->GetValue()).second)
            continue;
        const TArtikelPtr artikel = ArtikelFuer(format, position->Oberflaeche);
        if (!artikel)
            continue;
        // Each new article is compared with those gathered before it, so every pair is met once:
        // four different articles make 1 + 2 + 3 = 6 comparisons.
        for (const TArtikelPtr &other : held) {
            const QString why = TArtikelPassung::Konflikt(*artikel, *other);
            if (why.isEmpty())
                continue;
            // The row is focused before the message appears, so the customer sees which position
            // does not go with the others.
            FocusPosition(position.get());
            TGuiValidator::Validate(false, grdAuftragPositionen, TMsgDlgType::Warning, why);
        }
        held.push_back(artikel);
    }
    // The header picture carries the name; the order number may grow to ten digits.
    const int headerBytes = static_cast<int>(TPlugin::HeaderImageName(0, OrderName()).toUtf8().size()) + 7;
    TGuiValidator::Validate(headerBytes <= kMaxNameBytes, edtName, TMsgDlgType::Warning,
                            QStringLiteral("Der Auftragsname ist zu lang. Bitte vergeben Sie einen kürzeren Namen."));
}

void TFrmWizard::btnApplyClick()
{
    // The checks come before the copying, so an order refused for its name, its articles or a lack
    // of positions has cost no time for copies.
    TGuiValidator::Validate(!OrderName().isEmpty(), edtName, TMsgDlgType::Warning,
                            QStringLiteral("Bitte vergeben Sie einen Auftragsnamen."));
    TGuiValidator::Validate(!m_positions.empty(), nullptr, TMsgDlgType::Warning,
                            QStringLiteral("Bitte erfassen Sie die Positionen."));
    CheckOrder();
    ImportPositions();
    // A position left behind by "Ignorieren" has no copy: the order cannot hold it.
    for (const auto &position : m_positions) {
        if (position->Imported)
            continue;
        // Focused first, so that the customer finds the position to delete or to bring back behind
        // the message.
        FocusPosition(position.get());
        TGuiValidator::Validate(false, grdAuftragPositionen, TMsgDlgType::Warning,
                                Format("Die Datei %s ist nicht mehr vorhanden.", position->GetFullPath()));
    }
    // Stored only when the order has passed every check; a cancelled dialog leaves the earlier
    // setting as it was.
    Settings().GetPluginUserSettings()->SetOption(TMorvenaApplicationSettings::PrintingOption(),
                                                  TSettings::BoolToStr(chkPrintAuftragsPositionen->isChecked()));
    accept();
}

void TFrmWizard::btnCancelClick()
{
    reject();
}

void TFrmWizard::grdAuftragPositionenDblClick()
{
    TMorvenPosition *position = FocusedPosition();
    if (!position)
        return;
    // The picture is copied first and the copy is shown, so the path handed to OnShowImage is the
    // one the order will use. If the copy fails, the exception leaves before anything is shown,
    // and RunHandler reports it.
    ImportPosition(*position);
    UpdateControlState();
    if (OnShowImage) {
        bool flag1 = false, flag2 = false;
        OnShowImage(position->GetFullPath(), false, flag1, flag2);
    }
}

void TFrmWizard::lvwFileBrowserItemDblClick()
{
    // Several pictures may be selected, but only the first is shown, straight from the customer's
    // folder and without making a position. With nothing selected, or no OnShowImage set, the
    // double click does nothing.
    const QStringList names = lvwFileBrowser->SelectedNames();
    if (names.isEmpty() || !OnShowImage)
        return;
    bool flag1 = false, flag2 = false;
    OnShowImage(QDir(lvwFileBrowser->Folder()).filePath(names.first()), true, flag1, flag2);
}

} // namespace pelvaro
