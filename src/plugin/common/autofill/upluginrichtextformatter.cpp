/*
 * Lays plain text out in a temporary QTextDocument with one font, colour and alignment, then
 * stores it as RTF in RichText, replacing the previous result.
 */
#include "plugin/common/autofill/upluginrichtextformatter.h"

#include "plugin/common/autofill/upluginautofillpagelayoutpattern.h"
#include "plugin/common/model/urtfcodec.h"

#include <QTextCursor>
#include <QTextDocument>

namespace pelvaro {

void TPluginRichtextFormatter::Format(const QString &text)
{
    QTextDocument document;
    QFont font = document.defaultFont();
    if (!FontName.isEmpty())
        font.setFamily(FontName);
    // Size 12 at scale 0.5 gives 6 points; a product that rounds to 0 is raised to 1, because
    // QFont does not accept a point size of 0.
    if (FontSize > 0)
        font.setPointSize(std::max(1, AutofillRound(FontSize * ScaleFactor)));
    document.setDefaultFont(font);
    QTextCursor cursor(&document);
    QTextBlockFormat block;
    block.setAlignment(Alignment == 2 ? Qt::AlignHCenter : Alignment == 1 ? Qt::AlignRight : Qt::AlignLeft);
    cursor.setBlockFormat(block);
    QTextCharFormat chars;
    chars.setFont(font);
    chars.setForeground(SkinValues::ToQColor(FontColor));
    // Line breaks of a comment stay paragraphs; nothing else of the text is markup.
    const QStringList lines = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        // A new document already has one block, formatted above, so the first line must not insert
        // another or the text would start with an empty paragraph.
        if (i > 0) {
            cursor.insertBlock(block);
        }
        cursor.insertText(lines[i], chars);
    }
    RichText = RtfCodec::Write(document);
}

} // namespace pelvaro
