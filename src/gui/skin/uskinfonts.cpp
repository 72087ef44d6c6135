#include "uskinfonts.h"

#include "system/ulogfile.h"
#include "system/platform/uplatform.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QSet>
#include <QTextStream>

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

// A plug-in carries its own copy of this unit and registers the fonts again in
// the process's one font database; the application fonts a copy added go with
// it when the plug-in is unloaded (this state's destructor runs then). At the
// end of the program the application object is gone and nothing is left to do.
struct FontState
{
    QSet<QString> files;
    QList<int> ids;
    QStringList families;
    QHash<QString, QString> substitutions; // lower-case face -> family
    // The folder whose other files StartRegistering left for RegisterAll.
    QString restDir;
    ~FontState() { RemoveFonts(); }
    void Add(const RegisteredFont &font)
    {
        files.insert(font.path);
        ids.append(font.id);
        for (const QString &family : font.families)
            if (!families.contains(family))
                families.append(family);
    }
    void RemoveFonts()
    {
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            for (const int id : ids)
                QFontDatabase::removeApplicationFont(id);
        ids.clear();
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

// Registers the font files of the folder that are not registered yet (only the
// first screen's when firstOnly).
std::vector<RegisteredFont> RegisterFiles(const QString &dir, const QSet<QString> &known, bool firstOnly = false)
{
    std::vector<RegisteredFont> done;
    const QDir d(dir);
    const QStringList files = d.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files, QDir::Name);
    for (const QString &f : files) {
        const QString path = d.filePath(f);
        if (known.contains(path) || (firstOnly && !TSkinFonts::FirstScreenFile(f)))
            continue;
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
    for (const RegisteredFont &font : RegisterFiles(dir, State().files))
        State().Add(font);
}

int TSkinFonts::Initialize(const QString &fontsDir)
{
    std::lock_guard lock(FontsMutex());
    const QString dir = FontsFolder(fontsDir);
    int count = TakeBackground();
    // The files StartRegistering left for later wait for RegisterAll.
    const bool firstOnly = !State().restDir.isEmpty() && QDir(State().restDir) == QDir(dir);
    for (const RegisteredFont &font : RegisterFiles(dir, State().files, firstOnly)) {
        State().Add(font);
        ++count;
    }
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
