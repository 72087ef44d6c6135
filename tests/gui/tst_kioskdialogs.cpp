// The station's dialogs on a touch screen without window manager: framed,
// centred, large text, buttons a finger can hit, and the German answers.
#include "gui/ufrmconfigpasswortdlg.h"
#include "gui/ufrmhelp.h"
#include "gui/ufrmstatus.h"
#include "gui/uinputquery.h"
#include "gui/umessagedlg.h"
#include "support/testsupport.h"
#include "system/uplatform.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>
#include <QTextLayout>
#include <gtest/gtest.h>
#include <memory>

namespace tst_kioskdialogs {

using namespace pelvaro;

namespace {

// What a customer would find wrong with a shown dialog; empty when nothing.
QStringList TouchFaults(QWidget *dialog, const QRect &area)
{
    // Collects every fault instead of stopping at the first, so one failed comparison prints them
    // all.
    QStringList faults;
    if (!(dialog->windowFlags() & Qt::FramelessWindowHint))
        faults << QStringLiteral("expects a window manager's frame");
    const QRect g = dialog->geometry();
    if (!area.contains(g))
        faults << QStringLiteral("leaves the screen");
    // One pixel is allowed because QRect::center() rounds to whole pixels: an area 1920 wide has
    // its centre at 959, while a dialog 801 wide placed at 560 has it at 960.
    const QPoint offCentre = g.center() - area.center();
    if (std::abs(offCentre.x()) > 1 || std::abs(offCentre.y()) > 1)
        faults << QStringLiteral("is not centred (%1,%2)").arg(offCentre.x()).arg(offCentre.y());
    for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
        if (!b->isVisible())
            continue;
        if (b->height() < 64)
            faults << QStringLiteral("button %1 is %2 px high").arg(b->text()).arg(b->height());
        // The mnemonic sign is not drawn as a character, so "&Ja" is measured as "Ja".
        const QString caption = QString(b->text()).remove(u'&');
        // Keeps 16 px of the width free for the button's edges: a button 100 px wide may carry a
        // caption of up to 84 px.
        if (QFontMetrics(b->font()).horizontalAdvance(caption) > b->width() - 16)
            faults << QStringLiteral("caption %1 does not fit").arg(caption);
        // A button's own geometry is relative to its direct parent, so its corner is mapped to the
        // dialog before comparing.
        if (!dialog->rect().contains(QRect(b->mapTo(dialog, QPoint(0, 0)), b->size())))
            faults << QStringLiteral("button %1 lies outside").arg(caption);
    }
    // QFontInfo gives the size of the font really used; QFont::pixelSize() would be -1 for a font
    // set in points.
    for (QLabel *l : dialog->findChildren<QLabel *>())
        if (l->isVisible() && !l->text().isEmpty() && QFontInfo(l->font()).pixelSize() < 18)
            faults << QStringLiteral("text %1 is %2 px").arg(l->text().left(20)).arg(QFontInfo(l->font()).pixelSize());
    return faults;
}

QRect ScreenArea()
{
    return QGuiApplication::primaryScreen()->geometry();
}

} // namespace

TEST(KioskDialogs, EveryDialogIsFramedCentredAndTouchSized)
{
    // Factories rather than finished dialogs, so each one is built only when its turn comes and is
    // gone before the next.
    struct Case { const char *name; std::function<std::unique_ptr<QWidget>()> make; QString title; };
    const QString longText = QStringLiteral("Die bisherige Auswahl wird gelöscht. ").repeated(8);
    const Case cases[] = {
        {"question", [&] { return std::make_unique<TKioskMessageDlg>(nullptr, longText, TMsgDlgType::Confirmation, mbYes | mbNo); },
         QStringLiteral("Bestätigen")},
        {"every button", [] { return std::make_unique<TKioskMessageDlg>(nullptr, QStringLiteral("Fehler beim Drucken"),
                                                                        TMsgDlgType::Error, mbAbort | mbRetry | mbIgnore); },
         QStringLiteral("Fehler")},
        {"ok", [] { return std::make_unique<TKioskMessageDlg>(nullptr, QStringLiteral("x"), TMsgDlgType::Information, mbOK); },
         QStringLiteral("Information")},
        {"password", [] { return std::make_unique<TFrmConfigPasswortDlg>(); }, QStringLiteral("Passwort")},
        {"input", [] { return std::make_unique<TKioskInputDlg>(nullptr, QStringLiteral("Gutschein"),
                                                               QStringLiteral("Bitte geben Sie den Code ein:"), QString()); },
         QStringLiteral("Gutschein")},
        {"help", [] { return std::make_unique<TFrmHelp>(); }, QStringLiteral("Hilfe")},
    };
    for (const Case &c : cases) {
        std::unique_ptr<QWidget> w = c.make();
        w->show();
        // Lets the pending show and layout events run, so that sizes and positions are final
        // before they are measured.
        QApplication::processEvents();
        EXPECT_EQ(TouchFaults(w.get(), ScreenArea()), QStringList()) << c.name;
        auto *kiosk = qobject_cast<TKioskDialog *>(w.get());
        // ASSERT rather than EXPECT, since the next line uses the pointer.
        ASSERT_NE(kiosk, nullptr) << c.name;
        EXPECT_EQ(kiosk->Title(), c.title) << c.name;
        auto *title = w->findChild<QLabel *>(QStringLiteral("lblKioskTitle"));
        ASSERT_NE(title, nullptr) << c.name;
        EXPECT_TRUE(title->isVisible()) << c.name;
        // The frame line is drawn by the dialog itself.
        const QImage shot = w->grab().toImage();
        // Column 1 at half height lies on the left frame line, well away from the corners and the
        // contents.
        EXPECT_EQ(shot.pixelColor(1, w->height() / 2), KioskLook::Colour(KioskLook::TColourRole::Line)) << c.name;
        w->close();
    }

    // The status window is no dialog but looks alike: framed, centred, large text.
    TFrmStatus status;
    status.SetTitle(QStringLiteral("Bilder werden kopiert"));
    status.SetStatusText(QStringLiteral("Bild 1 von 12"));
    status.show();
    status.SetProgress(30);
    QApplication::processEvents();
    EXPECT_EQ(TouchFaults(&status, ScreenArea()), QStringList());
    // The title may be as large as the status text but never smaller.
    EXPECT_GE(QFontInfo(status.lblTitle->font()).pixelSize(), QFontInfo(status.lblStatus->font()).pixelSize());
}

