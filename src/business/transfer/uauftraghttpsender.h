#pragma once

// The order sender for HTTP: posts every image file to the upload server as a
// multipart form (one request per file, with retries) while the optimiser
// thread prepares the next file, asks the server which files it holds, sends
// missing or faulty ones once more, and posts the order description and the
// statistics file. A file whose answer was lost after it left whole is first
// asked for at the server before it is sent again, and a lab that never
// answers any attempt at a file ends the run with words saying so.

#include "uauftragsender.h"

#include <vector>

namespace pelvaro {

class THttpClient;

class TAuftragHttpSender : public TAuftragSender
{
    Q_OBJECT

public:
    using TAuftragSender::TAuftragSender;
    ~TAuftragHttpSender() override;

    QString ClassName() const override { return QStringLiteral("TAuftragHttpSender"); }
    char TransportType() const override { return 'H'; }
    void Cancel() override;

    // The check request of the files the server holds.
    QString BuildCheckUrl() const;

protected:
    void Upload() override;
    std::vector<TServerFile> ServerFiles() override;

private:
    void UploadFile(THttpClient &client, const QString &localFile, bool ignoreFailure, const QString &remoteName);
    std::vector<int> CheckUploadedFiles(THttpClient &client);
    // Whether the upload server holds the file under its name with its size
    // (false also when it cannot be asked).
    bool HeldWhole(const QString &localFile, const QString &remoteName);

    THttpClient *m_client = nullptr;  // of the running transfer
};

} // namespace pelvaro
