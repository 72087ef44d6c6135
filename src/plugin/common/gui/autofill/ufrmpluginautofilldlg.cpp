/*
 * Builds and runs the dialog in which a user picks images, their sort order, page figures and
 * arrangement for automatic filling. The caller sets the lists and limits first; the first show
 * then picks a starting source and initialises the two parameter panels. A source change flows
 * through UpdateSource() into the image count and the preview, while a sort change rebuilds the
 * preview alone. Thumbnails arrive later from a loader and replace plain tiles. Start() validates
 * the choices before accepting, after which the caller reads them through the getters or
 * Parameters().
 */
#include "plugin/common/gui/autofill/ufrmpluginautofilldlg.h"

#include "gui/explorer/uthumbnailloader.h"
#include "gui/utouchscrolling.h"
#include "gui/ufrmhelp.h"
#include "gui/uguivalidator.h"
#include "gui/umessagedlg.h"
#include "plugin/common/gui/autofill/ufrapluginautofillfillparameters.h"
#include "ufrapluginautofillfillparametersextended.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/gui/layouteditor/uformshortcuthelper.h"
#include "plugin/common/gui/upluginkonfigurationwizardseitenprovider.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"

#include <algorithm>
#include <QFontMetrics>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStandardItemModel>
#include <QStyle>
#include <QVBoxLayout>

