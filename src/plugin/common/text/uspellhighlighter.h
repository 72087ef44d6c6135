#pragma once

// Underlines the misspelt words of a text document while it is typed (a red
// wavy line); the document's own character formats stay untouched, so what
// is saved carries no trace of it.

#include <QSyntaxHighlighter>

namespace pelvaro {

class TSpellChecker;

class TSpellHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    TSpellHighlighter(QTextDocument *document, const TSpellChecker *checker);

protected:
    void highlightBlock(const QString &text) override;

private:
    const TSpellChecker *m_checker;
};

} // namespace pelvaro
