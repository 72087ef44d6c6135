/*
 * Works the layout editor's text dialog through its own widgets and checks what it leaves in the
 * text area: the RTF, the remembered attributes and the bitmap. The shared fixture gives a test
 * its own temporary folder, records message boxes and resets the state that outlives a dialog. Its
 * Edit helper opens the dialog, runs the test's work and presses OK if asked; the result is then
 * read back with RtfCodec or drawn and measured with InkOf. Tests about screen sizes build the
 * dialog themselves on an owner window of that size. In each case the scale factor and the text
 * area are set before the dialog is shown.
 */
#include "gui/skin/uskinfonts.h"
#include "gui/skin/windowlook.h"
#include "gui/ufrmvirtualkeyboard.h"
#include "gui/ukeyboardfields.h"
#include "gui/umessagedlg.h"
#include "plugin/common/gui/layouteditor/ucomboboxcolorrepository.h"
#include "plugin/common/gui/layouteditor/ucomboboxfontrepository.h"
#include "plugin/common/gui/layouteditor/ufrmlayouteditorfonttoolbox.h"
#include "plugin/common/gui/layouteditor/uplugintextarea.h"
#include "plugin/common/model/urtfcodec.h"
#include "plugin/common/text/ulayouteditortextrenderer.h"
#include "plugin/common/text/uspellchecker.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QToolButton>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QRegularExpression>
#include <QHash>

#include <gtest/gtest.h>

#include <functional>

namespace tst_fonttoolbox {

using namespace pelvaro;

constexpr double kScale300 = 300.0 / 96.0;

// Runs the action on the next modal dialog as soon as it shows.
void OnNextModal(std::function<void(QWidget *)> action)
{
    // A modal dialog blocks the code that opens it, so the action is run from a timer that ticks
    // inside the dialog's event loop. Call this before the dialog is opened. A modal dialog that
    // is already visible is taken at the first tick.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        // The timer stops before the action runs, because the action may enter another event loop
        // in which a further tick would run it a second time. It is deleted later since this code
        // is running from its own signal.
        timer->stop();
        timer->deleteLater();
        action(w);
    });
    timer->start();
}

void Click(QWidget *dialog, const QString &name)
{
    // A missing button fails the test but returns from this function alone, so the caller goes on.
    // A disabled button ignores click() without a failure.
    auto *b = dialog->findChild<QPushButton *>(name);
    ASSERT_NE(b, nullptr) << name.toStdString();
    b->click();
}

// A text area of a 300 dpi product: 1500 x 600 print pixels.
struct TextAreaFixture
{
    // The area's rectangle is a tenth of the print size by integer division: 1500 x 600 gives 150
    // x 60, and 4361 x 260 gives 436 x 26. The model holds the full size.
    TextAreaFixture(int width = 1500, int height = 600)
    {
        model.Width = width;
        model.Height = height;
        model.Color = 0xFFFFFF;
        area = std::make_unique<TPluginTextArea>(&model, TAreaRect{0, 0, width / 10, height / 10},
                                                 TAreaRect{0, 0, 1000, 1000}, QPoint(), 0, 10);
    }
    // Declared before the area that is given its address, so it outlives the area.
    TPluginProjektPageLayoutTextArea model;
    std::unique_ptr<TPluginTextArea> area;
};

// Gives a test its own folder, message handler and starting attributes, and takes back the
// process-wide parts afterwards. The two parameterised suites below inherit all of it.
class FontToolbox : public ::testing::Test
{
protected:
    // Runs once per suite, so the derived suites call Initialize again in the same process.
    static void SetUpTestSuite() { TSkinFonts::Initialize(test::programDir() + QStringLiteral("/fonts")); }
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Points into the test's temporary folder, and is set before a toolbox exists, so that
        // settings written there disappear with the folder.
        qputenv("PELVARO_REGISTRY_FILE", m_dir.filePath(QStringLiteral("registry.ini")).toUtf8());
        // Words learnt by the spelling checker end up in the first folder; the spelling test reads
        // them back from there.
        TFrmLayoutEditorFontToolbox::SetSpellingFolders(m_dir.path(), test::programDir());
        // The last used font, colour and style live outside the dialog. Without this reset a test
        // would start with, say, the bold left by an earlier one.
        TFrmLayoutEditorFontToolbox::ResetUserTextAttributes();
        // Records the text and answers OK at once, so no message box waits for a user in the
        // middle of a test.
        SetMessageDlgHandler([this](const QString &text, TMsgDlgType, TMsgDlgButtons) {
            m_messages << text;
            return int(mrOk);
        });
    }
    void TearDown() override
    {
        // The handler holds a pointer to this fixture and must be gone before the fixture is
        // destroyed.
        SetMessageDlgHandler(nullptr);
        TComboboxColorRepository::ReleaseInstance();
        TComboboxFontRepository::ReleaseInstance();
        qunsetenv("PELVARO_REGISTRY_FILE");
    }
    // Opens the toolbox on the area, lets the test work in it, presses OK.
    void Edit(TPluginTextArea *area, const std::function<void(TFrmLayoutEditorFontToolbox &)> &work, bool ok = true)
    {
        // The dialog is shown without exec, so work runs directly in the test's flow. A failed
        // ASSERT inside work leaves only that lambda, and OK is still pressed afterwards. With ok
        // false the dialog is destroyed without a button being pressed here, which suits tests
        // that only look or that press the buttons themselves.
        TFrmLayoutEditorFontToolbox box(nullptr);
        box.SetScaleFactor(kScale300);
        box.SetTextArea(area);
        box.show();
        // Lets the pending show and layout events run, so that work meets the widgets at their
        // final sizes.
        QApplication::processEvents();
        work(box);
        if (ok)
            Click(&box, QStringLiteral("btnOk"));
    }
    QTemporaryDir m_dir;
    // Message texts in the order they were shown. A test that checks more than one stage clears
    // the list in between.
    QStringList m_messages;
};