namespace pelvaro {

namespace {

// Edge length in pixels shared by the list's icon size, the thumbnail requests, the waiting tile
// and the cell size, so these stay matched when it changes.
constexpr int kAutofillThumbnail = 70;

// Gives the modification time, which serves the "Erstellungsdatum" order and also stands in for a
// capture date that is not valid. QFileInfo returns an invalid date for a file that does not
// exist.
QDateTime AutofillLastWrite(const QString &path)
{
    return QFileInfo(path).lastModified();
}

} // namespace

TFrmPluginAutofillDlg::TFrmPluginAutofillDlg(QWidget *parent)
    : TKioskDialog(parent, QStringLiteral("Autofill Assistent"))
{
    setObjectName(QStringLiteral("frmPluginAutofillDlg"));
    const KioskLook::TScreenLook &look = Look();
    // Sets the object name and hands the widget back with its own type. Some names are looked up
    // again with findChild() ("gbSource", "gbFilling", "lblSourceFilesTemplate") and the results
    // used without a null check in places, so renaming one here means changing the lookup too.
    const auto named = [](auto *widget, const char *name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };

    auto *columns = new QHBoxLayout;
    columns->setSpacing(look.gap);
    auto *left = new QVBoxLayout;
    left->setSpacing(look.gap);

    // Which images, in which order.
    auto *gbSource = named(new QGroupBox(QStringLiteral("Bilder verwenden"), this), "gbSource");
    auto *source = new QVBoxLayout(gbSource);
    rbSourceAllFiles = named(new QRadioButton(QStringLiteral("alle Bilder im Verzeichnis verwenden"), gbSource),
                             "rbSourceAllFiles");
    rbSourceUnusedFiles = named(new QRadioButton(QStringLiteral("nur nicht verwendete Bilder verwenden"), gbSource),
                                "rbSourceUnusedFiles");
    rbSourceSelectedFiles = named(new QRadioButton(QStringLiteral("markierte Bilder im Verzeichnis verwenden"), gbSource),
                                  "rbSourceSelectedFiles");
    rbSourceAllFiles->setChecked(true);
    auto *sortCaption = new QLabel(QStringLiteral(" Sortierung "), gbSource);
    QFont bold = sortCaption->font();
    bold.setBold(true);
    sortCaption->setFont(bold);
    rbSourceSortName = named(new QRadioButton(QStringLiteral("Dateiname"), gbSource), "rbSourceSortName");
    rbSourceSortDateTime = named(new QRadioButton(QStringLiteral("Erstellungsdatum"), gbSource), "rbSourceSortDateTime");
    rbSourceSortExifCaptureDate =
        named(new QRadioButton(QStringLiteral("Aufnahmedatum"), gbSource), "rbSourceSortExifCaptureDate");
    rbSourceSortName->setChecked(true);
    // The six radios share gbSource as parent, and Qt would treat them as one exclusive set. Two
    // button groups let one source and one sort order be checked at the same time.
    auto *sourceGroup = new QButtonGroup(this);
    auto *sortGroup = new QButtonGroup(this);
    for (QRadioButton *radio : {rbSourceAllFiles, rbSourceUnusedFiles, rbSourceSelectedFiles}) {
        sourceGroup->addButton(radio);
        source->addWidget(radio);
        // The clicked signal answers the user and not setChecked(), so code that checks a radio
        // itself has to call UpdateSource() or RebuildPreview() afterwards.
        connect(radio, &QRadioButton::clicked, this, [this] { UpdateSource(); });
    }
    source->addWidget(sortCaption);
    // The sort radios side by side; a narrow screen puts the last under the first (FitColumns).
    m_sortRow = new QGridLayout;
    m_sortRow->setContentsMargins(0, 0, 0, 0);
    int column = 0;
    for (QRadioButton *radio : {rbSourceSortName, rbSourceSortDateTime, rbSourceSortExifCaptureDate}) {
        sortGroup->addButton(radio);
        m_sortRow->addWidget(radio, 0, column++);
        connect(radio, &QRadioButton::clicked, this, [this] { RebuildPreview(); });
    }
    // The empty fourth column takes the spare width, which keeps the radios packed to the left.
    m_sortRow->setColumnStretch(3, 1);
    source->addLayout(m_sortRow);
    left->addWidget(gbSource);

    // The chosen images.
    gbSourcePreview = named(new QGroupBox(QStringLiteral("Gewählte Bilder"), this), "gbSourcePreview");
    auto *preview = new QVBoxLayout(gbSourcePreview);
    lblSourceFiles = named(new QLabel(QStringLiteral("%d Bilder ausgewählt"), gbSourcePreview), "lblSourceFiles");
    // Holds the text with its %d placeholder. UpdateSource() overwrites the visible label with the
    // finished sentence, so the pattern has to survive in a second, hidden label.
    auto *lblSourceFilesTemplate =
        named(new QLabel(QStringLiteral("%d Bilder ausgewählt"), gbSourcePreview), "lblSourceFilesTemplate");
    lblSourceFilesTemplate->hide();
    lstFiles = named(new QListView(gbSourcePreview), "lstFiles");
    lstFiles->setViewMode(QListView::IconMode);
    lstFiles->setFlow(QListView::LeftToRight);
    lstFiles->setWrapping(true);
    lstFiles->setResizeMode(QListView::Adjust);
    lstFiles->setUniformItemSizes(true);
    lstFiles->setIconSize(QSize(kAutofillThumbnail, kAutofillThumbnail));
    // A cell holds the thumbnail and its name readable below it: as wide as a
    // camera's names ("IMG_0001.JPG"), two of them side by side on the
    // smallest screen; only a longer name is elided, in its middle. The list
    // shows at least one whole row and follows the finger.
    lstFiles->setWordWrap(false);
    lstFiles->setTextElideMode(Qt::ElideMiddle);
    // Measured in the font the dialog's style gives the list.
    lstFiles->ensurePolished();
    // No names are known yet, so this first cell is sized for the sample camera name;
    // RebuildPreview() measures again with the real ones.
    m_previewCell = PreviewCell();
    lstFiles->setGridSize(m_previewCell);
    // The preview is for display: which images are used is decided by the source radios, not by
    // tapping entries.
    lstFiles->setSelectionMode(QAbstractItemView::NoSelection);
    lstFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstFiles->setMinimumHeight(m_previewCell.height() + 2 * lstFiles->frameWidth() + KioskLook::SpaceXs);
    EnableTouchScrolling(lstFiles);
    m_previewModel = new QStandardItemModel(lstFiles);
    lstFiles->setModel(m_previewModel);
    preview->addWidget(lblSourceFiles);
    preview->addWidget(lblSourceFilesTemplate);
    preview->addWidget(lstFiles, 1);
    left->addWidget(gbSourcePreview, 1);

    // The extended options take the left column's place when shown: the four
    // screen sizes leave no room for them below the image choice.
    gbFillingExtended = named(new QGroupBox(QStringLiteral("Erweitert"), this), "gbFillingExtended");
    auto *extended = new QVBoxLayout(gbFillingExtended);
    m_extended = new TFraPluginAutofillFillParametersExtended(gbFillingExtended);
    extended->addWidget(m_extended);
    lblPagesFilledExtended = named(new QLabel(gbFillingExtended), "lblPagesFilledExtended");
    lblPagesFilledOverloadExtended = named(new QLabel(gbFillingExtended), "lblPagesFilledOverloadExtended");
    // These two labels repeat the page figures of the filling panel and start hidden;
    // MirrorPromise() shows them when the extended options have pushed that panel off the screen.
    for (QLabel *promise : {lblPagesFilledExtended, lblPagesFilledOverloadExtended}) {
        promise->setWordWrap(true);
        promise->hide();
        extended->addWidget(promise);
    }
    lblPagesFilledOverloadExtended->setStyleSheet(QStringLiteral("color: #e05050; font-weight: bold;"));
    extended->addStretch(1);
    gbFillingExtended->hide();
    left->addWidget(gbFillingExtended, 1);

    auto *gbFilling = named(new QGroupBox(QStringLiteral("Befüllung"), this), "gbFilling");
    auto *filling = new QVBoxLayout(gbFilling);
    m_fill = new TFraPluginAutofillFillParameters(gbFilling);
    filling->addWidget(m_fill);
    // Lets the panel trigger a fresh copy of its figures, so the mirrored labels do not go stale
    // while the panel itself is hidden.
    m_fill->OnFiguresShown = [this] { MirrorPromise(); };

    columns->addLayout(left, 1);
    columns->addWidget(gbFilling, 1);
    Body()->addLayout(columns, 1);

    auto *cancel = AddButton(QStringLiteral("&Abbrechen"), KioskLook::TColourRole::Danger, QStringLiteral("cxButton2"));
    btnHelp = AddButton(QStringLiteral("&Hilfe"), KioskLook::TColourRole::Action, QStringLiteral("btnHelp"));
    btnParametersExtendedToggle = AddButton(QStringLiteral("&Erweitert >>>"), KioskLook::TColourRole::Neutral,
                                            QStringLiteral("btnParametersExtendedToggle"));
    btnLayoutStarten = AddButton(QStringLiteral("&Starten"), KioskLook::TColourRole::Primary, QStringLiteral("btnLayoutStarten"));
    EvenButtonWidths();
    TypeOnScreen({m_fill->edtPages});
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnParametersExtendedToggle, &QPushButton::clicked, this, [this] { ToggleExtended(); });
    connect(btnLayoutStarten, &QPushButton::clicked, this, [this] { Start(); });
    // The exception is handled inside the slot because Qt does not support exceptions travelling
    // out of a slot through its event loop.
    connect(btnHelp, &QPushButton::clicked, this, [this] {
        try {
            TPluginApplicationSettings &root = TPluginApplicationSettings::Instance();
            TFrmHelp help(this);
            help.ShowHelpFile(root.GetHelpFileName(THelpContextPlugin::hcAutofill));
        } catch (const std::exception &e) {
            HandleException(QString(), e);
        }
    });
    m_thumbnails = new TThumbnailLoader(16ll * 1024 * 1024, 2, this);
    // Rows are matched by the path in Qt::UserRole and not by number, because the preview may have
    // been re-sorted or refilled since the request. A path no longer listed matches nothing, and a
    // path listed twice gets its icon in both rows. The dialog as context object brings the call
    // into its own thread, where QPixmap may be used.
    connect(m_thumbnails, &TThumbnailLoader::Loaded, this,
            [this](const QString &path, const QSize &, const QImage &image) {
                for (int row = 0; row < m_previewModel->rowCount(); ++row)
                    if (QStandardItem *item = m_previewModel->item(row); item->data(Qt::UserRole).toString() == path)
                        item->setIcon(QIcon(QPixmap::fromImage(image)));
            });

