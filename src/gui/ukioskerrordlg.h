#pragma once

// The error dialog of the station's screens in the kiosk's look: the texts of
// the error dialog (TFrmException: "Fehler", the message, "&OK", "&Details";
// its details window "Fehler Details" with the exception's chain and
// "&Schließen"), drawn as every kiosk dialog (own frame and title band, centred
// without a window manager, touch-sized buttons, the look's type scale). A
// long message or chain scrolls by dragging inside the dialog, which never
// outgrows the screen.

#include "ukioskdialog.h"

#include <QString>
#include <exception>

class QLabel;
class QPushButton;
class QScrollArea;

namespace pelvaro {

class TKioskErrorDlg : public TKioskDialog
{
    Q_OBJECT
public:
    // The message shows message when it is not empty, else the exception's
    // message. kind 1 shows the warning symbol, anything else the error
    // symbol. The exception is not owned and must outlive the dialog.
    TKioskErrorDlg(QWidget *owner, const std::exception *exception, const QString &message, int kind);

    // "&Details" shown and usable (it is usable only with a chain or a message).
    void SetDetails(bool on);
    void btnDetailsClick();

    // Shows the dialog modally over the active window. Does nothing outside
    // the user-interface thread or without a QApplication; with
    // PELVARO_UNATTENDED set it writes the message to stderr instead.
    static void ShowError(const QString &message, const std::exception *exception, int kind, bool details);

    QLabel *lblSymbol = nullptr;
    QLabel *lblMessage = nullptr;
    QScrollArea *scrMessage = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnDetails = nullptr;

    // Escape closes the dialog like "&OK".
    void reject() override { accept(); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    const std::exception *m_exception = nullptr;
    QString m_detailsText;
    bool m_detailsPossible = false;
};

class TKioskErrorDetailsDlg : public TKioskDialog
{
    Q_OBJECT
public:
    TKioskErrorDetailsDlg(QWidget *owner, const QString &text);

    QLabel *lblMessage = nullptr;
    QScrollArea *scrMessage = nullptr;
    QPushButton *btnClose = nullptr;

    // Escape closes the window like "&Schließen".
    void reject() override { accept(); }

protected:
    void showEvent(QShowEvent *event) override;
};

// Installs TKioskErrorDlg::ShowError as the dialog of HandleException.
void InstallKioskErrorDialog();

} // namespace pelvaro
