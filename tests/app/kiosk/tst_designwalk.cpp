// Each design product of the demo station ordered by taps alone, as a
// customer does at the touch screen: the product's button in the cart runs the
// plug-in, whose windows are walked by one table of touches per product (skin
// buttons pressed by name, widgets and list rows tapped, pictures and pages
// tapped, keys of the on-screen keyboard); the product's line then stands in
// the cart at its price, the order is finished by upload and its print files
// reach the test lab. The plug-in's windows belong to its own copy of the
// screens: they are reached through Qt's classes and the controls' names only.

#include "touchstation.h"

#include "app/kiosk/gui/ufraauftraguebersichtkiosk.h"
#include "app/kiosk/gui/ufraauftragwarenkorbkiosk.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "gui/skin/skindriver.h"
#include "gui/skin/ukiosklook.h"
#include "gui/ukioskdialog.h"
#include "plugin/hostscreens.h"
#include "support/numberboxcheck.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSet>
#include <QAbstractSpinBox>
#include <QAbstractScrollArea>
#include <QPointer>
#include <QComboBox>
#include <QDialog>
#include <QDirIterator>
#include <QFileInfo>
#include <QImageReader>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <ostream>

namespace tst_designwalk {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// What one touch of the walk does. Each waits until its window, page and
// target show, then acts once; checks wait until they hold.
enum class TTouch {
    Press,         // the skin control `target` of the page
    Tap,           // the widget `target` at its centre
    TapRow,        // the row of view `target` whose text holds `text` (a drop-down's list when `target` is one)
    DoubleTapTile, // the tile number `text` of list `target` (below 0: from its end)
    TapPicture,    // the picture number `text` of the step's picture browser
    TapPage,       // the page shown at fractions `text` ("x y") of its width and height
    DoubleTapPage,
    Type,          // the keys `text` (captions, space between) on the on-screen keyboard
    HasText,       // check: widget `target` holds `text`
    ShowsPhoto,    // check: the page strip's tile number `text` shows a card picture
    // the calendar's rows
    TapStrip,      // the page strip's tile number `text`, tapped on its picture
    Remember,      // the page shown now is remembered
    Changed,       // check: the page shown differs from the one remembered
    Shows,         // check: the skin control `target` shows whole, nothing over it (as Press checks; it may be disabled)
    ShowsRows,     // check: list `target` shows `text` ("tiles n" or "rows n", "tiles =n": exactly) whole
    Swipe,         // a finger on the first entry of list `target` swipes up: the list
                   // scrolls when it has more to show, and nothing is chosen or dragged
    // what a finger finds on the screen
    Uncovered,     // check: the window shows whole on the screen, no keyboard over it
    Free,          // check: a finger could tap the widget `target` now (nothing tapped)
    HoldUpArrow,   // the number box `target`'s "+" pressed and held a second before the lift
    SteppedOnce,   // check: that box draws a number one more than before the press, no keyboard up
};

struct TStep
{
    TTouch touch;
    const char *window; // a window's object name
    const char *page;   // a shown child of it (nullptr: the window itself)
    const char *target = nullptr;
    const char *text = nullptr;
};

constexpr const char *kWizard = "FrmPluginWizard";
constexpr const char *kText = "FrmLayoutEditorFontToolbox";
constexpr const char *kDisc = "frmMorvenaWizard";
constexpr const char *kCategory = "FraKategorieAuswahl";
constexpr const char *kDesign = "FraPluginKonfiguration";
constexpr const char *kOverview = "FraUebersicht";

// The card's pictures are of one colour (40, 90, 140).
bool ShowsCardPicture(const QImage &image)
{
    int hits = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            hits += std::abs(qRed(c) - 40) < 25 && std::abs(qGreen(c) - 90) < 25 && std::abs(qBlue(c) - 140) < 25;
        }
    return hits >= 20;
}

// The design step's overview and finish: the price shown, then "Fertig".
const std::vector<TStep> kFinish = {
    {TTouch::HasText, kWizard, kOverview, "edtAnzahl", "1"},
    {TTouch::Press, kWizard, kOverview, "btnNext"},
};

struct TProduct
{
    const char *name;
    const char *button;            // in the cart
    std::vector<TStep> steps;      // in the plug-in's windows
    const char *article;           // of the product's (first) line
    double price;                  // of that line
    int lines;                     // the product's lines in the order (0: not counted)
    const char *open = nullptr;    // why the walk does not reach its end yet
    int openWidth = 0;             // on the screen of that width only (0: on every screen)
    int pictures = 3;              // on the card (more than a list shows at once: it scrolls)
    bool boxesShown = false;       // the plug-in's message boxes come on the screen to be tapped
    // A print piece of this size that must hold the text typed, in the
    // template's size and colour (empty: none checked).
    QSize textPiece{};
    QColor textColour{};
    std::pair<int, int> textHeight{}; // the letters' height there, least and most
    // A print piece of this size (a picture's frame) must be among the files
    // the lab received: a picture grown past its frame makes a larger one.
    QSize picturePiece{};
};

std::vector<TStep> Then(std::vector<TStep> steps, const std::vector<TStep> &more)
{
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

const TProduct kProducts[] = {
    {"Kalender", "btnKalender",
     Then({{TTouch::Press, kWizard, kCategory, "btnProduktKategoriewandkalender"},
           {TTouch::Press, kWizard, kCategory, "btnProduktKategorieAuswahl"},
           // The cover: its title emptied and typed anew on the keyboard, a
           // picture tapped into its picture.
           {TTouch::DoubleTapPage, kWizard, kDesign, nullptr, "0.5 0.865"},
           {TTouch::Type, kText, nullptr, nullptr,
            "Del Del Del Del Del Del Del Del Del Del Del Del Del Del Del Del Del Del Del Del"},
           {TTouch::Type, kText, nullptr, nullptr, "Shift o m a"},
           {TTouch::HasText, kText, nullptr, "reText", "Oma"},
           {TTouch::Tap, kText, nullptr, "btnOk"},
           {TTouch::TapPicture, kWizard, kDesign, nullptr, "0"},
           {TTouch::TapPage, kWizard, kDesign, nullptr, "0.5 0.45"},
           {TTouch::ShowsPhoto, kWizard, kDesign, nullptr, "0"},
           // January: the list's last layout, a picture tapped into it.
           {TTouch::Press, kWizard, kDesign, "btnPageNext"},
           {TTouch::Press, kWizard, kDesign, "btnTabLayout"},
           {TTouch::DoubleTapTile, kWizard, kDesign, "FraLayoutLst", "-1"},
           {TTouch::TapPicture, kWizard, kDesign, nullptr, "0"},
           {TTouch::TapPage, kWizard, kDesign, nullptr, "0.3 0.33"},
           {TTouch::ShowsPhoto, kWizard, kDesign, nullptr, "1"},
           {TTouch::Press, kWizard, kDesign, "btnNext"}},
          kFinish),
     "310", 19.95, 28, nullptr, 0, 3, false, QSize(2080, 260), QColor(0, 0, 0), {75, 100}},
    {"Fotobuch36", "btnFotobuch",
     Then({{TTouch::Press, kWizard, kCategory, "btnProduktKategoriefotobuch"},
           {TTouch::TapRow, kWizard, kCategory, "grdProdukte", "36 Seiten"},
           {TTouch::Press, kWizard, kCategory, "btnProduktKategorieAuswahl"},
           // The cover's front picture.
           {TTouch::TapPicture, kWizard, kDesign, nullptr, "0"},
           {TTouch::TapPage, kWizard, kDesign, nullptr, "0.75 0.47"},
           {TTouch::ShowsPhoto, kWizard, kDesign, nullptr, "0"},
           {TTouch::Press, kWizard, kDesign, "btnNext"},
           // The inner pages: a picture on the second spread's left page, a page
           // inserted (the book keeps its 36 pages: the last, empty one goes).
           {TTouch::Press, kWizard, kDesign, "btnPageNext"},
           {TTouch::TapPicture, kWizard, kDesign, nullptr, "0"},
           {TTouch::TapPage, kWizard, kDesign, nullptr, "0.25 0.5"},
           {TTouch::ShowsPhoto, kWizard, kDesign, nullptr, "1"},
           {TTouch::Press, kWizard, kDesign, "btnPageAddRight"},
           {TTouch::Press, kWizard, kDesign, "btnNext"}},
          kFinish),
     // 24.95 with 24 pages, 0.99 for each two pages more.
     "300", 30.89, 0},
    {"Grusskarte", "btnKarvel",
     Then({{TTouch::Press, kWizard, kCategory, "btnProduktKategorieklappkarte"},
           {TTouch::Press, kWizard, kCategory, "btnProduktKategorieAuswahl"},
           // The inside: the sample greeting emptied on the keyboard's "Del"
           // and a greeting typed anew in its place.
           {TTouch::Press, kWizard, kDesign, "btnPageNext"},
           {TTouch::DoubleTapPage, kWizard, kDesign, nullptr, "0.75 0.5"},
           {TTouch::Type, kText, nullptr, nullptr,
            "Del Del Del Del Del Del Del Del Del Del Del Del Del Del Del Del Del Del Del Del Del Del"},
           {TTouch::Type, kText, nullptr, nullptr, "Shift o m a"},
           {TTouch::HasText, kText, nullptr, "reText", "Oma"},
           {TTouch::Tap, kText, nullptr, "btnOk"},
           {TTouch::Press, kWizard, kDesign, "btnNext"}},
          kFinish),
     "320", 1.49, 2, nullptr, 0, 3, false, QSize(1000, 1148), QColor(128, 0, 0), {38, 60}},
    {"Sammelbestellung", "btnMorvena",
     {{TTouch::TapRow, kDisc, nullptr, "lvwDirectoryBrowser", "DCIM"},
      {TTouch::TapRow, kDisc, nullptr, "lvwDirectoryBrowser", "100DEMO"},
      {TTouch::TapPicture, kDisc, nullptr, "lvwFileBrowser", "0"},
      {TTouch::TapPicture, kDisc, nullptr, "lvwFileBrowser", "2"},
      {TTouch::TapRow, kDisc, nullptr, "cbxFormat", "10x15"},
      {TTouch::TapRow, kDisc, nullptr, "cbxOberflaeche", "Glanz"},
      {TTouch::Tap, kDisc, nullptr, "txtAnzahl"},
      {TTouch::Type, kDisc, nullptr, nullptr, "Del 2 Enter"},
      {TTouch::HasText, kDisc, nullptr, "txtAnzahl", "2"},
      {TTouch::Tap, kDisc, nullptr, "btnAuftragPositionSave"},
      {TTouch::Tap, kDisc, nullptr, "edtName"},
      {TTouch::Type, kDisc, nullptr, nullptr, "Shift o m a"},
      {TTouch::HasText, kDisc, nullptr, "edtName", "Oma"},
      {TTouch::Tap, kDisc, nullptr, "btnApply"},
      {TTouch::Tap, "frmAuftragsprotokoll", nullptr, "btnSchliessen"}},
     // The order's line and the two pictures, each once.
     "330", 2.50, 3},
    // The calendar filled by the autofill from the cover: the dialog whole on
    // the screen, its page count and "Starten" within a finger's reach.
    {"KalenderAutofill", "btnKalender",
     Then({{TTouch::Press, kWizard, kCategory, "btnProduktKategoriewandkalender"},
           {TTouch::Press, kWizard, kCategory, "btnProduktKategorieAuswahl"},
           {TTouch::Press, kWizard, kDesign, "btnAutofill"},
           {TTouch::Tap, "frmPluginAutofillDlg", nullptr, "btnParametersExtendedToggle"},
           {TTouch::Tap, "frmPluginAutofillDlg", nullptr, "btnParametersExtendedToggle"},
           {TTouch::TapRow, "frmPluginAutofillDlg", nullptr, "cbxPages", "13"},
           {TTouch::Tap, "frmPluginAutofillDlg", nullptr, "btnLayoutStarten"},
           {TTouch::ShowsPhoto, kWizard, kDesign, nullptr, "2"},
           {TTouch::Press, kWizard, kDesign, "btnNext"}},
          kFinish),
     "310", 19.95, 0},
};

struct TDesignWalk
{
    const TProduct *product;
    int width, height;
};

void PrintTo(const TDesignWalk &walk, std::ostream *os)
{
    *os << walk.product->name << " at " << walk.width << "x" << walk.height;
}

std::string Name(const ::testing::TestParamInfo<TDesignWalk> &info)
{
    return std::string(info.param.product->name) + "At" + std::to_string(info.param.width) + "x"
        + std::to_string(info.param.height);
}

// The customer in the plug-in's windows: every 30 ms the next touch of the
// table is tried. A touch of a window or page just come up waits until the
// page takes presses; a touch that finds nothing to do for a minute ends the walk
// ("stuck at"), the plug-in's windows closed.
class TTouchCustomer
{
public:
    TTouchCustomer(const std::vector<TStep> &steps, QSize screen) : m_steps(steps), m_screen(screen)
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] { Poll(); });
        m_poll.start(30);
        m_since.start();
    }
    ~TTouchCustomer() { m_poll.stop(); }

    bool Done() const { return m_next >= m_steps.size(); }
    QString failure;
    // Told of each touch just before it is made.
    std::function<void(const TStep &)> OnTouch;

