#pragma once

// An FTP client set up for one of the lab's servers the way the internet
// settings say: the server's host name with its FTP port, passive or active,
// "httptimeout" (5000 ms when 0) to connect and as longest silence, the FTP
// proxy when it is switched on, the client's texts to the log at Debug.

namespace pelvaro {

class TFtpClient;
class TSystemSettingsServer;

void ConfigureLabFtp(TFtpClient &client, const TSystemSettingsServer &server);

} // namespace pelvaro
