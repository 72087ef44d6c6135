#pragma once

// Paths as projects store them: relative ones below the working directory with
// "\" (both separators read), absolute ones starting with "/". A path with a
// drive ("C:\...") names nothing on this station.

#include <QString>

namespace pelvaro::PluginProjektPaths {

// folder + "/" + name, without doubling a trailing separator.
QString Join(const QString &folder, const QString &name);
// The file a stored path names: absolute as it is, otherwise below root.
QString Resolve(const QString &root, const QString &stored);
// The last element of a stored path (either separator).
QString FileNameOf(const QString &stored);
// The preview sidecar: ".preview" before the extension ("a.jpg" -> "a.preview.jpg").
QString PreviewNameOf(const QString &path);
// The elements of a relative stored path; empty when the path is absolute,
// names a drive, or holds an empty, "." or ".." element.
QStringList PlainElements(const QString &stored);

} // namespace pelvaro::PluginProjektPaths
