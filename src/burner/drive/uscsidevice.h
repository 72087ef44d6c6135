#pragma once

// Drive access: finds the CD and DVD drives, selects one and sends it the
// multimedia commands through the pass-through layer; every failed command leaves
// an English error text, its sense data and the busy flag. Owns the lock the
// burner's threads share. While a burn runs only its writer thread may send
// commands; others are refused.

#include "uscsitransport.h"

#include <QByteArray>
#include <QObject>
#include <QRecursiveMutex>
#include <QStringList>
#include <array>
#include <atomic>
#include <functional>

class QThread;

namespace pelvaro {

// Abilities of a drive (bit numbers of DeviceCapabilities).
enum TDeviceCapability : int {
    dcReadCDR = 0,
    dcReadCDRW,
    dcReadMethod2,
    dcReadDVD,
    dcReadDVDR,
    dcReadDVDRW,
    dcReadDVDRAM,
    dcReadDVDPlusR,
    dcReadDVDPlusRW,
    dcWriteCDR,
    dcWriteCDRW,
    dcTestWrite,
    dcWriteDVDR,
    dcWriteDVDRW,
    dcWriteDVDRAM,
    dcWriteDVDPlusR,
    dcWriteDVDPlusRW,
    dcUnused17,
    dcUnderrunProtection,
};

// Disc types as the engine numbers them.
enum TDiscType : quint8 {
    dtUnknown = 0,
    dtCDROM = 1,
    dtCDR = 2,
    dtCDRW = 3,
    dtDVDROM = 4,
    dtDVDR = 5,
    dtDVDRAM = 6,
    dtDVDRW = 7,
    dtDVDRWRestricted = 8,
    dtDVDRWSequential = 9,
    dtDVDPlusRW = 10,
    dtDVDPlusR = 11,
    dtDDCDROM = 12,
    dtDDCDR = 13,
    dtDDCDRW = 14,
};

class TSCSIDevice : public QObject
{
    Q_OBJECT
public:
    using DebugMessageHandler = std::function<void(QObject *sender, const QString &message, int type)>;

    explicit TSCSIDevice(QObject *owner = nullptr);
    ~TSCSIDevice() override;

    DebugMessageHandler OnDebugMessage;
    std::function<void(QObject *sender)> OnDeviceChange;
    bool DoDebug = false;

    bool ASPIInitialized() const;
    bool InitializeASPI(bool internal, const QString &dllPath);
    void ScanDevices();
    QStringList DeviceList;
    int GetDeviceCount() const { return int(DeviceList.size()); }
    void SetDevice(const QString &deviceId);
    QString DeviceId;
    QString DeviceName;
    QString GetDriveLetter() const;
    quint32 DeviceCapabilities = 0;
    bool HasCapability(TDeviceCapability c) const { return DeviceCapabilities & (1u << c); }
    quint16 DeviceMaxReadSpeed = 0;
    quint16 DeviceMaxWriteSpeed = 0;
    std::atomic<quint32> DeviceBufferSize{0};
    std::atomic<quint32> DeviceFreeBufferSize{0};
    quint16 ReadSpeed = 0;
    quint16 WriteSpeed() const { return m_writeSpeed; }
    void SetWriteSpeed(quint16 speed);

    // Sends one command; its request status (1 complete).
    quint8 ExecuteCommand(TScsiCommand &command, int timeoutMs);
    QString LastError() const { return m_lastError; }
    const std::array<quint8, 32> &LastSense() const { return m_lastSense; }
    quint8 LastAsc() const { return m_lastSense[12]; }
    bool LastBusy() const { return m_busy; }
    // The drive is gone: it answered as no device, or not ready without a medium.
    bool LastDeviceGone() const;

