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

namespace pelvaro {

namespace {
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
    ~FontState() { RemoveFonts(); }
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
} // namespace

int TSkinFonts::Initialize(const QString &fontsDir)
{
    const QString dir = fontsDir.isEmpty() ? Platform::ProgramDir() + QStringLiteral("/fonts") : fontsDir;
    QDir d(dir);
    int count = 0;
    const QStringList files = d.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files, QDir::Name);
    for (const QString &f : files) {
        const QString path = d.filePath(f);
        if (State().files.contains(path))
            continue;
        const int id = QFontDatabase::addApplicationFont(path);
        if (id < 0) {
            LogWarning(QStringLiteral("Font %1 could not be registered").arg(path));
            continue;
        }
        State().files.insert(path);
        State().ids.append(id);
        for (const QString &family : QFontDatabase::applicationFontFamilies(id))
            if (!State().families.contains(family))
                State().families.append(family);
        ++count;
    }
    QFile table(d.filePath(QStringLiteral("substitutions.txt")));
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

void TSkinFonts::RemoveFonts()
{
    State().RemoveFonts();
}

QString TSkinFonts::Substitute(const QString &family)
{
    return State().substitutions.value(family.toLower(), family);
}

QStringList TSkinFonts::LoadedFamilies()
{
    return State().families;
}

} // namespace pelvaro
