#pragma once

// A simulated MMC recorder for tests, demos and benchmarks, chosen by the
// environment variable PELVARO_SIMULATED_RECORDER (its folder). The folder holds:
//   medium.bin   the medium, block N at byte N * 2,048 (sparse)
//   medium.ini   profile, capacity and the sessions written so far
//   drive.ini    vendor, product, revision, drive letter (optional)
//   faults.txt   scripted faults (optional), one a line:
//                  <op=2A | cmd=17 | block=5000> <fault> [times | *]
//                faults: notready, busy, medium, unitattention, timeout, removal,
//                descriptor, short; and replies cut short: truncate=N (only the
//                first N bytes arrive), pagelength=N (a MODE SENSE page that says
//                it is N bytes long and ends there)
//   commands.log one line per command: number, opcode, name, arguments, outcome
// Sequential media (CD-R/RW, DVD-R, DVD-RW sequential, DVD+R) are written only at
// the next writable address, with a CD's gap of 11,400 blocks between sessions;
// overwritable media (DVD+RW, DVD-RAM, DVD-RW restricted overwrite) are formatted
// and written anywhere. Waits of the drive move the injectable clock only.

#include "uscsitransport.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <vector>

namespace pelvaro {

class TSimulatedDrive : public IScsiTransport
{
public:
    // MMC profile numbers.
    enum Profile : quint16 {
        NoMedium = 0x00,
        CdRom = 0x08,
        CdR = 0x09,
        CdRw = 0x0A,
        DvdRom = 0x10,
        DvdR = 0x11,
        DvdRam = 0x12,
        DvdRwRestricted = 0x13,
        DvdRwSequential = 0x14,
        DvdPlusRw = 0x1A,
        DvdPlusR = 0x1B,
    };
    static constexpr quint32 CdSessionGap = 11400;
    static constexpr quint32 DvdSessionGap = 4096;

    explicit TSimulatedDrive(const QString &folder);
    ~TSimulatedDrive() override;

    // Puts a blank medium of that profile and capacity (blocks) into the folder's drive.
    static void CreateMedium(const QString &folder, quint16 profile, quint32 capacity);

    QString Name() const override { return QStringLiteral("SIMULATED"); }
    const std::vector<TScsiDrive> &Drives() const override { return m_drives; }
    TScsiResult Execute(int adapter, int target, int lun, TScsiCommand &command, bool closeAfter) override;

    struct Session
    {
        quint32 Start;
        quint32 End;                   // block after its last one
    };

private:
    struct Fault
    {
        QString Selector;              // "op", "cmd" or "block"
        quint32 Value = 0;
        QString Kind;
        int Times = 1;                 // -1: always
    };

    TScsiResult Handle(TScsiCommand &command);
    TScsiResult Check(quint8 key, quint8 asc, quint8 ascq) const;
    bool ApplyFault(TScsiCommand &command, TScsiResult &result);
    void CutReply(TScsiCommand &command, TScsiResult &result);
    bool Sequential() const;
    bool Overwritable() const;
    bool CanTestWrite() const;
    bool TestWriting() const;         // the last page asked for a test write the medium can do
    TScsiResult TransferRange(const TScsiCommand &c, quint32 lba, quint32 blocks) const;
    int DiscStatus() const;
    void LoadMedium();
    void SaveMedium();
    void Log(quint8 opcode, const QString &arguments, const TScsiResult &result);

    TScsiResult InquiryData(TScsiCommand &c) const;
    TScsiResult ModeSense(TScsiCommand &c) const;
    TScsiResult ModeSelect(TScsiCommand &c);
    TScsiResult Configuration(TScsiCommand &c) const;
    TScsiResult DiscInformation(TScsiCommand &c) const;
    TScsiResult TrackInformation(TScsiCommand &c) const;
    TScsiResult Toc(TScsiCommand &c) const;
    TScsiResult FormatCapacities(TScsiCommand &c) const;
    TScsiResult Read(TScsiCommand &c);
    TScsiResult Write(TScsiCommand &c);
    TScsiResult Format(TScsiCommand &c);
    TScsiResult Close(TScsiCommand &c);

    QString m_folder;
    std::vector<TScsiDrive> m_drives;
    QFile m_medium;
    QFile m_log;
    std::vector<Fault> m_faults;
    quint64 m_commandNumber = 0;
    bool m_removed = false;
    bool m_trayOpen = false;
    int m_notReadyPolls = 0;          // answers of "format in progress" still to give
    QByteArray m_writePage;           // last accepted write parameters page
    int m_truncate = -1;              // the reply of this command arrives cut to so many bytes
    int m_pageLength = -1;            // the mode page of this command says it is so long

    // The medium.
    quint16 m_profile = NoMedium;
    quint32 m_capacity = 0;
    bool m_formatted = false;
    bool m_complete = false;
    std::vector<Session> m_sessions;  // closed sessions
    quint32 m_openStart = 0;          // start of the open (incomplete or empty) session
    quint32 m_nwa = 0;                // next writable address in it
    bool m_dirty = false;             // written since the state was saved
};

} // namespace pelvaro
