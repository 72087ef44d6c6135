#pragma once

// The station's registry: an INI file with one group per registry key path.
//
// Key paths keep their backslash form ("SOFTWARE\Tessavo\Pelvaro"); a key exists
// when the file holds at least one value under it. Keys are never created by
// opening them for reading; opening for writing fails for a missing key or a
// file that cannot be written, just as a protected machine-wide key does.
// The file is "registry.ini" in the station's home directory; the environment
// variable PELVARO_REGISTRY_FILE points tests (and special set-ups) at another.

#include <QString>
#include <QStringList>
#include <memory>

namespace pelvaro {

class TRegistry
{
public:
    TRegistry();
    explicit TRegistry(const QString &fileName);
    ~TRegistry();

    static QString DefaultFileName();

    QString FileName() const;
    // Read access: true when the key exists.
    bool OpenKeyReadOnly(const QString &key);
    // Write access: true when the key exists and the file can be written.
    bool OpenKey(const QString &key, bool canCreate = false);
    void CloseKey();
    bool KeyExists(const QString &key) const;
    // A value that cannot be read reads as an empty text.
    QString ReadString(const QString &name) const;
    bool ValueExists(const QString &name) const;
    // Writes into the open key; raises ERegistryException without write access
    // or when the file cannot be saved.
    void WriteString(const QString &name, const QString &value);
    QStringList GetValueNames() const;
    // Removes a value of the open key; false without write access or when the
    // value does not exist; raises an exception when the file cannot be saved.
    bool DeleteValue(const QString &name);
    // Between these two, values written reach the file together in one write
    // at EndUpdate instead of one write each; EndUpdate raises like WriteString
    // when the file cannot be saved.
    void BeginUpdate();
    void EndUpdate();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace pelvaro