TEST(KioskDialogs, AMessageWrapsLongWordsAndPathsInsteadOfCuttingThem)
{
    // The paths and the run of 120 letters hold no spaces, the hard case for wrapping; the last
    // text is ordinary prose that needs several lines.
    const QString texts[] = {
        QStringLiteral("Die Kopie stimmt nicht mit dem Original überein: "
                       "/tmp/pelvaro-demo-media-1000/E/DCIM/100DEMO/IMG_0001.JPG -> "
                       "/home/kunde/.local/share/bin.kiosk/work/auftrag/1-IMG_0001.JPG"),
        QStringLiteral("Fehler: ") + QString(120, u'x'),
        QStringLiteral("Die bisherige Auswahl wird gelöscht. ").repeated(6),
    };
    for (const QString &text : texts) {
        TKioskMessageDlg box(nullptr, text, TMsgDlgType::Error, mbOK);
        box.show();
        QApplication::processEvents();
        QLabel *label = box.findChild<QLabel *>(QStringLiteral("lblText"));
        ASSERT_NE(label, nullptr);
        // Every line of the text lies inside the label, and the label inside the box.
        QTextLayout layout(label->text(), label->font());
        QTextOption option;
        // WordWrap breaks only at word boundaries. A run too long for the line therefore keeps its
        // full natural width and shows up in widest, instead of being split quietly here.
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal height = 0;
        qreal widest = 0;
        // createLine() returns an invalid line once the text is used up. Each line needs its width
        // set before the next is created, as that decides where the next one starts.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(label->contentsRect().width());
            widest = std::max(widest, line.naturalTextWidth());
            height += line.height();
        }
        layout.endLayout();
        // One pixel of tolerance, since the layout measures in fractions and the label in whole
        // pixels.
        EXPECT_LE(widest, label->contentsRect().width() + 1) << text.toStdString();
        EXPECT_LE(height, label->contentsRect().height() + 1) << text.toStdString();
        // The label's geometry is relative to its parent, so it is shifted by the parent's offset
        // in the box.
        EXPECT_TRUE(box.rect().contains(label->geometry().translated(label->parentWidget()->mapTo(&box, QPoint(0, 0)))))
            << text.toStdString();
    }
}

TEST(KioskDialogs, TheStatusWindowWrapsALongStatus)
{
    TFrmStatus status;
    status.SetTitle(QStringLiteral("Verzeichnisstruktur einlesen"));
    const QString path = QStringLiteral("/media/karte/DCIM/100DEMO/Urlaub an der Ostsee 2026/Tag 3 Strand und Dünen");
    status.SetStatusText(path);
    status.show();
    QApplication::processEvents();
    EXPECT_TRUE(status.lblStatus->wordWrap());
    // The height the wrapped text needs at the width the label really got; a lower label would cut
    // the last lines.
    EXPECT_LE(status.lblStatus->heightForWidth(status.lblStatus->width()), status.lblStatus->height());
    EXPECT_EQ(TouchFaults(&status, ScreenArea()), QStringList());
}

