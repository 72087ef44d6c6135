#pragma once

// One loaded plug-in library: dlopen(RTLD_NOW | RTLD_LOCAL), the interface
// version check before any other call, lookups by name, the plug-in's own
// string release, and an unload that leaves nothing of the plug-in behind:
// deferred deletes run first, then windows and application children the
// plug-in left are deleted (and logged), calls it queued and work it gave the
// shared thread pool are carried out, the application-wide settings it changed
// (style sheet, font, palette, icon, names, properties, locale, override
// cursors) are set back to the station's, the types it registered with Qt are
// unregistered, then the library is closed. A text of the plug-in's own (a
// literal) shares the library's memory: whatever the station keeps of it is
// copied, or set back, before that. What Qt cannot take back (converters or
// comparators a plug-in registers between types) a plug-in must not register.

#include "gui/plugin/uwindowsnapshot.h"
#include "system/uexception.h"

#include <QFont>
#include <QIcon>
#include <QList>
#include <QLocale>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <optional>
#include <utility>
#include <vector>

class QObject;

namespace pelvaro {

// The station refuses to run a plug-in (it cannot be loaded, does not fit this
// program, lacks a required export, or is too old). The message is the log's
// (English); PlainText is the one German line a customer is shown with it. Who
// wraps it passes the line on (see TPluginRunner::Execute).
class EPluginRefused : public ApplicationException
{
public:
    EPluginRefused(QString message, QString plainText)
        : ApplicationException(std::move(message)), m_plainText(std::move(plainText))
    {
    }
    EPluginRefused(QString message, const std::exception &inner, QString plainText)
        : ApplicationException(std::move(message), inner), m_plainText(std::move(plainText))
    {
    }
    QString ClassName() const override { return QStringLiteral("EPluginRefused"); }
    const QString &PlainText() const { return m_plainText; }

private:
    QString m_plainText;
};

class TPluginLibrary
{
public:
    TPluginLibrary();
    ~TPluginLibrary(); // Unload
    TPluginLibrary(const TPluginLibrary &) = delete;
    TPluginLibrary &operator=(const TPluginLibrary &) = delete;

    // Raises EPluginRefused: "Could not load module <path>" with the loader's
    // message inside, "Plugin <path> exports no GetPluginInterfaceVersion", or
    // "Plugin interface version %u of %s not supported (expected %u)".
    void Load(const QString &path);
    void Unload();
    bool IsLoaded() const { return m_handle != nullptr; }

    // The export of that name, or nullptr.
    template <typename F>
    F Find(const char *name) const
    {
        return reinterpret_cast<F>(Symbol(name));
    }
    void *Symbol(const char *name) const;

    // Notes the application-wide settings the unload sets back (Load notes them
    // too): the caller notes them again once its own changes for the loading
    // (its hourglass) are taken back, just before the plug-in runs.
    void NoteApplicationState() { m_applicationBefore = TakeApplicationState(); }

    // Copies a string the plug-in handed out and releases it with the plug-in's
    // FreeString; nullptr reads as "". Raises when the plug-in has no FreeString.
    QString TakeString(char *text) const;

private:
    // What the whole application shows and calls itself, as the station set it.
    struct TApplicationState
    {
        QString StyleSheet;
        QFont Font;
        QPalette Palette;
        QIcon WindowIcon;
        QString Name, DisplayName, Version, OrganizationName, OrganizationDomain, DesktopFileName;
        std::vector<std::pair<QByteArray, QVariant>> Properties;
        QLocale Locale;
        bool OverrideCursor = false;
    };
    static TApplicationState TakeApplicationState();
    void RestoreApplicationState();
    void DeleteLeftovers();
    void UnregisterMetaTypes();

    void *m_handle = nullptr;
    QString m_path;
    TWindowSnapshot m_windowsBefore;
    QList<QPointer<QObject>> m_childrenBefore;
    std::optional<TApplicationState> m_applicationBefore;
};

} // namespace pelvaro
