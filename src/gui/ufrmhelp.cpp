/*
 * Finds a help page, shows it in a modal window or hands it to the system browser, and follows the
 * links clicked in it. ShowHelp and ShowHelpFile turn their arguments into a path and a context
 * for ShowHelpPage, which decides between a message, the external route and the window. The
 * providers and the show hook are file-wide, shared by all help windows and guarded by one mutex.
 * Clicks come back through AnchorClicked, which keeps browsing inside the help folder.
 */
#include "ufrmhelp.h"

#include "umessagedlg.h"
#include "system/platform/uopenurl.h"
#include "business/settings/uurlbuilder.h"
#include "system/ulogfile.h"
#include "system/uplatform.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMutex>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>

namespace pelvaro {

namespace {
struct ContextRow { THelpContext context; const char *name; const char *file; };
// A new context needs its row here: without one HelpContextName returns an empty string and
// HelpContextFile falls back to default.htm.
const ContextRow kContexts[] = {
    {THelpContext::hcIndex, "hcIndex", "default.htm"},
    {THelpContext::hcConfig, "hcConfig", "einstellungen.htm"},
    {THelpContext::hcAgb, "hcAgb", "agb.htm"},
    {THelpContext::hcDrives, "hcDrives", "datentraeger.htm"},
    {THelpContext::hcAuftragNew, "hcAuftragNew", "anschrift.htm"},
    {THelpContext::hcAuftragWarenkorb, "hcAuftragWarenkorb", "warenkorb.htm"},
    {THelpContext::hcAuftragCustom, "hcAuftragCustom", "detail.htm"},
    {THelpContext::hcEditImage, "hcEditImage", "bildbearbeiten.htm"},
    {THelpContext::hcAuftragGesamt, "hcAuftragGesamt", "komplett.htm"},
    {THelpContext::hcAuftragUebersicht, "hcAuftragUebersicht", "uebersicht.htm"},
    {THelpContext::hcBildZuschnitt, "hcBildZuschnitt", "zuschnitt.htm"},
    {THelpContext::hcAuftragFinishBurnCd, "hcAuftragFinishBurnCd", "cdbrennen.htm"},
    {THelpContext::hcArtikelnummer, "hcArtikelnummer", "artikel.htm"},
    {THelpContext::hcOfflineMode, "hcOfflineMode", "offline.htm"},
    {THelpContext::hcSupport, "hcSupport", "support.htm"},
};

QMutex g_helpMutex;
std::function<QString()> g_hostProvider;
std::function<bool()> g_externalProvider;
std::function<int(TFrmHelp &)> g_showHook;
} // namespace

QString HelpContextName(THelpContext context)
{
    for (const ContextRow &r : kContexts)
        if (r.context == context)
            return QString::fromLatin1(r.name);
    return {};
}

// An unknown name leaves context as the caller set it.
bool HelpContextFromName(const QString &name, THelpContext &context)
{
    for (const ContextRow &r : kContexts)
        if (name == QLatin1String(r.name)) {
            context = r.context;
            return true;
        }
    return false;
}

QString HelpContextFile(THelpContext context)
{
    for (const ContextRow &r : kContexts)
        if (r.context == context)
            return QString::fromLatin1(r.file);
    return QStringLiteral("default.htm");
}

QString HelpFolder()
{
    return Platform::ProgramDir() + QStringLiteral("/hilfe");
}

TFrmHelp::TFrmHelp(QWidget *parent) : TKioskDialog(parent, QStringLiteral("Hilfe"))
{
    setObjectName(QStringLiteral("FrmHelp"));
    resize(1200, 900);
    WebBrowser = new QTextBrowser(this);
    WebBrowser->setObjectName(QStringLiteral("WebBrowser"));
    // With link opening off, a click arrives as anchorClicked alone, so AnchorClicked decides
    // before anything loads.
    WebBrowser->setOpenLinks(false);
    QFont f = LookFont(KioskLook::TTextRole::Body);
    WebBrowser->document()->setDefaultFont(f);
    connect(WebBrowser, &QTextBrowser::anchorClicked, this, &TFrmHelp::AnchorClicked);
    Body()->addWidget(WebBrowser, 1);
    tbCancel = AddButton(QStringLiteral("Schließen"), KioskLook::TColourRole::Primary, QStringLiteral("tbCancel"));
    connect(tbCancel, &QPushButton::clicked, this, &TFrmHelp::tbCancelClick);
}

void TFrmHelp::showEvent(QShowEvent *event)
{
    // Nearly the whole screen: the pages are made for reading standing.
    const QRect area = AreaFor(this);
    // Both limits shrink with the screen: on an area 1280 wide the width is 1280 less the two
    // margins, since that is already below 1400.
    resize(std::min(1400, area.width() - 2 * KioskLook::SpaceL), std::min(1000, area.height() - 2 * KioskLook::SpaceL));
    TKioskDialog::showEvent(event);
}

void TFrmHelp::SetFirstServerHostProvider(std::function<QString()> provider)
{
    QMutexLocker lock(&g_helpMutex);
    g_hostProvider = std::move(provider);
}

void TFrmHelp::SetExternalHelpProvider(std::function<bool()> provider)
{
    QMutexLocker lock(&g_helpMutex);
    g_externalProvider = std::move(provider);
}

void TFrmHelp::SetShowHook(std::function<int(TFrmHelp &)> hook)
{
    QMutexLocker lock(&g_helpMutex);
    g_showHook = std::move(hook);
}

// A file name without a slash or backslash is looked up in the help folder, so agb.htm becomes
// hilfe/agb.htm below the program folder; one with a folder is used as given. When file is set,
// the context no longer picks the page but still chooses the wording if it is missing.
int TFrmHelp::ShowHelp(THelpContext context, const QString &file)
{
    QString path;
    if (!file.isEmpty()) {
        const bool hasFolder = file.contains(u'/') || file.contains(u'\\');
        path = hasFolder ? file : HelpFolder() + u'/' + file;
    } else {
        path = HelpFolder() + u'/' + HelpContextFile(context);
    }
    return ShowHelpPage(path, context);
}

int TFrmHelp::ShowHelpPage(const QString &path, THelpContext context)
{
    // Checked before the external route, so a page absent on this machine gives the message even
    // where the system browser would show it.
    if (!QFileInfo(path).isFile()) {
        MessageDlg(context == THelpContext::hcArtikelnummer
                       ? QStringLiteral("Für den gewählten Artikel konnten keine Detailinformationen gefunden werden.")
                       : QStringLiteral("Die Hilfedatei zu diesem Thema wurde nicht gefunden. Bitte installieren Sie die Anwendung neu."),
                   TMsgDlgType::Information, mbOK);
        return mrCancel;
    }
    std::function<bool()> external;
    std::function<int(TFrmHelp &)> hook;
    {
        // Copied under the lock and called without it: the hook may run for long or install
        // another provider, which would deadlock on a held mutex.
        QMutexLocker lock(&g_helpMutex);
        external = g_externalProvider;
        hook = g_showHook;
    }
    if (external && external()) {
        ShowHelpExternal(path);
        return mrCancel;
    }
    LogDebug(QStringLiteral("Loading help ") + path);
    // Set before the hook runs, so that CurrentPath already names this page there.
    m_path = path;
    // Lets relative names in the page, such as those of pictures, be found beside it.
    WebBrowser->setSearchPaths({QFileInfo(path).absolutePath()});
    WebBrowser->setSource(QUrl::fromLocalFile(path));
    if (hook)
        return hook(*this);
    return exec() == QDialog::Accepted ? mrOk : mrCancel;
}

int TFrmHelp::ShowHelpFile(const QString &file)
{
    return ShowHelpPage(file, THelpContext::hcIndex);
}

void TFrmHelp::ShowHelpExternal(const QString &path)
{
    QString rel = path;
    rel.replace(u'\\', u'/');
    const QString programDir = Platform::ProgramDir() + u'/';
    rel.replace(programDir, QString(), Qt::CaseInsensitive);
    rel = QStringLiteral("/hilfe/") + rel.toLower();
    std::function<QString()> host;
    {
        QMutexLocker lock(&g_helpMutex);
        host = g_hostProvider;
    }
    // The server's host may carry a port ("lab:8080"): the address is put together as text.
    TApplicationUrlBuilder builder(TUrlIdentity{});
    builder.Build(host ? host() : QString(), rel, 0);
    const QUrl url(builder.Url());
    LogDebug(QStringLiteral("Loading help external") + url.toString());
    TOpenUrl::Open(url);
}

void TFrmHelp::AnchorClicked(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) {
        TOpenUrl::Open(url);
        return;
    }
    const QUrl resolved = WebBrowser->source().resolved(url);
    // Pages of the help folder open in the window itself; nothing else does.
    if (resolved.isLocalFile()) {
        // Canonical paths have their .. parts and symbolic links resolved, so the comparison is
        // made on the real location. A file that does not exist gives an empty string and is
        // refused.
        const QString file = QFileInfo(resolved.toLocalFile()).canonicalFilePath();
        const QString folder = QFileInfo(HelpFolder()).canonicalFilePath();
        // The added slash keeps out a neighbour such as hilfe2, whose path also begins with the
        // folder's.
        if (!file.isEmpty() && !folder.isEmpty() && file.startsWith(folder + u'/')) {
            m_path = file;
            // The resolved address is loaded rather than the file path, as it still holds a
            // fragment such as #top.
            WebBrowser->setSource(resolved);
            return;
        }
    }
    LogWarning(QStringLiteral("Help link refused: %1").arg(url.toDisplayString()));
}

void TFrmHelp::tbCancelClick()
{
    done(QDialog::Rejected);
}

void TFrmHelp::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape takes the button's path, so both ways of closing end in tbCancelClick.
        tbCancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace pelvaro
