#pragma once

// How plug-in versions and builds compare: number by number ("1.10" is newer
// than "1.9"); an empty text, or one that is not dotted whole numbers (such as
// "Version Info Not Available"), counts as 0.0.0.0.

#include <QString>

namespace pelvaro::PluginVersion {

// -1, 0 or 1 as a is lower, equal or higher than b.
int Compare(const QString &a, const QString &b);
inline bool IsLess(const QString &a, const QString &b) { return Compare(a, b) < 0; }

} // namespace pelvaro::PluginVersion