TEST(KioskDialogs, MessageBoxAnswersWithItsGermanButtons)
{
    struct Case { TMsgDlgButtons buttons; TMsgDlgBtn press; const char *caption; int result; };
    // mbCancel and mbAbort share the German word but give different results, and only the abort
    // caption carries a mnemonic.
    const Case cases[] = {
        {mbYes | mbNo, mbYes, "&Ja", mrYes},
        {mbYes | mbNo, mbNo, "&Nein", mrNo},
        {mbOK | mbCancel, mbOK, "OK", mrOk},
        {mbOK | mbCancel, mbCancel, "Abbrechen", mrCancel},
        {mbAbort | mbRetry | mbIgnore, mbRetry, "&Wiederholen", mrRetry},
        {mbAbort | mbRetry | mbIgnore, mbAbort, "&Abbrechen", mrAbort},
        {mbAbort | mbRetry | mbIgnore, mbIgnore, "&Ignorieren", mrIgnore},
    };
    for (const Case &c : cases) {
        TKioskMessageDlg box(nullptr, QStringLiteral("Frage"), TMsgDlgType::Confirmation, c.buttons);
        QPushButton *button = box.Button(c.press);
        ASSERT_NE(button, nullptr) << c.caption;
        EXPECT_EQ(button->text(), QString::fromUtf8(c.caption));
        // Queued before exec() blocks and run by its event loop. With the button as context
        // object, the click is dropped should the button be gone.
        QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
        EXPECT_EQ(box.exec(), c.result) << c.caption;
        // The stored result must agree with what exec() returned, as the Escape cases below read
        // only the stored one.
        EXPECT_EQ(box.ModalResult(), c.result) << c.caption;
    }

    // Escape answers Abbrechen, else Nein, else the only button; a question
    // with Wiederholen/Ignorieren/Abbrechen (abort) needs a real answer.
    struct EscapeCase { TMsgDlgButtons buttons; int result; };
    const EscapeCase escapes[] = {
        {mbOK | mbCancel, mrCancel}, {mbYes | mbNo, mrNo}, {mbOK, mrOk}, {mbAbort | mbRetry | mbIgnore, mrNone},
    };
    for (const EscapeCase &e : escapes) {
        TKioskMessageDlg box(nullptr, QStringLiteral("Frage"), TMsgDlgType::Warning, e.buttons);
        // Shown without exec(), because the abort/retry/ignore box stays open after Escape and a
        // modal loop would never end.
        box.show();
        QTest::keyClick(&box, Qt::Key_Escape);
        EXPECT_EQ(box.ModalResult(), e.result) << e.buttons;
        EXPECT_EQ(box.isVisible(), e.result == mrNone) << e.buttons;
    }
}

TEST(KioskDialogs, AnUnattendedStationNeverAnswersRetryWhileAnotherWayOutIsOffered)
{
    // Retry on a file that stays gone would loop for ever.
    const struct { TMsgDlgButtons buttons; int answer; } cases[] = {
        {mbOK, mrOk},
        {mbOK | mbCancel, mrOk},
        {mbYes | mbNo, mrYes},
        {mbYes | mbNo | mbCancel, mrYes},
        {mbCancel | mbRetry | mbIgnore, mrCancel},
        {mbAbort | mbRetry | mbIgnore, mrAbort},
        {mbRetry | mbCancel, mrCancel},
        {mbRetry | mbIgnore, mrIgnore},
        {mbRetry | mbNo, mrNo},
        {mbRetry, mrRetry},
        {mbIgnore, mrIgnore},
        {0, mrCancel},
    };
    // The rows give an order: OK or Yes first, then Cancel or Abort, then No or Ignore, and Retry
    // only when it stands alone. So retry with No gives mrNo, and an empty set still gives
    // mrCancel.
    for (const auto &c : cases)
        EXPECT_EQ(UnattendedAnswer(c.buttons), c.answer) << c.buttons;
    // MessageDlg itself, with nobody at the screen.
    SetMessageDlgHandler(nullptr);
    // With the handler cleared above, no scripted answer can step in; the guard holds the variable
    // until the end of the test.
    pelvaro::test::EnvGuard unattended("PELVARO_UNATTENDED", QStringLiteral("1"));
    EXPECT_EQ(MessageDlg(QStringLiteral("Die Datei x ist nicht mehr vorhanden."), TMsgDlgType::Warning,
                         mbCancel | mbRetry | mbIgnore),
              int(mrCancel));
}

