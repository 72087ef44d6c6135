/*
 * Carries one order to the lab over FTP, on top of the base sender's run. Upload gets the
 * session's password over HTTP, registers a client that lives on its own stack, logs in and hands
 * the sending and the checking of the images to SendAllChecked; the description and the statistics
 * follow. The methods that talk to the server work through m_client, which is set while Upload
 * runs and null otherwise. The two password flags decide whether Login may fetch a refused
 * password anew. Finish closes the order through the base class first and stops the FTP session
 * afterwards.
 */
#include "uauftragftpsender.h"

#include "uauftragsenderimageoptimizerthread.h"
#include "ulabftpclient.h"
#include "business/settings/ulabserverurl.h"
#include "uxmltools.h"
#include "business/order/uauftraguploadposition.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/uurlbuilder.h"
#include "business/settings/uusersettings.h"
#include "system/net/uftpclient.h"
#include "system/net/uhttpclient.h"
#include "system/ukeys.h"
#include "system/ulogfile.h"

#include <QElapsedTimer>
#include <QUrl>

namespace pelvaro {

namespace {

// Replaces everything from the last dot on: "4711.dsc" with ".tmp" gives "4711.tmp". A name
// without a dot just gets the suffix appended.
QString WithSuffix(const QString &name, const QString &suffix)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return (dot >= 0 ? name.left(dot) : name) + suffix;
}

} // namespace

TAuftragFtpSender::~TAuftragFtpSender()
{
    // The run calls methods this class overrides, so it has to end while this part of the object
    // still exists. The base destructor stops the run too, but by then the overrides are gone.
    StopAndWait();
}

QString TAuftragFtpSender::BuildSessionUrl(TMode mode) const
{
    const QString mail = TApplicationSettings::Instance().UserSettings().GetUserMail();
    QStringList params{QStringLiteral("order=") + AuftragNr(), QStringLiteral("mail=") + mail,
                       QStringLiteral("key=") + Md5Hex(AuftragNr() + Keys::FtpSessionKey() + mail)};
    // The mode shows only in this parameter; it is not part of the digest, so start and stop
    // requests of one order carry the same key.
    if (mode == mdFinish || mode == mdCancel)
        params << QStringLiteral("action=stop");
    TApplicationUrlBuilder builder;
    builder.Build(QString(), LabServiceUrl(m_uploadServer ? m_uploadServer->Host : QString(), m_urls.PrepareFtp), 0, params);
    return builder.Url();
}

// Stores the password as the last step, after both the status and the data element were checked,
// so a failed request leaves the earlier m_ftpPassword as it was.
void TAuftragFtpSender::PrepareFtp()
{
    try {
        const QByteArray reply = HttpGet(BuildSessionUrl(mdStart));
        if (!TXmlTools::IsStatusOk(reply))
            throw Exception(Format("Error preparing ftp %s", TXmlTools::ForMessage(reply)));
        bool found = false;
        const QString password = TXmlTools::RootChildText(reply, "data", &found);
        if (!found)
            throw Exception(Format("Invalid data: %s", TXmlTools::ForMessage(reply)));
        m_ftpPassword = password;
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &e) {
        // After a stop the exception goes on without added context, because HandleError recognises
        // a cancelled network request by the exception's type.
        if (Stopped())
            throw;
        throw CreateFmt(QStringLiteral("%s.PrepareFtp"), e, ClassName());
    }
}

