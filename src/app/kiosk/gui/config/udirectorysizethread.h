#pragma once

// Counts the bytes of the files below a folder without blocking the dialog. Links are counted
// as links (their own size) and never entered; hidden folders (a name beginning
// with ".") are not entered either. Terminating stops the count at the next entry.

#include <QThread>
#include <atomic>
#include <cstdint>

namespace pelvaro {

class TDirectorySizeThread : public QThread
{
    Q_OBJECT
public:
    explicit TDirectorySizeThread(QString directory, QObject *parent = nullptr);
    ~TDirectorySizeThread() override;

    const QString &Directory() const { return m_directory; }
    // The sum, -1 until known.
    std::int64_t Result() const { return m_result.load(); }
    bool Done() const { return m_done.load(); }
    bool Failed() const { return m_failed.load(); }
    QString ErrorText() const { return m_error; }
    // Asks the count to stop (tested at each entry).
    void Terminate() { m_terminated.store(true); }
    bool Terminated() const { return m_terminated.load(); }

    // The sum of the sizes below directory; stops early when terminated.
    std::int64_t GetDirectorySize(const QString &directory);

protected:
    void run() override;

private:
    QString m_directory;
    std::atomic<std::int64_t> m_result{-1};
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_terminated{false};
    QString m_error; // written before the thread ends, read after
};

} // namespace pelvaro
