#pragma once

// The direct printers of the direct-print product line. Each printer holds the
// picture lines it prints, reports its progress as numbered status codes and
// never raises from Print: its outcome is the last status (8 done, 9 aborted,
// 10 failed).
//
// The order's working files are never changed: fitting a picture to the page
// crops a copy in memory. What has been handed to a printer is remembered per
// line and copy (TDirektDruckJournal), so printing again after a failure prints
// only the rest.

#include <QImage>
#include <QString>
#include <functional>
#include <map>
#include <vector>

namespace pelvaro {

class TAuftragPositionBild;
class TKioskDirektDruckUserSettings;

// Copies of each line already handed to a printer (by the line's id).
class TDirektDruckJournal
{
public:
    int Printed(const TAuftragPositionBild &line) const;
    void AddPrinted(const TAuftragPositionBild &line, int copies);
    void Clear() { m_printed.clear(); }

private:
    std::map<QString, int> m_printed;
};

class TAuftragPrinterAbstract
{
public:
    enum : int {
        stPrinterSelected = 0,
        stNoPrinter = 1,
        stPrinterNotFound = 2,
        stWaiting = 3,
        stBusy = 4,
        stReady = 5,
        stFitImage = 6,
        stPrintImage = 7,
        stDone = 8,
        stAborted = 9,
        stFailed = 10,
    };
    enum class TPrinterClass { Windows, Mitsubishi };

    static QString MitsubishiPrinterName() { return QStringLiteral("internal.mitsubishi.cp9550"); }

    TAuftragPrinterAbstract();
    virtual ~TAuftragPrinterAbstract();
    TAuftragPrinterAbstract(const TAuftragPrinterAbstract &) = delete;
    TAuftragPrinterAbstract &operator=(const TAuftragPrinterAbstract &) = delete;

    std::function<void(TAuftragPrinterAbstract &sender)> OnStatus;
    std::vector<TAuftragPositionBild *> Positions; // not owned
    QString StatusText;
    int Status = -1;
    // Where printed copies are noted; nullptr: nothing is remembered.
    TDirektDruckJournal *Journal = nullptr;

    virtual void WaitForPrinter() {}
    virtual void Print() {}

    void AppendPosition(TAuftragPositionBild *line) { Positions.push_back(line); }
    bool HasPositions() const { return !Positions.empty(); }
    void SetStatus(int code, const QString &text = QString());
    // Inside a catch: status 9 for the silent abort, else 10 with the message;
    // logged at Error either way; never raises.
    void HandleException(const std::exception &e);
    // Status 6, then the picture read from the file and cropped (centred) to the
    // ratio of width to height taken in portrait, in either orientation of the
    // picture; unchanged when the ratios agree to two decimals. The file stays
    // as it is.
    QImage FitImageToPage(const QString &imageFile, int width, int height);

    static TPrinterClass GetPrinterClass(const TAuftragPositionBild &line);
    static const TKioskDirektDruckUserSettings &Settings();
    // Reads a customer's picture through the image library's one reader of
    // them (weighed from its header before its data; a TIFF never through
    // Qt's reader); raises with the customer's message (too large, or missing
    // or damaged), the reason logged.
    static QImage LoadImage(const QString &file);
    // The picture's size from its header (weighed as LoadImage weighs it),
    // without decoding it.
    static QSize PictureSize(const QString &file);
    // The centred crop of a size to the portrait ratio of width to height.
    static QRect CropRect(const QSize &image, int width, int height);
};

} // namespace pelvaro
