#include "upluginlibrary.h"

#include "gui/skin/uskinfonts.h"
#include "system/plugin/pelvaro_plugin.h"
#include "system/image/uimagelibrary.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/ulogfile.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QCursor>
#include <QGuiApplication>
#include <QMetaType>
#include <QThreadPool>
#include <QWidget>

#include <dlfcn.h>

#include <algorithm>

namespace pelvaro {

TPluginLibrary::TPluginLibrary() = default;

TPluginLibrary::~TPluginLibrary()
{
    RunLogged(QStringLiteral("TPluginLibrary.Unload"), [this] { Unload(); });
}

void TPluginLibrary::Load(const QString &path)
{
    Unload();
    m_path = path;
    // The plug-in's copy of the skin code takes over the station's fonts (their
    // record, a property of the application, is the station's: noted with the
    // state below, it stays after the unload).
    TSkinFonts::ShareWithPlugins();
    m_windowsBefore.Take();
    m_applicationBefore = TakeApplicationState();
    m_childrenBefore.clear();
    if (QCoreApplication *app = QCoreApplication::instance())
        for (QObject *child : app->children())
            m_childrenBefore << child;

    // A plug-in carries its own copy of the image code, which keeps the set-up
    // it finds in the process. The station's comes first (in the program that
    // opens its image module), so the library's policy and limits stay the
    // station's and the library stays loaded when the plug-in is unloaded.
    try {
        InitImageLibrary();
    } catch (const EImageLibraryError &) {
        // Logged where the module failed; the plug-in's copy sets the library up.
    }
    dlerror();
    m_handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char *cause = dlerror();
        const QString reason = cause ? QString::fromLocal8Bit(cause) : QStringLiteral("unknown error");
        throw EPluginRefused(QStringLiteral("Could not load module ") + path, Exception(reason),
                             QStringLiteral("Der Assistent konnte nicht geladen werden: ") + reason);
    }
    const auto version = Find<PelvaroGetPluginInterfaceVersionFn>("GetPluginInterfaceVersion");
    if (!version) {
        Unload();
        throw EPluginRefused(Format("Plugin %s exports no GetPluginInterfaceVersion", path),
                             QStringLiteral("Der Assistent ist kein Modul dieses Programms (ihm fehlt die Funktion "
                                            "GetPluginInterfaceVersion)."));
    }
    const unsigned found = version();
    if (found != PELVARO_PLUGIN_INTERFACE_VERSION) {
        Unload();
        throw EPluginRefused(Format("Plugin interface version %u of %s not supported (expected %u)", found, path,
                                    PELVARO_PLUGIN_INTERFACE_VERSION),
                             Format("Der Assistent passt nicht zu dieser Programmversion (Schnittstelle %u, "
                                    "erwartet %u).",
                                    found, PELVARO_PLUGIN_INTERFACE_VERSION));
    }
}

void *TPluginLibrary::Symbol(const char *name) const
{
    return m_handle ? dlsym(m_handle, name) : nullptr;
}

QString TPluginLibrary::TakeString(char *text) const
{
    if (!text)
        return QString();
    const QString copy = QString::fromUtf8(text);
    const auto release = Find<PelvaroFreeStringFn>("FreeString");
    if (!release)
        throw Exception(QStringLiteral("Could not locate method FreeString"));
    release(text);
    return copy;
}

namespace {

// A helper Qt makes for itself on the application without a meta-object of
// its own (the touch scroller's press-delay handler, made on the first flick
// and kept in a static pointer of the widget library): its virtual table lies
// in a Qt library but is not QObject's own. Deleting it would leave Qt that
// pointer to use after the unload. A plain QObject a plug-in made shares
// QObject's table and is still deleted.
bool IsQtHelperObject(const QObject *child)
{
    if (child->metaObject() != &QObject::staticMetaObject)
        return false;
    static const void *const plainTable = [] {
        QObject probe;
        return *reinterpret_cast<void *const *>(&probe);
    }();
    const void *table = *reinterpret_cast<void *const *>(child);
    if (table == plainTable)
        return false;
    Dl_info info{};
    if (dladdr(table, &info) == 0 || !info.dli_fname)
        return false;
    const QByteArray library = QByteArray(info.dli_fname);
    const qsizetype slash = library.lastIndexOf('/');
    return library.mid(slash + 1).startsWith("libQt");
}

} // namespace

