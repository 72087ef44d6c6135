/*
 * Makes a tap select the whole number in a line edit or spin box, and reads decimals typed with a
 * comma or a point. Attach finds the inner line, marks it with a property and installs an event
 * filter owned by that line, so both go together. ReadDecimal stands apart and keeps no state
 * between calls.
 */
#include "unumberbox.h"

#include <QAbstractSpinBox>
#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>

namespace pelvaro {

namespace {

const char *const kAttached = "pelvaroNumberBox";

} // namespace

TNumberBox::TNumberBox(QLineEdit *line) : QObject(line)
{
    setObjectName(QLatin1String(kAttached));
}

QLineEdit *TNumberBox::Line(QWidget *box)
{
    if (!box)
        return nullptr;
    if (auto *line = qobject_cast<QLineEdit *>(box))
        return line;
    if (qobject_cast<QAbstractSpinBox *>(box))
        return box->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
    return nullptr;
}

bool TNumberBox::Attached(const QWidget *box)
{
    QLineEdit *line = Line(const_cast<QWidget *>(box));
    return line && line->property(kAttached).toBool();
}

void TNumberBox::Attach(QWidget *box)
{
    QLineEdit *line = Line(box);
    // A second filter would handle the same tap twice, so the mark is checked first.
    if (!line || line->property(kAttached).toBool())
        return;
    line->setProperty(kAttached, true);
    line->installEventFilter(new TNumberBox(line));
}

bool TNumberBox::ReadDecimal(const QString &text, double *value)
{
    static const QRegularExpression form(QStringLiteral("^\\s*(-?)(\\d*)(?:[.,](\\d*))?\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    // Both digit groups may be missing in the pattern, so "-" or "," alone matches and is refused
    // here.
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty()))
        return false;
    bool ok = false;
    const double read = QStringLiteral("%1%2.%3")
                            .arg(m.captured(1), m.captured(2).isEmpty() ? QStringLiteral("0") : m.captured(2),
                                 m.captured(3).isEmpty() ? QStringLiteral("0") : m.captured(3))
                            .toDouble(&ok);
    if (!ok)
        return false;
    if (value)
        *value = read;
    return true;
}

bool TNumberBox::eventFilter(QObject *watched, QEvent *event)
{
    auto *line = qobject_cast<QLineEdit *>(watched);
    if (!line || !line->isEnabled() || line->isReadOnly())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        // The press put the caret where the finger landed (and brought the
        // focus and the keyboard); the tap ends with the whole number chosen.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        if (!line->hasFocus())
            line->setFocus(Qt::MouseFocusReason);
        // A spin box chooses its number without its prefix and suffix.
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(line->parentWidget()))
            spin->selectAll();
        else
            line->selectAll();
        // Swallowing the event keeps the line's own release or double-click handling from changing
        // the selection.
        return true;
    }
    default:
        return false;
    }
}

} // namespace pelvaro
