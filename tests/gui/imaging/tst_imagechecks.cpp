// The questions of the resolution check, and the automatic 2:3 crop of an
// order's pictures.

#include "business/catalogue_fixture.h"
#include "imagingfixture.h"
#include "support/imagingtools.h"

#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/usystemsettings.h"
#include "gui/imaging/ufrmimagecutter.h"
#include "gui/imaging/uimagesizecheckerdlg.h"
#include "gui/umessagedlg.h"
#include "system/uexception.h"

#include <QLabel>
#include <QProgressBar>
#include <gtest/gtest.h>

namespace tst_imagechecks {

using namespace pelvaro;
using namespace pelvaro::test;

// Checks the resolution questions by feeding sizes, contexts and canned answers to the size
// checker, then runs the cropping window over whole orders of real files in a scratch directory.
// No box opens on screen: a message handler stands in for the customer, records what was asked and
// returns the chosen button. The crop tests judge the outcome from the files themselves, by hashes
// taken before and after the run and by the size read back, so a picture that should stay
// untouched must stay the same byte for byte.
class ImageChecks : public ::testing::Test
{
protected:
    // The handler holds a reference to a Question local to the test body, which is gone by the
    // time this runs. Left installed, the next message box would write into dead memory.
    void TearDown() override { SetMessageDlgHandler(nullptr); }

