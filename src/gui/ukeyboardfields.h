#pragma once

// The on-screen keyboard for the text fields of one window. When a field takes
// the focus (or is tapped while it has it) the keyboard comes up where it
// covers neither that field nor the controls the window keeps free (its
// buttons); when the focus moves to another control of the window, Enter is
// pressed on a line, or the window hides, it goes again. The keyboard's window stays above the window
// it types into.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <memory>
#include <vector>

class QWidget;

namespace pelvaro {

class TFrmVirtualKeyboard;

class TKeyboardFields : public QObject
{
public:
    // The fields are widgets of this window.
    explicit TKeyboardFields(QWidget *window);
    ~TKeyboardFields() override;

    // A field that brings the keyboard; shown: the widget whose place on the
    // screen must stay free (a scroll area around an editor), else the field.
    void AddField(QWidget *field, QWidget *shown = nullptr);
    // A control the keyboard should not cover (it may, when no place on the
    // screen leaves it free).
    void KeepFree(QWidget *widget);
    // A control the keyboard covers only when nothing else helps, like the
    // window's title: the buttons that close the window, the fields beside.
    void KeepInSight(QWidget *widget);
    // False: the keyboard stays up while the window shows, wherever the focus goes.
    bool HideOnOtherFocus = true;

    void Show(QWidget *field);
    void Hide();
    TFrmVirtualKeyboard *Keyboard() const;

    // The keyboard's place and how far the window moves for it (within the
    // area), so that the keyboard covers neither the field nor what must stay
    // in sight (the window's title and tabs), and as little as can be of what
    // should (its buttons, the controls beside the field); the window moves
    // only when that shows more. Rectangles in screen coordinates.
    struct TArrangement
    {
        QPoint keys;
        QPoint windowShift;
    };
    static TArrangement Arrange(const QRect &area, const QSize &keys, const QRect &window, const QRect &field,
                                const QList<QRect> &mustShow, const QList<QRect> &keepFree, int margin);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct TField
    {
        QPointer<QWidget> field;
        QPointer<QWidget> shown;
    };
    const TField *FindField(const QWidget *widget) const;
    void FocusChanged(QWidget *now);

    QPointer<QWidget> m_window;
    QPoint m_windowShift; // how far the keyboard moved the window
    std::vector<TField> m_fields;
    QList<QPointer<QWidget>> m_keepFree;
    QList<QPointer<QWidget>> m_keepInSight;
    // Made on first use, deleted with this object; a window of its own, so
    // whoever deletes the windows left at some point (the end of a plug-in's
    // run) may take it first: then the next use makes a new one.
    QPointer<TFrmVirtualKeyboard> m_keyboard;
};

} // namespace pelvaro
