#pragma once

// A customer walking a plug-in's wizard: every 30 ms the test's Step looks at
// what the wizard shows and presses on through the pages' skin controls, and
// taps through the windows it opens over itself. What could not be pressed or
// tapped is collected in `failure`.

#include "gui/skin/skindriver.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace pelvaro::test {

// A text of the plug-in's windows as the test keeps it past the run: copied, as
// a literal of the library shares its characters, which go with the library.
inline QString Kept(const QString &text)
{
    return text.isNull() ? QString() : QString(text.constData(), text.size());
}

// The shown top-level window of that name.
inline QWidget *VisibleTop(const char *name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1StringView(name) && w->isVisible())
            return w;
    return nullptr;
}

// A tap on a row of a list or tree: the row becomes the current and chosen
// one, as the finger's press and release leave it.
inline void TapRow(QAbstractItemView *view, const QModelIndex &index)
{
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    // Under load the tap can come before the view has laid out its rows, or
    // the flick gesture holds the press back (and the focus may have made the
    // row current without choosing it): the row is then chosen as a second
    // tap would choose it.
    if (view->currentIndex() != index || !view->selectionModel()->isSelected(index))
        view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

// A tap on the first row, where the view has one.
inline void TapFirstRow(QAbstractItemView *view)
{
    if (view->model()->rowCount() > 0)
        TapRow(view, view->model()->index(0, 0));
}

struct TWizardCustomer
{
    QTimer poll;
    QStringList steps; // the steps seen, in order
    QString failure;
    int polls = 0;
    QList<QPointer<QWidget>> busy; // windows in which something sent by `later` has not returned

    TWizardCustomer()
    {
        QObject::connect(&poll, &QTimer::timeout, [this] { step(); });
        poll.start(30);
    }
    virtual ~TWizardCustomer() { poll.stop(); }
    TWizardCustomer(const TWizardCustomer &) = delete;
    TWizardCustomer &operator=(const TWizardCustomer &) = delete;

    virtual void step() = 0;

    void note(const QString &name)
    {
        if (steps.isEmpty() || steps.last() != name)
            steps << name;
    }

    // The wizard's window while it shows. A walk that makes no progress for
    // maxPolls polls ends: "stuck after" its steps, the window closed.
    QWidget *shownWizard(int maxPolls)
    {
        QWidget *wizard = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == u"FrmPluginWizard" && w->isVisible())
                wizard = w;
        if (!wizard)
            return nullptr;
        if (++polls > maxPolls) {
            failure += QStringLiteral("stuck after ") + steps.join(u',') + u'\n';
            poll.stop();
            wizard->close();
            return nullptr;
        }
        return wizard;
    }

    // The child of that name when it shows.
    static QWidget *visible(QWidget *parent, const char *name)
    {
        auto *w = parent->findChild<QWidget *>(QString::fromLatin1(name));
        return w && w->isVisible() ? w : nullptr;
    }

    // The page strip's thumbnails, left to right.
    static std::vector<QWidget *> stripTiles(QWidget *design)
    {
        std::vector<QWidget *> tiles;
        auto *strip = design->findChild<QWidget *>(QStringLiteral("FraPageLst"));
        if (!strip)
            return tiles;
        for (QWidget *w : strip->findChildren<QWidget *>())
            if (QByteArray(w->metaObject()->className()).endsWith("TFraImagePreview") && w->isVisibleTo(strip))
                tiles.push_back(w);
        std::sort(tiles.begin(), tiles.end(), [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
        return tiles;
    }

    // The captions under the page strip's thumbnails, left to right.
    static QStringList stripCaptions(QWidget *design)
    {
        QStringList captions;
        for (QWidget *tile : stripTiles(design)) {
            QString caption;
            for (QLabel *label : tile->findChildren<QLabel *>())
                if (!label->text().isEmpty())
                    caption = Kept(label->text());
            captions << caption;
        }
        return captions;
    }

    void press(QWidget *page, const QString &control)
    {
        const ::testing::AssertionResult pressed = TSkinDriver(page).Press(control);
        if (!pressed)
            failure += control + QStringLiteral(": ") + QString::fromStdString(pressed.message()) + u'\n';
    }

    // Runs `act` from the event loop, where a modal window it opens runs while
    // the polls go on; the window of `in` counts as busy until `act` has returned.
    void later(QWidget *in, QObject *context, std::function<void()> act)
    {
        const QPointer<QWidget> window = in->window();
        busy << window;
        const QPointer<QTimer> walking = &poll;
        QTimer::singleShot(0, context, [this, window, walking, act] {
            act();
            if (walking)
                busy.removeOne(window);
        });
    }
    bool isBusy(const QWidget *window) const
    {
        return std::any_of(busy.begin(), busy.end(), [window](const QPointer<QWidget> &w) { return w == window; });
    }
    // A tap on the button `name` in `parent`, from the event loop. Whether the
    // button is there.
    bool tap(QWidget *parent, const char *name)
    {
        auto *button = parent->findChild<QAbstractButton *>(QString::fromLatin1(name));
        if (!button) {
            failure += QStringLiteral("no ") + QString::fromLatin1(name) + u'\n';
            return false;
        }
        later(parent, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
        return true;
    }
    // The walk ends: noted "closed", the window of `in` closed.
    void leave(QWidget *in)
    {
        note(QStringLiteral("closed"));
        poll.stop();
        in->window()->close();
    }
};

// Where a step is taken.
enum class TOn {
    Page,       // a page of the wizard: once, while it shows and nothing the walk
                // sent in the wizard from the event loop is under way
    Window,     // a window over the wizard (a dialog): once, while it is on top and
                // nothing the walk sent in it is under way
    EachWindow, // every window of that name, once each as it shows (a question, a chooser)
};

// One step of a walk: taken where `place` shows (the wizard's page of that
// name, or a window of that name over the wizard) and, where given, `ready`
// says it is as the step needs it. It is noted under its name. Of the steps
// ready where they are, the table's first is taken, one a poll.
struct TWizardStep
{
    const char *place;
    QString name;
    std::function<void(QWidget *place)> act;
    std::function<bool(QWidget *place)> ready = {};
    TOn on = TOn::Page;
};

// A walk driven by a table of steps: on each poll the first step whose place
// shows, not taken yet and ready, is taken, and the walk counts as moving again.
// Windows over the wizard go first, the first of the table's windows that shows
// holding the walk until its steps are done and it is gone.
struct TWizardWalk : TWizardCustomer
{
    std::vector<TWizardStep> walk;
    int maxPolls = 300;

    void step() override
    {
        taken.resize(walk.size());
        if (overWizard())
            return;
        QWidget *wizard = shownWizard(maxPolls);
        if (!wizard || isBusy(wizard))
            return;
        for (std::size_t i = 0; i < walk.size(); ++i) {
            const TWizardStep &s = walk[i];
            QWidget *page = s.on == TOn::Page && !taken[i] ? visible(wizard, s.place) : nullptr;
            if (page && (!s.ready || s.ready(page)))
                return take(i, page);
        }
    }

    // Whether the step of that name was taken, as a step's `ready`.
    std::function<bool(QWidget *)> after(const QString &name)
    {
        return [this, name](QWidget *) { return steps.contains(name); };
    }
    // The page strip shows `n` spreads, as a step's `ready`.
    static std::function<bool(QWidget *)> spreads(int n)
    {
        return [n](QWidget *design) { return stripCaptions(design).size() == n; };
    }

    // A step pressing the page's skin buttons in turn.
    TWizardStep pressing(const char *page, const QString &name, const QStringList &buttons,
                         std::function<bool(QWidget *)> ready = {})
    {
        return {page, name,
                [this, buttons](QWidget *shown) {
                    for (const QString &button : buttons)
                        press(shown, button);
                },
                std::move(ready)};
    }
    // The category step: the product category chosen ("btnProduktKategorie<id>"), then "Auswahl".
    TWizardStep chooseCategory(const QString &category)
    {
        return pressing("FraKategorieAuswahl", QStringLiteral("category"),
                        {QStringLiteral("btnProduktKategorie") + category, QStringLiteral("btnProduktKategorieAuswahl")});
    }
    // The category step's "Projekt öffnen".
    TWizardStep openProject(std::function<bool(QWidget *)> ready = {})
    {
        return pressing("FraKategorieAuswahl", QStringLiteral("open"), {QStringLiteral("btnProjektOeffnen")},
                        std::move(ready));
    }
    // The overview: its price (and the order's total, where asked) read, then on.
    TWizardStep overview(QString *preis, QString *gesamt = nullptr)
    {
        return {"FraUebersicht", QStringLiteral("overview"), [this, preis, gesamt](QWidget *page) {
                    const auto text = [page](const char *name) {
                        auto *e = page->findChild<QLineEdit *>(QString::fromLatin1(name));
                        return e ? Kept(e->text()) : QString();
                    };
                    *preis = text("edtPreis");
                    if (gesamt)
                        *gesamt = text("edtPreisGesamt");
                    press(page, QStringLiteral("btnNext"));
                }};
    }
    // The wizard closed from a page: noted "closed".
    TWizardStep leaving(const char *page, std::function<bool(QWidget *)> ready = {})
    {
        return {page, QStringLiteral("closed"), [this](QWidget *shown) { leave(shown); }, std::move(ready)};
    }

    // Every message box: its text heard, then `button` tapped ("Ja" where it
    // offers one and none is named, else "OK").
    TWizardStep answerBox(std::function<void(const QString &text)> heard, const char *button = nullptr)
    {
        return {"KioskMessageDlg", QStringLiteral("answered"),
                [this, heard, button](QWidget *box) {
                    auto *text = box->findChild<QLabel *>(QStringLiteral("lblText"));
                    heard(text ? Kept(text->text()) : QStringLiteral("?"));
                    const bool yes = box->findChild<QAbstractButton *>(QStringLiteral("btnYes")) != nullptr;
                    tap(box, button ? button : yes ? "btnYes" : "btnOK");
                },
                {}, TOn::EachWindow};
    }
    // The project's name asked on saving or renaming: `name` typed, "Speichern".
    TWizardStep nameProject(const QString &name)
    {
        return {"FrmPluginProjektSaveDlg", QStringLiteral("named"),
                [this, name](QWidget *names) {
                    if (auto *edit = names->findChild<QLineEdit *>(QStringLiteral("edtName"))) {
                        edit->selectAll();
                        QTest::keyClicks(edit, name);
                    } else {
                        failure += QStringLiteral("no edtName\n");
                    }
                    tap(names, "btnSave");
                },
                {}, TOn::EachWindow};
    }
    // The station's chooser on the customer's media: the first drive tapped in
    // its tree; where it asks for a name, `name` typed, else its first file
    // tapped; then its main button. `seen` keeps its caption, its drives and
    // the files it listed, each time.
    TWizardStep chooseOnDrive(const QString &name, QStringList *seen)
    {
        return {"FrmFileOpenDialog", QStringLiteral("chosen"),
                [this, name, seen](QWidget *chooser) {
                    auto *tree = chooser->findChild<QTreeWidget *>(QStringLiteral("tvwFolders"));
                    auto *files = chooser->findChild<QAbstractItemView *>(QStringLiteral("lvwFiles"));
                    auto *edit = chooser->findChild<QLineEdit *>(QStringLiteral("edtFileName"));
                    if (!tree || !files || !edit || tree->topLevelItemCount() == 0) {
                        failure += QStringLiteral("the chooser lacks its tree, list or name field, or offers no drive\n");
                        tap(chooser, "btnCancel");
                        return;
                    }
                    QStringList drives;
                    for (int i = 0; i < tree->topLevelItemCount(); ++i)
                        drives << tree->topLevelItem(i)->text(0);
                    TapRow(tree, tree->indexFromItem(tree->topLevelItem(0)));
                    QStringList listed;
                    for (int row = 0; row < files->model()->rowCount(); ++row)
                        listed << Kept(files->model()->index(row, 0).data().toString());
                    *seen << chooser->windowTitle() + u'|' + drives.join(u',') + u'|' + listed.join(u',');
                    if (edit->isVisible()) {
                        edit->setFocus();
                        edit->selectAll();
                        QTest::keyClicks(edit, name);
                    } else if (!listed.isEmpty()) {
                        TapRow(files, files->model()->index(0, 0));
                    }
                    tap(chooser, "btnOK");
                },
                {}, TOn::EachWindow};
    }
    // A stage in the project dialog ("Projekt öffnen"), given its list of
    // projects; `ready` looks at that list.
    TWizardStep inProjects(const QString &name, std::function<void(QWidget *dialog, QAbstractItemView *list)> act,
                           std::function<bool(QAbstractItemView *list)> ready = {})
    {
        const auto projects = [](QWidget *dialog) {
            auto *list = dialog->findChild<QAbstractItemView *>(QStringLiteral("lvwProjekte"));
            return list && list->model() ? list : nullptr;
        };
        return {"FrmPluginProjektLoadDlg", name,
                [this, act, projects](QWidget *dialog) {
                    if (QAbstractItemView *list = projects(dialog))
                        return act(dialog, list);
                    failure += QStringLiteral("no project list\n");
                    dialog->close();
                },
                [ready, projects](QWidget *dialog) {
                    QAbstractItemView *list = projects(dialog);
                    return !ready || !list || ready(list);
                },
                TOn::Window};
    }

private:
    std::vector<bool> taken;             // the table's steps taken
    QList<QPointer<QWidget>> answered;   // the windows its EachWindow steps were taken on

    void take(std::size_t i, QWidget *place)
    {
        if (walk[i].on != TOn::EachWindow)
            taken[i] = true;
        note(walk[i].name);
        polls = 0;
        walk[i].act(place);
    }

    // The first of the table's windows that shows: its steps, in order. Whether
    // one showed.
    bool overWizard()
    {
        for (const TWizardStep &s : walk) {
            QWidget *window = s.on == TOn::Page ? nullptr : VisibleTop(s.place);
            if (!window)
                continue;
            for (std::size_t i = 0; i < walk.size(); ++i) {
                const TWizardStep &t = walk[i];
                if (t.on == TOn::Page || qstrcmp(t.place, s.place) != 0)
                    continue;
                if (t.on == TOn::EachWindow) {
                    if (answered.contains(window))
                        continue;
                    answered << window;
                    take(i, window);
                    return true;
                }
                if (!taken[i] && !isBusy(window) && QApplication::activeModalWidget() == window
                    && (!t.ready || t.ready(window))) {
                    take(i, window);
                    return true;
                }
            }
            if (++polls > maxPolls) {
                failure += QStringLiteral("stuck in ") + QString::fromLatin1(s.place) + QStringLiteral(" after ")
                           + steps.join(u',') + u'\n';
                window->close();
            }
            return true;
        }
        return false;
    }
};

} // namespace pelvaro::test