    // Touch sizes: every control a finger presses is at least the screen's touch height.
    for (QWidget *w : findChildren<QWidget *>()) {
        // findChildren() descends into both parameter panels, but it sees just what exists now. A
        // control created after this loop would keep its own height.
        if (qobject_cast<QAbstractButton *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QLineEdit *>(w)
            || qobject_cast<QSlider *>(w))
            w->setMinimumHeight(look.minTouch);
        if (auto *slider = qobject_cast<QSlider *>(w))
            slider->setStyleSheet(KioskLook::SliderStyleSheet(look));
    }
    // Has to follow the loop: setFixedHeight() sets the minimum as well as the maximum, and the
    // loop would lower that minimum to minTouch again.
    m_extended->chkImageInfoAsTextList->setFixedHeight(look.minTouch + 8);
    // Runs after the touch heights and styles are set, since these feed into the minimum size it
    // measures.
    FitColumns();
    m_shortcuts = std::make_unique<TFormShortcutHelper>(this);
    // The lambda turns a failing Instance() into a null pointer, so the dialog still opens without
    // settings and NoTextAreaPreset keeps the value it had. Otherwise the preset is the inverse of
    // the setting: UseTextAreaLayouts false gives true.
    if (TPluginApplicationSettings *root = [] {
            try {
                return &TPluginApplicationSettings::Instance();
            } catch (const std::exception &) {
                return static_cast<TPluginApplicationSettings *>(nullptr);
            }
        }())
        m_fill->NoTextAreaPreset = !root->PluginSettings().Autofill.UseTextAreaLayouts;
}