TEST(ScaleRtfFontSizes, ControlWordsOnly)
{
    // Only the control word fs followed by a number may change. The cases hold the near misses:
    // \fswiss goes on with letters, \\fs12 is an escaped backslash followed by plain text, and a
    // bare \fs has no number to scale. The first two rows are inverses, 24 x 3.125 = 75 and 75 /
    // 3.125 = 24.
    const struct { const char *in; double factor; const char *out; } cases[] = {
        {R"({\rtf1\fs24 Hallo\par})", kScale300, R"({\rtf1\fs75 Hallo\par})"},
        {R"({\rtf1\fs75 Hallo})", 1 / kScale300, R"({\rtf1\fs24 Hallo})"},
        {R"({\fonttbl{\f0\fswiss Arial;}})", 2, R"({\fonttbl{\f0\fswiss Arial;}})"},
        {R"(\fs24 a \\fs12 b)", 2, R"(\fs48 a \\fs12 b)"},
        {R"(\fs25 x)", 0.5, R"(\fs12 x)"},  // 12.5: halves to even
        {R"(\fs27 x)", 0.5, R"(\fs14 x)"},  // 13.5
        {R"(\fs24\fs30 x)", 2, R"(\fs48\fs60 x)"},
        {R"(\'e4\fs10{\b x}\fs)", 2, R"(\'e4\fs20{\b x}\fs)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ScaleRtfFontSizes(QString::fromLatin1(c.in), c.factor), QString::fromLatin1(c.out)) << c.in;
}

TEST_F(FontToolbox, TwelvePointsAt300DpiStoredAs75AndReopenedAt12)
{
    TextAreaFixture t;
    Edit(t.area.get(), [](TFrmLayoutEditorFontToolbox &box) {
        box.findChild<QSpinBox *>(QStringLiteral("edtFontSize"))->setValue(12);
        QTest::keyClicks(box.Editor(), QStringLiteral("Hallo"));
    });
    // The stored RTF is in print scale, while TextAttributes.Size below stays at the 12 the
    // customer chose. An unscaled 24 would mean the factor was not applied.
    EXPECT_TRUE(t.area->RtfText.contains(QStringLiteral("\\fs75"))) << t.area->RtfText.toStdString();
    EXPECT_FALSE(t.area->RtfText.contains(QStringLiteral("\\fs24")));
    EXPECT_EQ(t.area->TextAttributes.Size, 12);
    EXPECT_FALSE(t.area->TextBitmap.isNull()) << "the area shows the text as printed";

    Edit(t.area.get(), [](TFrmLayoutEditorFontToolbox &box) {
        EXPECT_EQ(box.findChild<QSpinBox *>(QStringLiteral("edtFontSize"))->value(), 12);
        QTextCursor c(box.Editor()->document());
        // charFormat describes the character before the cursor, so position 2 reads the format of
        // a letter within "Hallo".
        c.setPosition(2);
        EXPECT_DOUBLE_EQ(c.charFormat().fontPointSize(), 12);
        EXPECT_EQ(box.Editor()->toPlainText(), QStringLiteral("Hallo"));
    }, false);
}

TEST_F(FontToolbox, EditorSizedLikeTheAreaOnScreen)
{
    TextAreaFixture t(1500, 600);
    Edit(t.area.get(), [](TFrmLayoutEditorFontToolbox &box) {
        EXPECT_EQ(box.Editor()->size(), QSize(480, 192)); // Floor(1500 / 3.125), Floor(600 / 3.125)
        // The fixture's model has the colour 0xFFFFFF, and the editor is expected to use it as its
        // background.
        EXPECT_EQ(box.Editor()->palette().color(QPalette::Base), QColor(Qt::white));
    }, false);
}

TEST_F(FontToolbox, SpecialCharactersReadBackByAnotherReader)
{
    if (QStandardPaths::findExecutable(QStringLiteral("unrtf")).isEmpty()) {
        GTEST_SKIP() << "unrtf is not installed";
    }
    // Braces and backslashes are RTF syntax and have to be escaped on writing. The text \fs12 is
    // the hard one: unescaped, it would be read as a font size and vanish from the text.
    const QString typed = QStringLiteral("Größe {a} \\fs12 b\\ Grüße aus Köln");
    TextAreaFixture t;
    Edit(t.area.get(), [&](TFrmLayoutEditorFontToolbox &box) { box.Editor()->insertPlainText(typed); });
    const QString file = m_dir.filePath(QStringLiteral("text.rtf"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Nothing may be lost in this conversion, so characters outside Latin-1 would have to be
    // written as RTF escapes; the typed text has none.
    f.write(t.area->RtfText.toLatin1());
    f.close();
    QProcess p;
    p.start(QStringLiteral("unrtf"), {QStringLiteral("--text"), file});
    ASSERT_TRUE(p.waitForFinished(-1));
    const QString out = QString::fromLatin1(p.readAllStandardOutput()); // the text's own code page
    // Looks for the text within the output, which leaves room for what unrtf writes around it.
    EXPECT_TRUE(out.contains(typed)) << out.toStdString();
    EXPECT_EQ(RtfCodec::PlainText(t.area->RtfText).trimmed(), typed);
}

// Text typed after a coloured text continues its colour, wherever the caret
// stands when the customer starts typing: at the end the editor opens with,
// after a tap at the end, or after the first word; the area keeps it so.
TEST_F(FontToolbox, TypedTextTakesTheColourOfTheTextBeforeIt)
{
    struct Case
    {
        const char *name;
        QTextCursor::MoveOperation move; // before typing; NoMove: where the editor put the caret
        int words;                       // moved over by WordRight (after the move)
    };
    const Case cases[] = {
        {"where the editor opens", QTextCursor::NoMove, 0},
        {"at the end", QTextCursor::End, 0},
        {"after the first word", QTextCursor::Start, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The starting RTF is made by the codec from a document with a single red run, so the
        // expected colour is known exactly.
        QTextDocument greeting;
        QTextCursor write(&greeting);
        QTextCharFormat red;
        red.setForeground(QColor(0xCC, 0, 0));
        write.insertText(QStringLiteral("Alles Gute"), red);
        TextAreaFixture t;
        t.area->SetText(RtfCodec::Write(greeting));
        Edit(t.area.get(), [&](TFrmLayoutEditorFontToolbox &box) {
            QTextEdit *editor = box.Editor();
            // For NoMove the caret is left alone, so that row tests the position the dialog itself
            // chose on opening.
            if (c.move != QTextCursor::NoMove) {
                QTextCursor caret = editor->textCursor();
                caret.movePosition(c.move);
                // From the start, one step of EndOfWord stops at position 5, right behind "Alles"
                // and before the space. The letters then go into the middle of the red run.
                for (int i = 0; i < c.words; ++i)
                    caret.movePosition(QTextCursor::EndOfWord);
                editor->setTextCursor(caret);
            }
            QTest::keyClicks(editor, QStringLiteral("XYZ"));
        });
        QTextDocument saved;
        RtfCodec::Read(t.area->RtfText, saved);
        // The place differs by row, behind "Alles" in one and at the end of the text in another,
        // so it is searched for. A result of -1 means the typed letters were not saved.
        const int at = saved.toPlainText().indexOf(QStringLiteral("XYZ"));
        ASSERT_GE(at, 0) << saved.toPlainText().toStdString();
        QTextCursor typed(&saved);
        typed.setPosition(at + 1); // the format of the character before: "X"
        EXPECT_EQ(typed.charFormat().foreground().color(), QColor(0xCC, 0, 0))
            << typed.charFormat().foreground().color().name().toStdString();
    }
}

TEST_F(FontToolbox, LastUsedAttributesStartTheNextTextUntilANewProject)
{
    // Takes whichever family was loaded first, so the test does not depend on a particular font.
    const QString family = TSkinFonts::LoadedFamilies().value(0);
    ASSERT_FALSE(family.isEmpty());
    TextAreaFixture first;
    Edit(first.area.get(), [&](TFrmLayoutEditorFontToolbox &box) {
        auto *font = box.findChild<TFontComboBox *>(QStringLiteral("cbxFont"));
        font->activated(font->findText(family));
        auto *color = box.findChild<TColorComboBox *>(QStringLiteral("cbxColor"));
        // Setting the index from code does not emit activated, which Qt keeps for a user's choice,
        // so the signal is sent by hand. Colours carry red in the lowest byte, which makes
        // 0x0000FF red.
        color->setCurrentIndex(color->Colors().indexOf(0x0000FF));
        color->activated(color->currentIndex());
        box.findChild<QPushButton *>(QStringLiteral("btnFontBold"))->click();
        QTest::keyClicks(box.Editor(), QStringLiteral("Erster"));
    });
    EXPECT_EQ(first.area->TextAttributes.Font, family);
    EXPECT_EQ(first.area->TextAttributes.Color, 0x0000FF);
    EXPECT_EQ(first.area->TextAttributes.Style, unsigned(fsBold));

    TextAreaFixture next;
    // Font, colour and bold come from the text edited before, but the size does not: it is taken
    // from this area's default, 20.
    next.area->DefaultTextSize = 20;
    Edit(next.area.get(), [&](TFrmLayoutEditorFontToolbox &box) {
        EXPECT_EQ(box.findChild<TFontComboBox *>(QStringLiteral("cbxFont"))->FontName(), family);
        EXPECT_EQ(box.findChild<TColorComboBox *>(QStringLiteral("cbxColor"))->Selected(), 0x0000FF);
        EXPECT_TRUE(box.findChild<QPushButton *>(QStringLiteral("btnFontBold"))->isChecked());
        EXPECT_EQ(box.findChild<QSpinBox *>(QStringLiteral("edtFontSize"))->value(), 20);
    }, false);

    // After the reset the area's own attributes count again. Its Size of 30 goes before the
    // DefaultTextSize of 16, and the bold of the first text is gone.
    TFrmLayoutEditorFontToolbox::ResetUserTextAttributes();
    TextAreaFixture fresh;
    fresh.area->DefaultTextSize = 16;
    fresh.area->TextAttributes.Color = 0x008000;
    fresh.area->TextAttributes.Size = 30;
    Edit(fresh.area.get(), [&](TFrmLayoutEditorFontToolbox &box) {
        EXPECT_FALSE(box.findChild<QPushButton *>(QStringLiteral("btnFontBold"))->isChecked());
        EXPECT_EQ(box.findChild<TColorComboBox *>(QStringLiteral("cbxColor"))->Selected(), 0x008000);
        EXPECT_EQ(box.findChild<QSpinBox *>(QStringLiteral("edtFontSize"))->value(), 30) << "the template's size";
    }, false);
}

TEST_F(FontToolbox, TextBelowTheVisiblePartWarnsAndIsSaved)
{
    // A height of 300 print pixels is 96 in the editor, so the twelve lines typed below would fit
    // only if each took 8 pixels or less.
    TextAreaFixture t(1500, 300);
    Edit(t.area.get(), [](TFrmLayoutEditorFontToolbox &box) {
        for (int i = 0; i < 12; ++i)
        {
            QTest::keyClicks(box.Editor(), QStringLiteral("Zeile %1").arg(i));
            QTest::keyClick(box.Editor(), Qt::Key_Return);
        }
    });
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("Ein Teil des eingegebenen Texts ist ausserhalb des sichtbaren "
                                                     "Bereichs.\r\nBitte kontrollieren Sie die Texteingabe.")});
    // The loop counts from 0 to 11, so this is the last line typed: the warning does not cut the
    // text.
    EXPECT_TRUE(RtfCodec::PlainText(t.area->RtfText).contains(QStringLiteral("Zeile 11")));

    // Cleared so that the second check sees the messages of the short text alone.
    m_messages.clear();
    TextAreaFixture small;
    Edit(small.area.get(), [](TFrmLayoutEditorFontToolbox &box) { QTest::keyClicks(box.Editor(), QStringLiteral("kurz")); });
    EXPECT_TRUE(m_messages.isEmpty());
}

// A text grown longer in the editor than the editor takes (pasted) is not
// taken on OK: the customer is told so, the editor stays open with the text
// and the area keeps its own.
TEST_F(FontToolbox, ATextLongerThanTheEditorTakesStaysInTheEditor)
{
    TextAreaFixture t;
    // Gives the area a known text first, so that the refused OK can be shown to leave it
    // untouched.
    Edit(t.area.get(), [](TFrmLayoutEditorFontToolbox &box) { QTest::keyClicks(box.Editor(), QStringLiteral("alt")); });
    const QString before = t.area->RtfText;
    Edit(t.area.get(), [this, &before, &t](TFrmLayoutEditorFontToolbox &box) {
        // "Wort " has five characters, so the repetition fills the limit exactly, provided the
        // limit is a multiple of five, and the x goes one over.
        box.Editor()->setPlainText(QStringLiteral("Wort ").repeated(TFrmLayoutEditorFontToolbox::kMaxEditedCharacters / 5)
                                   + u'x');
        Click(&box, QStringLiteral("btnOk"));
        EXPECT_EQ(m_messages, QStringList{QStringLiteral("Der Text ist zu lang.\r\nBitte kürzen Sie die Texteingabe.")});
        EXPECT_TRUE(box.isVisible());
        // An open dialog has the result 0, but so has a cancelled one; the visibility check above
        // tells the two apart.
        EXPECT_EQ(box.result(), 0);
        EXPECT_EQ(t.area->RtfText, before);
        // shortened by one, it is taken
        QTextCursor end(box.Editor()->document());
        // Removing the x leaves exactly the limit, which must be accepted: the bound is inclusive.
        end.movePosition(QTextCursor::End);
        end.deletePreviousChar();
        m_messages.clear();
        Click(&box, QStringLiteral("btnOk"));
        EXPECT_EQ(box.result(), int(QDialog::Accepted));
    }, false);
    // Equality shows that no character was cut off and that no paragraph end is counted in the
    // plain text.
    EXPECT_EQ(RtfCodec::PlainText(t.area->RtfText).size(), TFrmLayoutEditorFontToolbox::kMaxEditedCharacters);
}

// Texts just under the editor's limit that cost most to lay out: zero-width
// spaces or accents with nothing visible before them, alone and each in a
// formatting run of its own, and letters each in a run of its own. The
// editor shows each within seconds, holding the text as it is drawn: a run
// of characters that show nothing or stack keeps its first thirty, and a
// paragraph holds no more formatting runs than a drawing takes (the rest of
// it in the last run's formatting); the area keeps its text until OK.
struct TNearLimitText
{
    const char *name;
    QString piece;  // rich text of two characters
    QString shown;  // what the editor holds
    int runs;       // formatting runs of its paragraph
};

// Adds the parameter to the common fixture; setup and teardown are inherited unchanged.
class FontToolboxNearItsLimit : public FontToolbox, public testing::WithParamInterface<TNearLimitText>
{
};

// Each pair is two characters, so the text stays ten below the limit, or eleven if the limit is
// odd.
const qsizetype kPairs = TFrmLayoutEditorFontToolbox::kMaxEditedCharacters / 2 - 5;

TEST_P(FontToolboxNearItsLimit, ShownWithinSeconds)
{
    QString rtf = QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs75 ");
    for (qsizetype i = 0; i < kPairs; ++i)
        rtf += GetParam().piece;
    rtf += u'}';
    TextAreaFixture t;
    t.area->SetText(rtf);
    // What showing it spends is the limit; the wall clock only ends a hang,
    // as a machine busy with five times its cores' work stretches it.
    test::ProcessorClock spent;
    QElapsedTimer clock;
    clock.start();
    // Makes sure the text passes the length check first; otherwise the timings would describe a
    // refused text.
    ASSERT_TRUE(TFrmLayoutEditorFontToolbox::CheckTextLength(rtf));
    {
        // The inner block ends the dialog's life before the second time check, so closing and
        // destroying it count towards the 8000 ms.
        TFrmLayoutEditorFontToolbox box(nullptr);
        box.SetScaleFactor(kScale300);
        box.SetTextArea(t.area.get());
        box.show();
        QApplication::processEvents();
        EXPECT_LT(spent.elapsedMs(), 5000) << "processor time shown";
        EXPECT_EQ(box.Editor()->toPlainText(), GetParam().shown);
        int runs = 0;
        // Walks the fragments of the first paragraph. A fragment is a stretch of characters with
        // one format, so their number is the number of formatting runs.
        for (auto it = box.Editor()->document()->begin().begin(); !it.atEnd(); ++it)
            ++runs;
        EXPECT_EQ(runs, GetParam().runs);
        Click(&box, QStringLiteral("btnCancel"));
    }
    EXPECT_LT(spent.elapsedMs(), 8000) << "processor time shown and closed";
    EXPECT_LT(clock.elapsed(), 120000) << "shown and closed";
    // Showing and cancelling must not rewrite the RTF, not even into the shortened form the editor
    // holds.
    EXPECT_EQ(t.area->RtfText, rtf);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FontToolboxNearItsLimit,
    testing::Values(
        TNearLimitText{"ZeroWidthSpaces", QStringLiteral("\\u8203?\\u8203?"), QString(30, QChar(0x200b)), 1},
        TNearLimitText{"AccentsOnNothing", QStringLiteral("\\u769?\\u769?"), QString(30, QChar(0x301)), 1},
        TNearLimitText{"ZeroWidthInRunsOfOne", QStringLiteral("\\b\\u8203?\\b0\\u769?"),
                       QStringLiteral("\u200b\u0301").repeated(15), 30},
        TNearLimitText{"LettersInRunsOfOne", QStringLiteral("\\b a\\b0 b"), QStringLiteral("ab").repeated(kPairs),
                       RtfCodec::kMostRunsInAParagraph}),
    [](const testing::TestParamInfo<TNearLimitText> &info) { return std::string(info.param.name); });

// Where the letters of a print piece lie, and the colour most of them have.
struct TInk
{
    // Stays empty when nothing but background was drawn; the colour is then invalid. Callers check
    // the rectangle before they compare.
    QRect rect;
    QColor colour;
};

// Draws the RTF on white at print size and counts everything not white as ink. The rectangle grows
// with each such pixel, and the colours are counted to find the commonest.
TInk InkOf(const QString &rtf, QSize size, int vertical)
{
    TLayoutEditorTextRenderer renderer;
    renderer.BackgroundColor = Qt::white;
    renderer.VerticalAlignment = vertical;
    // A new QImage has undefined pixels, so the count relies on Execute painting the whole
    // background.
    QImage bitmap(size, QImage::Format_RGB32);
    renderer.Execute(rtf, bitmap);
    TInk ink;
    QHash<QRgb, int> colours;
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x) {
            // pixel() returns an opaque alpha in the top byte, which is masked off so that white
            // compares equal to 0xffffff.
            const QRgb p = bitmap.pixel(x, y) & 0xffffff;
            if (p == 0xffffff)
                continue;
            ink.rect |= QRect(x, y, 1, 1);
            ++colours[p];
        }
    // Smoothed edges give many in-between shades. The commonest colour is that of the letters'
    // solid parts, which lets the tests compare it exactly.
    int most = 0;
    for (auto it = colours.cbegin(); it != colours.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            ink.colour = QColor(it.key());
        }
    return ink;
}

// The shipped templates' sample texts, emptied in the text editor in each way
// a customer empties one and typed anew: what is typed keeps the font, size
// and colour the text had, in the editor, on the page and in the print piece,
// whose letters lie where those of the same words in the template's own
// style lie.
TEST_F(FontToolbox, ATextEmptiedAndTypedAnewKeepsItsStyle)
{
    // One template text with the attributes its area carries and the values the dialog and the
    // print are expected to show.
    struct Sample
    {
        const char *name;
        const char *rtf; // as the template holds it
        QSize print;     // the area in print pixels at 300 dpi
        TPluginProjektPageLayoutAreaTextAttributes attributes;
        int defaultSize;
        QString family;
        int shownSize;   // what the editor's size box shows
        QColor colour;
        int vertical;
    };
    // These differ from the card's RTF, which is upright and smaller. Text that fell back to them
    // after emptying would show 28 in the size box instead of 16.
    TPluginProjektPageLayoutAreaTextAttributes cardAttributes;
    cardAttributes.Font = QStringLiteral("Liberation Serif");
    cardAttributes.Color = 0x000080; // clMaroon
    cardAttributes.Size = 28;
    cardAttributes.Style = fsItalic;
    // The sizes shown follow from the RTF: \fs96 is 48 points in print, 48 / 3.125 = 15.36, shown
    // as 16; \fs192 is 96 points, giving 30.72, shown as 31.
    const Sample samples[] = {
        {"card inside",
         R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fnil\fcharset0 Liberation Serif;}}{\colortbl ;\red128\green0\blue0;}\viewkind4\uc1\pard\qc\cf1\f0\fs96 Herzlichen Gl\'fcckwunsch\par})",
         {1000, 1148}, cardAttributes, 28, QStringLiteral("Liberation Serif"), 16, QColor(128, 0, 0), 2},
        {"calendar cover",
         R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fnil\fcharset0 Liberation Serif;}}{\colortbl ;\red0\green0\blue0;}\viewkind4\uc1\pard\qc\cf1\f0\fs192 Mein Jahr in Bildern\par})",
         {4361, 260}, {}, 96, QStringLiteral("Liberation Serif"), 31, QColor(0, 0, 0), 2},
    };
    // Three ways to the same empty document: key by key from the end, by the on-screen keyboard,
    // and in one step over a selection.
    enum class Empty { BackSpace, StationDel, SelectionDeleted };
    const struct
    {
        const char *name;
        Empty how;
    } ways[] = {{"BackSpace", Empty::BackSpace},
                {"the keyboard's Del", Empty::StationDel},
                {"all selected and deleted", Empty::SelectionDeleted}};
    const QString typed = QStringLiteral("Alles Gute lieber Opa");
    for (const Sample &sample : samples)
        for (const auto &way : ways) {
            SCOPED_TRACE(testing::Message() << sample.name << ", emptied by " << way.name);
            TextAreaFixture t(sample.print.width(), sample.print.height());
            t.area->DefaultTextSize = sample.defaultSize;
            t.area->TextAttributes = sample.attributes;
            t.area->VerticalAlignment = static_cast<TVerticalAlignment>(sample.vertical);
            const QString rtf = QString::fromLatin1(sample.rtf);
            t.area->SetText(rtf);
            Edit(t.area.get(), [&](TFrmLayoutEditorFontToolbox &box) {
                QTextEdit *editor = box.Editor();
                // The caret has to be at the end, because two of the ways delete backwards one
                // character at a time.
                QTextCursor end = editor->textCursor();
                end.movePosition(QTextCursor::End);
                editor->setTextCursor(end);
                // characterCount includes the document's final paragraph end, which cannot be
                // deleted.
                const int length = editor->document()->characterCount() - 1;
                if (way.how == Empty::BackSpace) {
                    for (int i = 0; i < length; ++i)
                        QTest::keyClick(editor, Qt::Key_Backspace);
                } else if (way.how == Empty::StationDel) {
                    // The dialog must be active and the editor focused, so that the on-screen keys
                    // have a field to write to.
                    QApplication::setActiveWindow(&box);
                    editor->setFocus();
                    box.KeyboardFields()->Show(editor);
                    TFrmVirtualKeyboard *keyboard = box.KeyboardFields()->Keyboard();
                    ASSERT_TRUE(keyboard);
                    const QRect del = keyboard->CellRect(13, 0);
                    // Checks that the cell still carries Del, so a changed key layout fails here
                    // and not in the deletions. Pressed at the end of the text, this key has to
                    // remove the character before the caret to empty it.
                    ASSERT_EQ(TFrmVirtualKeyboard::Key(13, 0).caption, QStringLiteral("Del"));
                    for (int i = 0; i < length; ++i) {
                        QTest::mouseClick(keyboard, Qt::LeftButton, {}, del.center());
                        QApplication::processEvents();
                    }
                } else {
                    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
                    QTest::keyClick(editor, Qt::Key_Delete);
                }
                // Without an empty document the test would merely show that appended text keeps a
                // style.
                ASSERT_TRUE(editor->document()->isEmpty()) << editor->toPlainText().toStdString();
                // the customer taps into the empty field before typing
                QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
                QTest::keyClicks(editor, typed);
                QApplication::processEvents();
                EXPECT_EQ(editor->toPlainText(), typed);
                EXPECT_EQ(box.findChild<TFontComboBox *>(QStringLiteral("cbxFont"))->FontName(), sample.family);
                EXPECT_EQ(box.findChild<QSpinBox *>(QStringLiteral("edtFontSize"))->value(), sample.shownSize);
                EXPECT_EQ(SkinValues::ToQColor(box.findChild<TColorComboBox *>(QStringLiteral("cbxColor"))->Selected()),
                          sample.colour);
            });
            // What the area keeps: every letter in the text's family, size and colour.
            QTextDocument saved;
            RtfCodec::Read(t.area->RtfText, saved);
            QTextDocument before;
            // The template read by the same codec gives the reference size in print points, 48 for
            // the card and 96 for the calendar.
            RtfCodec::Read(rtf, before);
            const double points = QTextCursor(before.begin()).block().begin().fragment().charFormat().fontPointSize();
            ASSERT_EQ(saved.toPlainText(), typed);
            for (auto it = saved.begin().begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                EXPECT_EQ(f.fontFamilies().toStringList().value(0), sample.family);
                // One point of tolerance is tight enough to notice the rounded box value being
                // stored for the card: 16 x 3.125 = 50 against 48.
                EXPECT_NEAR(f.fontPointSize(), points, 1.0);
                EXPECT_EQ(f.foreground().color(), sample.colour);
            }
            // The print piece against the same words in the template's style.
            QString expectedRtf = rtf;
            // Replaces everything from the size to the paragraph end by the same size and the new
            // words. Font table, colour and centring stay as the template has them.
            expectedRtf.replace(QRegularExpression(QStringLiteral(R"(\\fs(\d+) .*\\par)")),
                                QStringLiteral("\\fs\\1 ") + typed + QStringLiteral("\\par"));
            // If the pattern did not match, the text would be unchanged and the comparison below
            // would measure the wrong words.
            ASSERT_NE(expectedRtf, rtf);
            const TInk printed = InkOf(t.area->RtfText, sample.print, sample.vertical);
            const TInk expected = InkOf(expectedRtf, sample.print, sample.vertical);
            ASSERT_FALSE(expected.rect.isEmpty());
            ASSERT_FALSE(printed.rect.isEmpty()) << "the greeting is printed";
            EXPECT_NEAR(printed.rect.height(), expected.rect.height(), 4) << "glyph height";
            // Allows two percent of the width plus four pixels: for 500 pixels that is 14. A
            // different typeface is expected to miss by more.
            EXPECT_NEAR(printed.rect.width(), expected.rect.width(), expected.rect.width() / 50 + 4) << "the font";
            EXPECT_NEAR(printed.rect.top(), expected.rect.top(), 4);
            EXPECT_EQ(printed.colour, sample.colour);
            // and the page shows it
            EXPECT_FALSE(t.area->TextBitmap.isNull());
        }
}

