// How fast a design template loads: TPluginProjektDefinition::Load over a
// template folder of 300 page layouts (config.zip in the settings password, the
// layouts as the lab ships them), next to the strongest peer in the same
// process: libzip opening config.zip and reading config.xml with the password,
// pugixml parsing it, and pugixml reading and parsing every layout file
// (load_file), the folder listed with QDir or (the stronger peer) with
// std::filesystem.
//
//   QT_QPA_PLATFORM=offscreen build/tools/bench/templatemodel/bench_templatemodel
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "system/files/uziparchive.h"
#include "system/ukeys.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace pelvaro;

namespace {

// Fixture writes this many layout files, and both sides compare what they loaded with it, so a
// round that misses a file is reported as an error.
constexpr int kLayouts = 300;
// Used in three places that must agree: the keys file the model's side reads, the encryption of
// config.zip, and libzip's default password in PeerRound.
const char *const kPassword = "bench-Template#7";

// Makes the XML of layout n. The number changes id, name, page text, owner side and area position,
// so the files are alike in size but not identical.
QByteArray Layout(int n)
{
    const QByteArray id = "L" + QByteArray::number(n);
    QByteArray areas;
    // Three areas side by side at left 200, 900 and 1600; the last ends at 2240, inside the page
    // width of 2480 in kConfig. top runs from 200 to 249 with n % 50, and odd n are left pages,
    // even n right ones.
    for (int i = 0; i < 3; ++i)
        areas += "    <imagearea pageOfInterest=\"any\" ownerside=\"" + QByteArray(n % 2 ? "left" : "right")
            + "\"><left>" + QByteArray::number(200 + i * 700) + "</left><top>" + QByteArray::number(200 + n % 50)
            + "</top><width>640</width><height>900</height><border><id>schatten</id><color>clBlack</color>"
              "<parameter>2</parameter></border></imagearea>\n";
    // The page text is RTF carrying the layout's number. The area ends at 2650 + 650 = 3300,
    // within the page height of 3508.
    areas += "    <textarea pageOfInterest=\"any\" ownerside=\"single\"><left>200</left><top>2650</top><width>2080</width>"
             "<height>650</height><text>{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Liberation Serif;}}"
             "{\\colortbl ;\\red128\\green0\\blue0;}\\viewkind4\\uc1\\pard\\qc\\cf1\\f0\\fs40 Seite "
        + QByteArray::number(n)
        + "\\par}</text><defaultTextSize>24</defaultTextSize><defaultTextAlignment>left</defaultTextAlignment>"
          "<alignmentVertical>left</alignmentVertical><textAttributes><font>Liberation Serif</font><color>clMaroon</color>"
          "<size>24</size><style>bold,italic</style></textAttributes></textarea>\n";
    QByteArray backgrounds;
    // The sides written below name papier-weiss as their background, so that id has to stay in
    // this list.
    for (const char *bg : {"papier-weiss", "papier-creme"})
        backgrounds += "    <background id=\"" + QByteArray(bg) + "\" filename=\"" + bg + ".jpg\" filenamePreview=\"" + bg
            + "_p.jpg\" filenameOverlay=\"\" textBgColor=\"$00E6F0F5\" textSelectionColor=\"clHighlight\" "
              "textDefaultColor=\"clBlack\" originalSize=\"False\" doublesided=\"False\"/>\n";
    return "<?xml version=\"1.0\"?>\n<pagelayout id=\"" + id + "\" name=\"Layout " + QByteArray::number(n)
        + "\" filenamePageExt=\"0\" vieworientation=\"landscape\" styleid=\"standard\" autofillid=\"QQH\" "
          "autofillFilenameAsText=\"False\" autofillImageAsBackground=\"False\">\n  <areas>\n"
        + areas + "  </areas>\n  <backgrounds>\n" + backgrounds
        + "  </backgrounds>\n  <sides>\n    <side background=\"papier-weiss\" enabled=\"-1\" type=\"left\" layoutid=\"" + id
        + "\" userTemplateId=\"\" ressourcePath=\"\"/>\n    <side background=\"papier-weiss\" enabled=\"-1\" type=\"right\" "
          "layoutid=\""
        + id + "\" userTemplateId=\"\" ressourcePath=\"\"/>\n  </sides>\n</pagelayout>\n";
}

// The XML declaration must be the very first characters of a document, so it follows the opening
// bracket directly. The default layouts L1 and L2 are ids that Layout(1) and Layout(2) produce.
const QByteArray kConfig = R"(<?xml version="1.0"?>
<template id="inhalt" name="Inhalt A4">
  <description>Seiten des Fotobuchs A4</description>
  <produktKategorie>inhalt</produktKategorie>
  <width>2480</width>
  <height>3508</height>
  <faktoren>
    <faktor resolution="1920x1080" fullscreen="5">7</faktor>
    <faktor resolution="1024x768" fullscreen="8">11</faktor>
  </faktoren>
  <dpi>300</dpi>
  <defaultlayout><firstPage id="L1"/><anyPage id="L2"/></defaultlayout>
  <sided>double</sided>
  <margin><horizontal>59</horizontal><vertical>59</vertical></margin>
  <konfigurationskinfile/>
  <vollbildvorschauskinfile/>
  <styles><style id="standard" title="Standard"/></styles>
</template>
)";