void TAuftragFtpSender::Upload()
{
    QElapsedTimer started;
    started.start();
    // Both flags count for this run alone. A password kept from an earlier run starts as not
    // fetched, which allows Login to replace it when the lab refuses it.
    m_passwordFetched = false;
    m_passwordWorked = false;
    // A kept password belongs to this order number: Execute clears it before a new registration,
    // and CancelOrder clears it with the number.
    if (!m_ftpPassword.isEmpty()) {
        LogInfo(QStringLiteral("Reusing prepared ftp session for auftrag ") + AuftragNr());
    } else {
        LogInfo(QStringLiteral("Preparing ftp session for auftrag ") + AuftragNr());
        PrepareFtp();
        m_passwordFetched = true;
    }
    LogInfo(QStringLiteral("Ftp Verbindung aufbauen"));
    TFtpClient client;
    ConfigureLabFtp(client, *m_uploadServer);
    // Zero means that no deadline was set with SetRequestDeadline, and the one the client already
    // has stays.
    if (const int deadline = RequestDeadline(); deadline > 0)
        client.Deadline = deadline;
    client.UserName = AuftragNr();
    client.Password = m_ftpPassword;
    client.OnWorkBegin = [this](std::int64_t size) { SetProgressMax(size); };
    client.OnWork = [this](std::int64_t count) { SetProgress(count); };
    // From here on Cancel can reach the client and abort a transfer that blocks this thread.
    RegisterFtp(&client);
    {
        std::lock_guard<std::mutex> lock(m_clientLock);
        m_client = &client;
    }
    // The order counts: the disconnect needs m_client, then the client leaves the set that Cancel
    // walks, and the pointer is dropped last. Both ways out call this, since the client ceases to
    // exist with this function.
    auto release = [&] {
        TerminateFtpConnection();
        UnregisterFtp(&client);
        std::lock_guard<std::mutex> lock(m_clientLock);
        m_client = nullptr;
    };
    try {
        SetStatus(ssConnect, client.Host);
        LoginRetried();

        // Image files go up directly under their final names, without the temporary name the
        // description gets, and a failed one ends the run.
        SendAllChecked(QStringLiteral("Thread aborted"),
                       [this](TAuftragUploadPosition &p) {
                           UploadFile(p.GetLocalFileName(), false, false, false, p.TargetName);
                       },
                       [this] { return CheckUploadedFiles(); });

        SetStatus(ssDescription);
        LogInfo(QStringLiteral("Sending order information"));
        WriteDsc();
        SendDescription();
        // Reported only after the description is through, because a later run that finds this
        // stage skips Upload altogether and goes straight to finishing.
        ReportCheckpoint(TAuftragSenderCheckpoint::stDescriptionSent);

        // The size -1 accepts a statistics file of any size, as its content (the duration, for
        // one) differs from run to run. In a run that is not continued OnServer is false and the
        // file is sent.
        if (!OnServer(QStringLiteral("statistik.xml"), -1)) {
            LogInfo(QStringLiteral("Generating optimization statistics"));
            WriteStatistik(started.elapsed() / 1000);
            // The first flag makes a failed upload of the statistics a matter for the log: the
            // images and the description are already with the lab.
            UploadFile(StatistikFileName(), true, true, false, QStringLiteral("statistik.xml"));
        }
    } catch (...) {
        release();
        throw;
    }
    release();
}

// Makes up to four attempts. With rename the bytes go to the ".tmp" name and the file becomes
// ".dsc" after Put has returned, so a half-sent description does not stand under its final name.
// With ignoreFailure a failed file returns normally, but a stop or a session refused by the lab
// still throws.
void TAuftragFtpSender::UploadFile(const QString &localFile, bool ignoreFailure, bool shortLog, bool rename,
                                   const QString &remoteName)
{
    const QString target = rename ? WithSuffix(remoteName, QStringLiteral(".tmp")) : remoteName;
    bool through = false;
    bool unanswered = true;      // every attempt so far sent the file and heard nothing
    bool lastUnanswered = false;
    for (int attempt = 1; attempt <= 4 && !through && !Stopped(); ++attempt) {
        if (attempt > 1) {
            LogInfo(Format("TAuftragFtpSender.Upload: Retry %d", attempt - 1));
            SetStatus(ssRetry, QString::number(attempt - 1));
        }
        LogInfo(shortLog ? Format("Uploading as %s", target) : Format("Uploading %s as %s", localFile, target));
        try {
            if (!rename && lastUnanswered) {
                // the last attempt's file left whole and the lab's "226" was
                // lost: the lab may hold it already, and sending it again
                // costs as long
                if (HeldWhole(localFile, target)) {
                    LogInfo(Format("%s is on the server whole already", target));
                    through = true;
                    break;
                }
            }
            if (rename && attempt > 1) {
                // the last attempt may have come further than it heard: the
                // lab sees the file under its final name once
                const QString final = WithSuffix(remoteName, QStringLiteral(".dsc"));
                const std::int64_t size = LocalSize(localFile);
                // One listing answers for both names below. Unlike in HeldWhole, a listing that
                // fails here lands in the catch block and uses up this attempt.
                const std::vector<TServerFile> files = ServerFiles();
                // The final name is looked for first: if the rename went through and only its
                // answer was lost, the temporary name no longer exists and the second question
                // would find nothing.
                if (const auto there = SizeOn(files, final); there && *there == size) {
                    LogInfo(Format("%s is on the server under its final name already", final));
                    through = true;
                    break;
                }
                if (const auto there = SizeOn(files, target); there && *there == size) {
                    m_client->Rename(target, final);
                    LogInfo(Format("%s was on the server whole and is renamed", target));
                    through = true;
                    break;
                }
            }
            m_client->Put(localFile, target);
            if (rename)
                m_client->Rename(target, WithSuffix(remoteName, QStringLiteral(".dsc")));
            LogInfo(QStringLiteral("Uploaded file successfully"));
            through = true;
        } catch (const std::exception &e) {
            // A cancelled transfer arrives here as an error too; it must leave as an abort before
            // it is counted and logged as a failed attempt.
            CheckStopped(QStringLiteral("Thread terminated"));
            LogError(Format("TAuftragFtpSender.Upload: %s", localFile));
            LogError(ExceptionMessage(e));
            lastUnanswered = IsUnanswered(e);
            // One attempt that failed in another way settles this for good: a time-out, a reset
            // and two more time-outs give false and a plain abort, four time-outs give true and
            // the text that the lab did not confirm.
            unanswered = unanswered && lastUnanswered;
            if (!ignoreFailure)
                SetStatus(ssAttemptFailed);
            // Throws when the lab refuses the session, which ends the remaining attempts at once.
            VerifyConnection();
        }
    }
    if (!through) {
        // The loop also ends on a stop between two attempts, and that must not be reported as a
        // file the lab failed to take.
        CheckStopped(QStringLiteral("Thread terminated"));
        LogError(Format("Failed to upload %s", localFile));
        if (!ignoreFailure)
            FileFailed(unanswered);
    }
}