private:
    void Poll()
    {
        if (Done() || !failure.isEmpty() || m_busy)
            return;
        const TStep &step = m_steps[m_next];
        QString why;
        QWidget *window = hostscreens::VisibleTop(step.window);
        QWidget *page = window && step.page ? window->findChild<QWidget *>(QLatin1String(step.page)) : window;
        if (StillHandled())
            why = QStringLiteral("the station still handles touch %1").arg(m_handled.back().step);
        else if (!window)
            why = QStringLiteral("no window ") + QLatin1String(step.window);
        else if (!page || !page->isVisible())
            why = QStringLiteral("no page ") + QLatin1String(step.page);
        else if (page != m_lastPage) {
            // A page just come up ignores presses for a moment.
            m_lastPage = page;
            m_since.restart();
            return;
        } else if (m_since.elapsed() < 400 || (m_touched.isValid() && m_touched.elapsed() < m_gap))
            return;
        else
            why = Touch(step, window, page);
        if (why.isEmpty()) {
            ++m_next;
            m_waited.restart();
            return;
        }
        if (!m_waited.isValid())
            m_waited.start();
        if (m_waited.elapsed() < 60000)
            return;
        failure = QStringLiteral("stuck at touch %1 (%2 %3 %4): %5")
                      .arg(m_next)
                      .arg(QLatin1String(step.page ? step.page : step.window), QLatin1String(step.target),
                           QLatin1String(step.text), why)
                  + QStringLiteral(" [") + m_trace.join(u"; ") + u']';
        if (qEnvironmentVariableIsSet("DESIGNWALK_SHOT") && window)
            window->grab().save(qEnvironmentVariable("DESIGNWALK_SHOT"));
        if (qEnvironmentVariableIsSet("DESIGNWALK_DUMP") && window) {
            std::function<void(QWidget *, int)> dump = [&](QWidget *w, int depth) {
                QString extra;
                if (auto *b = qobject_cast<QComboBox *>(w))
                    extra = u' ' + b->currentText();
                if (auto *l = qobject_cast<QLineEdit *>(w))
                    extra = u' ' + l->text();
                if (auto *v = qobject_cast<QAbstractItemView *>(w); v && v->model()) {
                    extra = QStringLiteral(" rows=%1 selected=%2").arg(v->model()->rowCount()).arg(v->selectionModel() ? v->selectionModel()->selectedIndexes().size() : -1);
                    for (int r = 0; r < v->model()->rowCount() && r < 5; ++r)
                        extra += u' ' + v->model()->index(r, 0).data().toString();
                }
                fprintf(stderr, "%s%s %s %s%s\n", QString(depth * 2, u' ').toUtf8().constData(), w->metaObject()->className(),
                        qPrintable(w->objectName()), w->isVisible() ? "shown" : "hidden", qPrintable(extra));
                for (QObject *c : w->children())
                    if (auto *cw = qobject_cast<QWidget *>(c); cw && cw->isVisible())
                        dump(cw, depth + 1);
            };
            dump(page ? page : window, 0);
        }
        m_poll.stop();
        // Closing the windows asks nobody: a row that taps the plug-in's own
        // boxes would wait here on the question whether to keep the design.
        qputenv("PELVARO_UNATTENDED", "1");
        // A dialog of the plug-in left open would hold the walk in its loop.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible())
                dialog->reject();
        for (const char *name : {kText, "frmAuftragsprotokoll", kDisc, kWizard})
            if (QWidget *w = hostscreens::VisibleTop(name))
                w->close();
    }

    // Empty when the touch was made (or the check holds), else why not yet.
    QString Touch(const TStep &step, QWidget *window, QWidget *page)
    {
        const QString target = QLatin1String(step.target);
        const QString text = QString::fromUtf8(step.text);
        switch (step.touch) {
        case TTouch::Press:
        case TTouch::Shows: {
            TSkinDriver driver(page);
            // what shows need not take a press yet ("Einfügen" before a page is copied)
            if (const QString why = driver.WhyNotPressable(target);
                !why.isEmpty() && !(step.touch == TTouch::Shows && why == target + QStringLiteral(" is disabled")))
                return why;
            if (const QString why = CoveredByWidget(driver, page, target); !why.isEmpty())
                return why;
            if (step.touch == TTouch::Press)
                Later([page, target] { TSkinDriver(page).Press(target); }, 400);
            return {};
        }
        case TTouch::ShowsRows:
            return ShowsRows(page, target, text);
        case TTouch::Swipe:
            return Swipe(page, target);
        case TTouch::Tap: {
            auto *w = window->findChild<QWidget *>(target);
            if (const QString why = Tappable(w, target); !why.isEmpty())
                return why;
            Later([w] { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); });
            return {};
        }
        case TTouch::TapRow:
            return TapRow(window, target, text);
        case TTouch::DoubleTapTile:
            return DoubleTapTile(page, target, text);
        case TTouch::TapPicture: {
            QWidget *browser = page->findChild<QWidget *>(target.isEmpty() ? QStringLiteral("lstFiles") : target);
            QListView *view = nullptr;
            if (browser)
                for (QListView *v : browser->findChildren<QListView *>())
                    if (v->isVisible())
                        view = v;
            if (!view || !view->model())
                return QStringLiteral("no picture browser shows");
            const QModelIndex index = view->model()->index(text.toInt(), 0);
            const QRect cell = view->visualRect(index);
            if (!index.isValid() || !view->viewport()->rect().contains(cell.center()))
                return QStringLiteral("picture %1 is not on screen (%2 pictures)").arg(text).arg(view->model()->rowCount());
            Later([view, cell] { QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center()); });
            return {};
        }
        case TTouch::TapPage:
        case TTouch::DoubleTapPage: {
            QWidget *box = nullptr;
            const QPoint at = OnPage(page, text, box);
            if (!box)
                return QStringLiteral("no page on the canvas");
            m_trace << QStringLiteral("page %1 at %2,%3 of %4").arg(text).arg(at.x()).arg(at.y()).arg(Text(m_pageRect));
            if (step.touch == TTouch::TapPage)
                Later([box, at] { QTest::mouseClick(box, Qt::LeftButton, {}, at); });
            else
                Later([box, at] { QTest::mouseDClick(box, Qt::LeftButton, {}, at); });
            return {};
        }
        case TTouch::Type: {
            QWidget *keyboard = hostscreens::VisibleTop("FrmVirtualKeyboard");
            if (!keyboard)
                return QStringLiteral("no on-screen keyboard shows");
            const QRect keys = keyboard->frameGeometry();
            if (!QRect(QPoint(0, 0), m_screen).contains(keys))
                return QStringLiteral("the keyboard stands off the screen");
            // The part of the field on screen (a text scrolls inside its frame).
            if (QWidget *focus = QApplication::focusWidget(); focus) {
                const QRect field = focus->visibleRegion().boundingRect().translated(focus->mapToGlobal(QPoint(0, 0)));
                if (keys.intersects(field))
                    return QStringLiteral("the keyboard (%1) covers the field %2 it types into (%3)")
                        .arg(Text(keys), focus->objectName(), Text(field));
            }
            const ::testing::AssertionResult typed = TypeOnKeyboard(*keyboard, text.split(u' '));
            return typed ? QString() : QString::fromStdString(typed.message());
        }
        case TTouch::HasText: {
            auto *w = window->findChild<QWidget *>(target);
            QString has;
            if (auto *line = qobject_cast<QLineEdit *>(w))
                has = line->text();
            else if (auto *edit = qobject_cast<QTextEdit *>(w))
                has = edit->toPlainText();
            return has.contains(text) ? QString() : QStringLiteral("%1 holds \"%2\"").arg(target, has);
        }
        case TTouch::Uncovered: {
            const QRect r = Global(window);
            if (!QRect(QPoint(0, 0), m_screen).contains(r))
                return QStringLiteral("%1 is cut off (%2)").arg(window->objectName(), Text(r));
            if (const QWidget *keys = hostscreens::VisibleTop("FrmVirtualKeyboard"); keys && keys->frameGeometry().intersects(r))
                return QStringLiteral("%1 (%2) lies under the on-screen keyboard (%3)")
                    .arg(window->objectName(), Text(r), Text(keys->frameGeometry()));
            return {};
        }
        case TTouch::Free:
            return Tappable(window->findChild<QWidget *>(target), target);
        case TTouch::HoldUpArrow: {
            QAbstractSpinBox *box = nullptr;
            for (auto *b : window->findChildren<QAbstractSpinBox *>(target))
                if (b->isVisible())
                    box = b;
            if (const QString why = Tappable(box, target); !why.isEmpty())
                return why;
            const QRect up = TTouchControls::SpinBoxArrow(box, true);
            if (up.height() < KioskLook::ForScreen(m_screen).minTouch || up.width() < KioskLook::ForScreen(m_screen).minTouch)
                return QStringLiteral("the + of %1 is %2 px, below a finger").arg(target, Text(up));
            m_spinBox = box;
            m_spinValue = box->text();
            // The customer sees the number before the tap.
            if (QString why; pelvaro::test::DrawnNumber(box, {m_spinValue}, &why).isEmpty())
                return QStringLiteral("%1 does not show its %2: %3").arg(target, m_spinValue, why);
            // A finger resting a second on a loaded machine.
            Later([box, at = up.center()] {
                QTest::mousePress(box, Qt::LeftButton, {}, at);
                QTimer::singleShot(1000, box, [box, at] { QTest::mouseRelease(box, Qt::LeftButton, {}, at); });
            }, 1300);
            return {};
        }
        case TTouch::SteppedOnce: {
            if (!m_spinBox)
                return QStringLiteral("no number box was pressed");
            // Read from what the box draws: one more, whole, and no keyboard
            // came up for the tap on the arrow.
            const int before = m_spinValue.toInt();
            const QString expected = QString::number(before + 1);
            QString why;
            const QString drawn = pelvaro::test::DrawnNumber(
                m_spinBox, {expected, m_spinValue, QString::number(before + 2)}, &why);
            if (drawn != expected)
                return QStringLiteral("%1 shows %2 after one tap on + from %3 (it holds %4)%5")
                    .arg(m_spinBox->objectName(), drawn.isEmpty() ? QStringLiteral("no number") : drawn, m_spinValue,
                         m_spinBox->text(), why.isEmpty() ? QString() : QStringLiteral(": ") + why);
            if (const QWidget *keys = hostscreens::VisibleTop("FrmVirtualKeyboard"))
                return QStringLiteral("a tap on the + of %1 brought the keyboard (%2)")
                    .arg(m_spinBox->objectName(), Text(keys->frameGeometry()));
            return {};
        }
        case TTouch::TapStrip: {
            const std::vector<QWidget *> tiles = TWizardCustomer::stripTiles(page);
            const int index = text.toInt();
            if (index < 0 || index >= int(tiles.size()))
                return QStringLiteral("the strip shows no tile %1 (%2 tiles)").arg(text).arg(tiles.size());
            QWidget *picture = tiles[std::size_t(index)]->findChild<QLabel *>();
            QWidget *hit = picture ? picture : tiles[std::size_t(index)];
            QWidget *strip = page->findChild<QWidget *>(QStringLiteral("FraPageLst"));
            if (const QString why = Tappable(strip, QStringLiteral("FraPageLst")); !why.isEmpty())
                return why;
            if (!hit->isVisible() || !Global(strip).contains(Global(hit).center()))
                return QStringLiteral("the strip's tile %1 is not on screen").arg(text);
            Later([hit] { QTest::mouseClick(hit, Qt::LeftButton, {}, hit->rect().center()); });
            return {};
        }
        case TTouch::Remember:
            m_remembered = PageShot(page);
            return m_remembered.isNull() ? QStringLiteral("no page on the canvas") : QString();
        case TTouch::Changed:
            return PageShot(page) != m_remembered ? QString() : QStringLiteral("the page shown did not change");
        case TTouch::ShowsPhoto: {
            const QList<QImage> tiles = hostscreens::StripPictures(page);
            const int index = text.toInt();
            return index < tiles.size() && ShowsCardPicture(tiles[index].convertToFormat(QImage::Format_RGB32))
                       ? QString()
                       : QStringLiteral("strip tile %1 of %2 shows no picture of the card").arg(text).arg(tiles.size());
        }
        }
        return QStringLiteral("unknown touch");
    }

    // A touch runs from the event loop: what it opens may run modally while
    // the walk goes on.
    // The next touch comes gap ms later at the earliest: after a press that
    // may bring up a screen, when that screen takes presses.
    void Later(std::function<void()> touch, int gap = 150)
    {
        m_busy = true;
        m_gap = gap;
        QTimer::singleShot(0, [this, touch = std::move(touch), step = m_steps[m_next], index = m_next] {
            m_busy = false;
            m_touched.restart();
            if (OnTouch)
                OnTouch(step);
            m_handled.push_back({index, QApplication::activeModalWidget()});
            touch();
            m_handled.pop_back();
            // The customer goes on from what the touch brought.
            m_touched.restart();
        });
    }

    // Whether the station is still inside the handling of a touch and takes
    // no customer's input meanwhile. The walk's timer also fires in the event
    // loops a handler turns while it works (the busy look waiting for its
    // paint), where the station keeps a real finger's presses queued; a
    // touch made there would reach the screen in the middle of the last one.
    // A dialog or menu the touch opened takes the customer's input.
    bool StillHandled() const
    {
        return !m_handled.empty() && !QApplication::activePopupWidget()
               && QApplication::activeModalWidget() == m_handled.back().modal;
    }

    static QString Text(const QRect &r) { return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }
    QRect Global(const QWidget *w) const { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

    // Empty when a finger can tap the widget: shown, enabled, whole on the
    // screen and in its window, at least a finger high.
    QString Tappable(const QWidget *w, const QString &name) const
    {
        if (!w || !w->isVisible())
            return name + QStringLiteral(" does not show");
        if (!w->isEnabled())
            return name + QStringLiteral(" is disabled");
        const QRect r = Global(w);
        if (!QRect(QPoint(0, 0), m_screen).contains(r) || !Global(w->window()).contains(r))
            return QStringLiteral("%1 is cut off (%2,%3 %4x%5)").arg(name).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        if (r.height() < KioskLook::ForScreen(m_screen).minTouch)
            return QStringLiteral("%1 is %2 px high, below a finger").arg(name).arg(r.height());
        if (const QWidget *keys = hostscreens::VisibleTop("FrmVirtualKeyboard"); keys && keys->frameGeometry().intersects(r))
            return name + QStringLiteral(" lies under the on-screen keyboard");
        return {};
    }

    QString TapRow(QWidget *window, const QString &target, const QString &text)
    {
        QWidget *w = window->findChild<QWidget *>(target);
        if (auto *box = qobject_cast<QComboBox *>(w)) {
            // The drop-down opened by a tap, its row tapped.
            QAbstractItemView *list = box->view();
            if (!list->isVisible()) {
                if (const QString why = Tappable(box, target); !why.isEmpty())
                    return why;
                // A drop-down takes no release in its first moment.
                Later([box] { QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center()); },
                      QApplication::doubleClickInterval() + 100);
                return QStringLiteral("the list of %1 opens").arg(target);
            }
            const int row = box->findText(text, Qt::MatchContains);
            if (row < 0)
                return QStringLiteral("%1 offers no %2").arg(target, text);
            const QRect cell = list->visualRect(list->model()->index(row, box->modelColumn()));
            if (!list->viewport()->rect().contains(cell.center()))
                return QStringLiteral("%1 of %2 is not on screen").arg(text, target);
            Later([list, cell] { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center()); });
            return {};
        }
        auto *view = qobject_cast<QAbstractItemView *>(w);
        if (!view || !view->isVisible() || !view->model())
            return target + QStringLiteral(" does not show");
        QModelIndex found;
        const std::function<void(const QModelIndex &)> search = [&](const QModelIndex &parent) {
            for (int r = 0; r < view->model()->rowCount(parent) && !found.isValid(); ++r)
                for (int c = 0; c < view->model()->columnCount(parent) && !found.isValid(); ++c) {
                    const QModelIndex i = view->model()->index(r, c, parent);
                    if (i.data().toString().contains(text))
                        found = i;
                    else if (c == 0)
                        search(i);
                }
        };
        search(QModelIndex());
        if (!found.isValid())
            return QStringLiteral("%1 lists no %2").arg(target, text);
        const QRect cell = view->visualRect(found);
        if (!view->viewport()->rect().contains(cell.center()))
            return QStringLiteral("%1 of %2 is not on screen").arg(text, target);
        Later([view, cell] { QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center()); });
        return {};
    }

    // Empty when no widget of the page (a box, a list, a button) lies over the
    // skin control: the paint box is beneath them all.
    static QString CoveredByWidget(const TSkinDriver &driver, QWidget *page, const QString &name)
    {
        QWidget *box = driver.PaintBoxWidget();
        QRect rect;
        if (!box || !QMetaObject::invokeMethod(box, "ControlRect", Qt::DirectConnection, Q_RETURN_ARG(QRect, rect),
                                               Q_ARG(QString, name)))
            return QStringLiteral("no paint box shows %1").arg(name);
        const QRect control(box->mapToGlobal(rect.topLeft()), rect.size());
        for (QWidget *w : page->findChildren<QWidget *>()) {
            if (!w->isVisible() || w->isWindow() || w == box || w->isAncestorOf(box) || box->isAncestorOf(w))
                continue;
            // what of the widget shows (a list's content scrolls inside its view)
            const QRect shown = w->visibleRegion().boundingRect();
            const QRect over(w->mapToGlobal(shown.topLeft()), shown.size());
            if (!shown.isEmpty() && over.intersects(control))
                return QStringLiteral("%1 (%2) lies under %3 (%4)").arg(name, Text(control), w->objectName(), Text(over));
        }
        return {};
    }

    // The entries of a list whole in its view: a choice list's tiles or the
    // picture browser's cells.
    static std::vector<QRect> WholeEntries(QWidget *page, const QString &target, QAbstractScrollArea *&view)
    {
        std::vector<QRect> entries;
        view = nullptr;
        QWidget *list = page->findChild<QWidget *>(target);
        if (!list || !list->isVisible())
            return entries;
        if (auto *files = [&]() -> QListView * {
                for (QListView *v : list->findChildren<QListView *>())
                    if (v->isVisible())
                        return v;
                return nullptr;
            }()) {
            view = files;
            for (int r = 0; files->model() && r < files->model()->rowCount(); ++r) {
                const QRect cell = files->visualRect(files->model()->index(r, 0));
                if (files->viewport()->rect().contains(cell))
                    entries.push_back(cell);
            }
            return entries;
        }
        view = list->findChild<QAbstractScrollArea *>();
        if (!view)
            return entries;
        const QRect shown(view->viewport()->mapToGlobal(QPoint(0, 0)), view->viewport()->size());
        for (QWidget *tile : list->findChildren<QWidget *>())
            if (QByteArray(tile->metaObject()->className()).endsWith("TFraImagePreview") && tile->isVisible()) {
                const QRect at(tile->mapToGlobal(QPoint(0, 0)), tile->size());
                if (shown.contains(at))
                    entries.push_back(QRect(view->viewport()->mapFromGlobal(at.topLeft()), at.size()));
            }
        return entries;
    }

    // "tiles n": n entries whole in view; "rows n": n rows of them.
    static QString ShowsRows(QWidget *page, const QString &target, const QString &text)
    {
        QAbstractScrollArea *view = nullptr;
        const std::vector<QRect> entries = WholeEntries(page, target, view);
        if (!view)
            return target + QStringLiteral(" does not show");
        QSet<int> rows;
        for (const QRect &e : entries)
            rows.insert(e.top());
        const QStringList want = text.split(u' ');
        const int shown = want.value(0) == u"rows" ? int(rows.size()) : int(entries.size());
        // "=n": exactly that many, else at least
        const bool exactly = want.value(1).startsWith(u'=');
        const int wanted = exactly ? want.value(1).mid(1).toInt() : want.value(1).toInt();
        if (shown < wanted || (exactly && shown != wanted))
            return QStringLiteral("%1 shows %2 %3 whole (%4 entries in %5 rows, view %6x%7)")
                .arg(target)
                .arg(shown)
                .arg(want.value(0))
                .arg(entries.size())
                .arg(rows.size())
                .arg(view->viewport()->width())
                .arg(view->viewport()->height());
        return {};
    }

    // Presses the list's first whole entry and slides up by half the view in
    // steps, then lifts: a list with more to show follows the finger; no entry is
    // chosen, none dragged out.
    QString Swipe(QWidget *page, const QString &target)
    {
        QAbstractScrollArea *view = nullptr;
        const std::vector<QRect> entries = WholeEntries(page, target, view);
        if (!view || entries.empty())
            return target + QStringLiteral(" shows no entry to swipe on");
        QWidget *viewport = view->viewport();
        const auto chosen = [page, target, view]() {
            QStringList marks;
            if (auto *files = qobject_cast<QListView *>(view)) {
                for (const QModelIndex &i : files->selectionModel()->selectedIndexes())
                    marks << QString::number(i.row());
                return marks;
            }
            for (QWidget *tile : page->findChild<QWidget *>(target)->findChildren<QWidget *>())
                if (QByteArray(tile->metaObject()->className()).endsWith("TFraImagePreview"))
                    marks << tile->palette().color(QPalette::Window).name();
            return marks;
        };
        const QStringList before = chosen();
        const int scrolled = view->verticalScrollBar()->value();
        const bool more = view->verticalScrollBar()->maximum() > scrolled;
        const QPoint from = entries.front().center();
        QWidget *under = viewport->childAt(from) ? viewport->childAt(from) : viewport;
        const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            QWidget *receiver = under;
            const QPoint local = receiver->mapFrom(viewport, at);
            QMouseEvent event(type, QPointF(local), QPointF(receiver->mapToGlobal(local)),
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(receiver, &event);
            QApplication::processEvents();
        };
        const int rise = std::max(40, viewport->height() / 2);
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int i = 1; i <= 6; ++i)
            send(QEvent::MouseMove, from - QPoint(0, rise * i / 6), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, from - QPoint(0, rise), Qt::NoButton);
        QElapsedTimer settled;
        settled.start();
        while (settled.elapsed() < 1500)
            QApplication::processEvents();
        if (QApplication::overrideCursor())
            return target + QStringLiteral(": the swipe dragged an entry out");
        if (chosen() != before)
            return target + QStringLiteral(": the swipe chose an entry");
        if (more && view->verticalScrollBar()->value() <= scrolled)
            return QStringLiteral("%1 did not follow the finger (at %2 of %3)")
                .arg(target)
                .arg(view->verticalScrollBar()->value())
                .arg(view->verticalScrollBar()->maximum());
        return {};
    }

    // The tile number `text` of the list (counted from its end when below 0).
    QString DoubleTapTile(QWidget *page, const QString &target, const QString &text)
    {
        QWidget *list = page->findChild<QWidget *>(target);
        if (!list || !list->isVisible())
            return target + QStringLiteral(" does not show");
        std::vector<QWidget *> tiles;
        for (QWidget *tile : list->findChildren<QWidget *>())
            if (QByteArray(tile->metaObject()->className()).endsWith("TFraImagePreview") && tile->isVisible())
                tiles.push_back(tile);
        std::sort(tiles.begin(), tiles.end(), [](QWidget *a, QWidget *b) {
            return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
        });
        const int n = text.toInt() < 0 ? int(tiles.size()) + text.toInt() : text.toInt();
        if (n < 0 || n >= int(tiles.size()))
            return QStringLiteral("%1 shows no tile %2 (%3 tiles)").arg(target, text).arg(tiles.size());
        QWidget *tile = tiles[std::size_t(n)];
        QWidget *picture = tile->findChild<QLabel *>();
        QWidget *hit = picture ? picture : tile;
        if (!Global(list).contains(Global(hit).center())) {
            // A tile out of view is brought in as the customer swipes the list.
            for (QWidget *w = tile->parentWidget(); w && w != list->parentWidget(); w = w->parentWidget())
                if (auto *area = qobject_cast<QScrollArea *>(w)) {
                    area->ensureWidgetVisible(tile, 0, 0);
                    break;
                }
            return QStringLiteral("the tile %1 of %2 is not on screen").arg(text, target);
        }
        Later([hit] { QTest::mouseDClick(hit, Qt::LeftButton, {}, hit->rect().center()); });
        return {};
    }

    // The point at fractions "x y" of the page the canvas shows, in its paint
    // box: the page is what stands out of the canvas's backdrop.
    QPoint OnPage(QWidget *design, const QString &fractions, QWidget *&box)
    {
        const QRect page = hostscreens::ShownPage(design, box);
        if (!box)
            return {};
        m_pageRect = page;
        const QStringList f = fractions.split(u' ');
        return page.topLeft()
            + QPoint(qRound(page.width() * f.value(0).toDouble()), qRound(page.height() * f.value(1).toDouble()));
    }

    // What the design step's canvas shows.
    static QImage PageShot(QWidget *design)
    {
        QWidget *panel = design->findChild<QWidget *>(QStringLiteral("pnlLayoutEditor"));
        QWidget *box = design->findChild<QWidget *>(QStringLiteral("pbxSkinGui"));
        if (!panel || !box)
            return {};
        return box->grab(QRect(box->mapFromGlobal(panel->mapToGlobal(QPoint(0, 0))), panel->size())).toImage();
    }

    const std::vector<TStep> &m_steps;
    QSize m_screen;
    QImage m_remembered; // the page shown at the last Remember
    QPointer<QAbstractSpinBox> m_spinBox; // pressed by the last HoldUpArrow
    QString m_spinValue;                  // its number before
    QTimer m_poll;
    std::size_t m_next = 0;
    QPointer<QWidget> m_lastPage;
    QElapsedTimer m_since;
    QElapsedTimer m_waited;
    QElapsedTimer m_touched;
    int m_gap = 0;
    QStringList m_trace; // where the page was tapped
    QRect m_pageRect;
    bool m_busy = false;
    struct THandled
    {
        std::size_t step;
        QPointer<QWidget> modal; // the modal window when the touch was made
    };
    std::vector<THandled> m_handled; // touches whose handling runs, innermost last
};

