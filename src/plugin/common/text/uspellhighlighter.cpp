/*
 * Underlines what the checker's Misspelled returns for a text block. Its ranges count from the
 * start of that block, just as setFormat expects.
 */
#include "uspellhighlighter.h"

#include "uspellchecker.h"

namespace pelvaro {

TSpellHighlighter::TSpellHighlighter(QTextDocument *document, const TSpellChecker *checker)
    : QSyntaxHighlighter(document), m_checker(checker)
{
}

void TSpellHighlighter::highlightBlock(const QString &text)
{
    if (!m_checker || !m_checker->IsOpen())
        return;
    for (const TSpellWord &w : m_checker->Misspelled(text)) {
        // Starting from the format already set there changes nothing but the underline.
        QTextCharFormat f = format(static_cast<int>(w.Start));
        f.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
        f.setUnderlineColor(Qt::red);
        setFormat(static_cast<int>(w.Start), static_cast<int>(w.Length), f);
    }
}

} // namespace pelvaro
