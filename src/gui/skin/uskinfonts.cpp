#include "uskinfonts.h"

#include "system/ulogfile.h"
#include "system/uplatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QSet>
#include <QTextStream>
#include <QThread>
#include <QVariant>
#include <QVariantMap>

#include <future>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

namespace pelvaro {

namespace {
struct RegisteredFont
{
    QString path;
    int id = -1;
    QStringList families;
};

// A plug-in carries its own copy of this unit; the process has one font
// database, so what the station registered is there for the plug-in too. The
// station records its files (canonical path -> families) as a property of the
// application object (ShareWithPlugins); a copy finds them there and takes them
// over as borrowed: known and listed, but never removed by it. The files it
// registers itself, and only those, go with it when the plug-in is unloaded
// (this state's destructor runs then). At the end of the program the
// application object is gone and nothing is left to do.
constexpr const char *kSharedFontsProperty = TSkinFonts::SharedFontsProperty;

struct FontState
{
    QSet<QString> files;
    QHash<QString, RegisteredFont> own; // the files this copy registered, by path
    QSet<QString> offered; // the record's entries this copy made
    QStringList families;
    QHash<QString, QString> substitutions; // lower-case face -> family
    // The folder whose other files StartRegistering left for RegisterAll.
    QString restDir;
    ~FontState() { RemoveFonts(); }
    void Add(const RegisteredFont &font, bool owned = true)
    {
        files.insert(font.path);
        if (owned)
            own.insert(font.path, font);
        for (const QString &family : font.families)
            if (!families.contains(family))
                families.append(family);
    }
    void RemoveFonts()
    {
        if (QCoreApplication *app = QCoreApplication::instance(); qobject_cast<QGuiApplication *>(app)) {
            for (const RegisteredFont &font : std::as_const(own))
                QFontDatabase::removeApplicationFont(font.id);
            // What this copy offered to plug-ins is gone with it.
            if (!offered.isEmpty()) {
                QVariantMap shared = app->property(kSharedFontsProperty).toMap();
                for (const QString &key : std::as_const(offered))
                    shared.remove(key);
                app->setProperty(kSharedFontsProperty, shared.isEmpty() ? QVariant() : QVariant(shared));
            }
        }
        own.clear();
        offered.clear();
        files.clear();
        families.clear();
    }
};
FontState &State()
{
    static FontState s;
    return s;
}
std::recursive_mutex &FontsMutex()
{
    static std::recursive_mutex m;
    return m;
}
// The registration StartRegistering began in a worker.
std::future<std::vector<RegisteredFont>> &Background()
{
    static std::future<std::vector<RegisteredFont>> f;
    return f;
}

QString FontsFolder(const QString &fontsDir)
{
    return fontsDir.isEmpty() ? Platform::ProgramDir() + QStringLiteral("/fonts") : fontsDir;
}

// The files another copy in the process registered and shared (canonical
// path -> families); empty when there is no such record.
QVariantMap SharedFonts()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app ? app->property(kSharedFontsProperty).toMap() : QVariantMap();
}

// Registers the font files of the folder that are not registered yet (only the
// first screen's when firstOnly). A file another copy shared is taken over as
// it is (into borrowed, not registered again).
std::vector<RegisteredFont> RegisterFiles(const QString &dir, const QSet<QString> &known, bool firstOnly = false,
                                          const QVariantMap &shared = {}, std::vector<RegisteredFont> *borrowed = nullptr)
{
    std::vector<RegisteredFont> done;
    const QDir d(dir);
    const QStringList files = d.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files, QDir::Name);
    for (const QString &f : files) {
        const QString path = d.filePath(f);
        if (known.contains(path) || (firstOnly && !TSkinFonts::FirstScreenFile(f)))
            continue;
        if (borrowed && !shared.isEmpty()) {
            const QStringList families = shared.value(QFileInfo(path).canonicalFilePath()).toStringList();
            if (!families.isEmpty()) {
                borrowed->push_back({path, -1, families});
                continue;
            }
        }
        const int id = QFontDatabase::addApplicationFont(path);
        if (id < 0) {
            LogWarning(QStringLiteral("Font %1 could not be registered").arg(path));
            continue;
        }
        done.push_back({path, id, QFontDatabase::applicationFontFamilies(id)});
    }
    return done;
}