class DesignWalk : public TouchStationTest, public ::testing::WithParamInterface<TDesignWalk>
{
};

TEST_P(DesignWalk, ACustomerDesignsAndOrdersTheProductByTapsAlone)
{
    const TDesignWalk walk = GetParam();
    const TProduct &product = *walk.product;
    if (QGuiApplication::primaryScreen()->size() != QSize(walk.width, walk.height)) {
        GTEST_SKIP() << "runs on the offscreen screen of its size (ctest -L DesignWalk, ...At"
                     << walk.width << "x" << walk.height << ")";
    }
    if (product.open && (product.openWidth == 0 || product.openWidth == walk.width)) {
        GTEST_SKIP() << product.open;
    }
    TFrmMain &main = startStation(walk.width, walk.height);
    TKioskUserSettings &user = TKioskApplicationSettings::Instance().GetUserSettings();
    user.Transportmedia = TUserSettings::tmInternet;
    user.UploadDirect = true;
    user.UploadQueue = false;

    // More pictures on the card than a list shows at once.
    for (int i = 4; i <= product.pictures; ++i)
        m_dir->write(QStringLiteral("medium/DCIM/100DEMO/IMG_%1.JPG").arg(i, 4, 10, QChar(u'0')), CameraJpeg(900, 600));

    // The cart of the card.
    ASSERT_TRUE(tap(QStringLiteral("btnTarrmek")));
    ASSERT_TRUE(tap(QStringLiteral("btnDrive1")));
    ASSERT_EQ(shown().toStdString(), "FraAuftragWarenkorb");

    // The product's button runs the plug-in; the customer walks its windows.
    m_shift += 1000;
    {
        // The plug-in's own message boxes answer themselves unless the row taps them.
        const std::optional<QByteArray> unattended =
            product.boxesShown ? std::optional(qgetenv("PELVARO_UNATTENDED")) : std::nullopt;
        if (unattended)
            qunsetenv("PELVARO_UNATTENDED");
        TTouchCustomer customer(product.steps, QSize(walk.width, walk.height));
        ASSERT_TRUE(tap(QLatin1String(product.button)));
        if (unattended)
            qputenv("PELVARO_UNATTENDED", *unattended);
        EXPECT_EQ(customer.failure.toStdString(), "");
        EXPECT_TRUE(customer.Done());
    }
    settle();
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(u'|').toStdString();

    // The product's line at its price.
    ASSERT_EQ(shown().toStdString(), "FraAuftragWarenkorb");
    const std::vector<TAuftragPositionBild *> lines = main.Auftrag()->GetBildPositionen();
    ASSERT_FALSE(lines.empty()) << m_messages.join(u'|').toStdString();
    EXPECT_EQ(lines.front()->ArtikelNr, QLatin1String(product.article));
    EXPECT_EQ(qRound64(lines.front()->Preis * 100), qRound64(product.price * 100));
    if (product.lines > 0) {
        EXPECT_EQ(int(lines.size()), product.lines);
    }

    // Finished by upload: the overview, the name on the keyboard, on.
    QStringList received;
    finishByUpload(received);
    if (HasFatalFailure())
        return;

    // Every print file of the product's lines reached the lab whole, and the
    // order was finished there.
    for (const TAuftragPositionBild *line : lines)
        EXPECT_TRUE(received.contains(line->Filename)) << line->Filename.toStdString() << " not among "
                                                       << received.join(u' ').toStdString();
    EXPECT_EQ(OrderRequests(*m_lab, QStringLiteral("finish")), 1);

    // The text typed reached the lab as the page showed it: letters of the
    // template's size (laid out at 96 dpi in the area's print pixels: the
    // card's 48 point greeting has capitals some 44 pixels high, the
    // calendar's 96 point title some 88; the fault left a line of 1) in its
    // colour.
    if (product.textPiece.isValid()) {
        QStringList sizes;
        bool found = false;
        QDirIterator it(m_lab->ftpRoot(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (!received.contains(QFileInfo(file).fileName()))
                continue;
            const QImage piece(file);
            sizes << QStringLiteral("%1x%2").arg(piece.width()).arg(piece.height());
            if (piece.size() != product.textPiece)
                continue;
            found = true;
            QRect ink;
            qint64 red = 0, green = 0, blue = 0, count = 0;
            for (int y = 0; y < piece.height(); ++y)
                for (int x = 0; x < piece.width(); ++x) {
                    const QColor c = piece.pixelColor(x, y);
                    if (std::max({c.red(), c.green(), c.blue()}) >= 200)
                        continue;
                    ink |= QRect(x, y, 1, 1);
                    red += c.red(), green += c.green(), blue += c.blue(), ++count;
                }
            EXPECT_TRUE(ink.height() >= product.textHeight.first && ink.height() <= product.textHeight.second)
                << "the text's letters in " << file.toStdString() << ": " << ink.width() << "x" << ink.height();
            if (count > 0) {
                const QColor average(int(red / count), int(green / count), int(blue / count));
                EXPECT_LE(std::abs(average.red() - product.textColour.red()) + std::abs(average.green() - product.textColour.green())
                              + std::abs(average.blue() - product.textColour.blue()),
                          90)
                    << "the text's colour " << average.name().toStdString();
            }
        }
        EXPECT_TRUE(found) << "no print piece of the text's size among " << sizes.join(u' ').toStdString();
    }
    if (product.picturePiece.isValid()) {
        QStringList sizes;
        bool found = false;
        QDirIterator it(m_lab->ftpRoot(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (!received.contains(QFileInfo(file).fileName()))
                continue;
            const QSize size = QImageReader(file).size();
            sizes << QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
            found = found || (std::abs(size.width() - product.picturePiece.width()) <= 2
                              && std::abs(size.height() - product.picturePiece.height()) <= 2);
        }
        EXPECT_TRUE(found) << "no picture piece of its frame's size among " << sizes.join(u' ').toStdString();
    }
}

std::vector<TDesignWalk> Walks()
{
    std::vector<TDesignWalk> walks;
    for (const TProduct &product : kProducts)
        for (const QSize screen : {QSize(1920, 1080), QSize(1024, 768)})
            walks.push_back({&product, screen.width(), screen.height()});
    return walks;
}

INSTANTIATE_TEST_SUITE_P(EveryProduct, DesignWalk, ::testing::ValuesIn(Walks()), Name);

// A walk of one screen size (on the offscreen screen of that size only) that
// starts in the card's cart.
class CartDesignWalk : public TouchStationTest, public ::testing::WithParamInterface<QSize>
{
protected:
    void SetUp() override
    {
        TouchStationTest::SetUp();
        const QSize screen = GetParam();
        if (QGuiApplication::primaryScreen()->size() != screen) {
            GTEST_SKIP() << "runs on the offscreen screen of its size (ctest -L DesignWalk, ...At"
                         << screen.width() << "x" << screen.height() << ")";
        }
        startStation(screen.width(), screen.height());
        ASSERT_TRUE(tap(QStringLiteral("btnTarrmek")));
        ASSERT_TRUE(tap(QStringLiteral("btnDrive1")));
        ASSERT_EQ(shown().toStdString(), "FraAuftragWarenkorb");
    }
};

std::string ScreenName(const ::testing::TestParamInfo<QSize> &info)
{
    return "At" + std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
}

// "Text eingeben" on the greeting card, typed into as the customer does: the
// text box shows the card's text whole across and at least five lines of it,
// whole on the screen and clear of the on-screen keyboard.
class CardTextBoxDesignWalk : public CartDesignWalk
{
};

TEST_P(CardTextBoxDesignWalk, TheTextBoxFits)
{
    const QSize screen = GetParam();

    // Each time the text box shows with the keyboard up: what of it is seen.
    QStringList wrong;
    int looked = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget *box = hostscreens::VisibleTop(kText);
        QWidget *keys = hostscreens::VisibleTop("FrmVirtualKeyboard");
        auto *scroll = box ? box->findChild<QAbstractScrollArea *>(QStringLiteral("sbText")) : nullptr;
        auto *text = box ? box->findChild<QTextEdit *>(QStringLiteral("reText")) : nullptr;
        if (!scroll || !text || !keys || !scroll->isVisible())
            return;
        ++looked;
        const QRect seen(scroll->viewport()->mapToGlobal(QPoint(0, 0)), scroll->viewport()->size());
        const QString at = QStringLiteral("box %1x%2 for text %3x%4")
                               .arg(seen.width()).arg(seen.height()).arg(text->width()).arg(text->height());
        if (seen.width() < text->width() || seen.height() < std::min(text->height(), 120))
            wrong << QStringLiteral("too small: ") + at;
        if (!QRect(QPoint(0, 0), screen).contains(seen))
            wrong << QStringLiteral("off the screen: ") + at;
        if (keys->frameGeometry().intersects(seen))
            wrong << QStringLiteral("under the keyboard: ") + at;
    });
    watch.start(50);
    m_shift += 1000;
    {
        const std::vector<TStep> steps = Then(
            {{TTouch::Press, kWizard, kCategory, "btnProduktKategorieklappkarte"},
             {TTouch::Press, kWizard, kCategory, "btnProduktKategorieAuswahl"},
             {TTouch::DoubleTapPage, kWizard, kDesign, nullptr, "0.25 0.865"}, // the outside's line
             {TTouch::Type, kText, nullptr, nullptr, "Shift o m a"},
             {TTouch::HasText, kText, nullptr, "reText", "Oma"},
             {TTouch::Tap, kText, nullptr, "btnOk"},
             {TTouch::Press, kWizard, kDesign, "btnPageNext"},
             {TTouch::DoubleTapPage, kWizard, kDesign, nullptr, "0.75 0.5"}, // the inside's greeting
             {TTouch::Type, kText, nullptr, nullptr, "Shift o m a"},
             {TTouch::HasText, kText, nullptr, "reText", "Oma"},
             {TTouch::Tap, kText, nullptr, "btnOk"},
             {TTouch::Press, kWizard, kDesign, "btnNext"}},
            kFinish);
        TTouchCustomer customer(steps, screen);
        ASSERT_TRUE(tap(QStringLiteral("btnKarvel")));
        EXPECT_EQ(customer.failure.toStdString(), "");
        EXPECT_TRUE(customer.Done());
    }
    watch.stop();
    settle();
    EXPECT_GT(looked, 0) << "the text box was seen";
    wrong.removeDuplicates();
    EXPECT_EQ(wrong.join(u'|').toStdString(), "");
    ASSERT_EQ(shown().toStdString(), "FraAuftragWarenkorb");
}