TPluginLibrary::TApplicationState TPluginLibrary::TakeApplicationState()
{
    TApplicationState state;
    state.Name = QCoreApplication::applicationName();
    state.Version = QCoreApplication::applicationVersion();
    state.OrganizationName = QCoreApplication::organizationName();
    state.OrganizationDomain = QCoreApplication::organizationDomain();
    state.Locale = QLocale();
    if (QCoreApplication *app = QCoreApplication::instance())
        for (const QByteArray &name : app->dynamicPropertyNames())
            state.Properties.emplace_back(name, app->property(name.constData()));
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        state.DisplayName = QGuiApplication::applicationDisplayName();
        state.DesktopFileName = QGuiApplication::desktopFileName();
        state.WindowIcon = QGuiApplication::windowIcon();
        state.OverrideCursor = QGuiApplication::overrideCursor() != nullptr;
    }
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        state.StyleSheet = app->styleSheet();
        state.Font = QApplication::font();
        state.Palette = QApplication::palette();
    }
    return state;
}

void TPluginLibrary::RestoreApplicationState()
{
    if (!m_applicationBefore)
        return;
    const TApplicationState &before = *m_applicationBefore;
    bool changed = false;
    const auto restore = [&changed](const QString &now, const QString &was, void (*set)(const QString &)) {
        if (now.isNull() == was.isNull() && now == was)
            return;
        set(was);
        changed = true;
    };
    restore(QCoreApplication::applicationName(), before.Name, &QCoreApplication::setApplicationName);
    restore(QCoreApplication::applicationVersion(), before.Version, &QCoreApplication::setApplicationVersion);
    restore(QCoreApplication::organizationName(), before.OrganizationName, &QCoreApplication::setOrganizationName);
    restore(QCoreApplication::organizationDomain(), before.OrganizationDomain,
            &QCoreApplication::setOrganizationDomain);
    if (QLocale() != before.Locale) {
        QLocale::setDefault(before.Locale);
        changed = true;
    }
    if (QCoreApplication *app = QCoreApplication::instance()) {
        for (const QByteArray &name : app->dynamicPropertyNames()) {
            const auto was = std::find_if(before.Properties.begin(), before.Properties.end(),
                                          [&name](const auto &p) { return p.first == name; });
            if (was == before.Properties.end()) {
                app->setProperty(name.constData(), QVariant());
                changed = true;
            } else if (app->property(name.constData()) != was->second) {
                app->setProperty(name.constData(), was->second);
                changed = true;
            }
        }
        for (const auto &[name, value] : before.Properties)
            if (!app->dynamicPropertyNames().contains(name)) {
                app->setProperty(name.constData(), value);
                changed = true;
            }
    }
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        restore(QGuiApplication::applicationDisplayName(), before.DisplayName,
                &QGuiApplication::setApplicationDisplayName);
        restore(QGuiApplication::desktopFileName(), before.DesktopFileName, &QGuiApplication::setDesktopFileName);
        if (QGuiApplication::windowIcon().cacheKey() != before.WindowIcon.cacheKey()) {
            QGuiApplication::setWindowIcon(before.WindowIcon);
            changed = true;
        }
        // Cursors the run set over the whole application and did not take back.
        for (int i = 0; !before.OverrideCursor && QGuiApplication::overrideCursor() && i < 64; ++i) {
            QGuiApplication::restoreOverrideCursor();
            changed = true;
        }
    }
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        if (app->styleSheet() != before.StyleSheet) {
            app->setStyleSheet(before.StyleSheet);
            changed = true;
        }
        if (QApplication::font() != before.Font) {
            QApplication::setFont(before.Font);
            changed = true;
        }
        if (QApplication::palette() != before.Palette) {
            QApplication::setPalette(before.Palette);
            changed = true;
        }
    }
    if (changed)
        LogWarning(Format("Plugin %s changed the application's settings; set back", m_path));
    m_applicationBefore.reset();
}