    ImagingStation m_station;
};

// What the last box showed. The defaults, Custom and no buttons, are also what the silent row of
// the table names.
struct Question
{
    QString text;
    TMsgDlgType type = TMsgDlgType::Custom;
    TMsgDlgButtons buttons = 0;
    // Counts the boxes, since the other members keep only the last one: 0 proves silence, 1 proves
    // that nothing was asked twice.
    int asked = 0;
};

// Answers every box with the given result and remembers the last question.
void Answer(Question &q, int result)
{
    // Captures q by reference, so q has to live until another handler is installed. The loop below
    // makes a new Question for each row and calls this again before the next check.
    SetMessageDlgHandler([&q, result](const QString &text, TMsgDlgType type, TMsgDlgButtons buttons) {
        q.text = text;
        q.type = type;
        q.buttons = buttons;
        ++q.asked;
        return result;
    });
}

TArtikel Article(int width, int height)
{
    // The %s belongs to the article's name. It must reach the message unchanged, which fails if
    // the name is ever used as a format string.
    return TestArticle(width, height, QStringLiteral("Bild %s 10x15"));
}

// One row of the table: the first three numbers go into the check, answer is the button the
// handler presses, and expected is the check's return value, not the button.
struct CheckCase
{
    int width, height, context, answer;
    std::uint8_t expected;
    TMsgDlgType type;
    TMsgDlgButtons buttons;
    const char *text; // empty: no question
};

// A file name with format specifiers in it. Text built by formatting twice would swallow or
// replace them, and the comparison of the whole message would show it.
const QString kFile = QStringLiteral("/media/card/IMG_%s_%d.jpg");

TEST_F(ImageChecks, EveryQuestionWithItsButtonsAndAnswers)
{
    const TMsgDlgButtons okCancel = mbOK | mbCancel;
    const TMsgDlgButtons yesNoCancel = mbYes | mbNo | mbCancel;
    // The minimum for 10x15 is 590x886 upright. 500x800 misses both sides and is called too small;
    // 600x800 clears 590 but misses 886 and only brings the question about quality. In the too
    // small rows OK gives 1 and Cancel 2; in the quality rows Yes gives 0, No 1 and Cancel 2.
    // Context 2 offers no Cancel in either.
    const CheckCase cases[] = {
        {1000, 1500, 0, mrOk, 0, TMsgDlgType::Custom, 0, ""},
        // Too small: the minimum in the image's orientation; the article name and
        // the file name show as they are.
        {500, 800, 0, mrOk, 1, TMsgDlgType::Warning, okCancel,
         "Das Bild /media/card/IMG_%s_%d.jpg ist für das Format Bild %s 10x15 zu klein.\r\n"
         "Die Mindestgröße beträgt: 590x886 \r\nGröße Bild: 500x800 "},
        {800, 500, 1, mrCancel, 2, TMsgDlgType::Warning, okCancel,
         "Das Bild /media/card/IMG_%s_%d.jpg ist für das Format Bild %s 10x15 zu klein.\r\n"
         "Die Mindestgröße beträgt: 886x590 \r\nGröße Bild: 800x500 "},
        {500, 800, 2, mrOk, 1, TMsgDlgType::Warning, mbOK,
         "Der gewählte Ausschnitt ist für das Format Bild %s 10x15 zu klein.\r\n"
         "Die Mindestgröße beträgt: 590x886 \r\nGröße Ausschnitt: 500x800 "},
        // Quality loss.
        {600, 800, 0, mrYes, 0, TMsgDlgType::Information, yesNoCancel,
         "Die Auflösung des Bildes /media/card/IMG_%s_%d.jpg führt bei dem Format Bild %s 10x15 zu "
         "Qualitätsverlusten. Wollen Sie das Bild trotzdem bestellen?"},
        {600, 800, 0, mrNo, 1, TMsgDlgType::Information, yesNoCancel,
         "Die Auflösung des Bildes /media/card/IMG_%s_%d.jpg führt bei dem Format Bild %s 10x15 zu "
         "Qualitätsverlusten. Wollen Sie das Bild trotzdem bestellen?"},
        {800, 600, 1, mrCancel, 2, TMsgDlgType::Information, yesNoCancel,
         "Die Auflösung des Bildes /media/card/IMG_%s_%d.jpg führt bei dem Format Bild %s 10x15 zu "
         "Qualitätsverlusten. Wollen Sie das Format trotzdem ändern?"},
        {600, 800, 2, mrYes, 0, TMsgDlgType::Information, mbYes | mbNo,
         "Die Auflösung des markierten Ausschnitts führt bei dem Format Bild %s 10x15 zu Qualitätsverlusten. "
         "Wollen Sie das Bild trotzdem ausschneiden?"},
        {600, 800, 2, mrNo, 1, TMsgDlgType::Information, mbYes | mbNo,
         "Die Auflösung des markierten Ausschnitts führt bei dem Format Bild %s 10x15 zu Qualitätsverlusten. "
         "Wollen Sie das Bild trotzdem ausschneiden?"},
    };
    for (const auto &c : cases) {
        Question q;
        Answer(q, c.answer);
        EXPECT_EQ(TImageSizeCheckerDlg::Check(c.width, c.height, kFile, c.context, Article(10, 15)), c.expected)
            << c.width << "x" << c.height << " context " << c.context;
        // A row with an empty text expects no box, so there is no text, type or button set to
        // compare.
        if (*c.text == 0) {
            EXPECT_EQ(q.asked, 0);
            continue;
        }
        EXPECT_EQ(q.asked, 1);
        EXPECT_EQ(q.text, QString::fromUtf8(c.text));
        EXPECT_EQ(q.type, c.type);
        EXPECT_EQ(q.buttons, c.buttons);
    }
    // An article without a size asks nothing.
    Question q;
    // Cancel is the answer that would show: in the table it turns into 2, so a 0 below cannot come
    // from a box that was answered.
    Answer(q, mrCancel);
    EXPECT_EQ(TImageSizeCheckerDlg::Check(10, 10, kFile, 0, Article(0, 15)), 0);
    EXPECT_EQ(q.asked, 0);
}

namespace {

// Builds one picture line and hands it to the order. The defaults describe an ordinary line whose
// file is already copied; the tests override them for system lines and for the other copy states.
TAuftragPositionBild *AddLine(TAuftrag &order, const QString &dir, const QString &name, const QString &article,
                              bool system = false, std::uint8_t copy = TAuftragPositionBild::CopyCopied)
{
    auto line = std::make_unique<TAuftragPositionBild>();
    line->ArtikelNr = article;
    line->Directory = dir;
    line->Filename = name;
    line->SystemPosition = system;
    line->CopyState = copy;
    // The line is moved away here, so from now on it can be reached only through the returned
    // pointer or the order.
    return order.AddPosition(std::move(line));
}

} // namespace

// Five lines on four files. The system line's file and the one of article 111 must stay as they
// are, while the other two are cut, whether their state is copied or created.
TEST_F(ImageChecks, OrderCropChangesOnlyLinesThatMayBeResized)
{
    KatalogGuard katalog(FixtureKatalog()); // 110 may be resized, 111 may not
    ScratchDir dir;
    const QStringList names{QStringLiteral("1-system.png"), QStringLiteral("2-fixed.png"), QStringLiteral("3-a.png"),
                            QStringLiteral("4-b.jpg")};
    for (const QString &n : names)
        MakePhoto(dir.file(n), 400, 200);
    TAuftrag order;
    AddLine(order, dir.path(), names[0], QStringLiteral("110"), true, TAuftragPositionBild::CopyCreated);
    AddLine(order, dir.path(), names[1], QStringLiteral("111"));
    AddLine(order, dir.path(), names[2], QStringLiteral("110"));
    AddLine(order, dir.path(), names[3], QStringLiteral("110"), false, TAuftragPositionBild::CopyCreated);
    // A system line on a file that is cut for another line.
    AddLine(order, dir.path(), names[2], QStringLiteral("110"), true);
    // Hashes of the uncut files, in the order of names, so before[i] belongs to names[i].
    QList<QByteArray> before;
    for (const QString &n : names)
        before << Sha256(dir.file(n));
    // Gives each line the checksum of its uncut file. A line whose picture is cut without a new
    // checksum then still carries the old one and fails the comparison at the end.
    for (TAuftragPositionBild *line : order.GetBildPositionen())
        line->CalcMd5();

    TFrmImageCutter window;
    window.show();
    window.Run(order);

    EXPECT_EQ(Sha256(dir.file(names[0])), before[0]);
    EXPECT_EQ(Sha256(dir.file(names[1])), before[1]);
    EXPECT_NE(Sha256(dir.file(names[2])), before[2]);
    EXPECT_NE(Sha256(dir.file(names[3])), before[3]);
    // The height stays and the width shrinks to 3:2: 200 * 3 / 2 = 300, so 400x200 becomes
    // 300x200.
    EXPECT_EQ(IdentifySize(dir.file(names[2])), QStringLiteral("300x200"));
    EXPECT_EQ(IdentifySize(dir.file(names[3])), QStringLiteral("300x200"));
    EXPECT_EQ(window.lblFileName->text(), names[3]);
    // Five lines but four files: the bar does not count the second line on 3-a.png separately.
    EXPECT_EQ(window.pbFileCopy->maximum(), 4);
    EXPECT_EQ(window.pbFileCopy->value(), 4);
    // Every line carries the checksum of its file as it is now, so the copies
    // delivered later are proven against the cut pictures.
    for (TAuftragPositionBild *line : order.GetBildPositionen()) {
        // Has to be copied first, because CalcMd5 overwrites Checksum with the value of the file
        // on disk. The system line that shares 3-a.png is compared too, although the cut was made
        // for another line.
        const QString stored = line->Checksum;
        line->CalcMd5();
        EXPECT_EQ(stored, line->Checksum) << line->Filename.toStdString();
    }
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Bilder in 2:3 Format konvertieren"));
}

// In both orders the bad file comes first and a good one follows. The run must throw at the bad
// file and leave both files as they were.
TEST_F(ImageChecks, OrderCropStopsAtAFileOnTheMediumOrADamagedFile)
{
    KatalogGuard katalog(FixtureKatalog());
    ScratchDir dir;
    MakePhoto(dir.file(QStringLiteral("a.png")), 400, 200);
    MakePhoto(dir.file(QStringLiteral("c.png")), 400, 200);
    // The eight byte PNG signature, 14 characters of text and the literal's closing zero make 23
    // bytes. The file starts like a PNG but has no valid chunk to decode.
    dir.write(QStringLiteral("damaged.png"), QByteArray("\x89PNG\r\n\x1a\n-not-a-picture", 23));
    // Taken once for both blocks, as neither may change c.png. On its own this picture would be
    // cut, so the same hash shows that the run did not get to it.
    const QByteArray c = Sha256(dir.file(QStringLiteral("c.png")));
    {
        TAuftrag order;
        AddLine(order, dir.path(), QStringLiteral("a.png"), QStringLiteral("110"), false,
                TAuftragPositionBild::CopyOnMedium);
        AddLine(order, dir.path(), QStringLiteral("c.png"), QStringLiteral("110"));
        const QByteArray a = Sha256(dir.file(QStringLiteral("a.png")));
        TFrmImageCutter window;
        try {
            window.Run(order);
            // FAIL returns from the test body, so if no exception comes the second block does not
            // run either.
            FAIL() << "no error";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Cannot process file on media ") + dir.file(QStringLiteral("a.png")));
        }
        EXPECT_EQ(Sha256(dir.file(QStringLiteral("a.png"))), a);
        EXPECT_EQ(Sha256(dir.file(QStringLiteral("c.png"))), c);
    }
    {
        TAuftrag order;
        AddLine(order, dir.path(), QStringLiteral("damaged.png"), QStringLiteral("110"));
        AddLine(order, dir.path(), QStringLiteral("c.png"), QStringLiteral("110"));
        const QByteArray damaged = Sha256(dir.file(QStringLiteral("damaged.png")));
        TFrmImageCutter window;
        try {
            window.Run(order);
            FAIL() << "no error";
        } catch (const std::exception &e) {
            // Only the path is required, since the rest of the text depends on what the decoder
            // reports. The customer's order must still name the file that stopped it.
            EXPECT_TRUE(ExceptionMessage(e).contains(dir.file(QStringLiteral("damaged.png")))) << ExceptionMessage(e).toStdString();
        }
        EXPECT_EQ(Sha256(dir.file(QStringLiteral("damaged.png"))), damaged);
        EXPECT_EQ(Sha256(dir.file(QStringLiteral("c.png"))), c);
    }
}

}  // namespace tst_imagechecks
