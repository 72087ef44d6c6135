#pragma once

// The error dialog ("Fehler") and its details window ("Fehler Details").
//
// TFrmException shows one message with an error or a warning picture, "&OK" and
// "&Details"; the details window lists the exception's message and its whole
// chain. InstallErrorDialog makes TFrmException::ShowError the dialog of the
// top-level exception handler; the program calls it once at start.

#include <QDialog>
#include <QString>
#include <exception>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace pelvaro {

class TFrmException : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(bool Details READ Details WRITE SetDetails)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)

public:
    // The memo shows message when it is not empty, else the exception's message.
    // kind 1 shows the warning picture, anything else the error picture. The
    // exception is not owned and must outlive the dialog.
    TFrmException(QWidget *owner, const std::exception *exception, const QString &message, int kind);
    ~TFrmException() override;

    // Creates the dialog without owner, sets Details, shows it modally and frees it.
    // Does nothing outside the user-interface thread or without a QApplication;
    // with PELVARO_UNATTENDED set it writes the message to stderr instead.
    static void ShowError(const QString &message, const std::exception *exception, int kind, bool details);

    bool Details() const { return m_details; }
    void SetDetails(bool on);
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool on) { m_autoSize = on; }

    // The designed size of the dialog.
    static constexpr int kDesignedWidth = 460;
    static constexpr int kDesignedHeight = 200;

    QLabel *imgError = nullptr;
    QLabel *imgWarning = nullptr;
    QPlainTextEdit *txtMessage = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnDetails = nullptr;

public slots:
    void btnDetailsClick();

    // Escape closes the dialog like "&OK".
    void reject() override { accept(); }

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    // Only on the first activation and only with AutoSize: grows the dialog to its
    // memo's widest line and summed line height, at most 80 % by 70 % of the screen,
    // and centres it.
    void FormActivate();

    const std::exception *m_exception = nullptr;
    QString m_detailsText;
    bool m_activated = false;
    bool m_details = true;
    bool m_autoSize = false;
};

class TFrmExceptionDetails : public QDialog
{
    Q_OBJECT

public:
    static TFrmExceptionDetails *CreateForException(QWidget *owner, const std::exception &exception);
    static TFrmExceptionDetails *CreateForText(QWidget *owner, const QString &text);

    // The exception's message, then (for an ApplicationException) every chain entry
    // in order, each followed by two line breaks ("\r\n\r\n").
    static QString DetailsText(const std::exception &exception);

    QLabel *img = nullptr;
    QPlainTextEdit *txtMessage = nullptr;
    QPushButton *btnClose = nullptr;

    // Escape closes the window like "&Schließen".
    void reject() override { accept(); }

private:
    explicit TFrmExceptionDetails(QWidget *owner);
};

// Installs TFrmException::ShowError as the dialog of HandleException.
void InstallErrorDialog();

// What every error dialog asks before it shows: whether no window may show
// here, as off the interface thread or without an application object, or
// with nobody at the screen (PELVARO_UNATTENDED), where the message goes to
// stderr instead (written by this call). False: the dialog may show.
bool NoErrorWindowMayShow(const QString &message, const std::exception *exception);

} // namespace pelvaro