// The shipped templates' sample texts with one thing of their style changed in
// the text editor, the whole text chosen first as a customer does: the size,
// the font or the colour. Every letter saved carries the change and keeps the
// rest of the style, and the print piece shows it: letters as high as the
// same words in the changed style, in its font's width, in its colour.
enum class StyleChange { Size, Font, Colour };

// A text with one change made to it; name becomes part of the test's name.
struct TStyleChangeRow
{
    const char *name;
    const char *rtf; // as the template holds it
    QSize print;     // the area in print pixels at 300 dpi
    int vertical;
    StyleChange change;
};

// The colour table starts with an empty entry, so \cf1 is the first colour listed, here the dark
// red.
constexpr const char *kCardGreeting =
    R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fnil\fcharset0 Liberation Serif;}}{\colortbl ;\red128\green0\blue0;}\viewkind4\uc1\pard\qc\cf1\f0\fs96 Herzlichen Gl\'fcckwunsch\par})";
constexpr const char *kCalendarTitle =
    R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fnil\fcharset0 Liberation Serif;}}{\colortbl ;\red0\green0\blue0;}\viewkind4\uc1\pard\qc\cf1\f0\fs192 Mein Jahr in Bildern\par})";
constexpr const char *kBookTitle =
    R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fnil\fcharset0 Liberation Serif;}}{\colortbl ;\red0\green0\blue0;}\viewkind4\uc1\pard\qc\cf1\f0\fs160 Unser Fotobuch\par})";

