/*
 * Converts between RTF and QTextDocument in both directions. Reading makes one pass over the text:
 * each brace pushes or pops a group state, control words change the state on top, and characters
 * collect into runs of equal format that are inserted into the document. Text that does not begin
 * like RTF is taken as plain text. Writing goes the other way round: the body is built first,
 * because the font and colour tables that must stand before it are filled while the text fragments
 * are visited. Scaling of font sizes edits the RTF text itself and never builds a document.
 */
#include "urtfcodec.h"

#include <QColor>
#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <limits>
#include <cmath>
#include <utility>
#include <vector>

namespace pelvaro::RtfCodec {

namespace {

// cp1252's characters 0x80..0x9f (0 where the code page has none); the rest
// of the upper half is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20ac, 0,      0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017d, 0,      0,      0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
    0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0,      0x017e, 0x0178};

// For example 0x80 gives table entry 0, the euro sign U+20AC; 0x81 finds a 0 there and gives the
// replacement character U+FFFD; 0xE4 lies outside the table and keeps its value as U+00E4.
QChar FromCp1252(int byte)
{
    if (byte >= 0x80 && byte < 0xa0)
        return kCp1252High[byte - 0x80] ? QChar(kCp1252High[byte - 0x80]) : QChar(0xfffd);
    return QChar(static_cast<char16_t>(byte));
}

// The cp1252 byte of a character, or -1.
int ToCp1252(QChar c)
{
    // The inverse of FromCp1252: ASCII and 0xA0 to 0xFF are their own bytes. U+2013 is found at
    // entry 22 and gives 0x80 + 22 = 0x96. The code points U+0080 to U+009F are not in the table
    // and so give -1.
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xa0 && u <= 0xff))
        return u;
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] && kCp1252High[i] == u)
            return 0x80 + i;
    return -1;
}

// Where the content of a group goes. Nested groups inherit it with the copied state, so a whole
// skipped or table group keeps its destination until its closing brace.
enum class Destination { Text, FontTable, ColorTable, Skip };

// The character format in force. The reader compares whole states to decide whether a character
// may join the current run, so a new field must take part in the comparison; the writer uses the
// same struct to find which words changed between two fragments.
struct CharState
{
    int font = -1; // -1: the default font
    int size = 24; // half points
    int color = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int uc = 1;
    bool operator==(const CharState &) const = default;
};

// Everything a closing brace takes back. Fonts, colours, the default font and the count of
// fallback characters to drop live in the reader instead and outlast the group.
struct GroupState
{
    CharState ch;
    Qt::Alignment align = Qt::AlignLeft;
    Destination dest = Destination::Text;
};

// The destinations whose text is not part of the document.
bool IsSkippedDestination(const QString &word)
{
    // Built on the first call and kept. The comparison respects case, as control words do.
    static const QSet<QString> words{
        QStringLiteral("stylesheet"), QStringLiteral("info"),        QStringLiteral("pict"),
        QStringLiteral("object"),     QStringLiteral("header"),      QStringLiteral("footer"),
        QStringLiteral("headerl"),    QStringLiteral("headerr"),     QStringLiteral("headerf"),
        QStringLiteral("footerl"),    QStringLiteral("footerr"),     QStringLiteral("footerf"),
        QStringLiteral("footnote"),   QStringLiteral("fldinst"),     QStringLiteral("listtable"),
        QStringLiteral("listoverridetable"), QStringLiteral("rsidtbl"), QStringLiteral("pntext"),
        QStringLiteral("pntxta"),     QStringLiteral("pntxtb"),      QStringLiteral("nonshppict"),
        QStringLiteral("themedata"),  QStringLiteral("colorschememapping"), QStringLiteral("latentstyles"),
        QStringLiteral("datastore"),  QStringLiteral("xmlnstbl"),    QStringLiteral("filetbl"),
        QStringLiteral("revtbl"),     QStringLiteral("generator"),   QStringLiteral("bkmkstart"),
        QStringLiteral("bkmkend"),    QStringLiteral("annotation"),  QStringLiteral("atnid"),
        QStringLiteral("atnauthor"),  QStringLiteral("comment"),     QStringLiteral("userprops"),
        QStringLiteral("docvar"),     QStringLiteral("shp"),         QStringLiteral("shpinst")};
    return words.contains(word);
}

