#pragma once

// The address of one of the lab's services on one of its servers. The system
// settings name a service by its path ("/order.php") and a server by its host
// ("lab.example:8080"); the request goes to "http://" + host + path. A service
// URL that names its own scheme is used as it stands, and a host may name its
// scheme ("https://..."), which is then checked against the certificate store.

#include <QString>

namespace pelvaro {

QString LabServiceUrl(const QString &host, const QString &path);

} // namespace pelvaro