void TPluginLibrary::DeleteLeftovers()
{
    // Work the plug-in gave the shared thread pool ends while its code is there.
    QThreadPool::globalInstance()->waitForDone();
    // So do calls it queued (also to the station's objects) and the deferred
    // deletes of its objects.
    QCoreApplication::sendPostedEvents();

    // Windows the station's own code made while the plug-in ran (through a
    // callback) are the station's and stay.
    const void *pluginModule = TWindowSnapshot::ModuleOf(Symbol("GetPluginInterfaceVersion"));
    m_windowsBefore.DeleteNewWindows(
        [this](QWidget *w) {
            return Format("Plugin %s left window %s (%s) behind; deleted", m_path, w->objectName(),
                          QString::fromLatin1(w->metaObject()->className()));
        },
        [pluginModule](QWidget *w) { return TWindowSnapshot::ClassFromElsewhere(w, pluginModule); });

    // What Qt itself hangs on the application for the rest of the process (the
    // gesture manager a touch-scrolled list brings up, the drag manager of the
    // first picture dragged onto a page, an input device, the style) stays: Qt keeps its own pointer to it and would use it after the delete.
    const auto ownedByQt = [](const QObject *child) {
        return child->inherits("QStyle") || child->inherits("QInputDevice")
            || qstrcmp(child->metaObject()->className(), "QGestureManager") == 0
            || qstrcmp(child->metaObject()->className(), "QDragManager") == 0 || IsQtHelperObject(child);
    };
    // Objects of the plug-in's classes hung under the station's objects (a
    // helper it gave a station window as parent): their code goes with it.
    Dl_info self{};
    if (void *anchor = Symbol("GetPluginInterfaceVersion"); anchor && dladdr(anchor, &self) != 0) {
        const auto ofLibrary = [&self](const QObject *object) {
            Dl_info owner{};
            const void *table = *reinterpret_cast<void *const *>(object);
            return dladdr(table, &owner) != 0 && owner.dli_fbase == self.dli_fbase;
        };
        QObjectList roots;
        if (QCoreApplication *app = QCoreApplication::instance())
            roots << app;
        if (qobject_cast<QApplication *>(QCoreApplication::instance()))
            for (QWidget *w : QApplication::topLevelWidgets())
                roots << w;
        QList<QPointer<QObject>> found;
        for (QObject *root : roots)
            for (QObject *object : root->findChildren<QObject *>())
                if (ofLibrary(object))
                    found << object;
        for (const QPointer<QObject> &object : found) {
            if (!object)
                continue;
            LogWarning(Format("Plugin %s left object %s (%s) under %s; deleted", m_path, object->objectName(),
                              QString::fromLatin1(object->metaObject()->className()),
                              object->parent() ? QString::fromLatin1(object->parent()->metaObject()->className())
                                               : QString()));
            delete object.data();
        }
    }

    QList<QPointer<QObject>> children;
    if (QCoreApplication *app = QCoreApplication::instance())
        for (QObject *child : app->children())
            if (!m_childrenBefore.contains(child) && !ownedByQt(child))
                children << child;
    for (const QPointer<QObject> &child : children) {
        if (!child)
            continue;
        LogWarning(Format("Plugin %s left object %s (%s) behind; deleted", m_path, child->objectName(),
                          QString::fromLatin1(child->metaObject()->className())));
        delete child.data();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TPluginLibrary::UnregisterMetaTypes()
{
    // Qt's type registry keeps a pointer into the library for every type the
    // plug-in registered; the next registration of that name would read it
    // after the unload. Types whose description lies in this library go.
    Dl_info self{};
    void *anchor = Symbol("GetPluginInterfaceVersion");
    if (!anchor || dladdr(anchor, &self) == 0)
        return;
    // Asking for an id that is free makes Qt warn; the walk passes free ids.
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
        if (!text.startsWith(QStringLiteral("Trying to construct an instance of an invalid type")) && previous)
            previous(type, context, text);
    });
    struct Restore
    {
        ~Restore() { qInstallMessageHandler(previous); }
    } restore;
    for (int id = QMetaType::User + 1, misses = 0; misses < 256; ++id) {
        const QMetaType type(id);
        if (!type.isValid()) {
            ++misses;
            continue;
        }
        misses = 0;
        Dl_info owner{};
        if (dladdr(type.iface(), &owner) != 0 && owner.dli_fbase == self.dli_fbase) {
            LogDebug(Format("Unregistering type %s of plugin %s", QString::fromLatin1(type.name()), m_path));
            QMetaType::unregisterMetaType(type);
        }
    }
}

void TPluginLibrary::Unload()
{
    if (!m_handle)
        return;
    DeleteLeftovers();
    RestoreApplicationState();
    UnregisterMetaTypes();
    void *handle = m_handle;
    m_handle = nullptr;
    if (dlclose(handle) != 0) {
        const char *cause = dlerror();
        LogWarning(Format("Unloading %s failed: %s", m_path, cause ? QString::fromLocal8Bit(cause) : QString()));
        return;
    }
    // A library that stays mapped keeps its state into the next run.
    if (void *still = dlopen(QFile::encodeName(m_path).constData(), RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(still);
        LogWarning(Format("Plugin %s is still loaded after unloading", m_path));
    }
}

} // namespace pelvaro