// Counts a paragraph's characters that stack on the one before or show
// nothing of their own and tells which of them a drawing keeps.
class TStackedRunLimiter
{
public:
    static bool Stacks(char32_t code)
    {
        // Combining marks and invisible format characters count: U+0301 (acute accent) and U+200D
        // (zero width joiner) stack, a plain letter does not.
        switch (QChar::category(code)) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Other_Format:
            return true;
        default:
            return false;
        }
    }

    // Whether the character (a whole code point) is kept.
    bool Keep(char32_t code)
    {
        // A character that stands by itself ends the run and is kept, so the allowance starts
        // afresh behind each base character.
        if (!Stacks(code)) {
            m_run = 0;
            return true;
        }
        // The count goes up before the comparison: the first kMostStackedInARow characters are
        // kept and the rest of the run is dropped, until something resets the count.
        return ++m_run <= kMostStackedInARow;
    }

    // For a paragraph boundary that reaches the limiter as no character of its own.
    void Restart() { m_run = 0; }

private:
    int m_run = 0;
};

// The plain text with every run of stacking characters cut to its beginning.
QString KeepDrawn(const QString &text)
{
    // Works on whole code points, because half of a surrogate pair has no useful category:
    // U+1D165, a combining mark, is stored as D834 DD65 and is recognised only when both are
    // joined. A surrogate without its partner is passed on as a single unit.
    TStackedRunLimiter limiter;
    QString kept;
    kept.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = text.at(i);
        qsizetype length = 1;
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text.at(i + 1));
            length = 2;
        }
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator)
            limiter.Restart();
        if (limiter.Keep(code))
            kept.append(text.constData() + i, length);
        i += length;
    }
    return kept;
}

// Reads one RTF text into one document; set m_maxCharacters and m_toDraw first, then call Run
// once. Run hands backslashes to ControlWord and plain characters to Character; Character sorts by
// destination, Append gathers a run in m_run, and Flush inserts it. Paragraph ends are held back
// in m_pendingParagraph until it is known that something follows. The text is held by reference
// and must outlive the reader.
class Reader
{
public:
    Reader(const QString &rtf, QTextDocument &document) : m_rtf(rtf), m_cursor(&document)
    {
        // The cursor is taken anew after clearing, so that writing starts in the emptied document.
        document.clear();
        m_cursor = QTextCursor(&document);
    }

    void Run()
    {
        // The state below the outermost brace. It is never popped, so State() always has an
        // element, and a stack back at size 1 means the outer group has closed.
        m_groups.push_back(GroupState{});
        const qsizetype n = m_rtf.size();
        qsizetype i = 0;
        // True only directly after an opening brace, the one place where \* marks a destination to
        // be skipped.
        bool groupStart = false;
        while (i < n) {
            // Tested before each step, so m_truncated says that input was left over when the limit
            // was reached, even if that was only closing braces.
            if (m_count >= m_maxCharacters) {
                m_truncated = true;
                break;
            }
            const QChar c = m_rtf.at(i);
            if (c == u'{') {
                // The base state counts too, so at most kMaxNesting - 1 braces can be open at
                // once. CheckLimits counts in the same way; the two must stay in step.
                if (static_cast<int>(m_groups.size()) >= kMaxNesting)
                    throw ERtfError(Format("Rich text nested deeper than %d groups", kMaxNesting));
                // The new group starts with everything its parent has in force; std::vector
                // permits pushing back one of its own elements.
                m_groups.push_back(m_groups.back());
                groupStart = true;
                ++i;
                continue;
            }
            if (c == u'}') {
                // A surplus closing brace leaves the base state in place.
                if (m_groups.size() > 1)
                    m_groups.pop_back();
                if (m_groups.size() == 1 && m_seenRtf)
                    m_done = true; // the rest after the outer group is not text
                groupStart = false;
                ++i;
                continue;
            }
            if (m_done) {
                ++i;
                continue;
            }
            if (c == u'\\') {
                i = ControlWord(i + 1, groupStart);
                groupStart = false;
                continue;
            }
            groupStart = false;
            // Raw line breaks only wrap the RTF source. They are no text and do not count as
            // fallback characters; paragraphs come from \par or from a backslash before the line
            // break.
            if (c == u'\r' || c == u'\n') {
                ++i;
                continue;
            }
            Character(c);
            ++i;
        }
        // Runs after a stop at the limit as well, so the run collected up to then still reaches
        // the document.
        Finish();
    }

