#pragma once

// The orientation strings the autofill compares: one letter per image or image
// slot, "Q" landscape, "H" portrait (a square image is portrait), "*" any
// (a square slot, a position without a file) and "-" the filler of an image
// string shorter than the pattern, which matches only "*".

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace pelvaro {

class TPluginProjektPageLayout;

// One image of an autofill run.
class TPluginAutofillSourceFile
{
public:
    QString Path;
    QDateTime FileDate;    // creation time as the folder listing reports it
    QDateTime CaptureDate; // EXIF capture date; null when the file has none
};

// A layout's pattern string (prefix + autofill id), or once it was chosen for a
// page, that page's image string.
class TPluginAutofillPageLayoutPattern
{
public:
    TPluginAutofillPageLayoutPattern() = default;
    TPluginAutofillPageLayoutPattern(const TPluginProjektPageLayout *layout, QString text, QString prefix);
    explicit TPluginAutofillPageLayoutPattern(const TPluginAutofillPageLayoutPattern &source) { Assign(source); }
    TPluginAutofillPageLayoutPattern &operator=(const TPluginAutofillPageLayoutPattern &) = delete;

    static QString ClassName() { return QStringLiteral("TPluginAutofillPageLayoutPattern"); }
    void Assign(const TPluginAutofillPageLayoutPattern &source);
    // Scores the image string against Text (0 to 100); raises when the image
    // string is longer than Text.
    int CalcMatchingPoints(const QString &imageAutofillId);
    // Scores Text (an image string) against prefix + the layout's autofill id;
    // Text stays as it was.
    int RecalcScore();
    // Prefix + the layout's autofill id.
    QString PatternString() const;
    static QString JoinTexts(const QList<TPluginAutofillPageLayoutPattern *> &patterns);

    QString Text;
    const TPluginProjektPageLayout *Layout = nullptr;
    int Score = 0;
    QString Prefix;
};

using TPluginAutofillPageLayoutPatternList = std::vector<std::unique_ptr<TPluginAutofillPageLayoutPattern>>;

// One page of the result: its layout and the files of its image slots in slot
// order (the background image first when the layout's background slot is used).
class TPluginAutofillPageLayoutSideFilenames
{
public:
    const TPluginProjektPageLayout *Layout = nullptr;
    QStringList FileNames;
    int SideType = 0;
};

// Rounds to the nearest integer, an exact half to the even neighbour.
int AutofillRound(double value);

} // namespace pelvaro
