/*
 * The boundary between the station and a design plug-in.
 *
 * A plug-in is a shared library (plugins/<id>/<id>.so) that the station loads
 * with dlopen for one run of its wizard and unloads afterwards. Every export
 * below is looked up by name; only GetPluginInterfaceVersion and one of Run2 or
 * Run are required, every other export is optional and skipped when absent.
 *
 * Rules for both sides:
 * - The host calls GetPluginInterfaceVersion first and refuses a library whose
 *   answer differs from PELVARO_PLUGIN_INTERFACE_VERSION before any other call.
 * - Threads: every export and every callback is called on the host's
 *   user-interface thread only, one at a time. The plug-in starts no thread of
 *   its own for the interface.
 * - Strings are UTF-8 and NUL-terminated. An in-string is borrowed: it is valid
 *   for the duration of the call only; copy what you keep. An out-string is
 *   allocated by the plug-in and released by the host with the plug-in's own
 *   FreeString (never with free() of the host).
 * - No export and no callback lets an exception out: each catches everything
 *   and answers with a status.
 * - The host owns the one QApplication; a plug-in never creates one. Before Run
 *   or Run2 returns, the plug-in has destroyed its windows and timers and has
 *   run its deferred deletes, so the library can be unloaded right after.
 *
 * This header compiles as C99 and as C++.
 *
 * Building a plug-in the station installs
 * - One source file names the library's version, once, at file scope:
 *       PELVARO_PLUGIN_FILE_VERSION("2.1.0.0");
 *   The station reads it without loading the library (four numbers, compared
 *   number by number); the installer refuses a library without it.
 * - Build a shared library named after the plug-in's id, <id>.so, with hidden
 *   visibility (-fvisibility=hidden): the exports below carry
 *   PELVARO_PLUGIN_EXPORT and are all a plug-in shows. Link your own libraries
 *   into it; the station gives it nothing but this interface.
 * - The package is a zip holding one folder <id>/ and nothing beside it:
 *       <id>/<id>.so       the library
 *       <id>/system.zip    the plug-in's description: "system.xml" with its
 *                          id (equal to <id>), name and version, packed with
 *                          the lab's settings password
 *       <id>/...           anything else the plug-in reads below its folder
 *   Plain files and folders with relative names only (no links, no "..").
 *   The station unpacks it into <program folder>/plugins/<id>/ as a whole, or
 *   leaves the installed plug-in as it was.
 */
#ifndef PELVARO_PLUGIN_H
#define PELVARO_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The version record of the library (see above). Use it once, at file scope,
 * with the version as a string literal, followed by a semicolon. */
#ifdef __cplusplus
#define PELVARO_PLUGIN_EXTERN_C extern "C"
#else
#define PELVARO_PLUGIN_EXTERN_C
#endif
#if defined(__GNUC__)
#define PELVARO_PLUGIN_RECORD_ATTRIBUTES __attribute__((used, visibility("hidden")))
#else
#define PELVARO_PLUGIN_RECORD_ATTRIBUTES
#endif
#define PELVARO_PLUGIN_FILE_VERSION(version)                                                    \
    PELVARO_PLUGIN_EXTERN_C PELVARO_PLUGIN_RECORD_ATTRIBUTES const char pelvaro_file_version_record[] = \
        "PELVARO-FILE-VERSION:v=" version

/* Raised whenever an export's form changes. */
#define PELVARO_PLUGIN_INTERFACE_VERSION 1u

#if defined(__GNUC__)
#define PELVARO_PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define PELVARO_PLUGIN_EXPORT
#endif

/* The answer of every export and callback. */
typedef int32_t PelvaroStatus;
#define PELVARO_STATUS_OK 0    /* done */
#define PELVARO_STATUS_ERROR 1 /* failed; from Run2: the plug-in has shown its message, the host adds none */
#define PELVARO_STATUS_ABORT 2 /* the user cancelled; the caller ends silently */

/*
 * One order line as a plug-in hands it over through the sink of Run.
 * size comes first: the plug-in sets it to sizeof(PelvaroPositionRecord) as
 * it was compiled; the host reads only the fields the size covers.
 * The record and every string in it are borrowed for the sink call.
 */
typedef struct PelvaroPositionRecord {
    uint32_t size;
    const char *artikel;           /* article number (3 characters), a blank, the designation */
    double preis;                  /* unit price in euros */
    int32_t anzahl;                /* quantity */
    const char *filename;          /* full path of the print file */
    const char *filenameThumbnail; /* full path of the preview picture, or "" */
    int32_t positionId;            /* the line's id; 0 = none */
    int32_t parentId;              /* position id of the main line; 0 for a main line */
} PelvaroPositionRecord;

/* Receives one line of Run. context is the value given to Run. Any status but
 * PELVARO_STATUS_OK ends the run: the plug-in returns that status from Run. */
typedef PelvaroStatus (*PelvaroPositionSink)(void *context, const PelvaroPositionRecord *record);

/*
 * Callbacks into the host. Each is a function pointer plus the context the host
 * registered with it; the plug-in passes the context back unchanged and calls
 * them only while Run or Run2 is running, on the same thread.
 */

/* The image editor. fileName: the image to edit in place. articleText: "" or
 * the article number, a blank and "width,height". saved and effectApplied are
 * written only when the user confirms the editor (saved = 1, effectApplied = 1
 * when an image effect was used, else 0); otherwise they keep their values, so
 * the plug-in presets both to 0. */