    // Read no further once the document holds that many characters.
    qsizetype m_maxCharacters = std::numeric_limits<qsizetype>::max();
    bool m_truncated = false;
    // Read to be drawn: runs of stacking characters cut, a paragraph's runs bounded.
    bool m_toDraw = false;

private:
    // The reference holds only until the next push or pop of m_groups.
    GroupState &State() { return m_groups.back(); }

    // Reads the control word or symbol after a backslash at i; returns the
    // position after it.
    qsizetype ControlWord(qsizetype i, bool groupStart)
    {
        const qsizetype n = m_rtf.size();
        if (i >= n)
            return i;
        const QChar c = m_rtf.at(i);
        // isLetter accepts letters of every script, but control words are ASCII, hence the second
        // test.
        if (!c.isLetter() || c.unicode() > 0x7f) {
            // a control symbol
            if (c == u'\'') {
                int value = 0;
                int digits = 0;
                qsizetype j = i + 1;
                while (digits < 2 && j < n && isxdigit(m_rtf.at(j).toLatin1())) {
                    value = value * 16 + QString(m_rtf.at(j)).toInt(nullptr, 16);
                    ++digits;
                    ++j;
                }
                if (digits > 0)
                    Character(FromCp1252(value));
                return j;
            }
            if (c == u'*' && groupStart) {
                State().dest = Destination::Skip;
                return i + 1;
            }
            if (c == u'~')
                Character(QChar(0xa0));
            else if (c == u'_')
                Character(QChar(0x2011));
            else if (c == u'\\' || c == u'{' || c == u'}')
                Character(c);
            else if (c == u'\r' || c == u'\n')
                ParagraphEnd();
            // everything else (optional hyphen, index marks) shows nothing
            return i + 1;
        }
        // Takes at most 32 letters; the first is already known to be one, so the word is never
        // empty.
        qsizetype j = i;
        while (j < n && m_rtf.at(j).unicode() < 0x80 && m_rtf.at(j).isLetter() && j - i < 32)
            ++j;
        const QString word = m_rtf.mid(i, j - i);
        bool hasParam = false;
        long long param = 0;
        qsizetype k = j;
        bool negative = false;
        // A minus sign belongs to the word only when a digit follows; otherwise it stays in the
        // text.
        if (k < n && m_rtf.at(k) == u'-' && k + 1 < n && m_rtf.at(k + 1).isDigit()) {
            negative = true;
            ++k;
        }
        // Digits beyond the ninth are consumed but ignored: the largest value before the last step
        // is 99999999, which grows to 999999999 at most and so fits an int.
        while (k < n && m_rtf.at(k).isDigit() && m_rtf.at(k).unicode() < 0x80) {
            if (param < 100000000)
                param = param * 10 + m_rtf.at(k).digitValue();
            hasParam = true;
            ++k;
        }
        if (negative)
            param = -param;
        // Only one space is taken; a second one is text.
        if (k < n && m_rtf.at(k) == u' ')
            ++k; // the delimiting space belongs to the word
        Word(word, hasParam, static_cast<int>(param));
        return k;
    }