// Discards queued requests and waits for the running ones while the dialog's members still exist.
// The loader itself is a child object and is deleted later, by the QObject base.
TFrmPluginAutofillDlg::~TFrmPluginAutofillDlg()
{
    m_thumbnails->DropPending();
    m_thumbnails->WaitForDone();
}

// The lists hold pointers that UpdateSource() and RebuildPreview() dereference, so the file
// entries must outlive their use here. Nothing is redrawn by this call; lists set before the first
// show are picked up by FormActivate(). Mind the argument order: marked comes before unused,
// although the radios show them the other way round.
void TFrmPluginAutofillDlg::SetSourceFiles(TPluginAutofillSourceList all, TPluginAutofillSourceList marked,
                                           TPluginAutofillSourceList unused)
{
    m_all = std::move(all);
    m_marked = std::move(marked);
    m_unused = std::move(unused);
}

void TFrmPluginAutofillDlg::SetSourceFolder(const QString &folder) { m_folder = folder; }

// Appends to the numbers already present instead of replacing them, so passing the same three
// entries twice leaves six.
void TFrmPluginAutofillDlg::SetImageNumbers(const std::vector<TPluginProjektDefinitionAutofillImageNumber> &numbers)
{
    m_extended->ImageNumbers.insert(m_extended->ImageNumbers.end(), numbers.begin(), numbers.end());
}

const std::vector<TPluginProjektDefinitionAutofillImageNumber> &TFrmPluginAutofillDlg::ImageNumbers() const
{
    return m_extended->ImageNumbers;
}

// This setter and those after it, up to the start page, just store a value in one of the panels
// and refresh nothing. Set them before the first show, when FormActivate() initialises the panels.
void TFrmPluginAutofillDlg::SetCurrentLayoutAllowed(bool allowed) { m_extended->CurrentLayoutAllowed = allowed; }
void TFrmPluginAutofillDlg::SetExistingLayoutAllowed(bool allowed) { m_extended->ExistingLayoutAllowed = allowed; }
void TFrmPluginAutofillDlg::SetRoom(const TPluginAutofillRoom &room) { m_fill->Room = room; }
// The pointer is kept and Start() calls through it, so the provider must live as long as the
// dialog is in use. Null is accepted there and skips the check of the page range.
void TFrmPluginAutofillDlg::SetProvider(const TPluginKonfigurationWizardSeitenProvider *provider) { m_fill->Provider = provider; }
void TFrmPluginAutofillDlg::SetDefaultPageCount(int pages) { m_fill->DefaultPageCount = pages; }
void TFrmPluginAutofillDlg::SetStartPage(int page) { m_fill->StartPage = page; }
int TFrmPluginAutofillDlg::StartPage() const { return m_fill->StartPage; }

// Values other than esFiledate and esExifCaptureDate select the file name order. The preview is
// not rebuilt; called before the first show, the choice holds because FormActivate() leaves the
// sort radios alone.
void TFrmPluginAutofillDlg::SetSortOrder(int sortOrder)
{
    (sortOrder == esFiledate ? rbSourceSortDateTime
     : sortOrder == esExifCaptureDate ? rbSourceSortExifCaptureDate
                                       : rbSourceSortName)
        ->setChecked(true);
}

// Codes the source as 0 for all, 1 for marked and 2 for unused images, which is not the order of
// the radios on screen. Throws if none is checked.
int TFrmPluginAutofillDlg::SourceKind() const
{
    if (rbSourceAllFiles->isChecked())
        return 0;
    if (rbSourceSelectedFiles->isChecked())
        return 1;
    if (rbSourceUnusedFiles->isChecked())
        return 2;
    throw Exception(QStringLiteral("GetFileList: No option selected."));
}