// Takes over what the background registration did (waiting for it when it
// still runs). Returns the number of files it registered.
int TakeBackground()
{
    if (!Background().valid())
        return 0;
    std::vector<RegisteredFont> done;
    try {
        done = Background().get();
    } catch (const std::exception &e) {
        LogWarning(QStringLiteral("Fonts could not be registered in the background: ") + QString::fromUtf8(e.what()));
    }
    for (const RegisteredFont &font : done)
        State().Add(font);
    return int(done.size());
}

} // namespace

void TSkinFonts::StartRegistering(const QString &fontsDir)
{
    std::lock_guard lock(FontsMutex());
    if (Background().valid() || !State().files.isEmpty())
        return;
    const QString dir = FontsFolder(fontsDir);
    try {
        Background() = std::async(std::launch::async, [dir] {
            std::vector<RegisteredFont> done = RegisterFiles(dir, {}, true);
            // The first look-up of any font reads the system's font list; it is
            // done here too, so the window being built finds it ready.
            QFontDatabase::families();
            return done;
        });
        // Each registration empties the font cache of the thread that makes it
        // and the shared list of families: the others wait until the first
        // screen is painted, so its layout and paint meet neither.
        State().restDir = dir;
    } catch (const std::system_error &) {
        // No thread to be had: Initialize registers them all.
    }
}

bool TSkinFonts::FirstScreenFile(const QString &fileName)
{
    return fileName.startsWith(QStringLiteral("LiberationSans-"), Qt::CaseInsensitive);
}

void TSkinFonts::RegisterAll()
{
    std::lock_guard lock(FontsMutex());
    TakeBackground();
    const QString dir = std::exchange(State().restDir, QString());
    if (dir.isEmpty())
        return;
    std::vector<RegisteredFont> borrowed;
    for (const RegisteredFont &font : RegisterFiles(dir, State().files, false, SharedFonts(), &borrowed))
        State().Add(font);
    for (const RegisteredFont &font : borrowed)
        State().Add(font, false);
}

int TSkinFonts::Initialize(const QString &fontsDir)
{
    std::lock_guard lock(FontsMutex());
    const QString dir = FontsFolder(fontsDir);
    int count = TakeBackground();
    // The files StartRegistering left for later wait for RegisterAll.
    const bool firstOnly = !State().restDir.isEmpty() && QDir(State().restDir) == QDir(dir);
    std::vector<RegisteredFont> borrowed;
    for (const RegisteredFont &font : RegisterFiles(dir, State().files, firstOnly, SharedFonts(), &borrowed)) {
        State().Add(font);
        ++count;
    }
    for (const RegisteredFont &font : borrowed)
        State().Add(font, false);
    QFile table(QDir(dir).filePath(QStringLiteral("substitutions.txt")));
    if (table.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&table);
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            const int eq = line.indexOf(u'=');
            if (eq <= 0)
                continue;
            const QString face = line.left(eq).trimmed();
            const QString family = line.mid(eq + 1).trimmed();
            State().substitutions.insert(face.toLower(), family);
            QFont::removeSubstitutions(face);
            QFont::insertSubstitution(face, family);
        }
    }
    return count;
}

void TSkinFonts::FinishRegistering()
{
    std::lock_guard lock(FontsMutex());
    TakeBackground();
}

void TSkinFonts::ShareWithPlugins()
{
    std::lock_guard lock(FontsMutex());
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return;
    TakeBackground();
    QVariantMap shared = app->property(kSharedFontsProperty).toMap();
    // Offered already, every one (the usual case from the second run on).
    if (State().offered.size() == State().own.size() && shared.size() >= State().offered.size())
        return;
    // Only the files this copy registered itself are its own to offer.
    bool changed = false;
    for (const RegisteredFont &font : std::as_const(State().own)) {
        const QString canonical = QFileInfo(font.path).canonicalFilePath();
        if (canonical.isEmpty() || font.families.isEmpty() || shared.contains(canonical))
            continue;
        shared.insert(canonical, font.families);
        State().offered.insert(canonical);
        changed = true;
    }
    if (changed)
        app->setProperty(kSharedFontsProperty, shared);
}

void TSkinFonts::RemoveFonts()
{
    std::lock_guard lock(FontsMutex());
    TakeBackground();
    State().restDir.clear();
    State().RemoveFonts();
}

QString TSkinFonts::Substitute(const QString &family)
{
    std::lock_guard lock(FontsMutex());
    return State().substitutions.value(family.toLower(), family);
}

QStringList TSkinFonts::LoadedFamilies()
{
    std::lock_guard lock(FontsMutex());
    return State().families;
}

} // namespace pelvaro