    // The order of the tests matters. Words that open a destination act in any group; after them a
    // skipped group ignores everything, the tables take only their own words, and only what
    // remains may change the format or add text.
    void Word(const QString &word, bool hasParam, int param)
    {
        GroupState &g = State();
        if (word == QLatin1String("rtf")) {
            m_seenRtf = true;
            return;
        }
        if (word == QLatin1String("fonttbl")) {
            g.dest = Destination::FontTable;
            return;
        }
        if (word == QLatin1String("colortbl")) {
            g.dest = Destination::ColorTable;
            return;
        }
        if (IsSkippedDestination(word)) {
            g.dest = Destination::Skip;
            return;
        }
        if (g.dest == Destination::Skip)
            return;
        if (g.dest == Destination::FontTable) {
            // Starts a table entry: the characters that follow are its name, up to the semicolon
            // seen by Character.
            if (word == QLatin1String("f") && hasParam) {
                m_fontNumber = param;
                m_fontName.clear();
            }
            return;
        }
        if (g.dest == Destination::ColorTable) {
            // m_colorSet tells an entry given as black from an entry with no components, which
            // stands for the default colour.
            const int v = std::clamp(param, 0, 255);
            if (word == QLatin1String("red"))
                m_red = v, m_colorSet = true;
            else if (word == QLatin1String("green"))
                m_green = v, m_colorSet = true;
            else if (word == QLatin1String("blue"))
                m_blue = v, m_colorSet = true;
            return;
        }
        // In the text: a skipped fallback character counts words too.
        if (m_skip > 0 && word != QLatin1String("u")) {
            --m_skip;
            return;
        }
        CharState &ch = g.ch;
        // A switch without a number turns the property on, as does any number but 0: \b and \b1
        // set bold, \b0 ends it.
        const bool on = !hasParam || param != 0;
        if (word == QLatin1String("par"))
            ParagraphEnd();
        else if (word == QLatin1String("line"))
            Character(QChar(QChar::LineSeparator));
        else if (word == QLatin1String("tab"))
            Character(u'\t');
        else if (word == QLatin1String("pard"))
            g.align = Qt::AlignLeft;
        else if (word == QLatin1String("plain")) {
            const int uc = ch.uc;
            ch = CharState{};
            ch.uc = uc;
        } else if (word == QLatin1String("ql"))
            g.align = Qt::AlignLeft;
        else if (word == QLatin1String("qr"))
            g.align = Qt::AlignRight;
        else if (word == QLatin1String("qc"))
            g.align = Qt::AlignHCenter;
        else if (word == QLatin1String("qj"))
            g.align = Qt::AlignJustify;
        else if (word == QLatin1String("f") && hasParam)
            ch.font = param;
        else if (word == QLatin1String("deff") && hasParam)
            m_defaultFont = param;
        else if (word == QLatin1String("fs") && hasParam)
            ch.size = param;
        else if (word == QLatin1String("cf") && hasParam)
            ch.color = param;
        else if (word == QLatin1String("b"))
            ch.bold = on;
        else if (word == QLatin1String("i"))
            ch.italic = on;
        else if (word == QLatin1String("ul"))
            ch.underline = on;
        else if (word == QLatin1String("ulnone"))
            ch.underline = false;
        else if (word == QLatin1String("strike"))
            ch.strike = on;
        else if (word == QLatin1String("uc") && hasParam)
            ch.uc = std::clamp(param, 0, 16);
        else if (word == QLatin1String("u") && hasParam) {
            const int code = param < 0 ? param + 65536 : param;
            Character(QChar(static_cast<char16_t>(code & 0xffff)));
            // Set after the call, since Character would otherwise count this very character as a
            // fallback and drop it.
            m_skip = ch.uc;
        }
        // every other word is skipped
    }

    // Sends a character where the group's destination wants it. Table and skipped groups return
    // before the fallback count is looked at, so only characters of the text use it up.
    void Character(QChar c)
    {
        GroupState &g = State();
        switch (g.dest) {
        case Destination::Skip:
            return;
        case Destination::FontTable:
            // The semicolon ends a font entry. An entry with a number seen before replaces the
            // earlier one.
            if (c == u';') {
                m_fonts.insert(m_fontNumber, m_fontName.trimmed());
                m_fontName.clear();
            } else {
                m_fontName += c;
            }
            return;
        case Destination::ColorTable:
            // Each semicolon adds one entry, so the position in m_colors is the \cf number. In
            // "{\colortbl ;\red255\green0\blue0;}" entry 0 is an invalid colour and entry 1 is
            // red.
            if (c == u';') {
                m_colors.push_back(m_colorSet ? QColor(m_red, m_green, m_blue) : QColor());
                m_red = m_green = m_blue = 0;
                m_colorSet = false;
            }
            return;
        case Destination::Text:
            break;
        }
        if (m_skip > 0) {
            --m_skip;
            return;
        }
        if (m_toDraw && !KeptToDraw(c))
            return;
        Append(c);
    }

    // A high surrogate waits for its low one: the pair is kept or left out whole.
    bool KeptToDraw(QChar c)
    {
        // False means that the caller must not append c now, not always that it is lost: a high
        // surrogate is stored here and goes in later. For a kept pair the high half is appended
        // here and the low half by the caller.
        if (c.isHighSurrogate()) {
            if (!m_high.isNull())
                Append(std::exchange(m_high, QChar()));
            m_high = c;
            return false;
        }
        if (!m_high.isNull()) {
            const QChar high = std::exchange(m_high, QChar());
            if (c.isLowSurrogate()) {
                if (!m_limiter.Keep(QChar::surrogateToUcs4(high, c)))
                    return false;
                Append(high);
                return true;
            }
            Append(high); // alone, as the editor would keep it
        }
        return m_limiter.Keep(c.unicode());
    }

    // A high surrogate still waiting goes in as it is.
    void AppendWaiting()
    {
        // Called before a paragraph mark and at the end, so that the waiting half stays in the
        // paragraph it was read in.
        if (!m_high.isNull())
            Append(std::exchange(m_high, QChar()));
    }

