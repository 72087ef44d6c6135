// The image library check of the start-up, made without loading the library:
// the station opens it on the first picture it works on, well after its first
// screen. What the check can see beforehand is whether the library's coder
// modules for a format are installed where it will look for them, and whether
// the station's own image module is there to open it.
#include "system/image/uimagemodule.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

// Only its macros: the folder the library was built to take its coders from
// (named for POSIX systems, as the library's own header sets it up).
#ifndef MAGICKCORE_POSIX_SUPPORT
#define MAGICKCORE_POSIX_SUPPORT
#endif
#include <magick/magick-config.h>

namespace pelvaro {

namespace {

// The folders the library takes coder modules from: those named by
// MAGICK_CODER_MODULE_PATH (separated by ':') first, then its built-in one.
QStringList CoderFolders()
{
    QStringList folders;
    const QByteArray named = qgetenv("MAGICK_CODER_MODULE_PATH");
    for (const QByteArray &folder : named.split(':'))
        if (!folder.isEmpty())
            folders << QFile::decodeName(folder);
    folders << QStringLiteral(MAGICKCORE_CODER_PATH);
    return folders;
}

} // namespace

bool MagickCoderReadable(const QString &coder)
{
#if defined(MAGICKCORE_BUILD_MODULES)
    // A coder module is "<name>.la" (what the library looks for) beside its
    // shared object "<name>.so"; both must be there.
    const QString name = coder.toLower();
    for (const QString &folder : CoderFolders()) {
        const QDir dir(folder);
        if (QFileInfo(dir.filePath(name + QStringLiteral(".la"))).isFile()
            && QFileInfo(dir.filePath(name + QStringLiteral(".so"))).isFile())
            return true;
    }
    return false;
#else
    // Coders built into the library itself.
    Q_UNUSED(coder);
    return true;
#endif
}

bool ImageModuleInstalled()
{
    return ImageModule::Installed();
}

} // namespace pelvaro
