/*
 * Builds the modal error box and the details window it opens, both around one scrolling text area.
 * ShowError asks NoErrorWindowMayShow first, then creates the box on the stack and blocks in
 * exec(). The constructors only create the widgets; the text is measured and the dialog sized and
 * centred in showEvent, so each show fits it again. The exception is held as a bare pointer and
 * read again when the details are opened, so it has to live as long as the box.
 */
#include "ukioskerrordlg.h"

#include "umessagedlg.h"
#include "utouchscrolling.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "gui/ufrmexception.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QScrollArea>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

namespace pelvaro {

namespace {

QString ForLabel(QString text)
{
    // Line ends are unified first because the loop looks for a bare \n: "a\r\n\r\n" becomes
    // "a\n\n" and then "a". Trailing breaks left in would add empty lines to the height FitText
    // measures.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    while (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

// The text in the look's body type, wrapped, in an area dragged by a finger
// when it is longer than the room the dialog gives it.
QLabel *TextArea(TKioskDialog *dialog, const QString &text, QScrollArea *&area)
{
    area = new QScrollArea(dialog);
    area->setObjectName(QStringLiteral("scrMessage"));
    // The label follows the area's width, which its word wrap needs, as sideways scrolling is off.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *label = new QLabel(BreakableText(ForLabel(text)));
    label->setObjectName(QStringLiteral("lblMessage"));
    label->setWordWrap(true);
    // Plain text keeps a message with "<" in it from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFont(dialog->LookFont(KioskLook::TTextRole::Body));
    area->setWidget(label);
    area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    EnableTouchScrolling(area);
    TTouchControls::Dress(area->verticalScrollBar());
    return label;
}

// Sizes the area for its text at the width given, up to the height the
// screen leaves the dialog; the dialog then takes its size and centres.
void FitText(TKioskDialog *dialog, QScrollArea *area, QLabel *label, int width)
{
    const QRect screen = TKioskDialog::AreaFor(dialog);
    // The width asked for shrinks on a narrow screen, but not below 200 px: with 500 px left, 640
    // becomes 500; with 150 left, it becomes 200.
    const int textWidth = std::max(200, std::min(width, screen.width() - 6 * KioskLook::SpaceM - 96));
    // The bar's width comes on top, so the text keeps textWidth while the bar shows.
    area->setFixedWidth(textWidth + area->verticalScrollBar()->sizeHint().width());
    // Everything but the text: title band, margins, button row.
    const int around = dialog->sizeHint().height() - area->sizeHint().height();
    const int room = std::max(label->fontMetrics().lineSpacing() * 3, screen.height() - around - 2 * KioskLook::SpaceM);
    // A short text gets just its own height, a longer one is held at room and scrolls.
    area->setFixedHeight(std::min(label->heightForWidth(textWidth) + 4, room));
    dialog->adjustSize();
    TKioskDialog::Centre(dialog);
}

} // namespace

TKioskErrorDlg::TKioskErrorDlg(QWidget *owner, const std::exception *exception, const QString &message, int kind)
    : TKioskDialog(owner, QStringLiteral("Fehler")), m_exception(exception)
{
    setObjectName(QStringLiteral("FrmException"));
    auto *row = new QHBoxLayout;
    row->setSpacing(KioskLook::SpaceM);
    lblSymbol = new QLabel(this);
    lblSymbol->setObjectName(kind == 1 ? QStringLiteral("imgWarning") : QStringLiteral("imgError"));
    lblSymbol->setPixmap(MessageSymbol(kind == 1 ? TMsgDlgType::Warning : TMsgDlgType::Error, 64));
    lblSymbol->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    row->addWidget(lblSymbol, 0, Qt::AlignTop);
    QString shown = message;
    if (shown.isEmpty() && exception)
        shown = ExceptionMessage(*exception);
    lblMessage = TextArea(this, shown, scrMessage);
    row->addWidget(scrMessage, 1);
    Body()->addLayout(row);
    // Without an exception the message itself is what the details show.
    m_detailsText = message;
    // The cast of a null pointer gives null, so a box without an exception depends on its message
    // alone. A plain std::exception with an empty message leaves the details disabled.
    m_detailsPossible = dynamic_cast<const ApplicationException *>(exception) != nullptr || !message.isEmpty();

    btnOk = AddButton(QStringLiteral("&OK"), KioskLook::TColourRole::Primary, QStringLiteral("btnOk"));
    btnDetails = AddButton(QStringLiteral("&Details"), KioskLook::TColourRole::Neutral, QStringLiteral("btnDetails"));
    EvenButtonWidths();
    btnOk->setDefault(true);
    btnOk->setFocus();
    btnDetails->setEnabled(m_detailsPossible);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnDetails, &QPushButton::clicked, this, [this] { btnDetailsClick(); });
}

void TKioskErrorDlg::SetDetails(bool on)
{
    btnDetails->setVisible(on);
    // Asking for the details cannot enable the button when the constructor found nothing to show.
    btnDetails->setEnabled(on && m_detailsPossible);
}

void TKioskErrorDlg::btnDetailsClick()
{
    // The exception wins over the message, even when the box itself shows the message.
    const QString text = m_exception ? TFrmExceptionDetails::DetailsText(*m_exception) : m_detailsText;
    TKioskErrorDetailsDlg details(this, text);
    details.exec();
}

void TKioskErrorDlg::showEvent(QShowEvent *event)
{
    TKioskDialog::showEvent(event);
    FitText(this, scrMessage, lblMessage, 640);
}

void TKioskErrorDlg::ShowError(const QString &message, const std::exception *exception, int kind, bool details)
{
    if (NoErrorWindowMayShow(message, exception))
        return;
    TKioskErrorDlg dialog(QApplication::activeWindow(), exception, message, kind);
    dialog.SetDetails(details);
    dialog.exec();
}

TKioskErrorDetailsDlg::TKioskErrorDetailsDlg(QWidget *owner, const QString &text)
    : TKioskDialog(owner, QStringLiteral("Fehler Details"))
{
    setObjectName(QStringLiteral("FrmExceptionDetails"));
    lblMessage = TextArea(this, text, scrMessage);
    Body()->addWidget(scrMessage, 1);
    btnClose = AddButton(QStringLiteral("&Schließen"), KioskLook::TColourRole::Primary, QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    btnClose->setFocus();
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

void TKioskErrorDetailsDlg::showEvent(QShowEvent *event)
{
    TKioskDialog::showEvent(event);
    // Same fitting as the error box, with a limit of 860 px instead of 640.
    FitText(this, scrMessage, lblMessage, 860);
}

void InstallKioskErrorDialog()
{
    SetErrorDialogShower([](const QString &text, const std::exception *e, int kind, bool details) {
        TKioskErrorDlg::ShowError(text, e, kind, details);
    });
}

} // namespace pelvaro