    void Append(QChar c)
    {
        GroupState &g = State();
        // The block for a paragraph is opened only when its first character arrives, which is why
        // a final \par leaves no empty paragraph behind. The held format is set first, while the
        // cursor is still in the finished block; insertBlock then moves on to the next.
        if (m_pendingParagraph) {
            Flush();
            m_cursor.setBlockFormat(m_pendingFormat);
            m_cursor.insertBlock();
            m_pendingParagraph = false;
            m_paragraphRuns = 0;
        }
        // read to be drawn, the paragraph's last run takes the rest of it
        const bool lastRun = m_toDraw && m_paragraphRuns >= kMostRunsInAParagraph - 1;
        // A change of format ends the run. In the last permitted run it no longer does: all
        // further text of the paragraph joins it and takes the format of its first character.
        if (!m_run.isEmpty() && !(m_runState == g.ch) && !lastRun)
            Flush();
        if (m_run.isEmpty())
            m_runState = g.ch;
        m_run += c;
        ++m_count;
        // Remembered for Finish, in case the text ends without a paragraph mark.
        m_align = g.align;
    }

    // Notes a paragraph mark without opening the next block. The alignment is the one in force at
    // the mark, not at the paragraph's first character.
    void ParagraphEnd()
    {
        // Word lets no \par through from tables or skipped groups, but a backslash before a line
        // break arrives here from any destination.
        if (State().dest != Destination::Text)
            return;
        AppendWaiting();
        m_limiter.Restart();
        // Two marks in a row: the earlier one is carried out now, which leaves an empty paragraph.
        // "a\par\par b" gives the three blocks "a", "" and "b".
        if (m_pendingParagraph) {
            Flush();
            m_cursor.setBlockFormat(m_pendingFormat);
            m_cursor.insertBlock();
        }
        Flush();
        m_paragraphRuns = 0;
        // A paragraph mark counts as one character towards m_maxCharacters.
        ++m_count;
        m_pendingFormat = QTextBlockFormat();
        m_pendingFormat.setAlignment(State().align);
        m_pendingParagraph = true;
    }

    // Looks up the font and colour numbers when a run is written, not when the word is read. An
    // unknown font number sets no family, which leaves the choice to the document's default font.
    QTextCharFormat FormatOf(const CharState &ch) const
    {
        QTextCharFormat f;
        const int font = ch.font >= 0 ? ch.font : m_defaultFont;
        const QString family = m_fonts.value(font);
        if (!family.isEmpty())
            f.setFontFamilies({family});
        // Sizes are in half points: 24 gives 12 points, and 0 is raised to 1 point.
        f.setFontPointSize(std::clamp(ch.size / 2.0, 1.0, kMaxPointSize));
        // Entry 0, a number outside the table and an entry without components all end up as black.
        if (ch.color > 0 && ch.color < static_cast<int>(m_colors.size()) && m_colors[ch.color].isValid())
            f.setForeground(m_colors[ch.color]);
        else
            f.setForeground(QColor(Qt::black));
        f.setFontWeight(ch.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(ch.italic);
        f.setFontUnderline(ch.underline);
        f.setFontStrikeOut(ch.strike);
        return f;
    }

    // Does nothing for an empty run, so callers need not test first, and m_paragraphRuns counts
    // only runs really inserted.
    void Flush()
    {
        if (m_run.isEmpty())
            return;
        m_cursor.insertText(m_run, FormatOf(m_runState));
        m_run.clear();
        ++m_paragraphRuns;
    }

    void Finish()
    {
        // The waiting surrogate has to join the run before the run is written.
        AppendWaiting();
        Flush();
        // The last paragraph's own mark ends the text: it opens no new line.
        QTextBlockFormat last;
        // With a mark still pending, its alignment belongs to the block the cursor is in;
        // otherwise the last character's alignment does.
        last.setAlignment(m_pendingParagraph ? m_pendingFormat.alignment() : m_align);
        m_cursor.setBlockFormat(last);
    }

    const QString &m_rtf;
    QTextCursor m_cursor;
    std::vector<GroupState> m_groups;
    bool m_seenRtf = false;
    bool m_done = false;
    QHash<int, QString> m_fonts;
    int m_fontNumber = 0;
    QString m_fontName;
    int m_defaultFont = 0;
    // Indexed by the \cf number.
    std::vector<QColor> m_colors;
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colorSet = false;
    int m_skip = 0;
    QString m_run;
    // The format of all of m_run, taken from its first character.
    CharState m_runState;
    Qt::Alignment m_align = Qt::AlignLeft;
    // A paragraph mark has been read whose following block is not open yet; m_pendingFormat is the
    // format of the paragraph it ends.
    bool m_pendingParagraph = false;
    qsizetype m_count = 0; // characters and paragraph marks of the text so far
    QTextBlockFormat m_pendingFormat;
    TStackedRunLimiter m_limiter;
    int m_paragraphRuns = 0; // runs of the paragraph written so far
    QChar m_high; // a high surrogate waiting for its low one (null: none)
};

// The text must begin with exactly these characters; even a blank before the brace makes it plain
// text.
bool IsRtf(const QString &text)
{
    return text.startsWith(QLatin1String("{\\rtf"));
}

// Used for the body and for font names. Line breaks become \line, not \par, so a break within a
// paragraph comes back as a line separator and not as a new paragraph.
void WriteEscaped(QString &out, const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (c == u'\\' || c == u'{' || c == u'}') {
            out += u'\\';
            out += c;
        } else if (u == u'\t') {
            out += QLatin1String("\\tab ");
        } else if (u == QChar::LineSeparator || u == u'\n') {
            out += QLatin1String("\\line ");
        } else if (u == 0xa0) {
            out += QLatin1String("\\~");
        } else if (u >= 0x20 && u < 0x80) {
            out += c;
        } else if (u < 0x20) {
            // control characters have no place in the text
        } else {
            const int byte = ToCp1252(c);
            if (byte >= 0)
                out += QStringLiteral("\\'%1").arg(byte, 2, 16, QLatin1Char('0'));
            else
                out += QStringLiteral("\\u%1?").arg(static_cast<int>(static_cast<int16_t>(u)));
        }
    }
}