// Three texts with three changes each. The names must be unique and made of letters, digits or
// underscores, as GoogleTest requires of generated test names.
const TStyleChangeRow kStyleChanges[] = {
    {"CardInsideSize", kCardGreeting, {1000, 1148}, 2, StyleChange::Size},
    {"CardInsideFont", kCardGreeting, {1000, 1148}, 2, StyleChange::Font},
    {"CardInsideColour", kCardGreeting, {1000, 1148}, 2, StyleChange::Colour},
    {"CalendarCoverSize", kCalendarTitle, {2080, 260}, 2, StyleChange::Size},
    {"CalendarCoverFont", kCalendarTitle, {2080, 260}, 2, StyleChange::Font},
    {"CalendarCoverColour", kCalendarTitle, {2080, 260}, 2, StyleChange::Colour},
    {"BookCoverSize", kBookTitle, {1980, 300}, 2, StyleChange::Size},
    {"BookCoverFont", kBookTitle, {1980, 300}, 2, StyleChange::Font},
    {"BookCoverColour", kBookTitle, {1980, 300}, 2, StyleChange::Colour},
};

class FontToolboxStyleChange : public FontToolbox, public testing::WithParamInterface<TStyleChangeRow>
{
};

TEST_P(FontToolboxStyleChange, EveryLetterTakesItAndThePrintShowsIt)
{
    const TStyleChangeRow &row = GetParam();
    const QString rtf = QString::fromLatin1(row.rtf);
    TextAreaFixture t(row.print.width(), row.print.height());
    t.area->VerticalAlignment = static_cast<TVerticalAlignment>(row.vertical);
    t.area->SetText(rtf);
    QTextDocument before;
    RtfCodec::Read(rtf, before);
    // The first fragment stands for the whole text, which holds because each of these templates
    // has a single style.
    const QTextCharFormat was = QTextCursor(before.begin()).block().begin().fragment().charFormat();
    const QString wasFamily = was.fontFamilies().toStringList().value(0);
    const double wasPoints = was.fontPointSize();
    const QColor wasColour = was.foreground().color();
    // what the change makes of the style
    QString family = wasFamily;
    // Family, size and colour start at the old values and the switch overwrites one of them. The
    // checks after saving thus also prove that the other two were kept.
    double points = wasPoints;
    QColor colour = wasColour;
    int shownBefore = 0;
    Edit(t.area.get(), [&](TFrmLayoutEditorFontToolbox &box) {
        QTextEdit *editor = box.Editor();
        // With the whole text selected, the change applies to the existing letters and not just to
        // what is typed next.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        auto *size = box.findChild<QSpinBox *>(QStringLiteral("edtFontSize"));
        shownBefore = size->value();
        switch (row.change) {
        case StyleChange::Size:
            // the "+" tapped five times
            for (int i = 0; i < 5; ++i)
                Click(&box, QStringLiteral("btnFontSizeUp"));
            ASSERT_EQ(size->value(), shownBefore + 5);
            // If the box shows 16, five steps make 21, and 21 x 3.125 = 65.625 print points. The
            // base is the rounded number in the box, not the exact size of the template.
            points = (shownBefore + 5) * kScale300; // the editor's sizes are laid out at 96 dpi
            break;
        case StyleChange::Font: {
            auto *fonts = box.findChild<TFontComboBox *>(QStringLiteral("cbxFont"));
            family = QStringLiteral("Liberation Sans");
            const int index = fonts->findText(family);
            ASSERT_GE(index, 0);
            fonts->setCurrentIndex(index);
            // As setCurrentIndex does not emit activated, the signal is sent by hand to act as the
            // customer's choice.
            emit fonts->activated(index);
            break;
        }
        case StyleChange::Colour: {
            auto *colours = box.findChild<TColorComboBox *>(QStringLiteral("cbxColor"));
            int index = -1;
            // The list is searched by value, so its order does not matter. Blue sits in the
            // highest byte here, whereas QColor below takes red, green and blue in turn.
            for (int i = 0; i < colours->ColorCount(); ++i)
                if (colours->ColorAt(i) == 0xFF0000) // blue
                    index = i;
            ASSERT_GE(index, 0);
            colours->setCurrentIndex(index);
            emit colours->activated(index);
            colour = QColor(0, 0, 255);
            break;
        }
        }
        QApplication::processEvents();
    });
    // Every letter saved: the change, and the rest of the style kept.
    QTextDocument saved;
    RtfCodec::Read(t.area->RtfText, saved);
    // A change of style must leave the words alone; it also makes the print comparison below one
    // of equal texts.
    ASSERT_EQ(saved.toPlainText(), before.toPlainText());
    for (auto it = saved.begin().begin(); !it.atEnd(); ++it) {
        const QTextCharFormat f = it.fragment().charFormat();
        EXPECT_EQ(f.fontFamilies().toStringList().value(0), family);
        EXPECT_NEAR(f.fontPointSize(), points, 1.0);
        EXPECT_EQ(f.foreground().color(), colour);
    }
    // The print piece against the same words written in the changed style.
    QString expectedRtf = rtf;
    // The three replacements run for every row. Those for the two unchanged properties put back
    // the same values, so no case distinction is needed.
    expectedRtf.replace(QStringLiteral("Liberation Serif"), family);
    // RTF counts half-points, so 65.625 points become 131.25 and are written as \fs131. The space
    // in the pattern ends the control word and is put back.
    expectedRtf.replace(QRegularExpression(QStringLiteral(R"(\\fs\d+ )")),
                        QStringLiteral("\\fs%1 ").arg(qRound(points * 2)));
    expectedRtf.replace(QRegularExpression(QStringLiteral(R"(\\red\d+\\green\d+\\blue\d+)")),
                        QStringLiteral("\\red%1\\green%2\\blue%3").arg(colour.red()).arg(colour.green()).arg(colour.blue()));
    const TInk printed = InkOf(t.area->RtfText, row.print, row.vertical);
    const TInk expected = InkOf(expectedRtf, row.print, row.vertical);
    // The print before the change, needed to show that the change is visible and not lost within
    // the tolerances.
    const TInk unchanged = InkOf(rtf, row.print, row.vertical);
    ASSERT_FALSE(expected.rect.isEmpty());
    ASSERT_FALSE(printed.rect.isEmpty()) << "the text is printed";
    EXPECT_NEAR(printed.rect.height(), expected.rect.height(), 4) << "glyph height";
    EXPECT_NEAR(printed.rect.width(), expected.rect.width(), expected.rect.width() / 50 + 4) << "the font";
    EXPECT_EQ(printed.colour, colour);
    // and it differs from the print before the change as the change does
    if (row.change == StyleChange::Size) {
        // The tolerance of four pixels above could hide a small change, so growth is asked for
        // separately. A new colour needs no such check, as the colours are compared exactly.
        EXPECT_GT(printed.rect.height(), unchanged.rect.height());
    }
    if (row.change == StyleChange::Font) {
        EXPECT_NE(printed.rect.width(), unchanged.rect.width());
    }
    EXPECT_FALSE(t.area->TextBitmap.isNull()) << "the page shows it";
}

