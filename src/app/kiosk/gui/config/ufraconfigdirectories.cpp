/*
 * Lets the dealer choose a working directory and move or change to it at once, independent of
 * saving the dialog. m_settings points to the settings in force, while m_copy holds the pending
 * choice, which the type box and the path field edit and ChangeDirectory passes to the service. A
 * worker thread counts the folder in force for the needed-space label; the free-space label
 * follows the pending choice. ValidateSettings compares the two and warns of a choice not carried
 * out. LoadSettings has to run first, since counting and validation do nothing without m_settings.
 */
#include "ufraconfigdirectories.h"

#include "udirectorysizethread.h"
#include "uconfigservices.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/ukioskusersettings.h"
#include "gui/uguivalidator.h"
#include "gui/umessagedlg.h"
#include "system/platform/udrive.h"
#include "system/platform/ufreespace.h"
#include "system/platform/uopenurl.h"
#include "system/ucursorsetter.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/ulogfile.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace pelvaro {

namespace {

// Gives the message for each error code and an empty text for ceNone. The switch has no default
// branch, so a compiler that checks enumerations can point out a code added later.
QString ErrorText(TApplicationWorkingDirectoryChangeError error)
{
    switch (error) {
    case ceDirectoryNotChanged: return QStringLiteral("Es wurde kein neues Verzeichnis angegeben.");
    case ceCustomDirectoryWithSystemName:
        return QStringLiteral("Das benutzerdefinierte Verzeichnis darf nicht ident mit einem Systemverzeichnis sein.");
    case ceDirectoryUnderExisting:
        return QStringLiteral("Das Verzeichnis darf nicht vom ursprünglichen Verzeichnis beinhaltet werden.");
    case ceDirectoryErrorCreating: return QStringLiteral("Das Verzeichnis konnte nicht erstellt werden.");
    case ceDirectorySourceNotExists: return QStringLiteral("Das Quellverzeichnis ist nicht vorhanden.");
    case ceNotEnoughSpace: return QStringLiteral("Im Zielverzeichnis ist nicht genug Speicherplatz verfügbar.");
    case ceRemoveableDrive:
        return QStringLiteral("Das Zielverzeichnis darf sich nicht auf einem Wechselmedium befinden.");
    case ceNone: break;
    }
    return QString();
}

// The folder a working-directory text resolves to; empty when it cannot be
// resolved (an empty text or "/", which the settings refuse).
QString Resolved(const TWorkingDirectoryUserSettings &settings)
{
    try {
        return settings.GetDirectory();
    } catch (const Exception &) {
        return QString();
    }
}

QLabel *BoldLabel(const QString &text)
{
    auto *l = new QLabel(text);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

} // namespace

TFraConfigDirectories::TFraConfigDirectories(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FraConfigDirectories"));
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("Speicherort für Projekte, Temporäre Dateien festlegen"));
    auto *g = new QGridLayout(group);
    cbxTyp = new QComboBox;
    cbxTyp->setObjectName(QStringLiteral("cbxTyp"));
    // The kinds are stored as int item data. findData compares the stored values, so LoadSettings
    // has to search with an int as well.
    cbxTyp->addItem(QStringLiteral("Programmverzeichnis"), int(TWorkingDirectoryUserSettings::kAppDir));
    cbxTyp->addItem(QStringLiteral("Benutzerverzeichnis"), int(TWorkingDirectoryUserSettings::kHomeDir));
    cbxTyp->addItem(QStringLiteral("Benutzerdefiniert"), int(TWorkingDirectoryUserSettings::kLiteral));
    g->addWidget(cbxTyp, 0, 0, 1, 4);
    g->addWidget(new QLabel(QStringLiteral("Verzeichnis")), 1, 0);
    edtDirectory = new QLineEdit;
    edtDirectory->setObjectName(QStringLiteral("edtDirectory"));
    g->addWidget(edtDirectory, 1, 1, 1, 2);
    btnSuchen = new QPushButton(QStringLiteral("Suchen"));
    btnSuchen->setObjectName(QStringLiteral("btnSuchen"));
    g->addWidget(btnSuchen, 1, 3);
    btnVerschieben = new QPushButton(QStringLiteral("Verschieben"));
    btnVerschieben->setObjectName(QStringLiteral("btnVerschieben"));
    btnVerschieben->setToolTip(QStringLiteral("Gespeicherte Daten werden beim Verschieben an die neue Position übernommen."));
    btnWechseln = new QPushButton(QStringLiteral("Wechseln"));
    btnWechseln->setObjectName(QStringLiteral("btnWechseln"));
    btnWechseln->setToolTip(QStringLiteral("Wechseln des Verzeichnisses. Bestehende Daten werden nicht übernommen und "
                                           "bleiben an der ursprünglichen Position erhalten."));
    btnOeffnen = new QPushButton(QStringLiteral("Öffnen"));
    btnOeffnen->setObjectName(QStringLiteral("btnOeffnen"));
    g->addWidget(btnVerschieben, 2, 1);
    g->addWidget(btnWechseln, 2, 2);
    g->addWidget(btnOeffnen, 2, 3);
    g->addWidget(BoldLabel(QStringLiteral("Benötigt")), 3, 0);
    lblBenoetigt = new QLabel(QStringLiteral("? MB"));
    lblBenoetigt->setObjectName(QStringLiteral("lblBenoetigt"));
    g->addWidget(lblBenoetigt, 3, 1);
    g->addWidget(BoldLabel(QStringLiteral("Frei")), 4, 0);
    lblFrei = new QLabel;
    lblFrei->setObjectName(QStringLiteral("lblFrei"));
    g->addWidget(lblFrei, 4, 1);
    lblKopieren = new QLabel(QStringLiteral("Kopieren"));
    lblKopieren->setObjectName(QStringLiteral("lblKopieren"));
    pbKopieren = new QProgressBar;
    pbKopieren->setObjectName(QStringLiteral("pbKopieren"));
    pbKopieren->setRange(0, 100);
    g->addWidget(lblKopieren, 5, 0);
    g->addWidget(pbKopieren, 5, 1, 1, 3);
    // Label and bar stay hidden until ChangeDirectory receives its first progress report.
    lblKopieren->hide();
    pbKopieren->hide();
    g->setColumnStretch(1, 1);
    layout->addWidget(group);
    layout->addStretch(1);