[[noreturn]] void ThrowTooLong(qsizetype length)
{
    throw ERtfError(Format("Rich text of %d characters is longer than %d", static_cast<long long>(length),
                           static_cast<long long>(kMaxLength)));
}

// The size of text whose format names none: the document's default font,
// which a widget may give in pixels (at the fixed 96 dpi text is laid out
// at), never a size of nothing.
double DefaultPointSize(const QTextDocument &document)
{
    const QFont font = document.defaultFont();
    if (font.pointSizeF() > 0)
        return font.pointSizeF();
    // QFont reports a point size of -1 when the size was set in pixels. 16 pixels give 16 * 72 /
    // 96 = 12 points.
    if (font.pixelSize() > 0)
        return font.pixelSize() * 72.0 / 96.0;
    return 12;
}

} // namespace

void Read(const QString &rtf, QTextDocument &document)
{
    ReadBeginning(rtf, document, std::numeric_limits<qsizetype>::max());
}

// Replaces the document's content with the beginning of the text and answers whether anything was
// cut off. Raises ERtfError for text over the limits; without checkLimits the length goes
// unchecked, but the reader still refuses groups nested too deep.
bool ReadBeginning(const QString &rtf, QTextDocument &document, qsizetype maxCharacters, bool checkLimits,
                   TReadPurpose purpose)
{
    if (checkLimits)
        CheckLimits(rtf);
    if (!IsRtf(rtf)) {
        // Stacked characters are removed before the length is measured, so dropped ones do not use
        // up maxCharacters.
        const QString text = purpose == TReadPurpose::Draw ? KeepDrawn(rtf) : rtf;
        document.setPlainText(text.size() > maxCharacters ? text.left(maxCharacters) : text);
        return text.size() > maxCharacters;
    }
    Reader reader(rtf, document);
    // For rich text a limit below 1 counts as 1.
    reader.m_maxCharacters = std::max<qsizetype>(maxCharacters, 1);
    reader.m_toDraw = purpose == TReadPurpose::Draw;
    // One edit: the cursor does not lay out the paragraph it writes into after
    // each piece of text (which made a long paragraph take minutes).
    QTextCursor edit(&document);
    edit.beginEditBlock();
    // Ends the edit block also when Run throws, for example at groups nested too deep.
    const auto end = qScopeGuard([&edit] { edit.endEditBlock(); });
    reader.Run();
    return reader.m_truncated;
}

