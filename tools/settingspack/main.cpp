// settingspack: packs a settings XML source into its password-protected archive
// (the entry is named like the archive, "user.zip" holds "user.xml"), or unpacks
// the entry again.
//
//   settingspack pack   [--keys <keys.ini>] <source.xml> <archive.zip>
//   settingspack unpack [--keys <keys.ini>] <archive.zip> <target.xml>
//
// The password is the keys file's SettingsPassword: the given file, else
// $PELVARO_KEYS_FILE, else keys.ini beside this program. The XML is stored byte
// for byte as it is.

#include "system/uexception.h"
#include "system/ukeys.h"
#include "system/files/uziparchive.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>

using namespace pelvaro;

namespace {

int usage()
{
    std::fprintf(stderr, "usage: settingspack pack|unpack [--keys <keys.ini>] <from> <to>\n");
    return 2;
}

QString entryFor(const QString &archive)
{
    return QFileInfo(archive).completeBaseName() + QStringLiteral(".xml");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString mode = args.takeFirst();
    const qsizetype keysAt = args.indexOf(QStringLiteral("--keys"));
    if (keysAt >= 0) {
        if (keysAt + 1 >= args.size())
            return usage();
        qputenv("PELVARO_KEYS_FILE", QFileInfo(args.at(keysAt + 1)).absoluteFilePath().toUtf8());
        args.remove(keysAt, 2);
    }
    if (args.size() != 2 || (mode != u"pack" && mode != u"unpack"))
        return usage();
    try {
        const QString password = Keys::SettingsPassword();
        if (mode == u"pack") {
            QFile source(args.at(0));
            if (!source.open(QIODevice::ReadOnly))
                throw Exception(Format("Cannot read %s: %s", args.at(0), source.errorString()));
            WriteZipEntry(args.at(1), entryFor(args.at(1)), source.readAll(), password, false);
        } else {
            const QByteArray xml = ReadZipEntry(args.at(0), entryFor(args.at(0)), password);
            QSaveFile target(args.at(1));
            if (!target.open(QIODevice::WriteOnly) || target.write(xml) != xml.size() || !target.commit())
                throw Exception(Format("Cannot write %s: %s", args.at(1), target.errorString()));
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "settingspack: %s\n", ExceptionMessage(e).toUtf8().constData());
        return 1;
    }
    return 0;
}
