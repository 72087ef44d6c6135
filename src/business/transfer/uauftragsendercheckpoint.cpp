/*
 * Turns a sender's checkpoint into a small XML document and back, so that a later sender can
 * continue the order. The root element carries the order's state as attributes, and each upload
 * file becomes a child element in list order, because the last index counts positions in that
 * list. Reading raises an exception on malformed XML, a missing order number, a stage outside the
 * enum's range or an index that fits no file; other absent attributes fall back to defaults.
 */
#include "uauftragsendercheckpoint.h"

#include "system/uexception.h"

#include <pugixml.hpp>

#include <sstream>

namespace pelvaro {

namespace {
// The pointer leads into keep and holds only until keep changes. ToXml can pass the same buffer
// each time because pugixml copies the text on assignment.
const char *c(const QString &s, QByteArray &keep)
{
    keep = s.toUtf8();
    return keep.constData();
}
QString Attr(const pugi::xml_node &n, const char *name)
{
    return QString::fromUtf8(n.attribute(name).value());
}
} // namespace

QByteArray TAuftragSenderCheckpoint::ToXml() const
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("sendercheckpoint");
    QByteArray k;
    root.append_attribute("stage") = int(Stage);
    root.append_attribute("ordernr") = c(AuftragNr, k);
    root.append_attribute("orderserver") = AuftragServerId;
    root.append_attribute("orderserverhost") = c(AuftragServerHost, k);
    root.append_attribute("uploadserver") = UploadServerId;
    root.append_attribute("uploadserverhost") = c(UploadServerHost, k);
    root.append_attribute("uploadserverftpport") = UploadServerFtpPort;
    // Writer and reader both treat anything but F as H, so an unknown transport becomes HTTP.
    root.append_attribute("transport") = Transport == 'F' ? "F" : "H";
    root.append_attribute("lastindex") = LastIndex;
    root.append_attribute("voucherused") = GutscheinUsed;
    root.append_attribute("voucherpending") = GutscheinPending;
    for (const TFile &f : Files) {
        pugi::xml_node n = root.append_child("file");
        n.append_attribute("name") = c(f.TargetName, k);
        n.append_attribute("directory") = c(f.Directory, k);
        n.append_attribute("filename") = c(f.FileName, k);
        n.append_attribute("size") = static_cast<long long>(f.Size);
    }
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return QByteArray::fromStdString(out.str());
}

TAuftragSenderCheckpoint TAuftragSenderCheckpoint::FromXml(const QByteArray &xml)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.constData(), std::size_t(xml.size())))
        throw Exception(QStringLiteral("The sender checkpoint is not a well-formed document"));
    const pugi::xml_node root = doc.child("sendercheckpoint");
    if (!root || Attr(root, "ordernr").isEmpty())
        throw Exception(QStringLiteral("The document is no sender checkpoint"));
    TAuftragSenderCheckpoint cp;
    // Checked as a plain number before the cast, so the enum's stages must stay contiguous from
    // stRegistered to stFinishing.
    const int stage = root.attribute("stage").as_int(-1);
    if (stage < stRegistered || stage > stFinishing)
        throw Exception(QStringLiteral("The sender checkpoint has no valid stage"));
    cp.Stage = TStage(stage);
    cp.AuftragNr = Attr(root, "ordernr");
    cp.AuftragServerId = root.attribute("orderserver").as_int();
    cp.AuftragServerHost = Attr(root, "orderserverhost");
    cp.UploadServerId = root.attribute("uploadserver").as_int();
    cp.UploadServerHost = Attr(root, "uploadserverhost");
    cp.UploadServerFtpPort = root.attribute("uploadserverftpport").as_int(21);
    cp.Transport = Attr(root, "transport") == QLatin1String("F") ? 'F' : 'H';
    cp.LastIndex = root.attribute("lastindex").as_int(-1);
    cp.GutscheinUsed = root.attribute("voucherused").as_bool();
    cp.GutscheinPending = root.attribute("voucherpending").as_bool();
    for (pugi::xml_node n = root.child("file"); n; n = n.next_sibling("file")) {
        TFile f;
        f.TargetName = Attr(n, "name");
        f.Directory = Attr(n, "directory");
        f.FileName = Attr(n, "filename");
        // A file without a size reads as -1, which keeps it distinct from an empty file.
        f.Size = n.attribute("size").as_llong(-1);
        cp.Files.push_back(f);
    }
    // With three files -1 to 2 pass and 3 is refused; without files only -1 passes. The cast to
    // int matters: compared with an unsigned size, -1 would turn huge and be refused.
    if (cp.LastIndex < -1 || cp.LastIndex >= int(cp.Files.size()))
        throw Exception(QStringLiteral("The sender checkpoint's last index is out of range"));
    return cp;
}

} // namespace pelvaro