// Returns a reference to one of the three member lists, not a copy, so a later SetSourceFiles()
// changes what the caller sees. The exception from SourceKind() passes through.
const TPluginAutofillSourceList &TFrmPluginAutofillDlg::SourceFiles() const
{
    const int kind = SourceKind();
    return kind == 1 ? m_marked : kind == 2 ? m_unused : m_all;
}

// The counterpart of SetSortOrder(): with neither date radio checked it reports esFilename.
int TFrmPluginAutofillDlg::SortOrder() const
{
    if (rbSourceSortExifCaptureDate->isChecked())
        return esExifCaptureDate;
    if (rbSourceSortDateTime->isChecked())
        return esFiledate;
    return esFilename;
}

TAutoFillArrangement TFrmPluginAutofillDlg::Arrangement() const { return m_extended->Arrangement(); }
int TFrmPluginAutofillDlg::FixedImageCount() const { return m_extended->FixedImageCount(); }
int TFrmPluginAutofillDlg::ImagePerPageLimit() const { return m_extended->ImagePerPageLimit(); }
int TFrmPluginAutofillDlg::PagesCount() const { return m_fill->PagesCount(); }
int TFrmPluginAutofillDlg::AdjustedRemainingPages() const { return m_fill->AdjustedRemainingPages(); }
int TFrmPluginAutofillDlg::AdjustedImageCount() const { return m_fill->AdjustedImageCount(); }
bool TFrmPluginAutofillDlg::ImageAsBackground() const { return m_extended->ImageAsBackground(); }
bool TFrmPluginAutofillDlg::ImageRotate() const { return m_extended->ImageRotate(); }
int TFrmPluginAutofillDlg::ImageTextInfos() const { return m_extended->ImageTextInfos(); }
bool TFrmPluginAutofillDlg::IsSkipTextLayoutAreas() const { return m_fill->chkLayoutNoTextArea->isChecked(); }

// Takes a snapshot by asking each getter, so it reflects the controls at the moment of the call.
// The chosen image list is not part of it and is read through SourceFiles().
TPluginAutofillParameters TFrmPluginAutofillDlg::Parameters() const
{
    TPluginAutofillParameters p;
    p.SortOrder = SortOrder();
    p.Arrangement = Arrangement();
    p.FixedImageCount = FixedImageCount();
    p.ImagePerPageLimit = ImagePerPageLimit();
    p.PagesCount = PagesCount();
    p.AdjustedRemainingPages = AdjustedRemainingPages();
    p.AdjustedImageCount = AdjustedImageCount();
    p.ImageAsBackground = ImageAsBackground();
    p.ImageRotate = ImageRotate();
    p.ImageTextInfos = ImageTextInfos();
    p.IsSkipTextLayoutAreas = IsSkipTextLayoutAreas();
    return p;
}

// Choices are set up on the first show alone, so hiding and showing the dialog again keeps what
// the user picked. The size is fitted on every show.
void TFrmPluginAutofillDlg::showEvent(QShowEvent *event)
{
    if (!m_activated)
        FormActivate();
    FitToScreen();
    TKioskDialog::showEvent(event);
}

void TFrmPluginAutofillDlg::FitToScreen()
{
    // As large as the content asks, within the screen less its margins.
    const QRect area = AreaFor(this);
    const int margin = Look().pageMargin;
    const QSize room = area.size() - QSize(2 * margin, 2 * margin);
    // Applies pending layout changes first; without this the size hint could still describe the
    // groups as they were before ToggleExtended() swapped them.
    if (QLayout *outer = layout())
        outer->activate();
    // The minimum is applied last and therefore wins over the screen limit. For example, a hint of
    // 1300 x 900 in a room of 984 x 728 with a minimum of 1000 x 600 ends as 1000 x 728.
    resize(sizeHint().boundedTo(room).expandedTo(minimumSizeHint()));
}

void TFrmPluginAutofillDlg::FitColumns()
{
    // Where the two columns are wider than the screen (1024 x 768), the sort
    // radios take two rows.
    const QRect area = AreaFor(this);
    const int margin = Look().pageMargin;
    const QSize room = area.size() - QSize(2 * margin, 2 * margin);
    layout()->activate();
    // Leaves the three radios in one row when they fit. The move below is not undone later, so
    // this is a decision made once, in the constructor.
    if (minimumSizeHint().width() <= room.width())
        return;
    // The radio must leave its old cell before it is added again. Spanning two columns in the
    // second row keeps its caption from widening the first column by itself.
    m_sortRow->removeWidget(rbSourceSortExifCaptureDate);
    m_sortRow->addWidget(rbSourceSortExifCaptureDate, 1, 0, 1, 2);
}

