/*
 * Runs the kiosk's order screen on top of the shared order frame. Setting a drive letter marks the
 * tree as not rooted; the next ShowTask then roots it at that drive and searches depth first for a
 * folder with a supported image. The touch-screen setting is read again on each showing and each
 * mouse press, and it switches tap selection and the article picker on.
 */
#include "ufraauftragcustomkiosk.h"

#include "business/catalogue/uartikel.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/ukiosksystemsettings.h"
#include "business/settings/ukioskusersettings.h"
#include "gui/explorer/uexplorerfoldertree.h"
#include "gui/pricing/ufraartikelbrowser.h"
#include "gui/pricing/ufrmartikelbrowser.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/explorer/uexplorerfilelist.h"
#include "gui/ufrmstatus.h"
#include "gui/umessagedlg.h"
#include "system/files/ufolderentries.h"
#include "system/platform/udrive.h"
#include "system/uplatform.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>

#include <fcntl.h>
#include <sys/stat.h>

namespace pelvaro {

namespace {
// Deeper folders than this are not searched for a first image.
constexpr int kMaxSearchDepth = 32;

// The entry is checked relative to the open folder and without following links, so a symbolic link
// to an image does not count, nor does a folder with an image-like name.
bool holdsSupportedFile(const QString &folder, const TSystemSettings &system)
{
    return AnyFolderEntry(folder, [&system](int dirFd, const char *name) {
        struct stat st {};
        return ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
            && system.IsSupportedFile(QFile::decodeName(name));
    });
}
} // namespace

TFraAuftragCustomKiosk::TFraAuftragCustomKiosk(QWidget *owner) : TFraAuftragCustom(owner)
{
    m_status = std::make_unique<TFrmStatus>(this);
    m_status->hide();
    edtArtikel = new QLineEdit(this);
    edtArtikel->setObjectName(QStringLiteral("edtArtikel"));
    edtArtikel->setReadOnly(true);
    edtArtikel->setStyleSheet(QStringLiteral("font-size: 22px; min-height: 64px;"));
    edtArtikel->hide();
    edtPositionAktuellArtikel = new QLineEdit(this);
    edtPositionAktuellArtikel->setObjectName(QStringLiteral("edtPositionAktuellArtikel"));
    edtPositionAktuellArtikel->setReadOnly(true);
    edtPositionAktuellArtikel->hide();
    // The casts give the list a single element type. All four fields share this object's
    // eventFilter, which tells them apart by the watched pointer.
    for (QWidget *w : {static_cast<QWidget *>(edtArtikel), static_cast<QWidget *>(edtAnzahl),
                       static_cast<QWidget *>(edtPositionAktuellArtikel), static_cast<QWidget *>(edtPositionAktuellAnzahl)})
        w->installEventFilter(this);
}

// Defined here and not in the header because the unique_ptr needs the complete TFrmStatus to
// delete it.
TFraAuftragCustomKiosk::~TFraAuftragCustomKiosk() = default;

void TFraAuftragCustomKiosk::CreateSkinControls()
{
    TFraAuftragCustom::CreateSkinControls();
    // The handler is looked up at the click, so OnMoreDiscs may be assigned after the skin
    // controls exist.
    AddSkinButton(QStringLiteral("btnMoreDiscs"), [this](TSkinGuiControl *) {
        if (OnMoreDiscs)
            OnMoreDiscs(this);
    });
}

// Reads nothing from the drive yet. Clearing the flag makes the next ShowTask root the tree again,
// even if the letter is the same as before, which matters when the medium was changed.
void TFraAuftragCustomKiosk::SetDriveLetter(QChar letter)
{
    m_driveLetter = letter;
    m_rooted = false;
}

void TFraAuftragCustomKiosk::ShowTask()
{
    TFraAuftragCustom::ShowTask();
    const bool touch = TApplicationSettings::HasInstance()
                       && TKioskApplicationSettings::Instance().GetUserSettings().TouchScreen;
    edtArtikel->setVisible(touch);
    lstFiles->SetTapToggles(touch);
    if (touch) {
        const TArtikelPtr artikel = FraArtikelBrowser1->GetArtikel();
        edtArtikel->setText(artikel ? artikel->Name : QString());
    }
    // The search runs in the GUI thread, so the screen is painted first; otherwise the previous
    // picture would stay up until the search ends.
    if (!m_rooted && !m_driveLetter.isNull()) {
        repaint();
        OpenDriveRoot(m_driveLetter);
    }
}

void TFraAuftragCustomKiosk::btnAddClick()
{
    // A customer at a touch screen who taps "Hinzufügen" first learns how to
    // choose pictures; with a mouse the list's selection speaks for itself.
    if (lstFiles->SelectedNames().isEmpty() && lstFiles->TapToggles()) {
        MessageDlg(QStringLiteral("Bitte tippen Sie zuerst die Bilder an, die Sie bestellen möchten."),
                   TMsgDlgType::Information, mbOK);
        return;
    }
    TFraAuftragCustom::btnAddClick();
}

void TFraAuftragCustomKiosk::OpenDriveRoot(QChar letter)
{
    m_status->SetTitle(QStringLiteral("Verzeichnisstruktur einlesen"));
    m_status->SetStatusText(QString());
    // The destructor hides the status window on each way out, including an exception during the
    // search.
    struct THide
    {
        TFrmStatus *status;
        ~THide() { status->hide(); }
    } hide{m_status.get()};
    const QString root = TDrive(letter).RootPath();
    lstDirectories->SetCustomRoot(root, QString(letter) + QStringLiteral(":"));
    m_searchStart = Services::Now();
    const QString found = FindFirstImageFolder(root);
    // When no folder holds an image nothing is browsed to, so the change handler is called by hand
    // to bring the file list in line with the new root.
    if (!found.isEmpty())
        lstDirectories->BrowseTo(found);
    else
        lstDirectoriesChange();
    // Set last: if the search throws, the screen stays unrooted and the next ShowTask tries again.
    m_rooted = true;
}

// Checks the folder itself before its subfolders, and finishes one subfolder's whole branch before
// the next: with A, A/x and B the order is root, A, A/x, B. The first hit ends the search at all
// levels.
QString TFraAuftragCustomKiosk::FindFirstImageFolder(const QString &folder, int depth)
{
    // The status window appears only once the search has run for more than 2000 ms, so quick media
    // cause no flicker. The start time comes from OpenDriveRoot and is shared by all levels of the
    // recursion.
    if (m_searchStart.isValid() && m_searchStart.msecsTo(Services::Now()) > 2000) {
        m_status->show();
        m_status->repaint();
    }
    m_status->SetStatusText(folder);
    // The starting folder has depth 0 and depth 32 is still searched; depth 33 returns empty,
    // which also bounds the recursion.
    if (!TApplicationSettings::HasInstance() || depth > kMaxSearchDepth)
        return QString();
    if (holdsSupportedFile(folder, TApplicationSettings::Instance().SystemSettings()))
        return folder;
    // A root that already ends in a slash must not get a second one.
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    for (const QString &sub : TExplorerFolderTree::SubFolders(folder)) {
        const QString found = FindFirstImageFolder(prefix + sub, depth + 1);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

void TFraAuftragCustomKiosk::ShowArtikelPicker(bool current)
{
    if (!Auftrag())
        return;
    QLineEdit *quantity = current ? edtPositionAktuellAnzahl : edtAnzahl;
    TFraArtikelBrowser *browser = current ? FraPositionAktuellArtikelBrowser : FraArtikelBrowser1;
    TFrmArtikelBrowser dialog(this);
    dialog.LoadArtikel(*Auftrag());
    if (!quantity->text().isEmpty())
        dialog.SetAnzahl(quantity->text().toInt());
    if (browser->HasArtikel())
        dialog.SelectArtikel(browser->Value());
    // Cancel leaves quantity and article as they were; the fields are written only below this
    // point.
    if (dialog.exec() != QDialog::Accepted)
        return;
    quantity->setText(QString::number(dialog.GetAnzahl()));
    browser->SelectArtikel(dialog.GetArtikelNr());
    // The name is taken from the browser after the selection, so the field shows what the browser
    // really holds, or nothing if it has no article.
    const TArtikelPtr artikel = browser->GetArtikel();
    (current ? edtPositionAktuellArtikel : edtArtikel)->setText(artikel ? artikel->Name : QString());
}

bool TFraAuftragCustomKiosk::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && TApplicationSettings::HasInstance()
        && TKioskApplicationSettings::Instance().GetUserSettings().TouchScreen) {
        const bool current = watched == edtPositionAktuellArtikel || watched == edtPositionAktuellAnzahl;
        ShowArtikelPicker(current);
        // Swallows the press, so the field itself does not react to it after the dialog has
        // closed.
        return true;
    }
    return TFraAuftragCustom::eventFilter(watched, event);
}

} // namespace pelvaro
