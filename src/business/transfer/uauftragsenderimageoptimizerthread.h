#pragma once

// Prepares one upload file in a thread of its own, so the next file is ready
// while the current one is transferred: reads its camera data for the
// statistics, shrinks it to what the ordered print size needs, converts Adobe
// RGB to sRGB, turns it into JPEG 2000 when the lab asks for it, and spells file
// and upload name safely.
//
// The source (the order's working copy) is never changed: whatever is written
// goes to a file of its own in the output folder, and the upload file then
// points there. A second preparation of the same upload file (a continued sender,
// a resend) starts from the same source and gives the same file.

#include <QSize>
#include <QString>
#include <QThread>

#include <optional>

namespace pelvaro {

class TAuftragUploadPosition;

class TAuftragSenderImageOptimizerThread : public QThread
{
    Q_OBJECT

public:
    // Raises "Width may not be greater than height" for a target wider than high.
    TAuftragSenderImageOptimizerThread(TAuftragUploadPosition &position, QString outputDirectory);
    ~TAuftragSenderImageOptimizerThread() override;

    bool Optimize = false;
    bool Failed() const { return m_failed; }
    QString ErrorText() const { return m_errorText; }

    // The whole preparation in the calling thread (run() calls it).
    void Execute();

    // The safe spelling: ä ae, ö oe, ü ue, ß ss, Ä Ae, Ö Oe, Ü Ue, then every
    // character but "-", ".", digits, ASCII letters and "_" becomes "_".
    static QString SafeName(const QString &name);
    // The new size of an image of imageSize for a print of widthCm x heightCm
    // (short side first) at dpi, or nothing when it is small enough already.
    static std::optional<QSize> ComputeResize(QSize imageSize, int widthCm, int heightCm, int dpi);
    // "srgb.icm" in the program folder (name compared ignoring case); empty when missing.
    static QString ProfilePath();

protected:
    void run() override;

private:
    TAuftragUploadPosition &m_position;
    QString m_outputDirectory;
    bool m_failed = false;
    QString m_errorText;
};

} // namespace pelvaro