    connect(cbxTyp, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { RunGuarded([this] { cbxTypChange(); }); });
    connect(edtDirectory, &QLineEdit::textChanged, this, [this] { RunGuarded([this] { edtDirectoryChange(); }); });
    connect(btnVerschieben, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { ChangeDirectory(TApplicationWorkingDirectoryChanger::mdMove); }); });
    connect(btnWechseln, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { ChangeDirectory(TApplicationWorkingDirectoryChanger::mdChange); }); });
    connect(btnOeffnen, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnOeffnenClick(); }); });
    connect(btnSuchen, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnSuchenClick(); }); });
}

TFraConfigDirectories::~TFraConfigDirectories()
{
    // Stops the count while the page's members still exist, because the handler for its end uses
    // them.
    StopSizeThread();
}

void TFraConfigDirectories::LoadSettings(TKioskUserSettings &settings)
{
    // The pointer is kept because a successful ChangeDirectory alters the directory in these
    // settings while the page is open. The settings must therefore outlive the page's use of them.
    m_settings = &settings;
    m_copy.Assign(settings.WorkingDirectory);
    // kPluginDir has no entry in the box and is shown as the program directory; otherwise findData
    // would give -1 and the box would be blank. Only the display is mapped, and m_copy keeps its
    // real kind.
    const int index = cbxTyp->findData(int(m_copy.GetKind() == TWorkingDirectoryUserSettings::kPluginDir
                                               ? std::uint8_t(TWorkingDirectoryUserSettings::kAppDir)
                                               : m_copy.GetKind()));
    {
        // Without the blocker the new index would run cbxTypChange, whose SetKind would change the
        // copy just taken.
        const QSignalBlocker block(cbxTyp);
        cbxTyp->setCurrentIndex(index);
    }
    // The copy keeps the stored text as it is ("%homedir%/work" stays that, not
    // "%homedir%"): only a kind the dealer chooses rewrites it.
    ShowDirectory();
    UpdateDirectoryMemory(Resolved(m_copy));
    UpdateControlState();
}

void TFraConfigDirectories::UpdateControlState()
{
    // Only a custom directory can be typed or searched for; for the other kinds the field merely
    // shows the resulting path.
    const bool literal = m_copy.GetKind() == TWorkingDirectoryUserSettings::kLiteral;
    edtDirectory->setEnabled(literal);
    btnSuchen->setEnabled(cbxTyp->currentData().toInt() == TWorkingDirectoryUserSettings::kLiteral);
}

