#pragma once

// The order sender for FTP: fetches the password of an FTP session for the
// order over HTTP, logs in with the order number as user, sends the image files
// one after another (each prepared one file ahead by the optimiser thread
// when it is converted or copied),
// checks them against the server's listing, sends missing or faulty ones once
// more, then the order description (as ".tmp", renamed to ".dsc") and the
// statistics file, and ends the session when the order is finished or cancelled.

#include "uauftragsender.h"

#include <QString>
#include <mutex>
#include <vector>

namespace pelvaro {

class TFtpClient;

class TAuftragFtpSender : public TAuftragSender
{
    Q_OBJECT

public:
    using TAuftragSender::TAuftragSender;
    ~TAuftragFtpSender() override;

    QString ClassName() const override { return QStringLiteral("TAuftragFtpSender"); }
    char TransportType() const override { return 'F'; }
    void Cancel() override;

    // The session request (mode finish or cancel adds "action=stop").
    QString BuildSessionUrl(TMode mode) const;

protected:
    void Upload() override;
    void Finish(TMode mode) override;
    std::vector<TServerFile> ServerFiles() override;
    bool IsRefusedByLab(const std::exception &e) const override;

private:
    void PrepareFtp();
    void UploadFile(const QString &localFile, bool ignoreFailure, bool shortLog, bool rename, const QString &remoteName);
    std::vector<int> CheckUploadedFiles();
    // The order description: not again when the server holds it whole (a
    // continued run), renamed when it holds it whole under the temporary name.
    void SendDescription();
    // Connects and logs in; a password the lab refuses (530) is fetched anew,
    // once for each refusal of a password that worked before or was not
    // fetched in this run.
    void Login();
    // Login, tried again like the other stalls when the lab withholds its
    // answer; after the last attempt the order stops with LabSilentText.
    void LoginRetried();
    void VerifyConnection();
    // Whether the server's listing holds the file under its name with its
    // size (false also when it cannot be read).
    bool HeldWhole(const QString &localFile, const QString &remoteName);
    void TerminateFtpConnection();

    TFtpClient *m_client = nullptr;
    bool m_passwordFetched = false;  // this run asked the lab for the session's password
    bool m_passwordWorked = false;   // the lab took the session's password in this run
    std::mutex m_clientLock;
};

} // namespace pelvaro