bool TAuftragFtpSender::HeldWhole(const QString &localFile, const QString &remoteName)
{
    try {
        // Reads a new listing instead of asking OnServer, whose list dates from before this run's
        // first file and cannot show what the last attempt delivered.
        const std::optional<std::int64_t> there = SizeOn(ServerFiles(), remoteName);
        return there && *there == LocalSize(localFile);
    } catch (const std::exception &e) {
        CheckStopped(QStringLiteral("Thread terminated"));
        // the question is an extra: without an answer the file is sent again
        LogWarning(Format("The server's listing could not be read: %s", ExceptionMessage(e)));
        return false;
    }
}

void TAuftragFtpSender::SendDescription()
{
    const QString dsc = AuftragNr() + QStringLiteral(".dsc");
    const std::int64_t size = LocalSize(DscFileName());
    if (OnServer(dsc, size)) {
        LogInfo(QStringLiteral("Die Auftragsbeschreibung ist bereits auf dem Server"));
        return;
    }
    // a continued run: the whole file arrived under its temporary name, only
    // the rename was not heard of
    const QString temporary = WithSuffix(dsc, QStringLiteral(".tmp"));
    // The sizes must agree before the rename, otherwise a description cut off halfway would get
    // its final name. If the rename fails, the file is sent again from the start below.
    if (OnServer(temporary, size)) {
        try {
            m_client->Rename(temporary, dsc);
            LogInfo(QStringLiteral("Die Auftragsbeschreibung war bereits auf dem Server und wurde umbenannt"));
            return;
        } catch (const std::exception &e) {
            CheckStopped(QStringLiteral("Thread terminated"));
            LogWarning(Format("Rename of %s failed: %s", temporary, ExceptionMessage(e)));
        }
    }
    UploadFile(DscFileName(), false, true, true, dsc);
}

void TAuftragFtpSender::Login()
{
    try {
        m_client->Connect();
        m_passwordWorked = true;
    } catch (const EFtpError &e) {
        // the lab refused the session's password (it may have issued a new one
        // meanwhile, also during the upload): the order's own session is asked
        // for its password, then the login is tried again; no new order is
        // made. A password fetched in this run that never worked is the lab's
        // word: it is not asked for again.
        if (e.ErrorKind() != EFtpError::Login || e.ReplyCode() != 530 || (m_passwordFetched && !m_passwordWorked)
            || Stopped())
            throw;
        LogWarning(Format("Ftp login refused for auftrag %s: %s", AuftragNr(), e.Message()));
        LogInfo(QStringLiteral("Asking for a new password of the ftp session for auftrag ") + AuftragNr());
        // Set before the request and the second login: if the new password is refused as well, the
        // flags read fetched and not worked, and the next Login passes the refusal on instead of
        // asking again.
        m_passwordFetched = true;
        m_passwordWorked = false;
        PrepareFtp();
        m_client->Password = m_ftpPassword;
        m_client->Connect();
        m_passwordWorked = true;
    }
}

