#pragma once

// The burner component: keeps the image of a disc (files stay on the hard disk),
// lays it out as an ISO 9660 + Joliet session that continues the last session on
// the medium, and writes it with the drive's multimedia commands while a cache
// thread reads the file data ahead of a writer thread. Raises no exceptions
// towards its callers: operations return results, failures leave as texts.

#include "burner/drive/uscsidevice.h"
#include "burner/image/udiscimage.h"

#include <QDateTime>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

namespace pelvaro {

class TCacheThread;

// What GetDiscInformation fills.
struct TDisc
{
    quint8 DiscPresent = 0;
    quint32 DiscCapacity = 0;
    quint32 DiscLastAddress = 0;
    quint32 DiscBlockSize = 0;
    quint8 FirstSession = 0;
    quint8 LastSession = 0;
    quint8 Reserved = 0;
    quint8 DiscStatus = 0;             // 0 empty, 1 appendable, 2 complete, 3 other
    quint16 Profile = 0;
    QString DiscTypeText;
    bool Erasable = false;
};

class TMCDBurner : public TSCSIDevice
{
    Q_OBJECT
public:
    using WriteDoneHandler = std::function<void(QObject *sender, const QString &error)>;
    using AddFileHandler = TDiscImage::AddFileHandler;

    explicit TMCDBurner(QObject *owner = nullptr);
    ~TMCDBurner() override;

    // Stored settings.
    bool UnderrunProtection = true;
    bool FinalizeDisc = false;
    bool TestWrite = false;
    bool ReplaceFile = false;
    bool FinalizeTrack = true;
    bool PerformOPC = false;
    bool JolietFileSystem = true;
    bool WritePostGap = true;
    int ImportSession = 0;             // 0 none, 1-254 that session, 255 or -1 the last
    QString IdVolume, IdSystem, IdVolumeSet, IdPublisher, IdPreparer, IdApplication;
    QString FileCopyright, FileAbstract, FileBibliographic;
    QDateTime DateCreation, DateModification, DateEffective, DateExpiration;
    QString ISOFileName;               // not used: the engine writes to the drive
    qint32 CacheSize() const { return m_cacheSize; }
    // Under 2,097,152 becomes 2,097,152; others are rounded down to 2,048 bytes.
    void SetCacheSize(qint32 bytes);
    QString Version() const { return QStringLiteral("1.21"); }

    // Image bytes written by the current burn; read from any thread.
    std::atomic<qint64> BytesWritten{0};

    WriteDoneHandler OnWriteDone;      // on the user-interface thread; direct when StartBurn fails
    std::function<void(QObject *sender)> OnFinalizingTrack;
    AddFileHandler OnAddFile;

    // The image (refused while a burn runs).
    void ClearImage(int maxFiles, int maxDirs);
    TDEntry *CreateDir(const QString &path);
    int InsertFile(const QString &destDir, const QString &sourcePath, bool savePath);
    bool RenameFile(const QString &dirPath, const QString &fileName, const QString &newLongName,
                    const QString &newShortName);
    int GetDirCount() const { return m_image.GetDirCount(); }
    int GetFileCount() const { return m_image.GetFileCount(); }
    // Lays the image out; without SkipMediumSteps it first determines the disc type
    // and takes the chosen session over into ImportDir (the root when null).
    // False when the session could not be taken over or a burn runs.
    bool PrepareImage(bool skipMediumSteps, TDEntry *importDir = nullptr);
    qint64 GetImageBlocks() const { return m_image.GetImageBlocks(); }
    // Names of the root folders the last layout took over from the medium.
    QStringList ImportedRootFolders() const;
    const TDiscImage &Image() const { return m_image; }

    // The medium.
    quint8 GetDiscType();
    qint16 GetDiscStatus();
    quint8 GetLastSession();
    quint32 GetFreeBlocks();
    void GetDiscInformation(TDisc &disc);
    bool SendWriteParameters(bool testWrite, bool underrunProtection, quint8 discType);
    bool GetNextWritableAddress(quint32 &address);
    quint32 FindPreviousVolumeSize();
    static QString DiscTypeName(quint8 type);
    static QString ProfileText(quint16 profile);

    // Starts the burn: true when the writer runs (OnWriteDone follows on the
    // user-interface thread); false after OnWriteDone was raised with the reason.
    bool StartBurn();
    bool IsBurning() const { return m_burning; }

protected:
    bool DeviceLocked() const override { return m_burning || TSCSIDevice::DeviceLocked(); }

private:
    class DriveSessions;
    void SyncImageSettings();
    bool FailStart(const QString &text);
    void RunWriter();
    QString WriteBlocks(quint32 start, quint8 type);
    QString FinishMedium(quint8 type, quint32 start, int closedSessions, bool written);
    bool Close(bool immediate, int function, int track);
    bool QuickFormatDvdRw(quint8 type);
    bool PollWhileNotReady(int intervalMs, int budgetMs);
    void FinishBurn(const QString &error);
    void StopThreads();

    TDiscImage m_image;
    qint32 m_cacheSize = 4194304;
    bool m_holdFinalize = false;
    std::atomic<bool> m_burning{false};
    std::atomic<bool> m_abort{false};
    std::unique_ptr<TCacheThread> m_cache;
    std::unique_ptr<QThread> m_writer;
    quint32 m_start = 0;
    quint8 m_burnType = dtUnknown;
    int m_closedSessions = 0;
};

} // namespace pelvaro
