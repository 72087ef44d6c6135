#pragma once

// A customer walking a plug-in's wizard: every 30 ms the test's Step looks at
// what the wizard shows and presses on through the pages' skin controls. What
// could not be pressed is collected in `failure`.

#include "gui/skin/skindriver.h"

#include <QApplication>
#include <QLabel>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <QLineEdit>

#include <algorithm>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace pelvaro::test {

// A text of the plug-in's windows as the test keeps it past the run: copied, as
// a literal of the library shares its characters, which go with the library.
inline QString Kept(const QString &text)
{
    return text.isNull() ? QString() : QString(text.constData(), text.size());
}

struct TWizardCustomer
{
    QTimer poll;
    QStringList steps; // the steps seen, in order
    QString failure;
    int polls = 0;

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

    // The captions under the page strip's thumbnails, left to right.
    static QStringList stripCaptions(QWidget *design)
    {
        auto *strip = design->findChild<QWidget *>(QStringLiteral("FraPageLst"));
        if (!strip)
            return {};
        std::vector<QWidget *> tiles;
        for (QWidget *w : strip->findChildren<QWidget *>())
            if (QByteArray(w->metaObject()->className()).endsWith("TFraImagePreview") && w->isVisibleTo(strip))
                tiles.push_back(w);
        std::sort(tiles.begin(), tiles.end(), [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
        QStringList captions;
        for (QWidget *tile : tiles) {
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
};

// One step of a walk: taken once, the first time the wizard shows its page
// (and, where given, `ready` says the page is as the step needs it). It is
// noted under its name.
struct TWizardStep
{
    const char *page;
    QString name;
    std::function<void(QWidget *page)> act;
    std::function<bool(QWidget *page)> ready = {};
};

// A walk driven by a table of steps: on each poll the first step whose page
// shows, not taken yet and ready, is taken, and the walk counts as moving again.
// Windows over the wizard (dialogs, questions) go first: `dialogs` answers
// whether it dealt with one.
struct TWizardWalk : TWizardCustomer
{
    std::vector<TWizardStep> walk;
    int maxPolls = 300;

    virtual bool dialogs() { return false; }

    void step() override
    {
        if (dialogs())
            return;
        QWidget *wizard = shownWizard(maxPolls);
        if (!wizard)
            return;
        for (const TWizardStep &s : walk) {
            QWidget *page = visible(wizard, s.page);
            if (!page || steps.contains(s.name) || (s.ready && !s.ready(page)))
                continue;
            note(s.name);
            polls = 0;
            s.act(page);
            return;
        }
    }

    // The category step: the product category chosen ("btnProduktKategorie<id>"), then "Auswahl".
    TWizardStep chooseCategory(const QString &category)
    {
        return {"FraKategorieAuswahl", QStringLiteral("category"), [this, category](QWidget *page) {
                    press(page, QStringLiteral("btnProduktKategorie") + category);
                    press(page, QStringLiteral("btnProduktKategorieAuswahl"));
                }};
    }
    // The category step's "Projekt öffnen".
    TWizardStep openProject()
    {
        return {"FraKategorieAuswahl", QStringLiteral("open"),
                [this](QWidget *page) { press(page, QStringLiteral("btnProjektOeffnen")); }};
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
};

} // namespace pelvaro::test
