#pragma once

// The rich text of text areas: what the text editor writes and the layouts
// carry (font and colour tables, sizes in half points, bold, italic, underline,
// paragraph alignment, cp1252 and Unicode characters). Read into a
// QTextDocument for laying out and drawing; written back from one. Words and
// groups the station does not use are skipped on reading.

#include "system/uexception.h"

#include <QString>

class QTextDocument;

namespace pelvaro {

// Rich text that cannot be read (nested too deep, too long).
class ERtfError : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("ERtfError"); }
};

namespace RtfCodec {

// Limits for text read from layouts and projects.
constexpr int kMaxNesting = 512;
constexpr qsizetype kMaxLength = 16 * 1024 * 1024;
// No more than this many characters of a text (paragraph marks count as one)
// are laid out to be drawn: the lines down to the area's bottom are, but
// characters without width never reach it. A page's load counts what its
// texts may lay out by the same figure.
constexpr qsizetype kMaxLaidOutCharacters = 256 * 1024;
// Font sizes are kept within 1..kMaxPointSize points.
constexpr double kMaxPointSize = 4000;

// Replaces the document's content by the rich text. Text that does not start
// with "{\rtf" is taken as plain text. Raises ERtfError for text beyond the limits.
void Read(const QString &rtf, QTextDocument &document);
// How a text is read: as it is (to be edited and written back), or to be
// drawn, where a run of characters that stack on the one before or show
// nothing of their own (combining marks, zero-width and other format
// characters) keeps no more than kMostStackedInARow of them, and a paragraph
// changes its formatting no more than kMostRunsInAParagraph - 1 times (the
// rest of the paragraph keeps the last formatting). A longer run draws
// nothing more a reader could tell, yet laying out one costs seconds; laying
// out a paragraph costs its lines times its formatting runs.
enum class TReadPurpose { Edit, Draw };
// No text in use needs more in a row (the stream-safe limit of marks on one letter).
constexpr int kMostStackedInARow = 30;
// A paragraph of that many runs lays out in about the time of one of a single run.
constexpr int kMostRunsInAParagraph = 2000;

// The same, reading no further than the first maxCharacters characters
// (paragraph marks count as one); answers whether text was left unread.
// Without checkLimits the caller has checked the text (CheckLimits) already.
// Characters left out to be drawn do not count.
bool ReadBeginning(const QString &rtf, QTextDocument &document, qsizetype maxCharacters, bool checkLimits = true,
                   TReadPurpose purpose = TReadPurpose::Edit);
// Raises the ERtfError Read would raise for text beyond the limits (too long,
// nested too deep) without reading it: a walk over the text.
void CheckLimits(const QString &rtf);

// The document as rich text: "\rtf1\ansi" with a font table of the families
// used, a colour table of the text colours, one "\par" per paragraph; "\",
// "{" and "}" escaped, characters of cp1252 as \'xx, others as \u with "?".
// Raises ERtfError when the text would be longer than kMaxLength, which Read refuses.
QString Write(const QTextDocument &document);

// Plain text of rich text (paragraphs joined by line breaks).
QString PlainText(const QString &rtf);

// Every "\fs" number times the factor, rounded half to even and kept within
// 0..2 x kMaxPointSize half points (a factor that is no number changes none); a
// longer control word beginning with those letters (such as "\fswiss") and
// escaped text ("\\fs") stay unchanged.
QString ScaleFontSizes(const QString &rtf, double factor);

} // namespace RtfCodec

} // namespace pelvaro
