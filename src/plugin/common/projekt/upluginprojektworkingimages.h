#pragma once

// The working copies of a project's images in <work>/temp/<category>: named
// after the plug-in's import prefix, "_", a five-digit counter and ".jpg", the
// first counter from 0 whose file does not exist. A name is reused once its
// image is gone, so an image never goes without its ".preview" sidecar and a
// stale sidecar is removed before its name is given out again: otherwise the
// canvas would show the old picture for the new one.

#include <QString>
#include <QStringList>

namespace pelvaro::PluginWorkingImages {

// "<prefix>_<counter, five digits><extension>".
QString NameOf(const QString &prefix, int counter, const QString &extension);
// The path of the first free name in the folder (created when missing); a
// sidecar left there under that name is deleted. Raises when all 100,000 are taken.
QString NextFreePath(const QString &folder, const QString &prefix, const QString &extension);
// The same from counter on, for a run that gives out many names while none of
// the folder's images goes: the names below counter were taken, and counter is
// left at the name given out, so each name costs a look or two instead of one
// for every image already there.
QString NextFreePath(const QString &folder, const QString &prefix, const QString &extension, int &counter);
// Copies the file to the first free name (never over another file, even one
// that appears meanwhile) and returns the new path.
QString CopyToFreeName(const QString &source, const QString &folder, const QString &prefix,
                       const QString &extension);
// The same from counter on (as NextFreePath with a counter).
QString CopyToFreeName(const QString &source, const QString &folder, const QString &prefix,
                       const QString &extension, int &counter);
// Deletes a working image with its ".preview" sidecar; false when the image
// stays (the sidecar goes either way). An image the last autosave names is
// not deleted yet (true): it waits, with its sidecar, until an autosave no
// longer names it (AutosaveNames), so the design that autosave keeps comes
// back after a crash with every picture it had.
bool RemoveImage(const QString &path);

// The autosave in its folder went into place naming these working images
// (their paths), in place of what it named before: the images that waited
// and no autosave names any more go now. A waiting image a page holds again
// stays while it is named.
void AutosaveNames(const QString &autosave, const QStringList &paths);
// The autosaves are gone (the end of a design): every waiting image goes, and
// nothing is named any more.
void AutosaveGone();
// The images waiting for the next autosave (tests).
QStringList WaitingImages();

} // namespace pelvaro::PluginWorkingImages