// Opens with the marked images when at least 11 are marked; with 10 the full list is preselected.
// Checking one radio here also meets the condition of SourceKind(), which UpdateSource() relies on
// right after.
void TFrmPluginAutofillDlg::FormActivate()
{
    // Set before the work starts, so the setup is not repeated on a later show even if a step
    // below throws.
    m_activated = true;
    (m_marked.size() >= 11 ? rbSourceSelectedFiles : rbSourceAllFiles)->setChecked(true);
    // Gives the filling panel its image count before that panel is initialised. The extended panel
    // is then initialised before the filling panel receives a pointer to it.
    UpdateSource();
    m_extended->Initialize();
    m_fill->Extended = m_extended;
    m_fill->Initialize();
}

// Refreshes whatever depends on the selected list. The names must be refilled before
// RebuildPreview(), which pairs them with the files by index.
void TFrmPluginAutofillDlg::UpdateSource()
{
    const TPluginAutofillSourceList &files = SourceFiles();
    lblSourceFiles->setText(Format(findChild<QLabel *>(QStringLiteral("lblSourceFilesTemplate"))->text(),
                                   static_cast<int>(files.size())));
    m_fill->SetImageCount(static_cast<int>(files.size()));
    m_shownNames.clear();
    for (const TPluginAutofillSourceFile *file : files)
        m_shownNames << QFileInfo(file->Path).fileName();
    RebuildPreview();
}

// Returns the names in the order shown, read from the model; the list is empty until the preview
// has first been built.
QStringList TFrmPluginAutofillDlg::PreviewNames() const
{
    QStringList names;
    for (int row = 0; row < m_previewModel->rowCount(); ++row)
        names << m_previewModel->item(row)->text();
    return names;
}

QSize TFrmPluginAutofillDlg::PreviewCell() const
{
    // In the font the list has now (the dialog's look on its screen), for
    // the names it shows: each a camera gives (up to 8 + 3 characters) whole,
    // besides the margins the style leaves beside an item's text.
    lstFiles->ensurePolished();
    const QFontMetrics metrics(lstFiles->font());
    // The sample has 12 characters, eight plus the dot and three, and sets the least text width
    // even for an empty list.
    int text = metrics.horizontalAdvance(QStringLiteral("IMG_0000.JPG"));
    // Longer names are left out so that one of them cannot widen every cell: "DSC_0042.JPG" with
    // 12 characters counts, "Urlaub_2020_001.jpg" with 19 is elided instead.
    for (const QString &name : m_shownNames)
        if (name.size() <= 12)
            text = std::max(text, metrics.horizontalAdvance(name));
    // Matches the margin Qt's item delegate leaves on both sides of the text. Without it, a name
    // that just fits would still be elided.
    const int margins = 2 * (lstFiles->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, lstFiles) + 1);
    // The wider of picture and text decides. If SpaceS were 8, the text 90 and the margins 6, this
    // would be max(94, 112) = 112.
    const int width = std::max(kAutofillThumbnail + 3 * KioskLook::SpaceS, text + margins + 2 * KioskLook::SpaceS);
    return QSize(width, kAutofillThumbnail + metrics.height() + KioskLook::SpaceS);
}