INSTANTIATE_TEST_SUITE_P(Card, CardTextBoxDesignWalk, ::testing::Values(QSize(1920, 1080), QSize(1024, 768)),
                         ScreenName);

// --- waits shown ----------------------------------------------------------------

// "Weiter" from the design step to the overview, and "Nein" to the question
// whether to keep the design when the customer leaves the calendar: the busy
// look comes on the screen within seconds of the tap and is still there while
// the work goes on (made slow here, as a loaded machine makes it: the overview
// coming up and the wizard going each take a second and a half more).
class BusyLookDesignWalk : public CartDesignWalk
{
};

TEST_P(BusyLookDesignWalk, TheScreenShowsTheStationWorksWhileItWorks)
{
    const QSize screen = GetParam();

    struct TWait
    {
        QString tap;
        qint64 tappedAt = -1;
        qint64 paintedAt = -1;   // the busy look's first paint after the tap
        bool shownInWork = false; // still on the screen while the work went on
        bool workDone = false;
    };
    struct TWatch : QObject
    {
        QElapsedTimer clock;
        std::vector<TWait> waits;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (waits.empty() || waits.back().workDone)
                return false;
            TWait &wait = waits.back();
            if (e->type() == QEvent::Paint && o->objectName() == QStringLiteral("FrmBusyLook") && wait.paintedAt < 0)
                wait.paintedAt = clock.elapsed();
            const bool overview = wait.tap == QStringLiteral("btnNext") && e->type() == QEvent::Show
                                  && o->objectName() == QStringLiteral("FraUebersicht");
            const bool leaving = wait.tap == QStringLiteral("btnNo") && e->type() == QEvent::Hide
                                 && o->objectName() == QLatin1String(kWizard);
            if (overview || leaving) {
                QTest::qSleep(1500);
                wait.shownInWork = hostscreens::VisibleTop("FrmBusyLook") != nullptr;
                wait.workDone = true;
            }
            return false;
        }
    } watch;
    watch.clock.start();
    qApp->installEventFilter(&watch);
    const std::vector<TStep> steps = {
        {TTouch::Press, kWizard, kCategory, "btnProduktKategoriewandkalender"},
        {TTouch::Press, kWizard, kCategory, "btnProduktKategorieAuswahl"},
        {TTouch::TapPicture, kWizard, kDesign, nullptr, "0"},
        {TTouch::TapPage, kWizard, kDesign, nullptr, "0.5 0.45"},
        {TTouch::ShowsPhoto, kWizard, kDesign, nullptr, "0"},
        {TTouch::Press, kWizard, kDesign, "btnNext"},
        {TTouch::HasText, kWizard, kOverview, "edtAnzahl", "1"},
        {TTouch::Press, kWizard, kOverview, "btnPrevious"},
        {TTouch::Press, kWizard, kDesign, "btnCancel"},
        {TTouch::Tap, "KioskMessageDlg", nullptr, "btnYes"}, // leave the calendar
        {TTouch::Tap, "KioskMessageDlg", nullptr, "btnNo"},  // without keeping the design
    };
    m_shift += 1000;
    {
        // The plug-in's questions come on the screen to be answered.
        const QByteArray unattended = qgetenv("PELVARO_UNATTENDED");
        qunsetenv("PELVARO_UNATTENDED");
        TTouchCustomer customer(steps, screen);
        customer.OnTouch = [&watch](const TStep &step) {
            const QString target = QLatin1String(step.target);
            if ((target == QStringLiteral("btnNext") && step.page == kDesign) || target == QStringLiteral("btnNo"))
                watch.waits.push_back({target, watch.clock.elapsed()});
        };
        const bool tapped = tap(QStringLiteral("btnKalender"));
        qputenv("PELVARO_UNATTENDED", unattended);
        ASSERT_TRUE(tapped);
        EXPECT_EQ(customer.failure.toStdString(), "");
        EXPECT_TRUE(customer.Done());
    }
    qApp->removeEventFilter(&watch);
    settle();
    ASSERT_EQ(watch.waits.size(), 2u);
    for (const TWait &wait : watch.waits) {
        SCOPED_TRACE(wait.tap.toStdString());
        EXPECT_TRUE(wait.workDone);
        ASSERT_GE(wait.paintedAt, 0) << "no busy look after the tap";
        // Painted before the work's slow part, within seconds of the tap (the
        // goal, half a second, is not a machine's promise under load).
        EXPECT_LT(wait.paintedAt - wait.tappedAt, 5000);
        EXPECT_TRUE(wait.shownInWork) << "the busy look was gone while the work went on";
    }
    // Back in the cart without a line, the busy look gone.
    EXPECT_EQ(shown().toStdString(), "FraAuftragWarenkorb");
    EXPECT_TRUE(m_main->Auftrag()->GetBildPositionen().empty());
    EXPECT_EQ(hostscreens::VisibleTop("FrmBusyLook"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Waits, BusyLookDesignWalk, ::testing::Values(QSize(1920, 1080), QSize(1024, 768)),
                         ScreenName);

// --- the on-screen keyboard inside the plug-ins -------------------------------

constexpr const char *kBackground = "FrmPluginBackgroundCustomizeDlg";

// A calendar whose first use of the on-screen keyboard is in a dialog of the
// plug-in ("Hintergrund bearbeiten"), finished afterwards: the station goes
// on with the calendar's line in the cart.
const TProduct kKeyboardProducts[] = {
    {"KalenderTastaturImPlugin", "btnKalender",
     Then({{TTouch::Press, kWizard, kCategory, "btnProduktKategoriewandkalender"},
           {TTouch::Press, kWizard, kCategory, "btnProduktKategorieAuswahl"},
           {TTouch::Press, kWizard, kDesign, "btnBackgroundCustom"},
           {TTouch::Tap, kBackground, nullptr, "edtImageFilename"},
           {TTouch::Type, kBackground, nullptr, nullptr, "a"},
           // While the keyboard is up the dialog's buttons stay in reach.
           {TTouch::Free, kBackground, nullptr, "btnOK"},
           {TTouch::Free, kBackground, nullptr, "btnCancel"},
           {TTouch::Free, kBackground, nullptr, "btnHilfe"},
           // Another control tapped puts the keyboard away.
           {TTouch::Tap, kBackground, nullptr, "rbBackgroundEnable"},
           {TTouch::Tap, kBackground, nullptr, "btnCancel"},
           {TTouch::Press, kWizard, kDesign, "btnNext"}},
          kFinish),
     "310", 19.95, 0},
};

// ---- the calendar's page buttons, strip and layout choice ----------------------

const std::vector<TStep> kCalendarOpened = {
    {TTouch::Press, kWizard, kCategory, "btnProduktKategoriewandkalender"},
    {TTouch::Press, kWizard, kCategory, "btnProduktKategorieAuswahl"},
};

const TProduct kCalendarRows[] = {
    // A month chosen by a tap on the strip takes a layout double-tapped in the list.
    {"KalenderStreifenLayout", "btnKalender",
     Then(Then(kCalendarOpened,
               {{TTouch::Remember, kWizard, kDesign},
                {TTouch::TapStrip, kWizard, kDesign, nullptr, "2"},
                {TTouch::Changed, kWizard, kDesign},
                {TTouch::Press, kWizard, kDesign, "btnTabLayout"},
                {TTouch::TapRow, kWizard, kDesign, "cbxStyle", "Modern"},
                {TTouch::Remember, kWizard, kDesign},
                {TTouch::DoubleTapTile, kWizard, kDesign, "FraLayoutLst", "-1"},
                {TTouch::Changed, kWizard, kDesign},
                {TTouch::Remember, kWizard, kDesign},
                {TTouch::TapStrip, kWizard, kDesign, nullptr, "4"},
                {TTouch::Changed, kWizard, kDesign},
                {TTouch::Remember, kWizard, kDesign},
                {TTouch::DoubleTapTile, kWizard, kDesign, "FraLayoutLst", "-2"},
                {TTouch::Changed, kWizard, kDesign},
                {TTouch::Press, kWizard, kDesign, "btnNext"}}),
          kFinish),
     "310", 19.95, 0},
    // Expert mode: its three switches show whole beside the start month's
    // boxes and take presses; a month's choice list shows two layouts and the picture
    // browser two rows of pictures, each swiped along by a finger.
    {"KalenderExperteUndListen", "btnKalender",
     Then(Then(kCalendarOpened,
               {{TTouch::Press, kWizard, kDesign, "btnLayoutEditorAdvanced"},
                {TTouch::Shows, kWizard, kDesign, "btnRasterDisplay"},
                {TTouch::Shows, kWizard, kDesign, "btnRasterAlign"},
                {TTouch::Shows, kWizard, kDesign, "btnPageCopy"},
                {TTouch::Shows, kWizard, kDesign, "btnPageInsert"},
                {TTouch::Press, kWizard, kDesign, "btnImageAreaSeparation"},
                {TTouch::Press, kWizard, kDesign, "btnImageAreaSeparation"},
                {TTouch::Tap, kWizard, kDesign, "btnKalenderCustom"},
                {TTouch::Tap, "FrmKalenderAreaCustomizeDlg", nullptr, "btnCancel"},
                {TTouch::Press, kWizard, kDesign, "btnLayoutEditorAdvanced"},
                // a month: the cover is offered its one cover layout of the style
                {TTouch::Press, kWizard, kDesign, "btnPageNext"},
                {TTouch::Press, kWizard, kDesign, "btnTabLayout"},
                {TTouch::TapRow, kWizard, kDesign, "cbxStyle", "Modern"},
                {TTouch::ShowsRows, kWizard, kDesign, "FraLayoutLst", "tiles 2"},
                {TTouch::Swipe, kWizard, kDesign, "FraLayoutLst"},
                {TTouch::Press, kWizard, kDesign, "btnTabFile"},
                {TTouch::ShowsRows, kWizard, kDesign, "lstFiles", "rows 2"},
                {TTouch::Swipe, kWizard, kDesign, "lstFiles"},
                {TTouch::Press, kWizard, kDesign, "btnNext"}}),
          kFinish),
     "310", 19.95, 0, nullptr, 0, 14},
    // After "Kalender Einstellungen" closed with "Alle Seiten ändern" the page
    // buttons turn the pages either way.
    {"KalenderSeitenNachAlleSeiten", "btnKalender",
     Then(Then(kCalendarOpened,
               {{TTouch::Press, kWizard, kDesign, "btnPageNext"},
                {TTouch::Tap, kWizard, kDesign, "btnKalenderCustom"},
                {TTouch::Tap, "FrmKalenderAreaCustomizeDlg", nullptr, "btnOKAll"},
                {TTouch::Remember, kWizard, kDesign},
                {TTouch::Press, kWizard, kDesign, "btnPageNext"},
                {TTouch::Changed, kWizard, kDesign},
                {TTouch::Remember, kWizard, kDesign},
                {TTouch::Press, kWizard, kDesign, "btnPageNext"},
                {TTouch::Changed, kWizard, kDesign},
                {TTouch::Remember, kWizard, kDesign},
                {TTouch::Press, kWizard, kDesign, "btnPagePrevious"},
                {TTouch::Changed, kWizard, kDesign},
                {TTouch::Press, kWizard, kDesign, "btnNext"}}),
          kFinish),
     "310", 19.95, 0},
};

std::vector<TDesignWalk> KeyboardWalks()
{
    std::vector<TDesignWalk> walks;
    for (const TProduct &product : kKeyboardProducts)
        for (const QSize screen : {QSize(1920, 1080), QSize(1024, 768)})
            walks.push_back({&product, screen.width(), screen.height()});
    return walks;
}

INSTANTIATE_TEST_SUITE_P(KeyboardInPlugin, DesignWalk, ::testing::ValuesIn(KeyboardWalks()), Name);

// ---- what the issue of a tap left behind: a message, a number box --------------

const TProduct kTouchRows[] = {
    // "Übernehmen" without a name: the message shows whole, clear of the
    // keyboard; after its OK the keyboard types the name at once.
    {"SammelbestellungOhneName", "btnMorvena",
     {{TTouch::TapRow, kDisc, nullptr, "lvwDirectoryBrowser", "DCIM"},
      {TTouch::TapRow, kDisc, nullptr, "lvwDirectoryBrowser", "100DEMO"},
      {TTouch::TapPicture, kDisc, nullptr, "lvwFileBrowser", "0"},
      {TTouch::TapRow, kDisc, nullptr, "cbxFormat", "10x15"},
      {TTouch::TapRow, kDisc, nullptr, "cbxOberflaeche", "Glanz"},
      {TTouch::Tap, kDisc, nullptr, "txtAnzahl"},
      {TTouch::Type, kDisc, nullptr, nullptr, "Del 1 Enter"},
      {TTouch::Tap, kDisc, nullptr, "btnAuftragPositionSave"},
      {TTouch::Tap, kDisc, nullptr, "btnApply"},
      {TTouch::Uncovered, "KioskMessageDlg", nullptr},
      {TTouch::Tap, "KioskMessageDlg", nullptr, "btnOK"},
      // The keyboard stands at the name, which takes the keys.
      {TTouch::Type, kDisc, nullptr, nullptr, "Shift o m a"},
      {TTouch::HasText, kDisc, nullptr, "edtName", "Oma"},
      // The position's editor and the window's buttons beside the keyboard.
      {TTouch::Free, kDisc, nullptr, "cbxFormat"},
      {TTouch::Free, kDisc, nullptr, "cbxOberflaeche"},
      {TTouch::Free, kDisc, nullptr, "txtAnzahl"},
      {TTouch::Tap, kDisc, nullptr, "btnApply"},
      {TTouch::Tap, "frmAuftragsprotokoll", nullptr, "btnSchliessen"}},
     // The order's line and the picture.
     "330", 2.50, 2, nullptr, 0, 3, true},
    // Autofill from March with a fixed count of pictures a page, chosen under
    // "Erweitert" by taps: the dialog offers what the classic months hold, the
    // run fills March on without an error box, and the order goes on.
    {"KalenderAutofillFesteAnzahl", "btnKalender",
     Then({{TTouch::Press, kWizard, kCategory, "btnProduktKategoriewandkalender"},
           {TTouch::Press, kWizard, kCategory, "btnProduktKategorieAuswahl"},
           {TTouch::Press, kWizard, kDesign, "btnPageNext"},
           {TTouch::Press, kWizard, kDesign, "btnPageNext"},
           {TTouch::Press, kWizard, kDesign, "btnPageNext"},
           {TTouch::Press, kWizard, kDesign, "btnAutofill"},
           {TTouch::Tap, "frmPluginAutofillDlg", nullptr, "btnParametersExtendedToggle"},
           {TTouch::Tap, "frmPluginAutofillDlg", nullptr, "rbLayoutFixed"},
           {TTouch::TapRow, "frmPluginAutofillDlg", nullptr, "cbxImagePerPageCount", "1"},
           {TTouch::Tap, "frmPluginAutofillDlg", nullptr, "btnLayoutStarten"},
           {TTouch::ShowsPhoto, kWizard, kDesign, nullptr, "3"},
           {TTouch::ShowsPhoto, kWizard, kDesign, nullptr, "5"},
           {TTouch::Press, kWizard, kDesign, "btnNext"}},
          kFinish),
     "310", 19.95, 0},
    // "Kalender Einstellungen": the font size shows its number, and its "+" held a
    // second steps it once, read from what the box draws, without the keyboard.
    {"KalenderSchriftgroesse", "btnKalender",
     Then({{TTouch::Press, kWizard, kCategory, "btnProduktKategoriewandkalender"},
           {TTouch::Press, kWizard, kCategory, "btnProduktKategorieAuswahl"},
           {TTouch::Press, kWizard, kDesign, "btnPageNext"},
           {TTouch::Tap, kWizard, kDesign, "btnKalenderCustom"},
           {TTouch::HoldUpArrow, "FrmKalenderAreaCustomizeDlg", nullptr, "edtSize"},
           {TTouch::SteppedOnce, "FrmKalenderAreaCustomizeDlg", nullptr},
           {TTouch::Tap, "FrmKalenderAreaCustomizeDlg", nullptr, "btnCancel"},
           {TTouch::Press, kWizard, kDesign, "btnNext"}},
          kFinish),
     "310", 19.95, 0},
};

// ---- wrong turns on the way: a message, a cancelled dialog, back and on ---------

// "Fertig" asks whether to keep the design as a project: "Nein".
const std::vector<TStep> kKeepNoProject = {{TTouch::Tap, "KioskMessageDlg", nullptr, "btnNo"}};

const TProduct kWrongTurnRows[] = {
    // The card: each sheet offers the one layout made for it; the greeting
    // typed and cancelled leaves nothing, typed again it stays; back to the
    // choice of card and on again, the card is ordered.
    {"GrusskarteUmwege", "btnKarvel",
     Then({{TTouch::Press, kWizard, kCategory, "btnProduktKategorieklappkarte"},
           {TTouch::Press, kWizard, kCategory, "btnProduktKategorieAuswahl"},
           {TTouch::Press, kWizard, kDesign, "btnTabLayout"},
           {TTouch::ShowsRows, kWizard, kDesign, "FraLayoutLst", "tiles =1"},
           {TTouch::Press, kWizard, kDesign, "btnPageNext"},
           {TTouch::ShowsRows, kWizard, kDesign, "FraLayoutLst", "tiles =1"},
           {TTouch::DoubleTapPage, kWizard, kDesign, nullptr, "0.75 0.5"},
           {TTouch::Type, kText, nullptr, nullptr, "Shift o m a"},
           {TTouch::Tap, kText, nullptr, "btnCancel"},
           {TTouch::DoubleTapPage, kWizard, kDesign, nullptr, "0.75 0.5"},
           {TTouch::Type, kText, nullptr, nullptr, "Shift o m a"},
           {TTouch::HasText, kText, nullptr, "reText", "Oma"},
           {TTouch::Tap, kText, nullptr, "btnOk"},
           {TTouch::Press, kWizard, kDesign, "btnPrevious"},
           {TTouch::Press, kWizard, kCategory, "btnProduktKategorieAuswahl"},
           {TTouch::Press, kWizard, kDesign, "btnNext"}},
          Then(kFinish, kKeepNoProject)),
     "320", 1.49, 2, nullptr, 0, 3, true},
    // The calendar: autofill opened and cancelled; every month leafed
    // through to December; back to the choice and on again.
    {"KalenderUmwege", "btnKalender",
     Then(Then(kCalendarOpened,
               {{TTouch::Press, kWizard, kDesign, "btnAutofill"},
                {TTouch::Uncovered, "frmPluginAutofillDlg", nullptr},
                {TTouch::Tap, "frmPluginAutofillDlg", nullptr, "cxButton2"},
                {TTouch::Press, kWizard, kDesign, "btnPageNext"}, {TTouch::Press, kWizard, kDesign, "btnPageNext"},
                {TTouch::Press, kWizard, kDesign, "btnPageNext"}, {TTouch::Press, kWizard, kDesign, "btnPageNext"},
                {TTouch::Press, kWizard, kDesign, "btnPageNext"}, {TTouch::Press, kWizard, kDesign, "btnPageNext"},
                {TTouch::Press, kWizard, kDesign, "btnPageNext"}, {TTouch::Press, kWizard, kDesign, "btnPageNext"},
                {TTouch::Press, kWizard, kDesign, "btnPageNext"}, {TTouch::Press, kWizard, kDesign, "btnPageNext"},
                {TTouch::Press, kWizard, kDesign, "btnPageNext"}, {TTouch::Press, kWizard, kDesign, "btnPageNext"},
                {TTouch::Press, kWizard, kDesign, "btnPrevious"},
                {TTouch::Press, kWizard, kCategory, "btnProduktKategorieAuswahl"},
                {TTouch::Press, kWizard, kDesign, "btnNext"}}),
          Then(kFinish, kKeepNoProject)),
     "310", 19.95, 0, nullptr, 0, 3, true},
    // The photo book: autofill on the inner pages opened and cancelled;
    // back to the cover and on; "Fertig" with nothing on the book brings a
    // message; back, a picture inside and on the cover, and the book is
    // ordered.
    {"FotobuchUmwege", "btnFotobuch",
     Then({{TTouch::Press, kWizard, kCategory, "btnProduktKategoriefotobuch"},
           {TTouch::TapRow, kWizard, kCategory, "grdProdukte", "24 Seiten"},
           {TTouch::Press, kWizard, kCategory, "btnProduktKategorieAuswahl"},
           {TTouch::Press, kWizard, kDesign, "btnNext"},
           {TTouch::Press, kWizard, kDesign, "btnAutofill"},
           {TTouch::Uncovered, "frmPluginAutofillDlg", nullptr},
           {TTouch::Tap, "frmPluginAutofillDlg", nullptr, "cxButton2"},
           {TTouch::Press, kWizard, kDesign, "btnPrevious"},
           {TTouch::Press, kWizard, kDesign, "btnNext"},
           {TTouch::Press, kWizard, kDesign, "btnNext"},
           // "Fertig" on a book with nothing on it: the message, OK, back
           {TTouch::Press, kWizard, kOverview, "btnNext"},
           {TTouch::Uncovered, "KioskMessageDlg", nullptr},
           {TTouch::Tap, "KioskMessageDlg", nullptr, "btnOK"},
           {TTouch::Press, kWizard, kOverview, "btnPrevious"},
           // a picture inside and on the cover, then on
           {TTouch::Press, kWizard, kDesign, "btnPageNext"},
           {TTouch::TapPicture, kWizard, kDesign, nullptr, "0"},
           {TTouch::TapPage, kWizard, kDesign, nullptr, "0.25 0.5"},
           {TTouch::ShowsPhoto, kWizard, kDesign, nullptr, "1"},
           {TTouch::Press, kWizard, kDesign, "btnPrevious"},
           {TTouch::TapPicture, kWizard, kDesign, nullptr, "0"},
           {TTouch::TapPage, kWizard, kDesign, nullptr, "0.75 0.47"},
           {TTouch::ShowsPhoto, kWizard, kDesign, nullptr, "0"},
           {TTouch::Press, kWizard, kDesign, "btnNext"},
           {TTouch::Press, kWizard, kDesign, "btnNext"}},
          Then(kFinish, kKeepNoProject)),
     "300", 24.95, 0, nullptr, 0, 3, true},
};

// ---- the photo book and the calendar in expert mode ------------------------------

// The calendar's cover and the book's cover, each with its picture tapped in,
// its title emptied and typed anew after a first try cancelled, expert mode
// switched on, the picture tapped there and expert mode left again: the lab
// gets the title in the template's size and colour and the picture cut to its
// frame.
const TProduct kExpertRows[] = {
    {"KalenderExperte", "btnKalender",
     Then(Then(kCalendarOpened,
               {{TTouch::TapPicture, kWizard, kDesign, nullptr, "0"},
                {TTouch::TapPage, kWizard, kDesign, nullptr, "0.5 0.45"},
                {TTouch::ShowsPhoto, kWizard, kDesign, nullptr, "0"},
                {TTouch::DoubleTapPage, kWizard, kDesign, nullptr, "0.5 0.865"},
                {TTouch::Type, kText, nullptr, nullptr, "x"},
                {TTouch::Tap, kText, nullptr, "btnCancel"},
                {TTouch::DoubleTapPage, kWizard, kDesign, nullptr, "0.5 0.865"},
                {TTouch::Type, kText, nullptr, nullptr,
                 "Del Del Del Del Del Del Del Del Del Del Del Del Del Del Del Del Del Del Del Del"},
                {TTouch::Type, kText, nullptr, nullptr, "Shift o m a"},
                {TTouch::HasText, kText, nullptr, "reText", "Oma"},
                {TTouch::Tap, kText, nullptr, "btnOk"},
                {TTouch::Press, kWizard, kDesign, "btnLayoutEditorAdvanced"},
                {TTouch::TapPage, kWizard, kDesign, nullptr, "0.5 0.45"},
                {TTouch::TapPage, kWizard, kDesign, nullptr, "0.3 0.3"},
                {TTouch::Press, kWizard, kDesign, "btnLayoutEditorAdvanced"},
                {TTouch::TapPage, kWizard, kDesign, nullptr, "0.5 0.45"},
                {TTouch::Press, kWizard, kDesign, "btnNext"}}),
          kFinish),
     "310", 19.95, 0, nullptr, 0, 3, false, QSize(2080, 260), QColor(0, 0, 0), {75, 100}, QSize(2080, 2300)},
    {"FotobuchExperte", "btnFotobuch",
     Then({{TTouch::Press, kWizard, kCategory, "btnProduktKategoriefotobuch"},
           {TTouch::TapRow, kWizard, kCategory, "grdProdukte", "24 Seiten"},
           {TTouch::Press, kWizard, kCategory, "btnProduktKategorieAuswahl"},
           {TTouch::TapPicture, kWizard, kDesign, nullptr, "0"},
           {TTouch::TapPage, kWizard, kDesign, nullptr, "0.75 0.47"},
           {TTouch::ShowsPhoto, kWizard, kDesign, nullptr, "0"},
           {TTouch::DoubleTapPage, kWizard, kDesign, nullptr, "0.745 0.884"},
           {TTouch::Type, kText, nullptr, nullptr, "x"},
           {TTouch::Tap, kText, nullptr, "btnCancel"},
           {TTouch::DoubleTapPage, kWizard, kDesign, nullptr, "0.745 0.884"},
           {TTouch::Type, kText, nullptr, nullptr,
            "Del Del Del Del Del Del Del Del Del Del Del Del Del Del Del Del"},
           {TTouch::Type, kText, nullptr, nullptr, "Shift o m a"},
           {TTouch::HasText, kText, nullptr, "reText", "Oma"},
           {TTouch::Tap, kText, nullptr, "btnOk"},
           {TTouch::Press, kWizard, kDesign, "btnLayoutEditorAdvanced"},
           {TTouch::TapPage, kWizard, kDesign, nullptr, "0.75 0.47"},
           {TTouch::TapPage, kWizard, kDesign, nullptr, "0.7 0.3"},
           {TTouch::Press, kWizard, kDesign, "btnLayoutEditorAdvanced"},
           {TTouch::Press, kWizard, kDesign, "btnNext"},
           // a picture on the inner pages, and on
           {TTouch::Press, kWizard, kDesign, "btnPageNext"},
           {TTouch::TapPicture, kWizard, kDesign, nullptr, "0"},
           {TTouch::TapPage, kWizard, kDesign, nullptr, "0.25 0.5"},
           {TTouch::ShowsPhoto, kWizard, kDesign, nullptr, "1"},
           {TTouch::Press, kWizard, kDesign, "btnNext"}},
          kFinish),
     // the 80 point title in bold black
     "300", 24.95, 0, nullptr, 0, 3, false, QSize(1980, 300), QColor(0, 0, 0), {60, 90}, QSize(1980, 2400)},
};

std::vector<TDesignWalk> ExpertWalks()
{
    std::vector<TDesignWalk> walks;
    for (const TProduct &row : kExpertRows)
        for (const QSize screen : {QSize(1920, 1080), QSize(1024, 768)})
            walks.push_back({&row, screen.width(), screen.height()});
    return walks;
}

INSTANTIATE_TEST_SUITE_P(ExpertRows, DesignWalk, ::testing::ValuesIn(ExpertWalks()), Name);

std::vector<TDesignWalk> WrongTurnWalks()
{
    std::vector<TDesignWalk> walks;
    for (const TProduct &row : kWrongTurnRows)
        for (const QSize screen : {QSize(1920, 1080), QSize(1024, 768)})
            walks.push_back({&row, screen.width(), screen.height()});
    return walks;
}

INSTANTIATE_TEST_SUITE_P(WrongTurns, DesignWalk, ::testing::ValuesIn(WrongTurnWalks()), Name);

std::vector<TDesignWalk> TouchWalks()
{
    std::vector<TDesignWalk> walks;
    for (const TProduct &row : kTouchRows) {
        for (const QSize screen : {QSize(1920, 1080), QSize(1024, 768)})
            walks.push_back({&row, screen.width(), screen.height()});
        // The bulk order's window on the wide screen of 768 lines too.
        if (QLatin1String(row.button) == QLatin1String("btnMorvena"))
            walks.push_back({&row, 1366, 768});
    }
    return walks;
}

INSTANTIATE_TEST_SUITE_P(TouchRows, DesignWalk, ::testing::ValuesIn(TouchWalks()), Name);

std::vector<TDesignWalk> CalendarRowWalks()
{
    std::vector<TDesignWalk> walks;
    for (const TProduct &row : kCalendarRows)
        for (const QSize screen : {QSize(1920, 1080), QSize(1024, 768)})
            walks.push_back({&row, screen.width(), screen.height()});
    return walks;
}

INSTANTIATE_TEST_SUITE_P(CalendarRows, DesignWalk, ::testing::ValuesIn(CalendarRowWalks()), Name);

} // namespace

} // namespace tst_designwalk