void TAuftragFtpSender::LoginRetried()
{
    // Ends by return or by throw. Time-outs at attempts 1 to 3 lead to another login, the one at
    // attempt 4 stops the order with the text for a silent lab.
    for (int attempt = 1;; ++attempt) {
        try {
            Login();
            return;
        } catch (const EFtpError &e) {
            CheckStopped(QStringLiteral("Thread terminated"));
            // a lab that withholds its answer to the login is tried again like
            // any other stall; anything else is the lab's or the line's word
            if (e.ErrorKind() != EFtpError::Timeout)
                throw;
            LogError(Format("TAuftragFtpSender.Login: %s", e.Message()));
            if (attempt >= 4) {
                m_labSilent = true;
                throw Exception(LabSilentText());
            }
            SetStatus(ssAttemptFailed);
            LogInfo(Format("TAuftragFtpSender.Login: Retry %d", attempt));
            SetStatus(ssRetry, QString::number(attempt));
            // Drops what is left of the unanswered login, so that the next attempt connects from
            // the beginning.
            TerminateFtpConnection();
        }
    }
}

// HandleError and VerifyConnection both rely on this answer: true gives the user the text of a
// refused login and ends the attempts at a file.
bool TAuftragFtpSender::IsRefusedByLab(const std::exception &e) const
{
    // Without a proxy a refused login is the lab's word on the session, not a
    // fault of the station's settings (through a proxy it may be the proxy's).
    const auto *ftp = dynamic_cast<const EFtpError *>(&e);
    return ftp && ftp->ErrorKind() == EFtpError::Login
        && !TApplicationSettings::Instance().UserSettings().Internet().FtpProxyActive;
}

void TAuftragFtpSender::VerifyConnection()
{
    LogInfo(QStringLiteral("Verifying connection after failure"));
    try {
        if (!m_client->Connected()) {
            LogWarning(QStringLiteral("Not connected anymore. Trying do reconnect."));
            // Calls Login and not LoginRetried, so a silent lab does not start four more logins
            // inside each attempt of UploadFile.
            Login();
        }
    } catch (const std::exception &e) {
        LogError(Format("Verifying connection failed: %s", ExceptionMessage(e)));
        // a lab that refuses the session (also its renewed password) will not
        // take the file at the next attempt: the order stops with its word
        if (IsRefusedByLab(e))
            throw;
    }
}

std::vector<TAuftragSender::TServerFile> TAuftragFtpSender::ServerFiles()
{
    std::vector<TServerFile> result;
    // Directories are left out, so that one with a file's name is not taken for the file.
    for (const TFtpListEntry &e : m_client->List())
        if (!e.Directory)
            result.push_back({e.Name, e.Size});
    return result;
}

std::vector<int> TAuftragFtpSender::CheckUploadedFiles()
{
    if (TApplicationSettings::Instance().UserSettings().Internet().UploadVerification == 0)
        return {};
    LogInfo(QStringLiteral("Überprüfen der übertragenen Dateien"));
    // One listing serves all positions; the lookup by name then works on this copy without another
    // command to the server.
    const std::vector<TServerFile> files = ServerFiles();
    return FilesMissingOnServer([&](const QString &name) { return SizeOn(files, name); });
}

// Errors stop here because release calls this while another exception may be on its way; a second
// one would replace the real cause.
void TAuftragFtpSender::TerminateFtpConnection()
{
    try {
        if (m_client)
            m_client->Disconnect();
    } catch (const std::exception &e) {
        LogError(Format("%s.TerminateFtpConnection: %s", ClassName(), ExceptionMessage(e)));
    }
}

void TAuftragFtpSender::Finish(TMode mode)
{
    // Throws when the lab does not accept the finish or cancel, so the session is stopped only
    // after the order itself is settled. From there on a failure is merely logged.
    TAuftragSender::Finish(mode);
    LogInfo(QStringLiteral("Terminating ftp session"));
    try {
        const QByteArray reply = HttpGet(BuildSessionUrl(mode));
        if (!TXmlTools::IsStatusOk(reply))
            throw Exception(QStringLiteral("Response was not ok: ") + TXmlTools::ForMessage(reply));
    } catch (const std::exception &e) {
        LogInfo(Format("Error terminating ftp session: %s", ExceptionMessage(e)));
    }
}

void TAuftragFtpSender::Cancel()
{
    LogInfo(QStringLiteral("Cancelling ftp upload due to user action"));
    TAuftragSender::Cancel();
}

} // namespace pelvaro
