/*
 * Reports errors in two modal windows, a short message and a details window opened from it.
 * ShowError first asks NoErrorWindowMayShow, which ends the call when no window may open, then
 * builds the dialog and runs it. The first show or activation goes through FormActivate, where the
 * size may be adapted to the text. The details button builds a second window from the exception,
 * or from the message when there is none. InstallErrorDialog must run before the top-level handler
 * can reach ShowError.
 */
#include "ufrmexception.h"

#include "system/uexception.h"
#include "system/uexceptionhandler.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>

namespace pelvaro {

namespace {

// The label is a child of parent and freed with it. The icon comes from the parent's style, so
// parent must not be null.
QLabel *pictureLabel(QWidget *parent, QStyle::StandardPixmap which, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    const QIcon icon = parent->style()->standardIcon(which, nullptr, parent);
    label->setPixmap(icon.pixmap(48, 48));
    label->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    label->setFixedSize(56, 56);
    return label;
}

QPlainTextEdit *memo(QWidget *parent)
{
    auto *m = new QPlainTextEdit(parent);
    m->setObjectName(QStringLiteral("txtMessage"));
    m->setReadOnly(true);
    m->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    return m;
}

// DetailsText joins its parts with CR LF; this leaves one LF per break, the character FormActivate
// splits the memo's text at. A lone CR stays.
QString forMemo(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

// The fixed size at the end gives FormActivate a rectangle to calculate with even when no screen
// is known.
QRect screenGeometry(const QWidget *w)
{
    const QScreen *screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

} // namespace

TFrmException::TFrmException(QWidget *owner, const std::exception *exception, const QString &message, int kind)
    : QDialog(owner), m_exception(exception)
{
    setObjectName(QStringLiteral("FrmException"));
    setWindowTitle(QStringLiteral("Fehler"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);

    imgError = pictureLabel(this, QStyle::SP_MessageBoxCritical, "imgError");
    imgWarning = pictureLabel(this, QStyle::SP_MessageBoxWarning, "imgWarning");
    txtMessage = memo(this);
    QPalette pal = txtMessage->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    txtMessage->setPalette(pal);
    txtMessage->setFrameShape(QFrame::NoFrame);

    btnOk = new QPushButton(QStringLiteral("&OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnDetails = new QPushButton(QStringLiteral("&Details"), this);
    btnDetails->setObjectName(QStringLiteral("btnDetails"));
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnDetails, &QPushButton::clicked, this, &TFrmException::btnDetailsClick);

    auto *top = new QHBoxLayout;
    auto *pictures = new QVBoxLayout;
    pictures->addWidget(imgError);
    pictures->addWidget(imgWarning);
    pictures->addStretch();
    top->addLayout(pictures);
    top->addWidget(txtMessage, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnDetails);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);

    const bool warning = kind == 1;
    imgWarning->setVisible(warning);
    imgError->setVisible(!warning);

    QString shown = message;
    if (shown.isEmpty() && exception)
        shown = ExceptionMessage(*exception);
    txtMessage->setPlainText(forMemo(shown));
    // Without an exception the message itself is what the details window shows.
    m_detailsText = message;

    // A plain exception with an empty message has nothing beyond the text already in the memo, so
    // the button starts disabled; an ApplicationException can carry a chain.
    const bool detailsPossible = dynamic_cast<const ApplicationException *>(exception) != nullptr || !message.isEmpty();
    btnDetails->setEnabled(detailsPossible);

    resize(kDesignedWidth, kDesignedHeight);
}

TFrmException::~TFrmException() = default;

void TFrmException::SetDetails(bool on)
{
    m_details = on;
    btnDetails->setVisible(on);
    btnDetails->setEnabled(on);
}

void TFrmException::btnDetailsClick()
{
    // The exception is preferred to the text, since its chain can be listed. It is read here
    // through the stored pointer, long after the constructor has returned.
    TFrmExceptionDetails *details = m_exception ? TFrmExceptionDetails::CreateForException(this, *m_exception)
                                                : TFrmExceptionDetails::CreateForText(this, m_detailsText);
    details->exec();
    details->close();
    // Being a child of this dialog, the window would otherwise stay until the dialog goes, one
    // more for each click.
    delete details;
}

void TFrmException::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormActivate();
}

bool TFrmException::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(event);
}

void TFrmException::FormActivate()
{
    // showEvent and WindowActivate both lead here; the flag lets the first one act, so a size the
    // user has changed later is kept.
    if (m_activated)
        return;
    m_activated = true;
    if (!m_autoSize)
        return;

    const QFontMetrics fm(txtMessage->font());
    const QStringList lines = txtMessage->toPlainText().split(u'\n');
    int widest = 0;
    int summed = 0;
    for (const QString &line : lines) {
        widest = std::max(widest, fm.horizontalAdvance(line));
        summed += fm.lineSpacing();
    }
    const QRect screen = screenGeometry(this);
    int w = width();
    int h = height();
    // On a 1920 by 1080 screen the limits are 1536 and 756. A widest line of 2000 pixels gives w =
    // 1536, while one of 300 leaves the designed 460.
    if (w < widest)
        w = std::min(widest, static_cast<int>(std::lround(screen.width() * 0.8)));
    if (h < summed)
        h = std::min(summed, static_cast<int>(std::lround(screen.height() * 0.7)));
    if (w != width() || h != height()) {
        // Offsets are relative to the screen, so its origin is added below. With w = 1536 on a
        // 1920 wide screen, left is 960 - 768 = 192.
        const int left = static_cast<int>(std::lround(screen.width() / 2.0 - w / 2.0));
        const int top = static_cast<int>(std::lround(screen.height() / 2.0 - h / 2.0));
        setGeometry(screen.left() + left, screen.top() + top, w, h);
    }
}

bool NoErrorWindowMayShow(const QString &message, const std::exception *exception)
{
    // A plain QCoreApplication fails this cast and counts as no application, because widgets need
    // a QApplication.
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return true;
    // Presence alone counts here: the variable may hold any value, even an empty one.
    if (!qEnvironmentVariableIsSet("PELVARO_UNATTENDED"))
        return false;
    // Nobody at the screen (end-to-end runs): the report goes to stderr; the
    // log already holds the dump.
    const QString shown = !message.isEmpty() ? message : exception ? ExceptionMessage(*exception) : QString();
    std::fprintf(stderr, "Fehler: %s\n", shown.toUtf8().constData());
    std::fflush(stderr);
    return true;
}

void TFrmException::ShowError(const QString &message, const std::exception *exception, int kind, bool details)
{
    if (NoErrorWindowMayShow(message, exception))
        return;
    // The dialog lives on the stack and exec blocks, so the exception need only stay valid for the
    // length of this call.
    TFrmException dialog(nullptr, exception, message, kind);
    dialog.SetDetails(details);
    dialog.exec();
}

TFrmExceptionDetails::TFrmExceptionDetails(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmExceptionDetails"));
    setWindowTitle(QStringLiteral("Fehler Details"));
    img = pictureLabel(this, QStyle::SP_MessageBoxCritical, "img");
    txtMessage = memo(this);
    txtMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    btnClose = new QPushButton(QStringLiteral("&Schließen"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

    auto *top = new QHBoxLayout;
    top->addWidget(img, 0, Qt::AlignTop);
    top->addWidget(txtMessage, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    resize(640, 420);
}

QString TFrmExceptionDetails::DetailsText(const std::exception &exception)
{
    static const QString kBreaks = QStringLiteral("\r\n\r\n");
    QString text = ExceptionMessage(exception) + kBreaks;
    // With the message A and the chain entries B and C the text is A, B and C, each followed by an
    // empty line. Other exception types yield their message alone.
    if (auto *app = dynamic_cast<const ApplicationException *>(&exception))
        for (const auto &entry : app->InnerMessages())
            text += entry.message + kBreaks;
    return text;
}

// The window comes back unshown; the caller runs and deletes it.
TFrmExceptionDetails *TFrmExceptionDetails::CreateForException(QWidget *owner, const std::exception &exception)
{
    auto *d = new TFrmExceptionDetails(owner);
    d->txtMessage->clear();
    d->txtMessage->setPlainText(forMemo(DetailsText(exception)));
    return d;
}

TFrmExceptionDetails *TFrmExceptionDetails::CreateForText(QWidget *owner, const QString &text)
{
    auto *d = new TFrmExceptionDetails(owner);
    d->txtMessage->setPlainText(forMemo(text));
    return d;
}

void InstallErrorDialog()
{
    SetErrorDialogShower([](const QString &text, const std::exception *e, int kind, bool details) {
        TFrmException::ShowError(text, e, kind, details);
    });
}

} // namespace pelvaro