void CheckLimits(const QString &rtf)
{
    // The length limit holds for plain text too; the nesting is counted only in rich text.
    if (rtf.size() > kMaxLength)
        ThrowTooLong(rtf.size());
    if (!IsRtf(rtf))
        return;
    // The groups as the reader counts them: an escaped brace opens or closes none.
    int groups = 1;
    const QChar *c = rtf.constData();
    const QChar *end = c + rtf.size();
    for (; c < end; ++c) {
        if (*c == u'{') {
            if (groups >= kMaxNesting)
                throw ERtfError(Format("Rich text nested deeper than %d groups", kMaxNesting));
            ++groups;
        } else if (*c == u'}') {
            if (groups > 1)
                --groups;
        } else if (*c == u'\\') {
            // Steps over the character after the backslash. If the backslash was the last
            // character, the loop must stop here, since its own increment would carry c past the
            // end.
            ++c;
            if (c == end)
                break;
        }
    }
}

// Each block becomes one \par paragraph. The lambdas add a font or colour to its table on first
// use and return its number; format words are written only where they differ from the fragment
// before.
QString Write(const QTextDocument &document)
{
    QStringList fonts;
    std::vector<QColor> colors; // index 0 is "auto"
    QString body;
    // The position in the list is the \f number, so entries must never be reordered once the body
    // refers to them.
    const auto fontIndex = [&fonts](const QString &family) {
        const QString name = family.isEmpty() ? QStringLiteral("Arial") : family;
        qsizetype at = fonts.indexOf(name);
        if (at < 0) {
            fonts << name;
            at = fonts.size() - 1;
        }
        return static_cast<int>(at);
    };
    const auto colorIndex = [&colors](const QColor &color) {
        // Numbers start at 1 because the written table opens with an empty entry: the first colour
        // found gets \cf1, and an invalid one \cf0. Colours that differ only in transparency share
        // an entry.
        if (!color.isValid())
            return 0;
        const QRgb rgb = color.rgb();
        for (size_t i = 0; i < colors.size(); ++i)
            if (colors[i].rgb() == rgb)
                return static_cast<int>(i) + 1;
        colors.push_back(color);
        return static_cast<int>(colors.size());
    };

    bool first = true;
    Qt::Alignment align = Qt::AlignLeft;
    CharState state;
    bool stateKnown = false;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const Qt::Alignment blockAlign = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        // \pard resets the alignment to left, so left needs no word of its own, and the words are
        // written only when the alignment changes.
        if (first || blockAlign != align) {
            body += QLatin1String("\\pard");
            if (blockAlign & Qt::AlignHCenter)
                body += QLatin1String("\\qc");
            else if (blockAlign & Qt::AlignRight)
                body += QLatin1String("\\qr");
            else if (blockAlign & Qt::AlignJustify)
                body += QLatin1String("\\qj");
            align = blockAlign;
            first = false;
            body += u' ';
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat f = fragment.charFormat();
            CharState s;
            const QStringList families = f.fontFamilies().toStringList();
            s.font = fontIndex(families.isEmpty() ? document.defaultFont().family() : families.first());
            const double points = f.fontPointSize() > 0 ? f.fontPointSize() : DefaultPointSize(document);
            // Half points: 10.5 points become \fs21.
            s.size = static_cast<int>(std::nearbyint(points * 2));
            // Text without a colour of its own gets \cf0, which FormatOf reads back as black.
            s.color = f.hasProperty(QTextFormat::ForegroundBrush) ? colorIndex(f.foreground().color()) : 0;
            s.bold = f.fontWeight() >= QFont::Bold;
            s.italic = f.fontItalic();
            s.underline = f.fontUnderline();
            s.strike = f.fontStrikeOut();
            QString words;
            // The first fragment writes every word, because no earlier state is known. After that
            // the state carries over from block to block: \pard does not touch the character
            // format.
            if (!stateKnown || s.color != state.color)
                words += QStringLiteral("\\cf%1").arg(s.color);
            if (!stateKnown || s.bold != state.bold)
                words += s.bold ? QStringLiteral("\\b") : QStringLiteral("\\b0");
            if (!stateKnown || s.italic != state.italic)
                words += s.italic ? QStringLiteral("\\i") : QStringLiteral("\\i0");
            if (!stateKnown || s.underline != state.underline)
                words += s.underline ? QStringLiteral("\\ul") : QStringLiteral("\\ulnone");
            if (!stateKnown || s.strike != state.strike)
                words += s.strike ? QStringLiteral("\\strike") : QStringLiteral("\\strike0");
            if (!stateKnown || s.font != state.font)
                words += QStringLiteral("\\f%1").arg(s.font);
            if (!stateKnown || s.size != state.size)
                words += QStringLiteral("\\fs%1").arg(s.size);
            // The space ends the last word. Without it, \fs24 before the text "12" would read as
            // \fs2412.
            if (!words.isEmpty())
                body += words + u' ';
            state = s;
            stateKnown = true;
            WriteEscaped(body, fragment.text());
        }
        // The last block gets its mark too; the reader opens no new paragraph for it.
        body += QLatin1String("\\par\r\n");
    }

    QString out = QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1031{\\fonttbl");
    // A document without any text has used no font, but \deff0 still needs an entry 0.
    if (fonts.isEmpty())
        fonts << QStringLiteral("Arial");
    for (qsizetype i = 0; i < fonts.size(); ++i) {
        out += QStringLiteral("{\\f%1\\fnil\\fcharset0 ").arg(i);
        WriteEscaped(out, fonts.at(i));
        out += QLatin1String(";}");
    }
    out += QLatin1String("}\r\n");
    // Without colours every fragment has \cf0, so no table is needed. Otherwise the leading
    // semicolon makes the empty entry 0 that colorIndex counts on.
    if (!colors.empty()) {
        out += QLatin1String("{\\colortbl ;");
        for (const QColor &c : colors)
            out += QStringLiteral("\\red%1\\green%2\\blue%3;").arg(c.red()).arg(c.green()).arg(c.blue());
        out += QLatin1String("}\r\n");
    }
    out += QLatin1String("\\viewkind4\\uc1");
    out += body;
    out += QLatin1String("}\r\n");
    // What Read refuses is never written: the text would not open again.
    if (out.size() > kMaxLength)
        ThrowTooLong(out.size());
    return out;
}