// Writes the template folder once. The key file comes first, then the encrypted config.zip, then
// the layouts; the temporary folder lives as long as this object.
struct Fixture
{
    QTemporaryDir dir;
    QString folder;

    Fixture()
    {
        QFile keys(dir.filePath("keys.ini"));
        keys.open(QIODevice::WriteOnly);
        keys.write(QByteArray("[Keys]\nSettingsPassword=") + kPassword + "\n");
        // Closed before the reload below, so that the buffered text is on disk when the keys are
        // read.
        keys.close();
        // The variable must be set before ReloadForTests, which is what makes the process take up
        // the new password.
        qputenv("PELVARO_KEYS_FILE", dir.filePath("keys.ini").toUtf8());
        Keys::ReloadForTests();
        folder = dir.filePath("inhalt");
        QDir().mkpath(folder);
        WriteZipEntry(folder + "/config.zip", "config.xml", kConfig, kPassword, false);
        for (int n = 1; n <= kLayouts; ++n) {
            // Three digits with leading zeros, l001.xml to l300.xml, keep the order by name equal
            // to the order by number; without them l10 would sort before l2.
            QFile f(folder + QStringLiteral("/l%1.xml").arg(n, 3, 10, QLatin1Char('0')));
            f.open(QIODevice::WriteOnly);
            f.write(Layout(n));
        }
    }
};

// Created on the first call. The benchmarks fetch the folder before their loops, so writing the
// files is not timed.
Fixture &fixture()
{
    static Fixture f;
    return f;
}

// One round of each side, out of line so that a profiler (valgrind
// --toggle-collect=*TemplateModelRound* or *PeerRound*) counts a round whole,
// the model's destruction included, and nothing of the fixture.
__attribute__((noinline)) bool TemplateModelRound(const QString &folder)
{
    // A local object, so each round starts from an empty definition and also pays for freeing all
    // its layouts on return.
    TPluginProjektDefinition def;
    def.Load(folder, false);
    // Reads into the last layout, so that the compiler has to treat the loaded result as used.
    benchmark::DoNotOptimize(def.PageLayouts.back()->Areas.size());
    return def.PageLayouts.size() == kLayouts;
}

void BM_TemplateModelLoad(benchmark::State &state)
{
    const QString folder = fixture().folder;
    for (auto _ : state) {
        if (!TemplateModelRound(folder))
            state.SkipWithError("layouts missing");
    }
}
// No fixed count: the library repeats the round until the time is steady enough to report.
BENCHMARK(BM_TemplateModelLoad)->Unit(benchmark::kMillisecond);