TEST(KioskDialogs, OnlyTheAnswerThatGivesSomethingUpIsInTheWarningColour)
{
    // "Ja, Nein, Abbrechen" on unsaved changes: "Nein" drops them, "Abbrechen"
    // only goes back. Alone beside "OK", "Abbrechen" keeps its colour.
    struct Case { TMsgDlgButtons buttons; TMsgDlgBtn button; const char *role; };
    // The same Cancel button changes its role with its neighbours: neutral where No is offered
    // too, danger where OK is the only other button.
    const Case cases[] = {
        {mbYes | mbNo | mbCancel, mbYes, "primary"},
        {mbYes | mbNo | mbCancel, mbNo, "danger"},
        {mbYes | mbNo | mbCancel, mbCancel, "neutral"},
        {mbOK | mbCancel, mbCancel, "danger"},
    };
    for (const Case &c : cases) {
        TKioskMessageDlg box(nullptr, QStringLiteral("Frage"), TMsgDlgType::Confirmation, c.buttons);
        QPushButton *button = box.Button(c.button);
        ASSERT_NE(button, nullptr);
        // A property that was never set reads as an empty string, so a button without a role fails
        // here too.
        EXPECT_EQ(button->property("kioskRole").toString(), QLatin1String(c.role)) << button->text().toStdString();
    }
}

TEST(KioskDialogs, ScriptedAnswersStillReplaceTheBoxes)
{
    QStringList seen;
    // The handler keeps a reference to seen and must be removed before this test returns;
    // otherwise a later box would write to a dead list.
    SetMessageDlgHandler([&seen](const QString &text, TMsgDlgType type, TMsgDlgButtons) {
        seen << MsgDlgTypeName(type) + u':' + text;
        return int(mrNo);
    });
    // Setting a handler returns the one before it, which is put back below.
    InputQueryHandler oldInput = SetInputQueryHandler([](const QString &, const QString &, QString &value) {
        value = QStringLiteral("ABC-123");
        return true;
    });
    EXPECT_EQ(MessageDlg(QStringLiteral("Wirklich löschen?"), TMsgDlgType::Confirmation, mbYes | mbNo), int(mrNo));
    QString value;
    EXPECT_TRUE(InputQuery(QStringLiteral("Gutschein"), QStringLiteral("Code"), value));
    EXPECT_EQ(value, QStringLiteral("ABC-123"));
    SetMessageDlgHandler(nullptr);
    SetInputQueryHandler(oldInput);
    // Exactly one entry: the input query must not have gone through the message handler as well.
    EXPECT_EQ(seen, QStringList{QStringLiteral("confirmation:Wirklich löschen?")});

    // The real input box hands back what was typed, and nothing on Abbrechen.
    TKioskInputDlg box(nullptr, QStringLiteral("Gutschein"), QStringLiteral("Code"), QStringLiteral("alt"));
    // These boxes are only built and inspected, never run, so the preset text and the captions
    // must be in place after construction.
    EXPECT_EQ(box.edtValue->text(), QStringLiteral("alt"));
    EXPECT_EQ(box.btnOk->text(), QStringLiteral("OK"));
    EXPECT_EQ(box.btnCancel->text(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(box.edtValue->echoMode(), QLineEdit::Normal);

    // The station password box is that box with the entry masked.
    TFrmConfigPasswortDlg password;
    EXPECT_EQ(password.edtValue->echoMode(), QLineEdit::Password);
    // Unlike the input box above, which starts with the text it is given, this one must come up
    // empty.
    EXPECT_TRUE(password.edtValue->text().isEmpty());
    EXPECT_EQ(password.btnOk->text(), QStringLiteral("OK"));
    EXPECT_EQ(password.btnCancel->text(), QStringLiteral("Abbrechen"));
}

TEST(KioskDialogs, HelpWindowClosesWithItsLabelledButton)
{
    test::ScratchDir dir;
    dir.write(QStringLiteral("bin/hilfe/default.htm"), "<html><body><h1>Hilfe</h1></body></html>");
    dir.write(QStringLiteral("bin/pelvaro"), "x");
    // Moves the program's path into the scratch folder, where the hilfe folder with its start page
    // lies beside the program file.
    Platform::SetProgramFilePathOverride(dir.file(QStringLiteral("bin/pelvaro")));
    // A destructor rather than a call at the end, because a failed ASSERT leaves the test early.
    // Declared before help, it puts the path back only after the window is gone.
    struct Restore { ~Restore() { Platform::SetProgramFilePathOverride(QString()); } } restore;
    TFrmHelp help;
    ASSERT_NE(help.tbCancel, nullptr);
    EXPECT_EQ(help.tbCancel->text(), QStringLiteral("Schließen"));
    // ShowHelp blocks until the window is closed, so the checks on the open window and the click
    // run from its event loop.
    QTimer::singleShot(0, &help, [&help] {
        EXPECT_TRUE(help.isVisible());
        EXPECT_GE(help.tbCancel->height(), 64);
        QTest::mouseClick(help.tbCancel, Qt::LeftButton);
    });
    // The close button counts as cancelling, and the window must be hidden by the time the call
    // returns.
    EXPECT_EQ(help.ShowHelp(THelpContext::hcIndex), int(mrCancel));
    EXPECT_FALSE(help.isVisible());
}

}  // namespace tst_kioskdialogs