void TFraConfigDirectories::cbxTypChange()
{
    // The copy has to take the new kind first, because the calls below read the copy and not the
    // box.
    m_copy.SetKind(std::uint8_t(cbxTyp->currentData().toInt()));
    ShowDirectory();
    UpdateDirectoryMemory(Resolved(m_copy));
    UpdateControlState();
}

void TFraConfigDirectories::ShowDirectory()
{
    // setText fires textChanged at once. Without the flag, edtDirectoryChange would write the
    // resolved path of a custom directory over its stored text and lose a placeholder in it.
    m_settingEdit = true;
    const QString dir = Resolved(m_copy);
    // A text that cannot be resolved is shown as it stands, so the dealer can correct it.
    edtDirectory->setText(dir.isEmpty() ? m_copy.Text() : dir);
    m_settingEdit = false;
}

void TFraConfigDirectories::edtDirectoryChange()
{
    if (m_settingEdit || m_copy.GetKind() != TWorkingDirectoryUserSettings::kLiteral)
        return;
    m_copy.SetText(edtDirectory->text());
    UpdateDirectoryMemory(Resolved(m_copy));
}

// Cuts down to whole units and uses GB only above 1024 MB: 1,500,000 bytes give "1 MB", exactly
// 1024 MB stays "1024 MB", and 2560 MB become "2 GB". A negative size, as used for a failed count,
// gives "0 MB".
QString TFraConfigDirectories::MemoryText(std::int64_t bytes)
{
    if (bytes < 0)
        return QStringLiteral("0 MB");
    std::int64_t value = bytes / 1024 / 1024;
    if (value > 1024)
        return QString::number(value / 1024) + QStringLiteral(" GB");
    return QString::number(value) + QStringLiteral(" MB");
}

void TFraConfigDirectories::UpdateDirectoryMemory(const QString &directory)
{
    try {
        std::int64_t free = 0;
        if (!directory.isEmpty()) {
            // The drive's root is asked and not the folder itself, since a folder just typed need
            // not exist yet. An empty directory, a missing root or a query without a value leaves
            // the figure at 0.
            const QString root = TDrive::FromPath(directory).RootPath();
            if (!root.isEmpty() && QFileInfo(root).isDir())
                free = std::int64_t(Services::FreeDiskBytes(root).value_or(0));
        }
        lblFrei->setText(MemoryText(free));
    } catch (const std::exception &e) {
        throw CreateFmt("UpdateDirectoryMemory", e);
    }
}

void TFraConfigDirectories::StopSizeThread()
{
    if (!m_thread)
        return;
    // Disconnected first, so that the end of a stopped count no longer calls SizeCountDone.
    // Terminate has to come before wait, or the dialog would stand still until the count is
    // complete.
    disconnect(m_thread.get(), nullptr, this, nullptr);
    m_thread->Terminate();
    m_thread->wait();
    m_thread.reset();
}

void TFraConfigDirectories::StartSizeCount()
{
    lblBenoetigt->setText(QStringLiteral("? MB"));
    StopSizeThread();
    if (!m_settings)
        return;
    // Counts the folder in force and not the pending choice, because its contents are what a move
    // has to carry over. A setting that cannot be resolved gives an empty path, which the thread
    // reports as a failure.
    const QString dir = Resolved(m_settings->WorkingDirectory);
    m_thread = std::make_unique<TDirectorySizeThread>(dir);
    // The signal comes from the worker thread, but the handler writes to a label, so the call is
    // queued into the page's own thread.
    connect(m_thread.get(), &QThread::finished, this, [this] { SizeCountDone(); }, Qt::QueuedConnection);
    m_thread->start();
}

void TFraConfigDirectories::SizeCountDone()
{
    // A call queued before StopSizeThread disconnected can still arrive. It finds no thread, or a
    // newer one whose own flags decide what is shown.
    if (!m_thread)
        return;
    if (m_thread->Done()) {
        lblBenoetigt->setText(MemoryText(m_thread->Result()));
    } else if (m_thread->Failed()) {
        // The thread has left its run method by now, so its error text is no longer written and
        // can be read without a lock.
        LogError(QStringLiteral("DirectorySizeThread for dir %1 failed: %2").arg(m_thread->Directory(), m_thread->ErrorText()));
        lblBenoetigt->setText(MemoryText(-1));
    }
}