// The folder listed the way the peer's user would: QDir (the first peer), or
// std::filesystem over readdir (the second, as fast as the model's own listing).
std::vector<std::string> QtListing(const QString &folder)
{
    std::vector<std::string> paths;
    // The *.xml filter keeps config.zip out of the list, and QDir::Name sorts it. The names are
    // encoded for the file system because pugixml opens them as plain char paths.
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    for (const QString &name : files)
        paths.push_back(QFile::encodeName(folder + u'/' + name).toStdString());
    return paths;
}

std::vector<std::string> DirentListing(const QString &folder)
{
    std::vector<std::string> paths;
    for (const auto &entry : std::filesystem::directory_iterator(QFile::encodeName(folder).toStdString()))
        if (entry.path().extension() == ".xml" && entry.is_regular_file())
            paths.push_back(entry.path().string());
    // A directory iterator gives no fixed order; sorting yields the same order by name that
    // QtListing asks QDir for.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The listing is passed in as a function, so both peers share every other step. It is called
// inside the round and therefore timed, as is the opening of the archive.
template <class Listing>
__attribute__((noinline)) bool PeerRound(const QString &folder, const QByteArray &archive, Listing listing)
{
    int error = 0;
    zip_t *zip = zip_open(archive.constData(), ZIP_RDONLY, &error);
    // Has to come before zip_fopen, which needs the password to open the encrypted entry.
    zip_set_default_password(zip, kPassword);
    zip_stat_t st;
    zip_stat(zip, "config.xml", 0, &st);
    // st.size is the unpacked size, so one read fills the buffer exactly. It is left uninitialized
    // to save the peer a needless clearing.
    QByteArray xml(static_cast<qsizetype>(st.size), Qt::Uninitialized);
    zip_file_t *entry = zip_fopen(zip, "config.xml", 0);
    zip_fread(entry, xml.data(), st.size);
    // The entry is closed before its archive. The archive was opened read-only, so closing it
    // writes nothing back.
    zip_fclose(entry);
    zip_close(zip);
    pugi::xml_document config;
    config.load_buffer(xml.constData(), static_cast<size_t>(xml.size()));
    benchmark::DoNotOptimize(config.document_element());

    size_t nodes = 0;
    for (const std::string &path : listing(folder)) {
        pugi::xml_document doc;
        doc.load_file(path.c_str());
        // Counts files, not XML nodes: 1 for a layout whose areas element has a child. pugixml
        // returns null handles for a missing file or element, which can be followed further
        // without a crash, so such a file counts 0 and 299 of 300 makes the round false.
        nodes += doc.document_element().child("areas").first_child() ? 1 : 0;
    }
    return nodes == kLayouts;
}

void BM_PeerPugixmlLibzip(benchmark::State &state)
{
    const QString folder = fixture().folder;
    // The path is encoded once outside the loop, so the round itself starts with opening the
    // archive.
    const QByteArray archive = QFile::encodeName(folder + "/config.zip");
    for (auto _ : state) {
        if (!PeerRound(folder, archive, QtListing))
            state.SkipWithError("layouts missing");
    }
}
BENCHMARK(BM_PeerPugixmlLibzip)->Unit(benchmark::kMillisecond);

// Differs from BM_PeerPugixmlLibzip only in the listing, so the gap between their times is what
// QDir costs over std::filesystem.
void BM_PeerPugixmlLibzipDirent(benchmark::State &state)
{
    const QString folder = fixture().folder;
    const QByteArray archive = QFile::encodeName(folder + "/config.zip");
    for (auto _ : state) {
        if (!PeerRound(folder, archive, DirentListing))
            state.SkipWithError("layouts missing");
    }
}
BENCHMARK(BM_PeerPugixmlLibzipDirent)->Unit(benchmark::kMillisecond);

} // namespace
