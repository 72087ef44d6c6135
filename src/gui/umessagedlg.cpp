/*
 * Asks the user a question or shows a notice and returns the answer as a modal result. MessageDlg
 * tries three ways in turn: an installed handler, the unattended answer with a line on stderr, and
 * last the real kiosk box run by showReal. The box is built from the kButtons table, which ties
 * each flag to its caption, result and colour. A click or Escape stores the result before closing
 * the box, and showReal reads it after exec(). The handler is shared between threads and is
 * touched only under its mutex.
 */
#include "umessagedlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMutex>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>
#include <utility>

namespace pelvaro {

namespace {
// Guards g_messageDlgHandler for reading and replacing, but is not held while a handler runs.
QMutex g_handlerMutex;
MessageDlgHandler g_messageDlgHandler;
} // namespace

// Nobody answers Retry again and again: Retry only when nothing else is offered.
int UnattendedAnswer(TMsgDlgButtons buttons)
{
    // The first flag found wins: mbYes | mbNo answers mrYes, and mbAbort | mbRetry answers
    // mrAbort.
    static constexpr std::pair<unsigned, int> kOrder[] = {
        {mbOK, mrOk}, {mbYes, mrYes}, {mbCancel, mrCancel}, {mbAbort, mrAbort},
        {mbIgnore, mrIgnore}, {mbNo, mrNo}, {mbRetry, mrRetry},
    };
    for (const auto &[flag, result] : kOrder)
        if (buttons & flag)
            return result;
    // Reached when no known flag is set, for instance with buttons 0.
    return mrCancel;
}

namespace {
struct TButtonDef { unsigned flag; const char *caption; int result; KioskLook::TColourRole role; const char *name; };
// The order of the rows is the order of the buttons, and the first one offered becomes the default
// with the focus. With mbRetry | mbCancel that is "Abbrechen", as its row comes before
// "Wiederholen".
const TButtonDef kButtons[] = {
    {mbYes, "&Ja", mrYes, KioskLook::TColourRole::Primary, "btnYes"},
    {mbNo, "&Nein", mrNo, KioskLook::TColourRole::Danger, "btnNo"},
    {mbOK, "OK", mrOk, KioskLook::TColourRole::Primary, "btnOK"},
    {mbCancel, "Abbrechen", mrCancel, KioskLook::TColourRole::Danger, "btnCancel"},
    {mbRetry, "&Wiederholen", mrRetry, KioskLook::TColourRole::Primary, "btnRetry"},
    {mbAbort, "&Abbrechen", mrAbort, KioskLook::TColourRole::Danger, "btnAbort"},
    {mbIgnore, "&Ignorieren", mrIgnore, KioskLook::TColourRole::Neutral, "btnIgnore"},
};

QString TitleFor(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::Warning: return QStringLiteral("Warnung");
    case TMsgDlgType::Error: return QStringLiteral("Fehler");
    case TMsgDlgType::Information: return QStringLiteral("Information");
    case TMsgDlgType::Confirmation: return QStringLiteral("Bestätigen");
    case TMsgDlgType::Custom: break;
    }
    return QApplication::applicationDisplayName();
}

// A round symbol in the type's colour: "!", "×", "i" or "?".
QPixmap SymbolFor(TMsgDlgType type, int size)
{
    QString glyph;
    // Information keeps this colour; the other types with a symbol set their own.
    KioskLook::TColourRole role = KioskLook::TColourRole::Action;
    switch (type) {
    case TMsgDlgType::Warning: glyph = QStringLiteral("!"); role = KioskLook::TColourRole::Accent; break;
    case TMsgDlgType::Error: glyph = QStringLiteral("\u00d7"); role = KioskLook::TColourRole::Danger; break;
    case TMsgDlgType::Information: glyph = QStringLiteral("i"); break;
    case TMsgDlgType::Confirmation: glyph = QStringLiteral("?"); role = KioskLook::TColourRole::Primary; break;
    // The null pixmap tells the box to leave out the symbol label altogether.
    case TMsgDlgType::Custom: return {};
    }
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(KioskLook::Colour(role));
    // One pixel is left free on each side so the smoothed edge is not cut off.
    p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    QFont f(QStringLiteral("Liberation Sans"));
    f.setBold(true);
    // Whole-number arithmetic: a symbol of 64 px gets a glyph font of 42 px.
    f.setPixelSize(size * 2 / 3);
    p.setFont(f);
    p.setPen(KioskLook::Colour(KioskLook::TColourRole::Text));
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, glyph);
    return pm;
}

