#pragma once

// The station's busy look: while work holds the user-interface thread (a
// plug-in loading, a plug-in's step changing, a run ending and the station's
// screen coming back), a framed panel "Bitte warten …" stands in the middle of
// the window the customer tapped (work that knows how far it is shows its own
// status window with a bar). It is on the screen before the work starts: the guard waits
// for its first paint (a turn of the event loop without the customer's input,
// at most a second), so the screen says at once that the station works,
// however long the work then holds the thread.
//
//   const TBusyLook busy(this);  // until the scope ends
//
// A window of its own, without a parent: it stays on the screen when the window
// it stood over goes (a plug-in's wizard closing before its run has ended). It
// takes neither the focus nor a press. A message box shown meanwhile comes up
// over it. User-interface thread only.

#include <QPointer>
#include <QString>

#include <memory>

class QObject;
class QWidget;

namespace pelvaro {

class TBusyLook
{
public:
    static QString DefaultText() { return QStringLiteral("Bitte warten …"); }
    // The panel's window answers to this name, whichever copy of the code made it.
    static QString WindowName() { return QStringLiteral("FrmBusyLook"); }

    // Over the window of `over` (the screen when there is none).
    explicit TBusyLook(QWidget *over, const QString &text = DefaultText());
    ~TBusyLook();
    TBusyLook(const TBusyLook &) = delete;
    TBusyLook &operator=(const TBusyLook &) = delete;

    // The look goes as soon as another window of the program comes up (the
    // plug-in's screen the station waited for).
    void UntilAnotherWindowShows();
    // The panel's window, or nullptr once it went.
    QWidget *Window() const;

private:
    QPointer<QWidget> m_window;
    std::unique_ptr<QObject> m_watch;
};

} // namespace pelvaro