typedef PelvaroStatus (*PelvaroEditImageCallback)(void *context, const char *fileName, const char *articleText,
                                                  int32_t *saved, int32_t *effectApplied);
/* The read-only viewer; returns when the viewer is closed. */
typedef PelvaroStatus (*PelvaroViewImageCallback)(void *context, const char *fileName);
/* The price list of these article numbers, separated by commas; modal. */
typedef PelvaroStatus (*PelvaroPreislisteCallback)(void *context, const char *articleNumbers);

/* ---- Exports -------------------------------------------------------------- */

/* Required; called first. Returns PELVARO_PLUGIN_INTERFACE_VERSION. */
PELVARO_PLUGIN_EXPORT uint32_t GetPluginInterfaceVersion(void);

/* The drive letter (a Unicode code point, 0 = none) whose contents the image
 * browser shows first. Read at every run. */
PELVARO_PLUGIN_EXPORT PelvaroStatus SetBrowseDrive(uint32_t letter);
/* The folder the image browser starts in. Read at every run. */
PELVARO_PLUGIN_EXPORT PelvaroStatus SetBrowseInitialDir(const char *dir);
/* The folder the image browser last showed (or the one set before any run).
 * *dir receives a string the host releases with FreeString, or NULL for "". */
PELVARO_PLUGIN_EXPORT PelvaroStatus GetBrowseDir(char **dir);
/* "<width>x<height>". Read at the first run after loading. */
PELVARO_PLUGIN_EXPORT PelvaroStatus SetScreenResolution(const char *resolution);
/* "imagemagick", "stretchblt" or "bitmap32". Read at the first run. */
PELVARO_PLUGIN_EXPORT PelvaroStatus SetImageResizeMode(const char *mode);
/* 0 or 1; takes effect at once. */
PELVARO_PLUGIN_EXPORT PelvaroStatus SetDebugLogging(int32_t enabled);
/* The plug-in data suffix of the description file. Read at the first run. */
PELVARO_PLUGIN_EXPORT PelvaroStatus SetPluginData(const char *data);
/* The sender's country code ("AT"). Read at the first run. */
PELVARO_PLUGIN_EXPORT PelvaroStatus SetCountry(const char *country);

/* The registrations keep callback and context until the library is unloaded;
 * a NULL callback unregisters. Read at every run. */
PELVARO_PLUGIN_EXPORT PelvaroStatus RegisterImageViewerCallback2(PelvaroEditImageCallback callback, void *context);
PELVARO_PLUGIN_EXPORT PelvaroStatus RegisterImageViewerReadOnlyCallback(PelvaroViewImageCallback callback,
                                                                        void *context);
PELVARO_PLUGIN_EXPORT PelvaroStatus RegisterPreislisteCallback(PelvaroPreislisteCallback callback, void *context);

/* Runs the wizard modally and hands each order line to sink, in order, before
 * it returns. A cancelled wizard hands over nothing and returns OK. */
PELVARO_PLUGIN_EXPORT PelvaroStatus Run(PelvaroPositionSink sink, void *context);
/* Runs the wizard modally. On OK, *result receives the order lines as an XML
 * document (root "positionen"), released by the host with FreeString. On any
 * other status *result is left as it was. */
PELVARO_PLUGIN_EXPORT PelvaroStatus Run2(char **result);

/* Optional. The station is being stopped from outside (a shutdown): the
 * running Run or Run2 ends at once and asks nobody. The plug-in closes its
 * wizard without its questions, keeps the design in progress where the next
 * start finds it (as after an abnormal end), hands over no lines and returns
 * PELVARO_STATUS_ABORT; the host leaves every modal loop of the thread, so a
 * box the plug-in shows returns at once. Called on the user-interface thread
 * while Run or Run2 runs (from the host's event handling inside the run's
 * modal loop, the one exception to "one at a time"); without a run it does
 * nothing. */
PELVARO_PLUGIN_EXPORT PelvaroStatus StopRun(void);

/* Releases a string this library handed out; NULL is ignored. */
PELVARO_PLUGIN_EXPORT void FreeString(char *text);

/* The export types, for the host's lookups by name. */
typedef uint32_t (*PelvaroGetPluginInterfaceVersionFn)(void);
typedef PelvaroStatus (*PelvaroSetLetterFn)(uint32_t);
typedef PelvaroStatus (*PelvaroSetTextFn)(const char *);
typedef PelvaroStatus (*PelvaroSetFlagFn)(int32_t);
typedef PelvaroStatus (*PelvaroGetTextFn)(char **);
typedef PelvaroStatus (*PelvaroRegisterEditImageFn)(PelvaroEditImageCallback, void *);
typedef PelvaroStatus (*PelvaroRegisterViewImageFn)(PelvaroViewImageCallback, void *);
typedef PelvaroStatus (*PelvaroRegisterPreislisteFn)(PelvaroPreislisteCallback, void *);
typedef PelvaroStatus (*PelvaroRunFn)(PelvaroPositionSink, void *);
typedef PelvaroStatus (*PelvaroRun2Fn)(char **);
typedef void (*PelvaroFreeStringFn)(char *);
typedef PelvaroStatus (*PelvaroStopRunFn)(void);

#ifdef __cplusplus
}
#endif

#endif /* PELVARO_PLUGIN_H */