// Sorts a temporary copy of the entries, so the source list keeps its order, then fills the model
// from scratch.
void TFrmPluginAutofillDlg::RebuildPreview()
{
    struct Entry
    {
        QString name;
        QString path;
        QDateTime date;
    };
    const TPluginAutofillSourceList &files = SourceFiles();
    std::vector<Entry> entries;
    const bool byDate = rbSourceSortDateTime->isChecked();
    const bool byCapture = rbSourceSortExifCaptureDate->isChecked();
    for (int i = 0; i < static_cast<int>(files.size()); ++i) {
        const QString path = files[static_cast<size_t>(i)]->Path;
        // Stays null when sorting by name, which makes the dates equal and leaves the decision to
        // the name. In capture order, a picture without a valid capture date is placed by its file
        // time among the others.
        QDateTime date;
        if (byDate)
            date = AutofillLastWrite(path);
        else if (byCapture)
            date = files[static_cast<size_t>(i)]->CaptureDate.isValid() ? files[static_cast<size_t>(i)]->CaptureDate
                                                                         : AutofillLastWrite(path);
        // value(i) yields an empty name for an index out of range, where operator[] would not be
        // allowed.
        entries.push_back({m_shownNames.value(i), path, date});
    }
    // Equal dates fall back to the name, compared character by character with case: "B.jpg" comes
    // before "a.jpg", and "IMG_10.JPG" before "IMG_9.JPG". Entries equal in both keep their source
    // order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.date != b.date)
            return a.date < b.date;
        return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
    });
    m_previewModel->clear();
    // Requests still queued for the previous content are dropped, so they do not hold up the
    // pictures wanted now.
    m_thumbnails->DropPending();
    // the cells for these names in the font the list has by now
    m_previewCell = PreviewCell();
    lstFiles->setGridSize(m_previewCell);
    lstFiles->setMinimumHeight(m_previewCell.height() + 2 * lstFiles->frameWidth() + KioskLook::SpaceXs);
    const QSize box(kAutofillThumbnail, kAutofillThumbnail);
    // Until its thumbnail comes a picture shows as a plain tile of the
    // thumbnail's size: every entry is a whole cell, the picture above its name.
    QPixmap waiting(box);
    waiting.fill(KioskLook::Colour(KioskLook::TColourRole::SurfaceAlt));
    const QIcon placeholder(waiting);
    for (const Entry &entry : entries) {
        auto *item = new QStandardItem(entry.name);
        // The path is the key by which the Loaded handler finds this row again.
        item->setData(entry.path, Qt::UserRole);
        // Gives access to the full name where the cell shows it elided.
        item->setToolTip(entry.name);
        item->setSizeHint(m_previewCell);
        // A null image means no thumbnail is at hand; the row then keeps the tile until the Loaded
        // handler replaces it.
        const QImage cached = m_thumbnails->Find(entry.path, box);
        item->setIcon(cached.isNull() ? placeholder : QIcon(QPixmap::fromImage(cached)));
        m_previewModel->appendRow(item);
    }
}

void TFrmPluginAutofillDlg::ToggleExtended()
{
    // isHidden() tells whether this group itself was hidden. isVisible() would also be false while
    // the dialog is not on screen, and the toggle would then not work.
    const bool show = gbFillingExtended->isHidden();
    gbFillingExtended->setVisible(show);
    gbSourcePreview->setVisible(!show);
    findChild<QGroupBox *>(QStringLiteral("gbSource"))->setVisible(!show);
    // Where the screen is too narrow for both, the options take the figures' place too.
    auto *filling = findChild<QGroupBox *>(QStringLiteral("gbFilling"));
    // The width left for both columns after margins, frame and gaps. With assumed values of 1024
    // for the screen, 16 for the margin, 2 for the frame and 12 for the gap, it is 1024 - 32 - 4 -
    // 24 = 964; groups of 500 and 470 plus the gap need 982, so the figures are hidden.
    const int room = AreaFor(this).width() - 2 * Look().pageMargin - 2 * FrameWidth - 2 * Look().gap;
    filling->setVisible(!show
                        || gbFillingExtended->minimumSizeHint().width() + filling->minimumSizeHint().width() + Look().gap
                            <= room);
    btnParametersExtendedToggle->setText(show ? QStringLiteral("&Erweitert <<<") : QStringLiteral("&Erweitert >>>"));
    // Must follow the visibility changes above, because it decides by which groups are hidden.
    MirrorPromise();
    // Before the dialog is on screen there is no need to resize, as showEvent() fits it anyway.
    if (isVisible()) {
        FitToScreen();
        Centre(this);
    }
}

void TFrmPluginAutofillDlg::MirrorPromise()
{
    // The customer sees how many pages the choice needs while choosing it.
    const auto *filling = findChild<QGroupBox *>(QStringLiteral("gbFilling"));
    // The copies are needed just while the figures are hidden and the options are shown; otherwise
    // the same text would appear twice.
    const bool mirrored = filling && filling->isHidden() && !gbFillingExtended->isHidden();
    lblPagesFilledExtended->setText(m_fill->lblPagesFilled->text());
    lblPagesFilledOverloadExtended->setText(m_fill->lblPagesFilledOverload->text());
    lblPagesFilledExtended->setVisible(mirrored);
    // Asks isHidden() of the original label because its parent group is hidden at this point,
    // which makes isVisible() false even when the warning applies.
    lblPagesFilledOverloadExtended->setVisible(mirrored && !m_fill->lblPagesFilledOverload->isHidden());
}

