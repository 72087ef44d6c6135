#pragma once

// The help window: the station's HTML help pages from the folder "hilfe" beside
// the program, shown in a browser control; on Wine-like systems the system
// browser opens the same page from the lab's first server instead.

#include "ukioskdialog.h"

#include <functional>

class QPushButton;
class QTextBrowser;

namespace pelvaro {

enum class THelpContext {
    hcIndex, hcConfig, hcAgb, hcDrives, hcAuftragNew, hcAuftragWarenkorb, hcAuftragCustom,
    hcEditImage, hcAuftragGesamt, hcAuftragUebersicht, hcBildZuschnitt, hcAuftragFinishBurnCd,
    hcArtikelnummer, hcOfflineMode, hcSupport,
};

QString HelpContextName(THelpContext context);
// False when the name is none of the contexts (compared exactly).
bool HelpContextFromName(const QString &name, THelpContext &context);
QString HelpContextFile(THelpContext context);
QString HelpFolder(); // <program folder>/hilfe

class TFrmHelp : public TKioskDialog
{
    Q_OBJECT
public:
    explicit TFrmHelp(QWidget *parent = nullptr);

    int ShowHelp(THelpContext context, const QString &file = QString());
    int ShowHelpPage(const QString &path, THelpContext context);
    // A help page given by its file (a plug-in's own pages): shown like any
    // page, in the system browser where help opens there (the cancel result).
    int ShowHelpFile(const QString &file);
    void ShowHelpExternal(const QString &path);

    // Where the system settings' first server lives, for the external help; the
    // start-up installs it once the settings are loaded.
    static void SetFirstServerHostProvider(std::function<QString()> provider);
    // True on a system whose help must open in the system browser (Wine).
    static void SetExternalHelpProvider(std::function<bool()> provider);
    // Tests see each shown page instead of a modal run; returns the modal result.
    static void SetShowHook(std::function<int(TFrmHelp &)> hook);

    QString CurrentPath() const { return m_path; }
    QTextBrowser *WebBrowser = nullptr;
    // The labelled close button ("Schließen") under the page.
    QPushButton *tbCancel = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void tbCancelClick();
    void AnchorClicked(const QUrl &url);
    QString m_path;
};

} // namespace pelvaro
