/*
 * Holds the exception texts of the system and the formatting of their messages. An
 * ApplicationException copies the message and class name of its cause, along with the entries the
 * cause had gathered, into one flat list. HasExceptionClass and ExceptionChainText then search or
 * join that list. The free functions take any std::exception and fall back to what() and the type
 * name for foreign classes. detail::formatList fills "%" places with arguments that are already
 * text.
 */
#include "uexception.h"

#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace pelvaro {

// m_utf8 is built from m_message because the parameter has been moved from by then; m_message must
// therefore be declared first in the class.
Exception::Exception(QString message)
    : m_message(std::move(message)), m_utf8(m_message.toStdString())
{
}

Exception::~Exception() = default;

void Exception::SetMessage(const QString &message)
{
    // Both forms of the text have to change together.
    m_message = message;
    m_utf8 = message.toStdString();
}

ApplicationException::ApplicationException(QString message)
    : Exception(std::move(message))
{
}

ApplicationException::ApplicationException(QString message, const std::exception &inner)
    : Exception(std::move(message))
{
    m_inner.push_back({ExceptionMessage(inner), ExceptionClassName(inner)});
    // The cause comes first, then its own causes: if B wraps A and C wraps B, C lists B and A. One
    // level of copying is enough, as B's list is already flat.
    if (auto *app = dynamic_cast<const ApplicationException *>(&inner)) {
        for (const auto &e : app->m_inner)
            m_inner.push_back(e);
    }
}

bool ApplicationException::HasExceptionClass(const QString &className) const
{
    // The exception itself matches its own class and every class it descends
    // from; the chain's entries match only their exact class.
    for (const QString &own : {ClassName(), QStringLiteral("ApplicationException"), QStringLiteral("Exception")})
        if (own.compare(className, Qt::CaseInsensitive) == 0)
            return true;
    for (const auto &e : m_inner)
        if (e.className.compare(className, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString ExceptionClassName(const std::exception &e)
{
    if (auto *own = dynamic_cast<const Exception *>(&e))
        return own->ClassName();
    int status = 0;
    // The demangled name is allocated with malloc, hence std::free as the deleter. If demangling
    // fails, the raw type name is returned.
    std::unique_ptr<char, void (*)(void *)> name(
        abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? QString::fromLatin1(name.get()) : QString::fromLatin1(typeid(e).name());
}

QString ExceptionMessage(const std::exception &e)
{
    if (auto *own = dynamic_cast<const Exception *>(&e))
        return own->Message();
    return QString::fromUtf8(e.what());
}

QString ExceptionChainText(const std::exception &e)
{
    QString text = ExceptionMessage(e);
    if (auto *app = dynamic_cast<const ApplicationException *>(&e)) {
        for (const auto &inner : app->InnerMessages()) {
            // A wrapper that already ends with the cause's message does not repeat it: "Save
            // failed: disk full" stays as it is when the cause says "disk full".
            if (!inner.message.isEmpty() && !text.endsWith(inner.message))
                text += QStringLiteral(": ") + inner.message;
        }
    }
    return text;
}

namespace detail {
QString formatArg(const QString &v) { return v; }
QString formatArg(const char *v) { return QString::fromUtf8(v ? v : ""); }
QString formatArg(const std::string &v) { return QString::fromStdString(v); }
QString formatArg(long long v) { return QString::number(v); }
QString formatArg(unsigned long long v) { return QString::number(v); }
QString formatArg(double v) { return QString::number(v, 'g', 15); }

// The letter behind "%" only marks a place: arguments go in as the text they are, and a precision
// such as ".2" has no effect.
QString formatList(const QString &format, const QStringList &args)
{
    QString out;
    out.reserve(format.size() + 32);
    int next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == u'%' && i + 1 < format.size()) {
            // skip flags/width such as %4d or %-6s
            qsizetype j = i + 1;
            while (j < format.size() && (format.at(j).isDigit() || format.at(j) == u'-' || format.at(j) == u'.'))
                ++j;
            if (j < format.size()) {
                const QChar k = format.at(j);
                if (k == u'%') {
                    out += u'%';
                    i = j;
                    continue;
                }
                if (k == u's' || k == u'd' || k == u'u' || k == u'x' || k == u'f' || k == u'g') {
                    const QString flags = format.mid(i + 1, j - i - 1);
                    // Places are filled in order; one without an argument becomes empty, and
                    // surplus arguments are dropped.
                    QString arg = next < args.size() ? args.at(next) : QString();
                    ++next;
                    bool left = flags.startsWith(u'-');
                    // "-6" gives width 6 on the left side, so "ab" becomes "ab" and four blanks.
                    // No digits give 0, and longer texts are not cut.
                    const int width = QString(flags).remove(u'-').section(u'.', 0, 0).toInt();
                    if (arg.size() < width)
                        arg = left ? arg.leftJustified(width, u' ') : arg.rightJustified(width, u' ');
                    out += arg;
                    i = j;
                    continue;
                }
            }
        }
        // A "%" that opens no known place is written as it stands, so "100 %" survives.
        out += c;
    }
    return out;
}
} // namespace detail

} // namespace pelvaro
