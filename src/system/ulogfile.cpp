#include "ulogfile.h"

#include "uexception.h"
#include "uplatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelvaro {

namespace {
// The log files below a folder by their names relative to it, sub-folders
// included; links and names starting with a dot are passed over.
void ListLogFiles(const QString &base, const QString &relative, QStringList &names)
{
    const QString folder = relative.isEmpty() ? base : base + u'/' + relative;
    const auto entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() || entry.fileName().startsWith(u'.'))
            continue;
        const QString name = relative.isEmpty() ? entry.fileName() : relative + u'/' + entry.fileName();
        if (entry.isDir())
            ListLogFiles(base, name, names);
        else if (entry.isFile() && TLogFile::IsLogFileName(name))
            names << name;
    }
}

QString logDayText(const QDateTime &now)
{
    const QDate d = now.date();
    return QString::asprintf("%04d%02d%02d", d.year(), d.month(), d.day());
}

// "dd.mm.yyyy hh:nn:ss"; the digits set by hand for the years of four digits.
QString logTimeText(const QDateTime &now)
{
    const QDate d = now.date();
    const QTime t = now.time();
    const int year = d.year();
    if (year < 0 || year > 9999)
        return QString::asprintf("%02d.%02d.%04d %02d:%02d:%02d", d.day(), d.month(), year, t.hour(), t.minute(),
                                 t.second());
    char16_t text[19];
    const auto two = [&text](int at, int value) {
        text[at] = char16_t(u'0' + value / 10);
        text[at + 1] = char16_t(u'0' + value % 10);
    };
    two(0, d.day());
    text[2] = u'.';
    two(3, d.month());
    text[5] = u'.';
    two(6, year / 100);
    two(8, year % 100);
    text[10] = u' ';
    two(11, t.hour());
    text[13] = u':';
    two(14, t.minute());
    text[16] = u':';
    two(17, t.second());
    return QString(reinterpret_cast<const QChar *>(text), 19);
}

// Whether the open file is still the one the name follows: the program, the
// day and where the home directory comes from (or the current folder when
// there is none), found without touching the disk or building texts.
bool sameVariable(const char *name, bool set, const std::string &value)
{
    const char *now = ::getenv(name);
    return now ? set && value == now : !set;
}

// True when path still names the file with this identity (not removed, not
// renamed away and replaced).
bool logFileStillNamed(const QString &path, std::uint64_t device, std::uint64_t inode)
{
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return static_cast<std::uint64_t>(st.st_dev) == device && static_cast<std::uint64_t>(st.st_ino) == inode;
}

} // namespace

TLogFile &TLogFile::Instance()
{
    static TLogFile instance;
    return instance;
}

void TLogFile::Prepare()
{
    // Builds what writing a line reads, so it is destroyed after the caller.
    Instance();
    Platform::ProgramFilePath();
    Services::Now();
}

QString TLogFile::GetLevelName(TLogLevel level)
{
    switch (level) {
    case TLogLevel::Error: return QStringLiteral("Error");
    case TLogLevel::Warning: return QStringLiteral("Warning");
    case TLogLevel::Information: return QStringLiteral("Information");
    case TLogLevel::Debug: return QStringLiteral("Debug");
    }
    return {};
}

QString TLogFile::HomeDir() const
{
    return Platform::HomeDir();
}

QString TLogFile::GetLogDir(bool old) const
{
    if (old)
        return Platform::ProgramDir() + QStringLiteral("/log");
    if (Platform::NoHomeDirMode())
        return QDir::currentPath() + QStringLiteral("/log");
    return HomeDir() + QStringLiteral("/log");
}

QString TLogFile::GetFileName() const
{
    return FileNameFor(GetLogDir(false), Services::Now());
}

QString TLogFile::FileNameFor(const QString &logDir, const QDateTime &now) const
{
    const QFileInfo program(Platform::ProgramFilePath());
    QString base = program.fileName();
    const qsizetype dot = base.lastIndexOf(u'.');
    if (dot > 0)
        base.truncate(dot);
    return logDir + u'/' + base + logDayText(now) + QStringLiteral(".log");
}

TLogFile::~TLogFile()
{
    CloseFile();
}

void TLogFile::CloseFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_openProgram.clear();
    m_openDay = 0;
    m_openNoHome = false;
    m_openCurrentDir.clear();
    m_openXdgSet = m_openHomeSet = false;
    m_openXdg.clear();
    m_openHome.clear();
    m_openPath.clear();
    m_openDevice = 0;
    m_openInode = 0;
}

