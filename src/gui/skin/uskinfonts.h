#pragma once

// The bundled fonts: metric-compatible families shipped in the program's
// "fonts" folder, registered with Qt at engine start, and one substitution
// table that maps the face names the layouts use (Arial, Tahoma, ...) to them.

#include <QString>
#include <QStringList>

namespace pelvaro {

class TSkinFonts
{
public:
    // Registers every .ttf/.otf of the folder (default <program>/fonts) and reads
    // its "substitutions.txt" (lines "Arial=Liberation Sans"). Returns the number
    // of font files registered; safe to call more than once.
    static int Initialize(const QString &fontsDir = QString());
    // Starts registering the folder's first-screen fonts (FirstScreenFile) in a
    // worker (nothing when some are registered already), and reads the system's
    // font list there too, so a window built meanwhile finds both ready.
    // Initialize takes over what the worker registered, waiting for it when it
    // still runs, and leaves the other files to RegisterAll.
    static void StartRegistering(const QString &fontsDir = QString());
    // Registers the files StartRegistering left for later (nothing when none
    // are left): every page, dialog, print or list of families beyond the first
    // screen calls it before it looks up a font.
    static void RegisterAll();
    // Whether a font file is one the first screen draws with (the layouts'
    // Arial and the station's own texts: Liberation Sans).
    static bool FirstScreenFile(const QString &fileName);
    // Waits for the worker StartRegistering began (before the application
    // object goes); what it registered stays registered.
    static void FinishRegistering();
    // Offers the fonts registered here to the plug-ins the station loads (each
    // has its own copy of this class): they take the files over from the
    // process's font database instead of registering them again, and leave them
    // registered when they are unloaded. A plug-in run by a host that offers
    // none registers the fonts itself. Call on the application's thread.
    static void ShareWithPlugins();
    // The application object's property that holds what ShareWithPlugins
    // offered: a map of canonical font file paths to their families.
    static constexpr const char *SharedFontsProperty = "pelvaroSharedFonts";
    // Removes the application fonts registered here (a plug-in's copy does so at
    // its unload at the latest); the substitution table stays.
    static void RemoveFonts();
    // The bundled family a face name resolves to (the name itself when none).
    static QString Substitute(const QString &family);
    // The bundled families registered so far (every one after RegisterAll).
    static QStringList LoadedFamilies();
};

} // namespace pelvaro