    // The commands (true when complete).
    bool TestUnitReady(int timeoutMs);
    bool WaitForReady(int budgetMs, int intervalMs);
    bool EjectMedium(bool eject);
    bool RezeroUnit();
    bool RequestSense(QByteArray &data);
    bool FormatUnit(const QByteArray &list);
    bool Inquiry(QByteArray &data);
    bool PreventAllowMediumRemoval(bool prevent);
    bool ReadFormatCapacities(QByteArray &data);
    bool ReadCapacity(quint32 &lastBlock, quint32 &blockLength);
    bool Read10(quint32 block, int blocks, char *buffer);
    // Pending counts as done; Length may exceed Blocks * 2,048 (a full cache block).
    bool Write10(quint32 block, int blocks, const char *buffer, int length);
    bool SynchronizeCache(bool immediate, int timeoutMs);
    bool ReadToc(int format, int track, bool msf, int length, QByteArray &data);
    bool GetConfiguration(int requestType, int feature, int length, QByteArray &data);
    bool ReadDiscInformation(QByteArray &data);
    bool ReadTrackInformation(quint32 track, QByteArray &data);
    bool ReserveTrack(quint32 blocks);
    bool SendOpcInformation();
    bool ModeSelect10(const QByteArray &parameters);
    bool ModeSense10(int page, int length, QByteArray &data);
    bool CloseTrackSession(bool immediate, int function, int track);
    bool ReadBufferCapacity();
    bool SetStreaming(const QByteArray &descriptor);
    bool SetCdSpeed(quint16 readSpeed, quint16 writeSpeed);
    bool SendDvdStructure(int format, const QByteArray &structure);

    // Capabilities page: run by SetDevice and whenever a current speed is asked for.
    bool ReadCapabilities();
    quint16 CurrentWriteSpeed() const { return m_currentWriteSpeed; }
    quint16 PageMaxReadSpeed() const { return m_pageMaxReadSpeed; }

    void DebugMessage(const QString &text, int level);
    void Lock() { m_lock.lock(); }
    void Unlock() { m_lock.unlock(); }
    QRecursiveMutex *LockObject() { return &m_lock; }

    bool WriteModeRaw() const { return m_writeModes[0]; }
    bool WriteModeSao() const { return m_writeModes[1]; }
    bool WriteModeTao() const { return m_writeModes[2]; }
    bool ModelAlwaysLsV() const { return m_modelLsV; }
    bool ModelImmediateClose() const { return !m_modelNoImmediateClose; }

    // The disc type last determined, for the whole process.
    static quint8 LastDiscType();
    static void SetLastDiscType(quint8 type);

protected:
    // Only this thread may send commands while set (a running burn).
    void SetOwnerThread(QThread *thread) { m_ownerThread = thread; }
    bool Selected() const { return m_adapter != 254; }
    bool Simple(quint8 opcode, int cdbLength, int timeoutMs, std::initializer_list<std::pair<int, quint8>> bytes);
    // The reply is always Length bytes (zero after what the drive sent); a drive
    // that sent fewer than Minimum bytes fails the command as a short reply.
    bool DataIn(TScsiCommand &command, int timeoutMs, QByteArray &data, int length, int minimum = 0);
    // A drive's reply that does not hold what it must: the command fails with this.
    bool ShortReply(const QString &what);
    // The mode page of a MODE SENSE (10) reply, as long as it says it is, when the
    // reply holds it whole with the given code and at least MinimumLength bytes
    // after its two header bytes; empty otherwise (a short reply).
    QByteArray ModePage(const QByteArray &reply, int code, int minimumLength);
    // A burn runs: the selected drive must not change.
    virtual bool DeviceLocked() const { return m_ownerThread.load() != nullptr; }
    bool DataOut(TScsiCommand &command, int timeoutMs, const QByteArray &data);
    void TestWriteModes();
    void ClearSelection();

private:
    QRecursiveMutex m_lock;
    int m_adapter = 254;
    int m_target = 254;
    int m_lun = 254;
    int m_peripheralType = 127;
    QString m_lastError;
    std::array<quint8, 32> m_lastSense{};
    bool m_busy = false;
    quint8 m_lastAspi = AspiStatus::Complete;
    int m_lastTransferred = -1;
    quint16 m_writeSpeed = 0;
    quint16 m_currentWriteSpeed = 0;
    quint16 m_pageMaxReadSpeed = 0;
    bool m_writeModes[3] = {false, false, false};
    bool m_modelLsV = false;
    bool m_modelPollUnit = false;
    bool m_modelNoImmediateClose = false;
    bool m_modelForcedBufe = false;
    std::atomic<QThread *> m_ownerThread{nullptr};
};

} // namespace pelvaro
