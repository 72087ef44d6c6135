#include "uinputquery.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <mutex>
#include <utility>

namespace pelvaro {

namespace {
InputQueryHandler g_handler;
} // namespace

bool InputQuery(const QString &caption, const QString &prompt, QString &value)
{
    if (g_handler)
        return g_handler(caption, prompt, value);
    QInputDialog box(QApplication::activeWindow());
    box.setWindowTitle(caption);
    box.setLabelText(prompt);
    box.setTextValue(value);
    QFont f = box.font();
    f.setPixelSize(20);
    box.setFont(f);
    box.setMinimumSize(420, 180);
    if (box.exec() != QDialog::Accepted)
        return false;
    value = box.textValue();
    return true;
}

InputQueryHandler SetInputQueryHandler(InputQueryHandler handler)
{
    return std::exchange(g_handler, std::move(handler));
}

} // namespace pelvaro
