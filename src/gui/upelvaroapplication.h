#pragma once

// The station's application object. No exception crosses the event loop: every
// exception that escapes an event handler ends in the application-wide handler
// (the settings root's AppException once it exists, else HandleException: log
// dump and error dialog, error picture, "&Details" on); the silent abort ends quietly.

#include <QApplication>

namespace pelvaro {

class TPelvaroApplication : public QApplication
{
    Q_OBJECT

public:
    TPelvaroApplication(int &argc, char **argv);
    ~TPelvaroApplication() override;

    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace pelvaro