int showReal(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    TKioskMessageDlg box(QApplication::activeWindow(), text, type, buttons);
    box.exec();
    return box.ModalResult();
}
} // namespace

QString MsgDlgTypeName(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::Warning: return QStringLiteral("warning");
    case TMsgDlgType::Error: return QStringLiteral("error");
    case TMsgDlgType::Information: return QStringLiteral("information");
    case TMsgDlgType::Confirmation: return QStringLiteral("confirmation");
    case TMsgDlgType::Custom: return QStringLiteral("custom");
    }
    return {};
}

int MessageDlg(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    MessageDlgHandler handler;
    {
        // The handler is copied under the lock and called after it is released. A handler may
        // therefore call MessageDlg or SetMessageDlgHandler itself; with the lock still held, that
        // would deadlock on this non-recursive mutex.
        QMutexLocker lock(&g_handlerMutex);
        handler = g_messageDlgHandler;
    }
    if (handler)
        return handler(text, type, buttons);
    // The variable counts as set whatever its value. The cast also fails with no application
    // object or a plain QCoreApplication, where widgets cannot be created.
    if (qEnvironmentVariableIsSet("PELVARO_UNATTENDED") || !qobject_cast<QApplication *>(QCoreApplication::instance())) {
        std::fprintf(stderr, "MessageDlg %s: %s\n", qPrintable(MsgDlgTypeName(type)), text.toUtf8().constData());
        std::fflush(stderr);
        return UnattendedAnswer(buttons);
    }
    return showReal(text, type, buttons);
}

void ShowMessage(const QString &text)
{
    MessageDlg(text, TMsgDlgType::Custom, mbOK);
}

QPixmap MessageSymbol(TMsgDlgType type, int size)
{
    return SymbolFor(type, size);
}

namespace {

// A word longer than a line (a long number, a name without blanks) would run
// out of the box and be cut: it gets invisible break chances every 24 characters.
QString Breakable(const QString &text)
{
    constexpr int kChunk = 24;
    QString out;
    out.reserve(text.size() + text.size() / kChunk);
    int run = 0;
    for (const QChar c : text) {
        // Blanks and break chances already present restart the count, so running a text through
        // twice adds nothing more.
        if (c.isSpace() || c == QChar(0x200B)) {
            run = 0;
        } else if (++run > kChunk) {
            out += QChar(0x200B);
            // The current character opens the new piece, so the count restarts at 1, not 0. A word
            // of 50 characters gets breaks before its 25th and 49th.
            run = 1;
        }
        out += c;
    }
    return out;
}

} // namespace

QString BreakableText(const QString &text)
{
    return Breakable(text);
}