// Reads the whole text into a temporary document, so errors from Read pass through to the caller.
QString PlainText(const QString &rtf)
{
    QTextDocument document;
    Read(rtf, document);
    return document.toPlainText();
}

// Multiplies the number of every \fs word and copies everything else character for character.
// Groups are not followed, so sizes in skipped groups are scaled as well.
QString ScaleFontSizes(const QString &rtf, double factor)
{
    QString out;
    out.reserve(rtf.size());
    const qsizetype n = rtf.size();
    // Sizes in half points, kept within what reading the text accepts; a factor
    // that is no number leaves them as they are.
    const double maxHalfPoints = 2 * kMaxPointSize;
    qsizetype i = 0;
    while (i < n) {
        const qsizetype at = rtf.indexOf(u'\\', i);
        // No backslash, or one as the very last character: no further word can start, and the rest
        // is copied as it is.
        if (at < 0 || at + 1 >= n) {
            out += QStringView(rtf).mid(i);
            break;
        }
        // An escaped character ("\\", "\{", "\}") is text, not the start of a word.
        if (!rtf.at(at + 1).isLetter()) {
            out += QStringView(rtf).mid(i, at + 2 - i);
            i = at + 2;
            continue;
        }
        if (!QStringView(rtf).mid(at + 1, 2).startsWith(QLatin1String("fs"))) {
            // Only the backslash is copied here; the word's letters follow in the next round
            // together with the text up to the next backslash.
            out += QStringView(rtf).mid(i, at + 1 - i);
            i = at + 1;
            continue;
        }
        out += QStringView(rtf).mid(i, at + 3 - i);
        qsizetype j = at + 3;
        double number = 0;
        bool digits = false;
        while (j < n && rtf.at(j) >= u'0' && rtf.at(j) <= u'9') {
            // Capped after each digit, so a number of any length stays finite and within range.
            number = std::min(number * 10 + (rtf.at(j).unicode() - u'0'), maxHalfPoints);
            digits = true;
            ++j;
        }
        // Longer words that merely begin with "fs" have no digit here and stay unchanged: after
        // \fswiss's "\fs" the rest is simply copied.
        if (digits) {
            // With a factor of 1.5, \fs24 becomes \fs36. The result is clamped before the cast to
            // int, so a large factor ends at maxHalfPoints and a negative one at 0.
            const double scaled = std::isnan(factor) ? number : std::nearbyint(number * factor);
            out += QString::number(static_cast<int>(std::clamp(scaled, 0.0, maxHalfPoints)));
        }
        // A backslash directly after the number must stay for the next round, since it may begin
        // another \fs word.
        if (j < n && rtf.at(j) != u'\\') {
            out += rtf.at(j);
            ++j;
        }
        i = j;
    }
    return out;
}

} // namespace pelvaro::RtfCodec
