/*
 * Queries the operating system for facts about the machine and keeps them for the getters. Analyze
 * reads the system name, primary screen, two file systems and memory and stores each result in a
 * field; until it runs, the getters return the initial values. A failed disk query gives 0 and a
 * failed memory query -1. GetOsText, GetOsType and GetRamMb ask afresh on each call and leave
 * those fields alone.
 */
#include "uapplicationsystemanalyzer.h"

#include "system/uexception.h"
#include "system/text/unumbers.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTextStream>

#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

namespace pelvaro {

namespace {

// A non-empty PRETTY_NAME wins at once; the first non-empty NAME is used only after its whole file
// was read without one. A file that cannot be opened, or has neither, passes the search to the
// next path.
QString osReleaseName()
{
    for (const char *path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile f(QString::fromLatin1(path));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        QString name;
        while (!f.atEnd()) {
            const QString line = QString::fromUtf8(f.readLine()).trimmed();
            const qsizetype eq = line.indexOf(u'=');
            if (eq <= 0)
                continue;
            const QString key = line.left(eq);
            QString value = line.mid(eq + 1);
            // Strips one pair of matching quotes, so NAME="Linux" gives Linux. The size check
            // keeps a lone quote from counting as both the opening and the closing one.
            if (value.size() >= 2 && (value.startsWith(u'"') || value.startsWith(u'\'')) && value.endsWith(value.at(0)))
                value = value.mid(1, value.size() - 2);
            if (key == QStringLiteral("PRETTY_NAME") && !value.isEmpty())
                return value;
            if (key == QStringLiteral("NAME") && name.isEmpty())
                name = value;
        }
        if (!name.isEmpty())
            return name;
    }
    return {};
}

struct DiskSpace
{
    std::uint64_t total = 0;
    std::uint64_t available = 0;
};

DiskSpace diskSpace(const QString &path)
{
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {static_cast<std::uint64_t>(st.f_blocks) * st.f_frsize, static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize};
}

} // namespace

QString TApplicationSystemAnalyzer::GetOsText(bool withoutBuild) const
{
    struct utsname u {};
    const bool haveUname = ::uname(&u) == 0;
    QString text = osReleaseName();
    if (text.isEmpty())
        text = haveUname ? QString::fromLocal8Bit(u.sysname) : QStringLiteral("Unbekannt");
    if (!withoutBuild && haveUname)
        text += Format(" (Build %s)", QString::fromLocal8Bit(u.release));
    return text;
}

int TApplicationSystemAnalyzer::GetOsType() const
{
    QString wine;
    // The build suffix is left out because the comparisons below need the exact name.
    const QString text = IsWine(wine) ? wine : GetOsText(true);
    if (text == QStringLiteral("Windows 2000"))
        return kOsWindows2000;
    if (text == QStringLiteral("Windows Vista"))
        return kOsWindowsVista;
    if (text == QStringLiteral("Windows 7"))
        return kOsWindows7;
    if (text == QStringLiteral("Wine"))
        return kOsWine;
    return kOsOther;
}

bool TApplicationSystemAnalyzer::IsWine(QString &text) const
{
    text.clear();
    return false;
}

int TApplicationSystemAnalyzer::GetRamMb()
{
    struct sysinfo si {};
    if (::sysinfo(&si) != 0)
        return -1;
    // The kernel counts memory in units of mem_unit bytes: 4194304 units of 4096 bytes are 2^34
    // bytes, and the shift by 20 gives 16384 MB. Widening comes first so the product is formed in
    // 64 bits.
    const std::uint64_t bytes = static_cast<std::uint64_t>(si.totalram) * (si.mem_unit ? si.mem_unit : 1);
    return static_cast<int>(bytes >> 20);
}

std::int32_t TApplicationSystemAnalyzer::BytesToMbRounded(std::uint64_t bytes)
{
    // 2621440 bytes are 2560 KB, or 2.5 MB, which rounds to 2; 1572864 bytes are 1.5 MB and also
    // give 2, where BytesToMbTruncated gives 1.
    const std::uint64_t kb = bytes / 1024;
    return static_cast<std::int32_t>(Numbers::RoundHalfEven(static_cast<double>(kb) / 1024.0));
}

std::int64_t TApplicationSystemAnalyzer::BytesToMbTruncated(std::uint64_t bytes)
{
    return static_cast<std::int64_t>(bytes / 1024 / 1024);
}

void TApplicationSystemAnalyzer::Analyze(const QString &workingDirectory)
{
    QString wine;
    m_osText = IsWine(wine) ? wine : GetOsText(false);

    int w = 0, h = 0;
    // Without a GUI application there is no screen to ask, so width and height stay 0.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            w = screen->geometry().width();
            h = screen->geometry().height();
        }
    }
    m_screenText = Format("%4dx%4d", w, h);

    const DiskSpace current = diskSpace(QDir::currentPath());
    m_diskSizeMb = BytesToMbRounded(current.total);
    m_diskFreeMb = BytesToMbRounded(current.available);

    const DiskSpace work = diskSpace(workingDirectory.isEmpty() ? QDir::currentPath() : workingDirectory);
    m_workDiskSizeMb = BytesToMbTruncated(work.total);
    m_workDiskFreeMb = BytesToMbTruncated(work.available);

    m_screenSaverActive = false;
    m_ramMb = GetRamMb();
}

} // namespace pelvaro
