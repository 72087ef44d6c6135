// The error box a plug-in's run shows, as the customer meets it: what kind of
// window it is, its title, texts and buttons, what the window-look rules find
// wrong with it on the screen; then a tap on its "OK" ends it.
#pragma once

#include "gui/skin/windowlook.h"
#include "plugin/wizardcustomer.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace pelvaro::test {

// True on one of the station's four screens, where the look rules apply.
inline bool OnAStationScreen()
{
    const QSize size = QGuiApplication::primaryScreen()->size();
    return QList<QSize>{{1920, 1080}, {1366, 768}, {1280, 1024}, {1024, 768}}.contains(size);
}

// Watches from construction for the first modal window; everything read is
// copied (the plug-in's texts go with its library).
struct ErrorBoxWatch
{
    QString kind; // "kiosk" for a kiosk dialog, else the window's class
    QString title, text;
    QStringList faults, captions;
    int attempts = 0;
    bool forced = false; // the tap did not end the box, the watch closed it
    QTimer poll;

    explicit ErrorBoxWatch(const QString &dumpName)
    {
        QObject::connect(&poll, &QTimer::timeout, [this, dumpName] {
            QWidget *box = QApplication::activeModalWidget();
            if (!box || !box->isVisible())
                return;
            QCoreApplication::processEvents();
            if (++attempts > 1) {
                forced = true;
                box->close();
                return;
            }
            kind = box->inherits("pelvaro::TKioskDialog") ? QStringLiteral("kiosk")
                                                          : QString::fromLatin1(box->metaObject()->className());
            if (auto *band = box->findChild<QLabel *>(QStringLiteral("lblKioskTitle")))
                title = Kept(band->text());
            for (const QLabel *label : box->findChildren<QLabel *>())
                if (label->isVisible())
                    text += Kept(label->text()) + u'\n';
            TWindowLookRules rules;
            rules.screen = QGuiApplication::primaryScreen()->geometry();
            for (const QString &fault : WindowLookFaults(box, rules))
                faults << Kept(fault);
            QPushButton *ok = nullptr;
            for (QPushButton *button : box->findChildren<QPushButton *>())
                if (button->isVisible()) {
                    captions << Kept(button->text());
                    if (button->text().remove(u'&') == QLatin1String("OK"))
                        ok = button;
                }
            DumpWindow(box, dumpName);
            if (ok)
                QTest::mouseClick(ok, Qt::LeftButton);
        });
        poll.start(50);
    }
};

} // namespace pelvaro::test
