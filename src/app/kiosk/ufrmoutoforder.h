#pragma once

// The screen a station shows when its supervisor gave up starting it again
// (supervise.sh: too many abnormal ends in a short time, or in a row each soon
// after its start). The program started as "pelvaro --out-of-order <ends>
// <seconds> <end>..." or "pelvaro --out-of-order in-a-row <ends> <seconds>
// <end>...": it writes the ends
// into the day's log and covers the whole screen, in the kiosk's look, with
// "Die Station ist außer Betrieb. Bitte wenden Sie sich an das Personal." until
// it is ended (the supervision is stopped). Nothing of the station is loaded:
// no settings, no lock, no plug-in.

#include <QStringList>
#include <QWidget>

class QApplication;
class QFrame;
class QLabel;

namespace pelvaro {

class TFrmOutOfOrder : public QWidget
{
public:
    explicit TFrmOutOfOrder(QWidget *parent = nullptr);

    QFrame *pnlFrame = nullptr;
    QLabel *lblHeading = nullptr;
    QLabel *lblMessage = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void ApplyLook();
    bool m_painted = false;
};

namespace OutOfOrder {

inline constexpr const char *kSwitch = "--out-of-order";
inline constexpr const char *kInARow = "in-a-row";

// The log lines for the switch's arguments (kInARow or nothing, ends, seconds,
// then one text per end, oldest first, e.g. "17:01:02 signal 11 (SIGSEGV)
// after 3 s").
QStringList LogLines(const QStringList &arguments);

// Writes the log lines and shows the screen until the program is ended;
// SIGTERM, SIGINT and SIGHUP end it normally.
int Run(QApplication &app, const QStringList &arguments);

} // namespace OutOfOrder

} // namespace pelvaro
