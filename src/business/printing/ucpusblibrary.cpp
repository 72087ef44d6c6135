#include "ucpusblibrary.h"

#include <QDir>
#include <QFile>
#include <QMutex>

#include <cstring>

namespace pelvaro {

namespace {

std::uint32_t Read32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t Read16(const std::uint8_t *p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}

// Not zero, so callers that compare the result with 0 take it as a failure.
constexpr std::uint32_t kNoPrinter = 0x80000002u;

} // namespace

ICpUsbLibrary::~ICpUsbLibrary() = default;

// Success with a count of 0: the caller learns from the count, not from the result, that there is
// no printer.
std::uint32_t TNoCpUsbLibrary::CPUXSearchPrinters(std::uint8_t *, std::uint32_t, std::uint32_t *needed,
                                                  std::uint32_t *count)
{
    if (needed)
        *needed = 0;
    if (count)
        *count = 0;
    return 0;
}

TSimulatedCpUsbPrinter::TSimulatedCpUsbPrinter(QString folder)
    : m_folder(std::move(folder))
{
    QDir().mkpath(m_folder);
}

QString TSimulatedCpUsbPrinter::SheetFile(int n) const
{
    return QDir(m_folder).filePath(QStringLiteral("sheet-%1.png").arg(n));
}

std::uint32_t TSimulatedCpUsbPrinter::CPUXInit()
{
    Calls.push_back(QStringLiteral("CPUXInit"));
    return 0;
}

std::uint32_t TSimulatedCpUsbPrinter::CPUXSearchPrinters(std::uint8_t *buffer, std::uint32_t size,
                                                         std::uint32_t *needed, std::uint32_t *count)
{
    Calls.push_back(QStringLiteral("CPUXSearchPrinters"));
    // The needed size covers all printers at 12 bytes each, yet only one record is written below.
    // Its bytes 2 and 3 carry the type, low byte first: 17 becomes 11 00 in hex.
    if (needed)
        *needed = PrinterCount * 12;
    if (count)
        *count = PrinterCount;
    if (buffer && size >= 12 && PrinterCount > 0) {
        std::memset(buffer, 0, 12);
        buffer[2] = std::uint8_t(PrinterType & 0xff);
        buffer[3] = std::uint8_t(PrinterType >> 8);
    }
    return 0;
}

std::uint32_t TSimulatedCpUsbPrinter::CPU9CheckPrinter(std::uint8_t *status, const std::uint8_t *printer)
{
    Calls.push_back(QStringLiteral("CPU9CheckPrinter"));
    if (!printer || !status || PrinterCount == 0)
        return kNoPrinter;
    std::uint32_t value = 0;
    // Each check uses up one preset value; once the list is empty the status is 0, meaning ready.
    // With two non-zero entries a caller polls twice before it may go on.
    if (!NotReady.empty()) {
        value = NotReady.front();
        NotReady.erase(NotReady.begin());
    }
    std::memset(status, 0, 16);
    for (int i = 0; i < 4; ++i)
        status[i] = std::uint8_t(value >> (8 * i));
    return CheckResult;
}

std::uint32_t TSimulatedCpUsbPrinter::CPU9SetPrintParameter(const std::uint8_t *parameters, std::int32_t,
                                                            std::uint32_t *value, const std::uint8_t *printer)
{
    Calls.push_back(QStringLiteral("CPU9SetPrintParameter"));
    if (!printer || !parameters)
        return kNoPrinter;
    if (value)
        *value = 0;
    // Reads 48 bytes, so the caller's block must be at least that long. A later CPU955SendImage
    // replaces this copy with its own parameters.
    m_pendingParameters = QByteArray(reinterpret_cast<const char *>(parameters), 48);
    return ParameterResult;
}

std::uint32_t TSimulatedCpUsbPrinter::CPU955SendImage(const TCpUsbImageDescriptor *image, const std::uint8_t *contrast,
                                                      std::int32_t, std::int32_t, const std::uint8_t *parameters,
                                                      const std::uint8_t *printer)
{
    Calls.push_back(QStringLiteral("CPU955SendImage"));
    if (!printer || !image || !image->Pixels || !parameters)
        return kNoPrinter;
    if (Read16(printer + 2) != 17)
        return 0x80000003u;
    std::uint32_t result = 0;
    // One preset result is used up for each send that passed the checks above; a non-zero one is
    // returned before the image is looked at. With the list empty, sending goes on normally.
    if (!SendResults.empty()) {
        result = SendResults.front();
        SendResults.erase(SendResults.begin());
    }
    if (result != 0)
        return result;
    // The offsets mirror those SendImage fills in: row length at 0, width at 12, height at 16.
    const std::uint32_t rowLength = Read32(image->Rest);
    const int width = int(Read32(image->Rest + 12));
    const int height = int(Read32(image->Rest + 16));
    // Each row must hold at least three bytes a pixel, or the copy loop would read past it.
    if (width <= 0 || height <= 0 || rowLength < std::uint32_t(width) * 3)
        return 0x80000004u;
    // BMP rows run from the bottom up, three bytes a pixel in B, G, R order.
    m_pendingImage = std::make_unique<QImage>(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        // With a height of 3146, the top line y = 0 is read from row 3145 of the data. Stepping by
        // rowLength also skips any padding at the end of a row.
        const std::uint8_t *src = image->Pixels + std::size_t(height - 1 - y) * rowLength;
        uchar *dst = m_pendingImage->scanLine(y);
        for (int x = 0; x < width; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    // Copies are kept because the caller's buffers need not outlive this call. An empty contrast
    // array marks a send without a table, and CPU9PrintOut then writes no .cpd file.
    m_pendingParameters = QByteArray(reinterpret_cast<const char *>(parameters), 48);
    m_pendingContrast = contrast ? QByteArray(reinterpret_cast<const char *>(contrast), 768) : QByteArray();
    return 0;
}

std::uint32_t TSimulatedCpUsbPrinter::CPU9PrintOut(const void *, const std::uint8_t *printer)
{
    Calls.push_back(QStringLiteral("CPU9PrintOut"));
    if (!printer || !m_pendingImage)
        return kNoPrinter;
    // Counted up first, so the picture and its side files share the same new number.
    ++m_sheets;
    m_pendingImage->save(SheetFile(m_sheets), "PNG");
    const QString base = QDir(m_folder).filePath(QStringLiteral("sheet-%1").arg(m_sheets));
    QFile param(base + QStringLiteral(".param"));
    if (param.open(QIODevice::WriteOnly))
        param.write(m_pendingParameters);
    if (!m_pendingContrast.isEmpty()) {
        QFile cpd(base + QStringLiteral(".cpd"));
        if (cpd.open(QIODevice::WriteOnly))
            cpd.write(m_pendingContrast);
    }
    // The sheet is used up: a second print-out without a new send returns kNoPrinter.
    m_pendingImage.reset();
    return 0;
}

namespace {
// Guards creating and exchanging g_library, not the calls made on the library itself.
QMutex g_mutex;
std::unique_ptr<ICpUsbLibrary> g_library;
} // namespace

// Creates the library without a printer on first use, so the result always refers to an object.
// The reference outlives the lock and must not be used once the library has been exchanged and the
// old one destroyed.
ICpUsbLibrary &Services::CpUsb()
{
    QMutexLocker lock(&g_mutex);
    if (!g_library)
        g_library = std::make_unique<TNoCpUsbLibrary>();
    return *g_library;
}

// Ownership of the previous library passes to the caller; the result is null if none had been set
// or created. Passing null makes the next CpUsb call create the library without a printer again.
std::unique_ptr<ICpUsbLibrary> Services::SetCpUsbLibrary(std::unique_ptr<ICpUsbLibrary> library)
{
    QMutexLocker lock(&g_mutex);
    std::unique_ptr<ICpUsbLibrary> old = std::move(g_library);
    g_library = std::move(library);
    return old;
}

} // namespace pelvaro