// Runs the checks in order and stops at the first that raises EAbort; the dialog then stays open
// with its choices intact.
void TFrmPluginAutofillDlg::Start()
{
    try {
        TGuiValidator::Validate(!SourceFiles().empty(), nullptr, TMsgDlgType::Warning,
                                QStringLiteral("Es wurde keine Bilder ausgewählt."));
        // Text information needs layouts with text areas, so the two options exclude each other.
        // An ImageTextInfos() of 0 means no text was requested.
        TGuiValidator::Validate(!(m_fill->chkLayoutNoTextArea->isChecked() && ImageTextInfos() != 0),
                                m_fill->chkLayoutNoTextArea, TMsgDlgType::Warning,
                                QStringLiteral("Um Textinformationen einfügen zu können, sind die Layouts mit "
                                               "Textbereichen erforderlich."));
        // The page count is either typed into edtPages or picked from cbxPages. The checks for a
        // blank field and for the product's range apply to typed input alone.
        const bool edit = !m_fill->PagesListShown();
        if (edit)
            TGuiValidator::Validate(!m_fill->edtPages->text().isEmpty(), m_fill->edtPages, TMsgDlgType::Warning,
                                    QStringLiteral("Es wurde keine Seitenanzahl eingegeben."));
        if (m_fill->Provider) {
            const int smallest = m_fill->Provider->GetPagesMin();
            const int largest = m_fill->Provider->GetPagesMax();
            // Both limits are allowed values: with a minimum of 24 and a maximum of 96, the counts
            // 24 and 96 pass and 97 is refused.
            if (edit) {
                TGuiValidator::Validate(PagesCount() >= smallest, m_fill->edtPages, TMsgDlgType::Warning,
                                        Format("Das Produkt muss mind. %d Seiten enthalten.", smallest));
                TGuiValidator::Validate(PagesCount() <= largest, m_fill->edtPages, TMsgDlgType::Warning,
                                        Format("Das Produkt darf nicht mehr als %d Seiten enthalten.", largest));
            }
        }
        // No page left to fill (a count below the start page, or none chosen).
        const QString noPages = m_fill->Figures().PageCountError();
        // Applies to typed and picked counts alike, and also when there is no provider. If the
        // figures give no error text but the count is not above zero, the message names the start
        // page as the minimum.
        TGuiValidator::Validate(noPages.isEmpty() && PagesCount() > 0,
                                edit ? static_cast<QWidget *>(m_fill->edtPages) : m_fill->cbxPages,
                                TMsgDlgType::Warning,
                                noPages.isEmpty() ? Format("Das Produkt muss mind. %d Seiten enthalten.", StartPage())
                                                  : noPages);
        const bool anyArrangement = m_extended->rbLayoutRandom->isChecked() || m_extended->rbLayoutFixed->isChecked()
            || m_extended->rbLayoutCurrent->isChecked() || m_extended->rbLayoutExisting->isChecked();
        TGuiValidator::Validate(anyArrangement, nullptr, TMsgDlgType::Warning,
                                QStringLiteral("Bitte wählen Sie die Anordnung der Bilder aus."));
        TGuiValidator::Validate(!(m_extended->rbLayoutFixed->isChecked() && FixedImageCount() == 0), nullptr,
                                TMsgDlgType::Warning, QStringLiteral("Bitte wählen Sie die Anzahl der Bilder aus."));
        // A ticked limit needs a chosen entry: a combo box index below 0 means nothing is
        // selected. An unticked limit passes whatever the box holds.
        TGuiValidator::Validate(!(m_extended->chkImagePerPageLimit->isChecked()
                                  && m_extended->cbxImagePerPageLimit->currentIndex() < 0),
                                nullptr, TMsgDlgType::Warning,
                                QStringLiteral("Bitte geben Sie die max. Anzahl der Bilder / Seite aus."));
    } catch (const EAbort &) {
        return;
    }
    // Reached when no check has aborted, so a caller that sees the dialog accepted can rely on the
    // conditions above.
    accept();
}

} // namespace pelvaro
