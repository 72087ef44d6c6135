/*
 * Turns picture lines into whole sheets and drives the dye-sublimation printer through
 * ICpUsbLibrary. Print expands the lines into one entry per copy and groups them; each sheet then
 * passes through RenderImage, PrintSheet, a BMP file, PrintBitmap and SendImage. The controller
 * raises on failure, and Print turns what it raises into a final status. Waiting travels the other
 * way: PrintBitmap calls OnWait, which PrintSheet binds to PrinterWaitChanged and so to SetStatus.
 * The printer record and parameter block are raw little-endian bytes, so both sides of the library
 * call must agree on their offsets.
 */
#include "uauftragprintermitsubishi.h"

#include "ucpusblibrary.h"
#include "uprinterservice.h"
#include "business/order/uauftragpositionbild.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/ukioskusersettings.h"
#include "system/uplatform.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cstring>

namespace pelvaro {

namespace {

constexpr int kSheetWidth = 2152;
constexpr int kSheet10x15Height = 3146;
constexpr int kSheet15x20Height = 2792;
// Both places lie inside the 2152 x 3146 sheet: across, 42 + 2074 ends at 2116; down, the first
// covers rows 10 to 1401 and the second starts at 1469, which leaves 67 white rows between them.
const QRect kPlace10x15First(42, 10, 2074, 1392);
const QRect kPlace10x15Second(42, 1469, 2074, 1392);

// Writes the low byte first whatever the byte order of the machine: 2152 (0x0868) becomes 68 08.
void Put16(std::uint8_t *p, std::uint16_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

void Put32(std::uint8_t *p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

std::uint32_t Get32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t Get16(const std::uint8_t *p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}

// A unique temporary sheet file in the temp folder.
QString TempSheetFile()
{
    const QString temp = TApplicationSettings::Instance().GetTempDirectory();
    QDir().mkpath(temp);
    static std::uint32_t counter = 0;
    for (;;) {
        // The counter makes two sheets started in the same millisecond ask for different names.
        // Only the low 32 bits of the time are kept, so the name has eight hex digits and may
        // repeat an old one, which the exists check below passes over.
        const std::uint32_t tick = std::uint32_t(Services::Now().toMSecsSinceEpoch()) + counter++;
        const QString name = QDir(temp).filePath(QStringLiteral("%1.bmp").arg(tick, 8, 16, QChar(u'0')));
        if (!QFileInfo::exists(name))
            return name;
    }
}

// Deletes the named file when the scope ends, by return or by exception.
struct RemoveFile
{
    QString path;
    ~RemoveFile()
    {
        if (!path.isEmpty())
            QFile::remove(path);
    }
};

} // namespace

// --- controller ---------------------------------------------------------------

void TAuftragPrinterMitsubishiController::FillPrintParameters(std::uint8_t *r, int width, int height, int twoUp)
{
    Put32(r + 0, 0x4F1);
    Put32(r + 4, 0);
    Put16(r + 8, std::uint16_t(width));
    Put16(r + 10, std::uint16_t(height));
    Put16(r + 12, 0);
    Put16(r + 14, 1);
    Put16(r + 16, 0);
    Put16(r + 24, 0);
    Put16(r + 26, 1);
    Put16(r + 28, std::uint16_t(twoUp));
    Put16(r + 30, 0);
    Put16(r + 32, 0);
    Put16(r + 34, 0);
    Put16(r + 36, 0);
    Put16(r + 38, 1);
    Put16(r + 40, 0);
    Put16(r + 42, 0);
    Put16(r + 44, 0);
}

bool TAuftragPrinterMitsubishiController::ReadContrastTable(const QString &file, std::uint8_t *buffer)
{
    QFile f(file);
    // The 16 bytes before the tables are skipped. A short file may leave the buffer partly filled,
    // so its content counts only when the result is true.
    if (!f.open(QIODevice::ReadOnly) || !f.seek(16))
        return false;
    return f.read(reinterpret_cast<char *>(buffer), 768) == 768;
}

void TAuftragPrinterMitsubishiController::SendImage(const QString &bmpFile, const std::uint8_t *parameters,
                                                    const std::uint8_t *printer)
{
    std::vector<std::uint8_t> contrast(768);
    // The table is optional: without it the library receives a null pointer and the sheet is still
    // sent.
    const bool withContrast = ReadContrastTable(
        QDir(TApplicationSettings::GetApplicationDirectory()).filePath(QStringLiteral("contrasttable.cpd")),
        contrast.data());

    QFile file(bmpFile);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(Format("Cannot open file %s: %s", bmpFile, file.errorString()));
    const QByteArray head = file.read(54);
    const auto *h = reinterpret_cast<const std::uint8_t *>(head.constData());
    // The size is checked first, because the header fields up to byte 33 are read from this buffer
    // without further checks.
    if (head.size() != 54 || h[0] != 'B' || h[1] != 'M')
        throw Exception(QStringLiteral("Unsupported bitmap file"));
    const std::uint32_t fileSize = Get32(h + 2);
    const std::uint32_t offset = Get32(h + 10);
    const std::int32_t width = std::int32_t(Get32(h + 18));
    const std::int32_t height = std::int32_t(Get32(h + 22));
    // Accepts one plane of uncompressed 24-bit pixels with an even width. A height of zero or less
    // is refused; in a BMP a negative height means rows stored from the top down, while the image
    // is handed on as bottom-up rows.
    if (Get16(h + 26) != 1 || Get16(h + 28) != 24 || Get32(h + 30) != 0 || width <= 0 || width % 2 != 0
        || height <= 0 || offset < 54 || fileSize <= offset)
        throw Exception(QStringLiteral("Unsupported bitmap file"));
    // BMP rows are padded to a multiple of four bytes. A width of 2152 gives 6456 bytes and needs
    // no padding; 2074 would give 6222, padded to 6224.
    const std::uint32_t rowLength = (std::uint32_t(width) * 3 + 3) / 4 * 4;
    // The pixel area must cover row length times height and may not exceed 64 MiB. A 10x15 sheet
    // needs 6456 * 3146 = 20310576 bytes, well below that limit.
    if (std::uint64_t(fileSize - offset) < std::uint64_t(rowLength) * std::uint32_t(height)
        || fileSize - offset > 64u * 1024 * 1024)
        throw Exception(QStringLiteral("Unsupported bitmap file"));
    if (!file.seek(offset))
        throw Exception(QStringLiteral("Unsupported bitmap file"));
    const QByteArray pixels = file.read(fileSize - offset);
    if (pixels.size() != qsizetype(fileSize - offset))
        throw Exception(QStringLiteral("Unsupported bitmap file"));

    TCpUsbImageDescriptor descriptor;
    // The descriptor only points into the byte array, so pixels must stay alive and unchanged
    // until the library calls below are over.
    descriptor.Pixels = reinterpret_cast<const std::uint8_t *>(pixels.constData());
    Put32(descriptor.Rest + 0, rowLength);
    Put32(descriptor.Rest + 4, 0);
    Put32(descriptor.Rest + 8, 0);
    Put32(descriptor.Rest + 12, std::uint32_t(width));
    Put32(descriptor.Rest + 16, std::uint32_t(height));

    // Bytes 2 and 3 of the printer record hold the type that the search wrote there.
    const std::uint16_t type = Get16(printer + 2);
    if (type != kPrinterType)
        throw Exception(Format("Unsupported printer id %d", int(type)));
    ICpUsbLibrary &lib = Services::CpUsb();
    std::uint32_t result =
        lib.CPU955SendImage(&descriptor, withContrast ? contrast.data() : nullptr, 4, -1, parameters, printer);
    // The print-out starts only after the image went through; otherwise the code from sending is
    // the one reported.
    if (result == 0)
        result = lib.CPU9PrintOut(nullptr, printer);
    if (result != 0)
        throw Exception(Format("Error after printing %d", static_cast<long long>(result)));
}

// Finds the printer, waits until it is ready, sets the parameters and sends the file. The first
// status check must succeed, while a printer that is merely not ready is polled. With an OnWait
// handler the polling has no upper limit and ends early only by an exception, for example one from
// the handler.
void TAuftragPrinterMitsubishiController::PrintBitmap(const QString &bmpFile, int width, int height, int twoUp)
{
    const TKioskDirektDruckUserSettings &settings = TAuftragPrinterAbstract::Settings();
    ICpUsbLibrary &lib = Services::CpUsb();
    // Reports the end of waiting on every way out, including a failure before or during the wait.
    // It runs before Print's catch block, so the failure status is still the last one set.
    // Exceptions stop here because one leaving a destructor during unwinding would terminate the
    // program.
    struct Finally
    {
        TAuftragPrinterMitsubishiController *self;
        ~Finally()
        {
            try {
                if (self->OnWait)
                    self->OnWait(*self, false);
            } catch (...) {
                // the wait has ended either way
            }
        }
    } finally{this};

    lib.CPUXInit();
    std::uint32_t needed = 0;
    std::uint32_t count = 0;
    // The first search passes no buffer and only asks for the number of printers; the second fills
    // a single 12-byte record, so one printer is used however many are found.
    lib.CPUXSearchPrinters(nullptr, 0, &needed, &count);
    std::vector<std::uint8_t> printerRecord;
    if (count > 0) {
        printerRecord.assign(12, 0);
        Put16(printerRecord.data() + 2, std::uint16_t(count));
        lib.CPUXSearchPrinters(printerRecord.data(), 12, &needed, &count);
    }
    const std::uint8_t *printer = printerRecord.empty() ? nullptr : printerRecord.data();
    std::uint8_t status[16] = {};
    const std::uint32_t check = lib.CPU9CheckPrinter(status, printer);
    if (check != 0)
        throw Exception(Format("Error %d checking printer", static_cast<long long>(check)));
    int tries = 0;
    // The first four status bytes are zero when the printer is ready. With Retries = 3, passes one
    // to three only sleep; the fourth reports the wait through OnWait, or raises without a
    // handler, and counting starts again at zero.
    while (Get32(status) != 0) {
        ++tries;
        LogWarning(Format("Printer not ready (Status %d, retry %d)", static_cast<long long>(Get32(status)), tries));
        if (tries > settings.Retries) {
            if (!OnWait)
                throw Exception(Format("Printer was not ready after %d retries", settings.Retries));
            OnWait(*this, true);
            tries = 0;
        }
        Services::Sleep(settings.Interval * 1000);
        lib.CPU9CheckPrinter(status, printer);
    }
    if (OnWait)
        OnWait(*this, false);

    // Zeroed because FillPrintParameters leaves gaps. SendImage gets the same block that is set
    // here.
    std::uint8_t parameters[48] = {};
    FillPrintParameters(parameters, width, height, twoUp);
    std::uint32_t value = 0;
    const std::uint32_t set = lib.CPU9SetPrintParameter(parameters, -1, &value, printer);
    if (set != 0)
        throw Exception(Format("Error %d setting print parameters", static_cast<long long>(set)));
    // SendImage reads the type out of this record, so it must not be reached with a null pointer.
    if (!printer)
        throw Exception(Format("Error %d checking printer", 0));
    SendImage(bmpFile, parameters, printer);
}

// --- printer ------------------------------------------------------------------

int TAuftragPrinterMitsubishi::GetFormatKind(const TAuftragPositionBild &line)
{
    if (line.Breite == 10 && line.Hoehe == 15)
        return fk10x15;
    if (line.Breite == 15 && line.Hoehe == 20)
        return fk15x20;
    throw Exception(Format("Unsupported format for mitsubishi printer %d,%d", line.Breite, line.Hoehe));
}

std::vector<TAuftragPrinterMitsubishi::Entry>
TAuftragPrinterMitsubishi::ExpandCopies(const std::vector<TAuftragPositionBild *> &lines)
{
    std::vector<Entry> out;
    for (TAuftragPositionBild *line : lines)
        for (int copy = 0; copy < line->Anzahl; ++copy)
            out.push_back({line, copy});
    return out;
}

void TAuftragPrinterMitsubishi::Print()
{
    try {
        // Sorting works on a copy, so Positions keeps its order. The stable sort leaves lines of
        // the same article in the order they were added.
        std::vector<TAuftragPositionBild *> lines = Positions;
        std::stable_sort(lines.begin(), lines.end(),
                         [](const TAuftragPositionBild *a, const TAuftragPositionBild *b) { return a->ArtikelNr < b->ArtikelNr; });
        std::vector<Entry> entries;
        // Copy numbers start at 0, so the noted count is also the first copy still due: with 4
        // ordered and 2 noted, copies 2 and 3 remain.
        for (const Entry &e : ExpandCopies(lines))
            if (!Journal || e.Copy >= Journal->Printed(*e.Line))
                entries.push_back(e);
        std::vector<Entry> sheet;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const int kind = GetFormatKind(*entries[i].Line);
            sheet.push_back(entries[i]);
            const bool last = i + 1 == entries.size();
            // A sheet closes at the last entry, before a change of format, when two 10x15 pictures
            // are collected, or at once for 15x20. Three 10x15 copies followed by one 15x20 give
            // sheets of 2, 1 and 1 entries. Pairs may join pictures of different lines.
            const bool complete = last || GetFormatKind(*entries[i + 1].Line) != kind
                || (kind == fk10x15 && sheet.size() == 2) || kind == fk15x20;
            if (!complete)
                continue;
            if (kind == fk10x15)
                Print10x15(sheet);
            else
                Print15x20(sheet.front());
            // Noted sheet by sheet, after the sheet was printed without an exception, so a later
            // failure does not cause these copies to be printed again.
            if (Journal)
                for (const Entry &e : sheet)
                    Journal->AddPrinted(*e.Line, 1);
            sheet.clear();
        }
        SetStatus(stDone);
    } catch (const std::exception &e) {
        HandleException(e);
    }
}

// Crops the picture to the ratio of the place, turns it if needed, and scales it to fill the place
// exactly.
void TAuftragPrinterMitsubishi::RenderImage(const QString &imageFile, int placeWidth, int placeHeight,
                                            TOrientation orientation, int left, int top, QImage &sheet)
{
    const QSize before = PictureSize(imageFile);
    // A square picture counts as landscape. The orientation is taken from the uncropped picture.
    const TOrientation imageOrientation = before.height() > before.width() ? TOrientation::Portrait : TOrientation::Landscape;
    LogDebug(Format("Bild vor Seitenverhältnis: %d, %d", before.width(), before.height()));
    LogDebug(Format("Papier: %d,%d", placeWidth, placeHeight));
    QImage image = FitImageToPage(imageFile, placeWidth, placeHeight);
    LogDebug(Format("Bild nach Seitenverhältnis: %d, %d", image.width(), image.height()));
    // Turns a quarter counter-clockwise, which swaps width and height to match the place; it must
    // come before the scaling, or the picture would be distorted.
    if (imageOrientation != orientation)
        image = image.transformed(QTransform().rotate(-90));
    // The aspect ratio can be ignored because the crop has already matched it, up to a small
    // rounding difference.
    image = image.scaled(placeWidth, placeHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&sheet);
    painter.drawImage(QRect(left, top, placeWidth, placeHeight), image);
}

void TAuftragPrinterMitsubishi::PrintSheet(const QImage &sheet, int twoUp)
{
    // Created before saving, so a half-written file is removed too when saving or printing raises.
    RemoveFile temp{TempSheetFile()};
    if (!sheet.save(temp.path, "BMP")) {
        const QString why = FileWriteProblem(temp.path);
        throw Exception(why.isEmpty() ? Format("Cannot write file %s: the BMP writer failed", temp.path)
                                      : QStringLiteral("Cannot write file ") + why);
    }
    TAuftragPrinterMitsubishiController controller;
    controller.OnWait = [this](TAuftragPrinterMitsubishiController &c, bool waiting) { PrinterWaitChanged(c, waiting); };
    controller.PrintBitmap(temp.path, sheet.width(), sheet.height(), twoUp);
}

void TAuftragPrinterMitsubishi::Print15x20(const Entry &entry)
{
    QImage sheet(kSheetWidth, kSheet15x20Height, QImage::Format_RGB888);
    sheet.fill(Qt::white);
    RenderImage(entry.Line->GetFileName(), kSheetWidth, kSheet15x20Height, TOrientation::Portrait, 0, 0, sheet);
    // Set after RenderImage, whose fitting step reports status 6 first.
    SetStatus(stPrintImage, entry.Line->Filename);
    PrintSheet(sheet, 0);
}

void TAuftragPrinterMitsubishi::Print10x15(const std::vector<Entry> &entries)
{
    if (entries.empty() || entries.size() > 2)
        throw Exception(QStringLiteral("A 10x15 sheet takes one or two pictures"));
    // RGB888 is saved as a 24-bit BMP and the width is even, as SendImage demands.
    QImage sheet(kSheetWidth, kSheet10x15Height, QImage::Format_RGB888);
    sheet.fill(Qt::white);
    RenderImage(entries[0].Line->GetFileName(), kPlace10x15First.width(), kPlace10x15First.height(),
                TOrientation::Landscape, kPlace10x15First.left(), kPlace10x15First.top(), sheet);
    SetStatus(stPrintImage, entries[0].Line->Filename);
    if (entries.size() == 2) {
        RenderImage(entries[1].Line->GetFileName(), kPlace10x15Second.width(), kPlace10x15Second.height(),
                    TOrientation::Landscape, kPlace10x15Second.left(), kPlace10x15Second.top(), sheet);
        SetStatus(stPrintImage, entries[1].Line->Filename);
    }
    // A lone picture also goes out with twoUp 1, since the sheet size is the same.
    PrintSheet(sheet, 1);
}

// Ready is also reported when there was no wait at all, and again when PrintBitmap ends.
void TAuftragPrinterMitsubishi::PrinterWaitChanged(TAuftragPrinterMitsubishiController &, bool waiting)
{
    SetStatus(waiting ? stBusy : stReady);
}

} // namespace pelvaro
