#pragma once

// The input box: a caption, a prompt and a text, reached
// through one replaceable service so tests script the answer (like MessageDlg).

#include <QString>
#include <functional>

namespace pelvaro {

// Returns false when the box was cancelled; value holds the default on entry
// and the answer on return.
using InputQueryHandler = std::function<bool(const QString &caption, const QString &prompt, QString &value)>;

bool InputQuery(const QString &caption, const QString &prompt, QString &value);
// nullptr restores the real box. Returns the handler that was installed.
InputQueryHandler SetInputQueryHandler(InputQueryHandler handler);

} // namespace pelvaro
