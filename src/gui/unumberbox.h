#pragma once

// Number boxes a customer or the dealer types into with a finger: a tap
// anywhere on the number selects all of it, so the first digit typed replaces
// it (and "Del" empties it) wherever the finger landed, never a digit put
// before or between the ones shown. A decimal box reads the station's decimal
// comma and a point alike.

#include <QObject>
#include <QString>

class QLineEdit;
class QWidget;

namespace pelvaro {

class TNumberBox : public QObject
{
public:
    // Gives a number box (a line or a spin box) this behaviour; a box that
    // has it already keeps it once.
    static void Attach(QWidget *box);
    // True when the box has it.
    static bool Attached(const QWidget *box);
    // The line a box types into: the box itself or a spin box's line.
    static QLineEdit *Line(QWidget *box);
    // A decimal as typed: digits with at most one decimal comma or point and
    // an optional leading minus ("0,39", "0.39", ",5", "12"). Grouping is not
    // read ("1.234,50" is refused, never taken as another number).
    static bool ReadDecimal(const QString &text, double *value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TNumberBox(QLineEdit *line);
};

} // namespace pelvaro
