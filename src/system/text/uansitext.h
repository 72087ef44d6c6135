#pragma once

// 8-bit text in the Windows code page 1252, as the lab's order intake reads it.
// Characters the code page lacks become "?".

#include <QByteArray>
#include <QString>

namespace pelvaro::AnsiText {

QByteArray FromUnicode(const QString &text);
QString ToUnicode(const QByteArray &bytes);

} // namespace pelvaro::AnsiText