void TFraConfigDirectories::ChangeDirectory(std::uint8_t mode)
{
    TGuiValidator::Validate(!m_auftragOpen, nullptr, TMsgDlgType::Warning,
                            QStringLiteral("Das Verzeichnis kann nicht geändert werden, wenn ein Auftrag geöffnet ist."));
    const auto cursor = TCursorSetter::Create();
    // The hiding sits in a destructor so that it happens after success, after an error code and
    // after an exception alike.
    struct Hide {
        TFraConfigDirectories *page;
        ~Hide()
        {
            page->lblKopieren->hide();
            page->pbKopieren->hide();
        }
    } hide{this};
    try {
        // The callback touches widgets, so the service must call it on the GUI thread. The bar
        // appears with the first report, so a change that reports nothing shows none.
        const auto progress = [this](int percent) {
            lblKopieren->show();
            pbKopieren->show();
            pbKopieren->setValue(percent);
        };
        const TApplicationWorkingDirectoryChangeError error =
            TConfigServices::Current().changeWorkingDirectory(mode, m_copy, progress);
        if (error == ceNone) {
            // The service has changed the settings only in memory. They are saved here and not at
            // the dialog's OK, because the change has already happened and cancelling the dialog
            // must not leave the former folder on disk.
            TKioskApplicationSettings::Instance().SaveUserSettings();
            MessageDlg(QStringLiteral("Das Verzeichnis wurde erfolgreich geändert."), TMsgDlgType::Confirmation, mbOK);
            // Another folder is in force now, so the needed space has to be counted again.
            StartSizeCount();
        } else {
            MessageDlg(ErrorText(error), TMsgDlgType::Warning, mbOK);
        }
    } catch (const EAbort &) {
        // Passed on unchanged, so that an abort is not reported as a failed change.
        throw;
    } catch (const std::exception &e) {
        HandleException(QStringLiteral("Fehler beim Ändern des Verzeichnis."), e, 0, true);
    }
}

void TFraConfigDirectories::btnOeffnenClick()
{
    const QString dir = edtDirectory->text();
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) {
        MessageDlg(QStringLiteral("Verzeichnis %1 ist nicht vorhanden.").arg(dir), TMsgDlgType::Warning, mbOK);
        return;
    }
    // The folder in use and the one shown are the dealer's own: they may open.
    if (m_settings && TApplicationWorkingDirectoryChanger::IsSame(dir, Resolved(m_settings->WorkingDirectory)))
        TOpenUrl::AddOwnFolder(dir);
    if (!TOpenUrl::Open(QUrl::fromLocalFile(dir)))
        MessageDlg(QStringLiteral("Das Verzeichnis %1 konnte nicht geöffnet werden.").arg(dir), TMsgDlgType::Warning,
                   mbOK);
}

void TFraConfigDirectories::btnSuchenClick()
{
    const auto cursor = TCursorSetter::Create();
    const QString dir = edtDirectory->text();
    // The search starts in the folder shown if it exists; a half-typed or vanished one is passed
    // as an empty start.
    const auto chosen =
        TConfigServices::Current().chooseFolder(window(), QFileInfo(dir).isDir() ? dir : QString());
    // Setting the text runs edtDirectoryChange, which takes the folder into m_copy and updates the
    // free space. The working directory itself changes only through ChangeDirectory.
    if (chosen && cbxTyp->currentData().toInt() == TWorkingDirectoryUserSettings::kLiteral)
        edtDirectory->setText(*chosen);
}

void TFraConfigDirectories::ValidateSettings()
{
    if (!m_settings)
        return;
    if (m_copy.Equals(m_settings->WorkingDirectory))
        return;
    const QString stored = Resolved(m_settings->WorkingDirectory);
    QString shown = edtDirectory->text();
    // With the slash added, a typed "/data/work" equals a resolved "/data/work/". The two settings
    // can differ as text and still name the same folder, and then there is nothing to warn about.
    if (!shown.endsWith(QLatin1Char('/')))
        shown += QLatin1Char('/');
    if (shown == stored)
        return;
    const int answer = MessageDlg(QStringLiteral("Die Verzeichnisänderung wird beim Speichern nicht durchgeführt.\r\n"
                                                 "Bitte verwenden Sie dazu die \"Verschieben\" oder \"Wechseln\" "
                                                 "Schaltfläche."),
                                  TMsgDlgType::Warning, mbCancel | mbIgnore);
    // Only an explicit ignore lets saving go on, with the directory in force unchanged. Every
    // other answer stops it through EAbort.
    if (answer != mrIgnore)
        throw EAbort(QStringLiteral("Saving cancelled due to pending directory change"));
}

} // namespace pelvaro