INSTANTIATE_TEST_SUITE_P(ShippedTexts, FontToolboxStyleChange, testing::ValuesIn(kStyleChanges),
                         [](const testing::TestParamInfo<TStyleChangeRow> &info) { return std::string(info.param.name); });

TEST_F(FontToolbox, EmptiedTextClearsTheArea)
{
    TextAreaFixture t;
    Edit(t.area.get(), [](TFrmLayoutEditorFontToolbox &box) { QTest::keyClicks(box.Editor(), QStringLiteral("weg")); });
    // Makes sure there was a text to clear; otherwise the last check would pass on an area that
    // had been empty from the start.
    ASSERT_TRUE(t.area->HasText());
    Edit(t.area.get(), [](TFrmLayoutEditorFontToolbox &box) { box.Editor()->clear(); });
    EXPECT_FALSE(t.area->HasText());
}

TEST_F(FontToolbox, MisspeltWordsUnderlinedAndReplacedFromSuggestions)
{
    TextAreaFixture t;
    Edit(t.area.get(), [&](TFrmLayoutEditorFontToolbox &box) {
        // Without an open dictionary no word would be underlined and the rest would say nothing.
        ASSERT_TRUE(box.SpellChecker()->IsOpen());
        QTest::keyClicks(box.Editor(), QStringLiteral("Ein schoenes Fotbuch"));
        QApplication::processEvents();
        const QTextBlock block = box.Editor()->document()->firstBlock();
        QStringList underlined;
        // The marks are read from the paragraph's layout, where they are laid over the text. They
        // are not part of the characters' own formats, which is why they need not reach the saved
        // RTF.
        for (const QTextLayout::FormatRange &r : block.layout()->formats())
            if (r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
                underlined << block.text().mid(r.start, r.length);
        EXPECT_EQ(underlined, (QStringList{QStringLiteral("schoenes"), QStringLiteral("Fotbuch")}));

        // The suggestion is asked for before the word is replaced, so the test does not depend on
        // one dictionary's ranking.
        const QString expected = box.SpellChecker()->Suggest(QStringLiteral("schoenes")).value(0);
        ASSERT_FALSE(expected.isEmpty());
        // First word: OK of the editor while the spelling dialog is open is refused; then replaced.
        OnNextModal([&](QWidget *dlg) {
            Click(&box, QStringLiteral("btnOk"));
            EXPECT_TRUE(box.isVisible());
            Click(dlg, QStringLiteral("btnReplace"));
            // Second word: learnt.
            OnNextModal([&](QWidget *second) { Click(second, QStringLiteral("btnLearn")); });
        });
        box.SpellCheck();
        // The first word is replaced, whereas the second stays as typed, since it was learnt and
        // not corrected.
        EXPECT_EQ(box.Editor()->toPlainText(), QStringLiteral("Ein %1 Fotbuch").arg(expected));
        EXPECT_TRUE(box.SpellChecker()->Check(QStringLiteral("Fotbuch")));
        // Exactly one message, from the OK pressed while the spelling dialog was open.
        EXPECT_EQ(m_messages, QStringList{QStringLiteral("Schließen Sie die Rechtschreibprüfung bevor Sie fortfahren.")});
    });
    QTextDocument saved;
    RtfCodec::Read(t.area->RtfText, saved);
    // Reads the RTF written by the OK that Edit presses after the work, and goes through every run
    // of every paragraph.
    for (QTextBlock b = saved.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            EXPECT_FALSE(it.fragment().charFormat().fontUnderline()) << "the spelling marks are not saved";
    QFile learnt(m_dir.filePath(TSpellChecker::LearningDictionaryName()));
    ASSERT_TRUE(learnt.open(QIODevice::ReadOnly));
    // The learning file holds one word per line and nothing else: the replaced word was not
    // learnt.
    EXPECT_EQ(learnt.readAll(), QByteArray("Fotbuch\n"));
}

TEST_F(FontToolbox, FramedCentredAndTouchSizedAtEveryResolution)
{
    const QSize sizes[] = {{1920, 1080}, {1366, 768}, {1280, 1024}, {1024, 768}};
    for (const QSize &s : sizes) {
        QWidget owner;
        owner.setWindowFlags(Qt::FramelessWindowHint);
        owner.setGeometry(QRect(QPoint(0, 0), s));
        owner.show();
        // In the editor 4000 print pixels are 4000 / 3.125 = 1280, more than the tallest size
        // tested, 1080.
        TextAreaFixture t(4000, 4000); // larger than every screen: the editor scrolls
        TFrmLayoutEditorFontToolbox box(&owner);
        box.SetScaleFactor(kScale300);
        box.SetTextArea(t.area.get());
        box.show();
        QApplication::processEvents();
        const QRect g = box.geometry();
        EXPECT_TRUE(owner.geometry().contains(g)) << s.width() << "x" << s.height();
        // Halving whole pixel numbers can shift a centre by one. Only the horizontal position is
        // checked.
        EXPECT_LE(std::abs(g.center().x() - owner.geometry().center().x()), 1) << s.width();
        // The dialog may take nine tenths of the height, at 768 pixels 691.2, with one pixel
        // allowed for rounding.
        EXPECT_LE(g.height(), s.height() * 0.9 + 1) << s.width();
        for (QPushButton *b : box.findChildren<QPushButton *>())
            if (b->isVisible()) {
                EXPECT_GE(b->height(), 64) << s.width() << " " << b->objectName().toStdString();
            }
        // A maximum above 0 means that part of the text is out of view and can be reached by
        // scrolling.
        EXPECT_TRUE(box.findChild<QScrollArea *>(QStringLiteral("sbText"))->verticalScrollBar()->maximum() > 0);
        box.close();
    }
}

TEST_F(FontToolbox, TheKeyboardComesBelowTheDialogAndTheBoxesAreReadable)
{
    for (const QSize &s : {QSize(1920, 1080), QSize(1366, 768), QSize(1280, 1024), QSize(1024, 768)}) {
        SCOPED_TRACE(s.width());
        QWidget owner;
        owner.setWindowFlags(Qt::FramelessWindowHint);
        owner.setGeometry(QRect(QPoint(0, 0), s));
        owner.show();
        TextAreaFixture t(4000, 4000);
        TFrmLayoutEditorFontToolbox box(&owner);
        box.SetScaleFactor(kScale300);
        box.SetTextArea(t.area.get());
        box.show();
        // The dialog has to be the active window for its text to get the focus that brings up the
        // keyboard.
        QApplication::setActiveWindow(&box);
        QApplication::processEvents();
        // A second pass handles what the first one queued, before the keyboard is looked for.
        QApplication::processEvents();
        // The text has the focus: the keyboard is up, inside the screen, over
        // neither the text nor OK and Abbrechen.
        TFrmVirtualKeyboard *keyboard = box.KeyboardFields()->Keyboard();
        ASSERT_TRUE(keyboard && keyboard->isVisible());
        const QRect keys = keyboard->frameGeometry();
        EXPECT_TRUE(owner.geometry().contains(keys));
        // A child's own position is relative to its parent, so it is converted to screen
        // coordinates to be compared with the keyboard, which is a window of its own.
        const auto onScreen = [](QWidget *w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
        EXPECT_FALSE(keys.intersects(onScreen(box.findChild<QScrollArea *>(QStringLiteral("sbText")))));
        for (const char *name : {"btnOk", "btnCancel"})
            EXPECT_FALSE(keys.intersects(onScreen(box.findChild<QPushButton *>(QString::fromLatin1(name))))) << name;

        // Light boxes with dark text, rows and size keys a finger hits.
        for (QComboBox *combo : box.findChildren<QComboBox *>()) {
            EXPECT_GE(test::ContrastRatio(combo->palette().color(QPalette::ButtonText), combo->palette().color(QPalette::Button)),
                      4.5) << combo->objectName().toStdString();
            // An empty list has no row to measure; sizeHintForRow would return -1.
            if (combo->count() > 0) {
                EXPECT_GE(combo->view()->sizeHintForRow(0), 64) << combo->objectName().toStdString();
            }
        }
        auto *size = box.findChild<QSpinBox *>(QStringLiteral("edtFontSize"));
        EXPECT_GE(test::ContrastRatio(size->palette().color(QPalette::Text), size->palette().color(QPalette::Base)), 4.5);
        auto *spell = box.findChild<QToolButton *>(QStringLiteral("btnSpellCheck"));
        EXPECT_GE(test::ContrastRatio(spell->palette().color(QPalette::ButtonText), spell->palette().color(QPalette::Button)), 4.5);
        // One step up and one down have to end at the starting value, which shows that each key
        // moves the size by exactly one.
        const int before = size->value();
        Click(&box, QStringLiteral("btnFontSizeUp"));
        EXPECT_EQ(size->value(), before + 1);
        Click(&box, QStringLiteral("btnFontSizeDown"));
        EXPECT_EQ(size->value(), before);
        for (const char *name : {"btnFontSizeUp", "btnFontSizeDown"})
            EXPECT_GE(box.findChild<QPushButton *>(QString::fromLatin1(name))->width(), 64) << name;
        box.close();
        // The keyboard belongs to the dialog's keyboard helper, so it is looked at while box still
        // exists.
        EXPECT_FALSE(keyboard->isVisible());
    }
}


// The greeting card's text areas at every station resolution: the text box
// shows the text's whole width and, where the screen above the keyboard is
// too low for all of it, at least 120 pixels of its height (five lines of a
// card's greeting), and the keyboard covers none of it.
TEST_F(FontToolbox, ACardsTextIsSeenWholeAcrossAtEveryResolution)
{
    // In the editor the inner area is 320 x 367 pixels and the outer one 320 x 51, both print
    // sizes divided by 3.125 and rounded down.
    const struct
    {
        const char *what;
        int width, height; // print pixels at 300 dpi
    } areas[] = {{"inside", 1000, 1148}, {"outside", 1000, 160}};
    for (const QSize &s : {QSize(1920, 1080), QSize(1366, 768), QSize(1280, 1024), QSize(1024, 768)})
        for (const auto &a : areas) {
            SCOPED_TRACE(testing::Message() << s.width() << "x" << s.height() << " " << a.what);
            QWidget owner;
            owner.setWindowFlags(Qt::FramelessWindowHint);
            owner.setGeometry(QRect(QPoint(0, 0), s));
            owner.show();
            TextAreaFixture t(a.width, a.height);
            TFrmLayoutEditorFontToolbox box(&owner);
            box.SetScaleFactor(kScale300);
            box.SetTextArea(t.area.get());
            box.show();
            QApplication::setActiveWindow(&box);
            QApplication::processEvents();
            QApplication::processEvents();
            auto *scroll = box.findChild<QScrollArea *>(QStringLiteral("sbText"));
            QWidget *text = box.Editor();
            // Measures the viewport and not the scroll area, whose size would include the frame
            // and scroll bars that show no text.
            const QRect shown(scroll->viewport()->mapToGlobal(QPoint(0, 0)), scroll->viewport()->size());
            EXPECT_GE(shown.width(), text->width()) << "no sideways scrolling";
            // The 51 pixels of the outer area must be seen whole, while of the 367 of the inner
            // one 120 are enough.
            EXPECT_GE(shown.height(), std::min(text->height(), 120));
            EXPECT_TRUE(owner.geometry().contains(box.frameGeometry()));
            TFrmVirtualKeyboard *keyboard = box.KeyboardFields()->Keyboard();
            ASSERT_TRUE(keyboard && keyboard->isVisible());
            // Compared with the visible part of the text, since what is scrolled away may lie
            // behind the keyboard.
            EXPECT_FALSE(keyboard->frameGeometry().intersects(shown));
            for (QPushButton *b : box.findChildren<QPushButton *>())
                if (b->isVisible()) {
                    EXPECT_GE(b->height(), 64) << b->objectName().toStdString();
                }
            box.close();
        }
}

}  // namespace tst_fonttoolbox
