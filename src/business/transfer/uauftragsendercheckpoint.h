#pragma once

// What a sender reports at each checkpoint of its run, so that a later sender
// (after a failure, or after the station was restarted) continues the same order
// at the lab instead of registering it again: the lab's order number, the
// servers, the transport, and each upload file as it was sent. It holds no
// password; a continuing FTP sender fetches the session's password again.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace pelvaro {

struct TAuftragSenderCheckpoint
{
    // stFinishing: the finish was asked for, its answer not heard (the lab may
    // have finished the order already); numbered last to keep stored records.
    enum TStage : std::uint8_t { stRegistered = 0, stFileSent = 1, stDescriptionSent = 2, stFinished = 3, stFinishing = 4 };
    // The stages in the order a run reaches them.
    static int Rank(TStage stage) { return stage == stFinishing ? 3 : stage == stFinished ? 4 : int(stage); }

    struct TFile
    {
        QString TargetName;     // name at the lab
        QString Directory;      // the local file that was (or will be) sent
        QString FileName;
        std::int64_t Size = -1; // bytes as sent; -1 while not sent
    };

    TStage Stage = stRegistered;
    QString AuftragNr;
    int AuftragServerId = 0;
    QString AuftragServerHost;
    int UploadServerId = 0;
    QString UploadServerHost;
    int UploadServerFtpPort = 21;
    char Transport = 'H';       // 'F' FTP, 'H' HTTP
    int LastIndex = -1;         // last upload file sent completely
    bool GutscheinUsed = false;
    bool GutscheinPending = false;  // the redemption was asked for, its answer not heard
    std::vector<TFile> Files;

    // A small XML document ("sendercheckpoint") and back; FromXml raises
    // Exception on a document that is not one.
    QByteArray ToXml() const;
    static TAuftragSenderCheckpoint FromXml(const QByteArray &xml);
};

} // namespace pelvaro
