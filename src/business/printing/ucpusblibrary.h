#pragma once

// The control interface of the dye-sublimation printer: the six calls the
// station makes, with the byte records they exchange (little-endian, allocated
// and freed by the station). Every call returns a 32-bit result, 0 = success.
//
// Records:
// - printer record, 12 bytes: filled by CPUXSearchPrinters; bytes 2-3 hold the
//   printer type (17 for the supported printer). Before the second search the
//   station writes the number of printers found into bytes 2-3.
// - status record, 16 bytes: bytes 0-3 the printer's status, 0 = ready.
// - print parameter record, 48 bytes (see TAuftragPrinterMitsubishiController::FillPrintParameters).
// - image descriptor: the address of the pixel data (a native pointer here),
//   then 20 bytes: the row length in bytes ((width x 3 + 3) rounded down to a
//   multiple of 4) and the rectangle left 0, top 0, right = width, bottom = height,
//   each 32 bits. The pixels are the sheet's BMP pixel array as stored.
// - contrast table, 768 bytes, optional (null when there is none).
//
// No vendor library is driven on this platform: the default implementation finds
// no printer. TSimulatedCpUsbPrinter stands in for a printer in tests and demos.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace pelvaro {

struct TCpUsbImageDescriptor
{
    const std::uint8_t *Pixels = nullptr;
    std::uint8_t Rest[20] = {}; // row length, left, top, right, bottom
};

class ICpUsbLibrary
{
public:
    virtual ~ICpUsbLibrary();
    virtual std::uint32_t CPUXInit() = 0;
    virtual std::uint32_t CPUXSearchPrinters(std::uint8_t *buffer, std::uint32_t size, std::uint32_t *needed,
                                             std::uint32_t *count) = 0;
    virtual std::uint32_t CPU9CheckPrinter(std::uint8_t *status, const std::uint8_t *printer) = 0;
    virtual std::uint32_t CPU9SetPrintParameter(const std::uint8_t *parameters, std::int32_t selector,
                                                std::uint32_t *value, const std::uint8_t *printer) = 0;
    virtual std::uint32_t CPU955SendImage(const TCpUsbImageDescriptor *image, const std::uint8_t *contrast,
                                          std::int32_t mode, std::int32_t selector, const std::uint8_t *parameters,
                                          const std::uint8_t *printer) = 0;
    virtual std::uint32_t CPU9PrintOut(const void *reserved, const std::uint8_t *printer) = 0;
};

// No printer attached: the search finds none, every other call fails.
class TNoCpUsbLibrary : public ICpUsbLibrary
{
public:
    std::uint32_t CPUXInit() override { return 0; }
    std::uint32_t CPUXSearchPrinters(std::uint8_t *, std::uint32_t, std::uint32_t *needed, std::uint32_t *count) override;
    std::uint32_t CPU9CheckPrinter(std::uint8_t *, const std::uint8_t *) override { return 0x80000001u; }
    std::uint32_t CPU9SetPrintParameter(const std::uint8_t *, std::int32_t, std::uint32_t *, const std::uint8_t *) override
    {
        return 0x80000001u;
    }
    std::uint32_t CPU955SendImage(const TCpUsbImageDescriptor *, const std::uint8_t *, std::int32_t, std::int32_t,
                                  const std::uint8_t *, const std::uint8_t *) override
    {
        return 0x80000001u;
    }
    std::uint32_t CPU9PrintOut(const void *, const std::uint8_t *) override { return 0x80000001u; }
};

// A simulated printer: scripted printer count, type, not-ready sequence and call
// results. A call without printer record returns an error code. Every sheet it
// is sent (and printed) is written as "sheet-<n>.png" into its folder with the
// parameter record beside it ("sheet-<n>.param", 48 bytes) and the contrast
// table when one came ("sheet-<n>.cpd").
class TSimulatedCpUsbPrinter : public ICpUsbLibrary
{
public:
    explicit TSimulatedCpUsbPrinter(QString folder);

    std::uint32_t CPUXInit() override;
    std::uint32_t CPUXSearchPrinters(std::uint8_t *buffer, std::uint32_t size, std::uint32_t *needed,
                                     std::uint32_t *count) override;
    std::uint32_t CPU9CheckPrinter(std::uint8_t *status, const std::uint8_t *printer) override;
    std::uint32_t CPU9SetPrintParameter(const std::uint8_t *parameters, std::int32_t selector, std::uint32_t *value,
                                        const std::uint8_t *printer) override;
    std::uint32_t CPU955SendImage(const TCpUsbImageDescriptor *image, const std::uint8_t *contrast, std::int32_t mode,
                                  std::int32_t selector, const std::uint8_t *parameters,
                                  const std::uint8_t *printer) override;
    std::uint32_t CPU9PrintOut(const void *reserved, const std::uint8_t *printer) override;

    std::uint32_t PrinterCount = 1;
    std::uint16_t PrinterType = 17;
    // Statuses of the checks in turn (then 0).
    std::vector<std::uint32_t> NotReady;
    // Results of the sends in turn (then 0): a failure at sheet 2 is {0, 5}.
    std::vector<std::uint32_t> SendResults;
    std::uint32_t CheckResult = 0;
    std::uint32_t ParameterResult = 0;

    int Sheets() const { return m_sheets; }
    QString SheetFile(int n) const; // 1-based, the PNG
    std::vector<QString> Calls;     // the names of the calls in order

private:
    QString m_folder;
    int m_sheets = 0;
    QByteArray m_pendingParameters;
    QByteArray m_pendingContrast;
    std::unique_ptr<QImage> m_pendingImage;
};

namespace Services {
ICpUsbLibrary &CpUsb();
// nullptr restores the default (no printer). Returns the one before.
std::unique_ptr<ICpUsbLibrary> SetCpUsbLibrary(std::unique_ptr<ICpUsbLibrary> library);
} // namespace Services

} // namespace pelvaro