TKioskMessageDlg::TKioskMessageDlg(QWidget *parent, const QString &text, TMsgDlgType type, TMsgDlgButtons buttons)
    : TKioskDialog(parent, TitleFor(type))
{
    setObjectName(QStringLiteral("KioskMessageDlg"));
    auto *row = new QHBoxLayout;
    row->setSpacing(KioskLook::SpaceM);
    const QPixmap symbol = SymbolFor(type, 64);
    if (!symbol.isNull()) {
        auto *icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("lblSymbol"));
        icon->setPixmap(symbol);
        icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        row->addWidget(icon, 0, Qt::AlignTop);
    }
    lblText = new QLabel(Breakable(text), this);
    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setWordWrap(true);
    lblText->setTextFormat(Qt::PlainText);
    lblText->setFont(LookFont(KioskLook::TTextRole::Body));
    // Long texts wrap at about two thirds of a 1024 px screen.
    lblText->setMinimumWidth(420);
    lblText->setMaximumWidth(680);
    row->addWidget(lblText, 1);
    Body()->addLayout(row);
    // A box asked for without buttons would have nothing to press, so it gets OK.
    if (buttons == 0)
        buttons = mbOK;
    for (const TButtonDef &b : kButtons) {
        if (!(buttons & b.flag))
            continue;
        // Beside "Nein" (which gives up what the question is about) "Abbrechen"
        // only goes back: one answer in the warning colour.
        const KioskLook::TColourRole role =
            b.flag == mbCancel && (buttons & mbNo) ? KioskLook::TColourRole::Neutral : b.role;
        QPushButton *button = AddButton(QString::fromUtf8(b.caption), role, QString::fromLatin1(b.name));
        const int result = b.result;
        connect(button, &QPushButton::clicked, this, [this, result] {
            // Stored before done(), so ModalResult() is already right for whatever reacts to the
            // box closing.
            m_result = result;
            done(result);
        });
        m_buttonList.append({b.flag, button});
    }
    EvenButtonWidths();
    if (!m_buttonList.isEmpty()) {
        m_buttonList.first().second->setDefault(true);
        m_buttonList.first().second->setFocus();
    }
    // Settles what Escape means: mbYes | mbNo | mbCancel gives mrCancel, mbYes | mbNo gives mrNo,
    // a lone mbRetry gives mrRetry. For mbAbort | mbIgnore it stays mrNone and reject() keeps the
    // box open.
    if (buttons & mbCancel)
        m_escapeResult = mrCancel;
    else if (buttons & mbNo)
        m_escapeResult = mrNo;
    else if (m_buttonList.size() == 1)
        m_escapeResult = [&] {
            for (const TButtonDef &b : kButtons)
                if (b.flag == m_buttonList.first().first)
                    return b.result;
            return int(mrOk);
        }();
    else
        m_escapeResult = mrNone; // Escape is no answer to this question
}

QPushButton *TKioskMessageDlg::Button(TMsgDlgBtn flag) const
{
    for (const auto &b : m_buttonList)
        if (b.first == flag)
            return b.second;
    return nullptr;
}

void TKioskMessageDlg::reject()
{
    if (m_escapeResult == mrNone)
        return;
    m_result = m_escapeResult;
    done(m_escapeResult);
}

void TKioskMessageDlg::showEvent(QShowEvent *event)
{
    TKioskDialog::showEvent(event);
    // Any copy of the keyboard (the station's or a plug-in's) answers to its name.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window != this && window->isVisible() && window->objectName() == QLatin1String("FrmVirtualKeyboard")) {
            m_keyboardsAside << window;
            window->hide();
        }
}

void TKioskMessageDlg::hideEvent(QHideEvent *event)
{
    TKioskDialog::hideEvent(event);
    // The list is emptied before the loop, so a further hide event brings nothing back twice. A
    // keyboard deleted in the meantime reads as null and is skipped.
    for (const QPointer<QWidget> &keyboard : std::exchange(m_keyboardsAside, {}))
        if (keyboard)
            keyboard->show();
}

MessageDlgHandler SetMessageDlgHandler(MessageDlgHandler handler)
{
    QMutexLocker lock(&g_handlerMutex);
    // The swap happens under one lock, and the old handler goes back to the caller, who can
    // reinstall it later. A MessageDlg call already under way keeps its own copy.
    MessageDlgHandler old = std::move(g_messageDlgHandler);
    g_messageDlgHandler = std::move(handler);
    return old;
}

} // namespace pelvaro