void TLogFile::WriteLine(const QByteArray &line, const QDateTime &now, int &step)
{
    std::lock_guard lock(m_writeMutex);
    step = 0;
    const QString program = Platform::ProgramFilePath();
    const qint64 day = now.date().toJulianDay();
    const bool noHome = Platform::NoHomeDirMode();
    if (m_fd >= 0
        && (m_openProgram != program || m_openDay != day || m_openNoHome != noHome
            || (noHome ? m_openCurrentDir != QDir::currentPath()
                       : !sameVariable("XDG_DATA_HOME", m_openXdgSet, m_openXdg)
                           || !sameVariable("HOME", m_openHomeSet, m_openHome))
            || !logFileStillNamed(m_openPath, m_openDevice, m_openInode)))
        CloseFile();
    if (m_fd < 0) {
        const QString dir = GetLogDir(false);
        Platform::ForceDirectories(dir);
        step = 1;
        const QString path = FileNameFor(dir, now);
        step = 5;
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0)
            throw EInOutError(QString::fromLocal8Bit(std::strerror(errno)));
        struct stat st{};
        if (::fstat(fd, &st) != 0) {
            const int err = errno;
            ::close(fd);
            throw EInOutError(QString::fromLocal8Bit(std::strerror(err)));
        }
        m_fd = fd;
        m_openProgram = program;
        m_openDay = day;
        m_openNoHome = noHome;
        m_openCurrentDir = noHome ? QDir::currentPath() : QString();
        const char *xdg = ::getenv("XDG_DATA_HOME");
        const char *home = ::getenv("HOME");
        m_openXdgSet = xdg != nullptr;
        m_openXdg = xdg ? xdg : "";
        m_openHomeSet = home != nullptr;
        m_openHome = home ? home : "";
        m_openPath = path;
        m_openDevice = static_cast<std::uint64_t>(st.st_dev);
        m_openInode = static_cast<std::uint64_t>(st.st_ino);
    }
    step = 5;
    // The whole line in one write call where the system allows, straight to the
    // file (no buffer of ours), so a crash right after loses nothing.
    qsizetype done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(m_fd, line.constData() + done, static_cast<size_t>(line.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            CloseFile();
            throw EInOutError(QString::fromLocal8Bit(std::strerror(err)));
        }
        done += n;
    }
}

bool TLogFile::IsLogFileName(const QString &fileName)
{
    static const QRegularExpression re(QStringLiteral("^.+\\d{8}\\.log$"), QRegularExpression::CaseInsensitiveOption);
    return re.match(QFileInfo(fileName).fileName()).hasMatch();
}

QString TLogFile::EscapeMessage(const QString &message)
{
    // One message is one line: a line break or NUL inside it (from a file name,
    // a server's reply, a customer's text) must neither forge a line nor end it.
    const auto plain = [](QChar c) { return c.unicode() >= 0x20 || c == u'\t'; };
    if (std::all_of(message.cbegin(), message.cend(), plain))
        return message;
    QString out;
    out.reserve(message.size());
    for (const QChar c : message) {
        switch (c.unicode()) {
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case 0:
            out += QStringLiteral("\\0");
            break;
        default:
            if (c.unicode() < 0x20 && c != u'\t')
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0'));
            else
                out += c;
        }
    }
    return out;
}

void TLogFile::Log(const QString &message, TLogLevel level)
{
    if (level == TLogLevel::Debug && !m_debugEnabled.load())
        return;

    int counter = 0;
    QString lastError;
    for (;;) {
        int step = 0;
        try {
            const QDateTime now = Services::Now();
            QString line = logTimeText(now) + QStringLiteral("   ") + GetLevelName(level).leftJustified(11, u' ')
                + QStringLiteral("   ") + EscapeMessage(message);
            if (counter > 0)
                line += Format(" - written after %d retries (LastError %s)", counter, lastError);
            line += QStringLiteral("\r\n");
            WriteLine(line.toUtf8(), now, step);
            return;
        } catch (const std::exception &e) {
            ++counter;
            if (counter >= 3)
                throw Exception(Format("Logging failed (DebugStep %d): %s", step, ExceptionMessage(e)));
            lastError = ExceptionMessage(e);
            Services::Sleep(300);
        }
    }
}

void TLogFile::CleanUp()
{
    // The legacy folder beside the program: only its log files go, and the folder
    // itself only when nothing else is left in it.
    // A link is never followed, and a legacy folder that is the log folder itself
    // (a home directory beside the program) is left to the rule below.
    const QString old = GetLogDir(true);
    const QFileInfo oldInfo(old);
    const QString current = GetLogDir(false);
    const bool sameAsCurrent = oldInfo.exists()
        && QFileInfo(current).canonicalFilePath() == oldInfo.canonicalFilePath();
    if (!Platform::NoHomeDirMode() && oldInfo.isDir() && !oldInfo.isSymLink() && !sameAsCurrent) {
        QDir dir(old);
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden)) {
            if (IsLogFileName(name))
                QFile::remove(dir.filePath(name));
        }
        dir.rmdir(old);
    }

    const QString logDir = current;
    Platform::ForceDirectories(logDir);
    QStringList names;
    ListLogFiles(logDir, QString(), names);
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    while (names.size() >= 5) {
        QFile::remove(logDir + u'/' + names.first());
        names.removeFirst();
    }
}

} // namespace pelvaro
