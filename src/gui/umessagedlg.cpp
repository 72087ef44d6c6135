#include "umessagedlg.h"

#include <QApplication>
#include <QAbstractButton>
#include <QMessageBox>
#include <QMutex>
#include <cstdio>

namespace pelvaro {

namespace {
QMutex g_handlerMutex;
MessageDlgHandler g_handler;

int defaultAnswer(TMsgDlgButtons buttons)
{
    if (buttons & mbOK)
        return mrOk;
    if (buttons & mbYes)
        return mrYes;
    if (buttons & mbRetry)
        return mrRetry;
    if (buttons & mbAbort)
        return mrAbort; // an unattended station never loops on Ignore
    return mrCancel;
}

int showReal(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    QMessageBox box(QApplication::activeWindow());
    switch (type) {
    case TMsgDlgType::Warning: box.setIcon(QMessageBox::Warning); box.setWindowTitle(QStringLiteral("Warnung")); break;
    case TMsgDlgType::Error: box.setIcon(QMessageBox::Critical); box.setWindowTitle(QStringLiteral("Fehler")); break;
    case TMsgDlgType::Information: box.setIcon(QMessageBox::Information); box.setWindowTitle(QStringLiteral("Information")); break;
    case TMsgDlgType::Confirmation: box.setIcon(QMessageBox::Question); box.setWindowTitle(QStringLiteral("Bestätigen")); break;
    case TMsgDlgType::Custom: box.setWindowTitle(QApplication::applicationDisplayName()); break;
    }
    box.setText(text);
    struct Map { unsigned flag; QMessageBox::StandardButton button; const char *caption; int result; };
    static const Map map[] = {
        {mbYes, QMessageBox::Yes, "&Ja", mrYes},
        {mbNo, QMessageBox::No, "&Nein", mrNo},
        {mbOK, QMessageBox::Ok, "OK", mrOk},
        {mbCancel, QMessageBox::Cancel, "Abbrechen", mrCancel},
        {mbRetry, QMessageBox::Retry, "&Wiederholen", mrRetry},
        {mbAbort, QMessageBox::Abort, "&Abbrechen", mrAbort},
        {mbIgnore, QMessageBox::Ignore, "&Ignorieren", mrIgnore},
    };
    QMessageBox::StandardButtons std;
    for (const Map &m : map)
        if (buttons & m.flag)
            std |= m.button;
    box.setStandardButtons(std);
    for (const Map &m : map)
        if (auto *b = box.button(m.button))
            b->setText(QString::fromUtf8(m.caption));
    if (buttons & mbCancel)
        box.setEscapeButton(QMessageBox::Cancel);
    else if (buttons & mbNo)
        box.setEscapeButton(QMessageBox::No);
    const auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const Map &m : map)
        if (pressed == m.button)
            return m.result;
    return (buttons & mbCancel) ? mrCancel : (buttons & mbNo) ? mrNo : mrOk;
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
        QMutexLocker lock(&g_handlerMutex);
        handler = g_handler;
    }
    if (handler)
        return handler(text, type, buttons);
    if (qEnvironmentVariableIsSet("PELVARO_UNATTENDED") || !qobject_cast<QApplication *>(QCoreApplication::instance())) {
        std::fprintf(stderr, "MessageDlg %s: %s\n", qPrintable(MsgDlgTypeName(type)), text.toUtf8().constData());
        std::fflush(stderr);
        return defaultAnswer(buttons);
    }
    return showReal(text, type, buttons);
}

void ShowMessage(const QString &text)
{
    MessageDlg(text, TMsgDlgType::Custom, mbOK);
}

MessageDlgHandler SetMessageDlgHandler(MessageDlgHandler handler)
{
    QMutexLocker lock(&g_handlerMutex);
    MessageDlgHandler old = std::move(g_handler);
    g_handler = std::move(handler);
    return old;
}

} // namespace pelvaro
