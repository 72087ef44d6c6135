#pragma once

// A customer walking a plug-in's wizard: every 30 ms the test's Step looks at
// what the wizard shows and presses on through the pages' skin controls. What
// could not be pressed is collected in `failure`.

#include "gui/skin/skindriver.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace pelvaro::test {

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

    void press(QWidget *page, const QString &control)
    {
        const ::testing::AssertionResult pressed = TSkinDriver(page).Press(control);
        if (!pressed)
            failure += control + QStringLiteral(": ") + QString::fromStdString(pressed.message()) + u'\n';
    }
};

} // namespace pelvaro::test
