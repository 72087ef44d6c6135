#pragma once

// The dye-sublimation printer: lines sorted by article, one entry per copy,
// 10x15 pictures two to a sheet of 2152 x 3146 pixels (a lone one at the end of
// its run keeps the second place white), each 15x20 picture on a sheet of
// 2152 x 2792. Each sheet is rendered into a temporary 24-bit BMP file in the
// temp folder and printed by TAuftragPrinterMitsubishiController.

#include "uauftragprinterabstract.h"

#include <QImage>
#include <functional>

namespace pelvaro {

class TAuftragPrinterMitsubishiController
{
public:
    static constexpr std::uint16_t kPrinterType = 17;

    // waiting true: the printer is not ready after "retries" checks; false: ready.
    std::function<void(TAuftragPrinterMitsubishiController &sender, bool waiting)> OnWait;

    // Prints one sheet; raises on every failure.
    void PrintBitmap(const QString &bmpFile, int width, int height, int twoUp);

    static void FillPrintParameters(std::uint8_t *record, int width, int height, int twoUp);
    void SendImage(const QString &bmpFile, const std::uint8_t *parameters, const std::uint8_t *printer);
    // Three tables of 256 bytes from byte 16 of the file; false when it is missing or short.
    static bool ReadContrastTable(const QString &file, std::uint8_t *buffer);
};

class TAuftragPrinterMitsubishi : public TAuftragPrinterAbstract
{
public:
    enum : int { fk10x15 = 0, fk15x20 = 1 };
    enum class TOrientation { Portrait, Landscape };

    void Print() override;

    static int GetFormatKind(const TAuftragPositionBild &line);
    struct Entry
    {
        TAuftragPositionBild *Line;
        int Copy; // 0-based copy of the line
    };
    static std::vector<Entry> ExpandCopies(const std::vector<TAuftragPositionBild *> &lines);
    void Print15x20(const Entry &entry);
    void Print10x15(const std::vector<Entry> &entries);
    void RenderImage(const QString &imageFile, int placeWidth, int placeHeight, TOrientation orientation, int left,
                     int top, QImage &sheet);
    void PrinterWaitChanged(TAuftragPrinterMitsubishiController &sender, bool waiting);

private:
    void PrintSheet(const QImage &sheet, int twoUp);
};

} // namespace pelvaro
