#pragma once

// The exception types of the whole system.
//
// Every failure travels as an exception derived from Exception. A method that
// catches one raises an ApplicationException that names its own class and method
// and carries the chain of every exception beneath it (entry 0 = the one caught
// directly, the last entry = the root cause). EAbort is the silent abort: the
// top-level handler neither logs nor shows it.

#include <QString>
#include <QStringList>
#include <exception>
#include <string>
#include <vector>

namespace pelvaro {

class Exception : public std::exception
{
public:
    explicit Exception(QString message);
    ~Exception() override;

    const QString &Message() const { return m_message; }
    void SetMessage(const QString &message);
    // Class name of the exception as the log and the chain show it.
    virtual QString ClassName() const { return QStringLiteral("Exception"); }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

// Silent abort: ends an action without any report.
class EAbort : public Exception
{
public:
    explicit EAbort(QString message = QStringLiteral("Operation aborted")) : Exception(std::move(message)) {}
    QString ClassName() const override { return QStringLiteral("EAbort"); }
};

// A text that is not a number, date or version where one was expected.
class EConvertError : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EConvertError"); }
};

// A file that cannot be opened, read or written.
class EInOutError : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EInOutError"); }
};

// One entry of the chain: the message and the class of an inner exception.
struct ApplicationExceptionEntry
{
    QString message;
    QString className;
};

class ApplicationException : public Exception
{
public:
    explicit ApplicationException(QString message);
    // The message, then the inner exception's message with its class, then (when
    // the inner one is an ApplicationException) a copy of each of its entries.
    ApplicationException(QString message, const std::exception &inner);

    static ApplicationException Create(const QString &message) { return ApplicationException(message); }
    static ApplicationException CreateChained(const QString &message, const std::exception &inner)
    {
        return ApplicationException(message, inner);
    }

    QString ClassName() const override { return QStringLiteral("ApplicationException"); }
    const std::vector<ApplicationExceptionEntry> &InnerMessages() const { return m_inner; }
    // True when the exception itself is of the class or descends from it, or
    // when one entry of its chain has exactly that class.
    bool HasExceptionClass(const QString &className) const;

private:
    std::vector<ApplicationExceptionEntry> m_inner;
};

// Class name of any exception: ours report their own, others their demangled type.
QString ExceptionClassName(const std::exception &e);
// Message of any exception: ours as stored, others from what() as UTF-8.
QString ExceptionMessage(const std::exception &e);
// The message followed by every message of its chain, joined with ": ", so a
// one-line report names the cause as well as where it was met.
QString ExceptionChainText(const std::exception &e);

// printf-style formatting with %s taking QString arguments and %d integers,
// so catch sites read like the message formats they produce.
namespace detail {
QString formatArg(const QString &v);
QString formatArg(const char *v);
QString formatArg(const std::string &v);
QString formatArg(long long v);
QString formatArg(unsigned long long v);
QString formatArg(double v);
inline QString formatArg(int v) { return formatArg(static_cast<long long>(v)); }
inline QString formatArg(unsigned v) { return formatArg(static_cast<unsigned long long>(v)); }
inline QString formatArg(long v) { return formatArg(static_cast<long long>(v)); }
inline QString formatArg(unsigned long v) { return formatArg(static_cast<unsigned long long>(v)); }
inline QString formatArg(bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); }
QString formatList(const QString &format, const QStringList &args);
} // namespace detail

// Format("%s.CopyFile(%s,%s,%s)", ...): each %s, %d, %u or %x takes the next
// argument in turn (already formatted by formatArg); "%%" is a percent sign.
template <typename... Args>
QString Format(const QString &format, const Args &...args)
{
    return detail::formatList(format, QStringList{detail::formatArg(args)...});
}

// CreateFmt of the chain: formats the message, then chains the inner exception.
template <typename... Args>
ApplicationException CreateFmt(const QString &format, const std::exception &inner, const Args &...args)
{
    return ApplicationException(Format(format, args...), inner);
}

} // namespace pelvaro

// Wraps a catch site the way every method of the system does:
//   PELVARO_TRY { ... } PELVARO_RETHROW("%s.Execute", "TFoo");
// The silent abort passes through untouched.
#define PELVARO_TRY try
#define PELVARO_RETHROW(fmt, ...)                                              \
    catch (const ::pelvaro::EAbort &) { throw; }                               \
    catch (const std::exception &pelvaro_inner_)                               \
    {                                                                          \
        throw ::pelvaro::CreateFmt(QStringLiteral(fmt), pelvaro_inner_, __VA_ARGS__); \
    }
