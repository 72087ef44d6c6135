#pragma once

// "Text eingeben": the text editor of a text area. A rich-text editor the size
// of the area on screen, font, size and colour, bold, italic and underline,
// horizontal and vertical alignment, German spelling (misspelt words
// underlined while typing, a suggestion dialog, learnt words) and a thesaurus.
// OK writes the text back scaled from screen to print resolution.

#include "gui/ukioskdialog.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"

#include <memory>

class QHBoxLayout;
class QMenu;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTextCharFormat;
class QTextEdit;
class QToolButton;

namespace pelvaro {

class TColorComboBox;
class TFontComboBox;
class TKeyboardFields;
class TPluginTextArea;
class TSpellChecker;
class TSpellHighlighter;
class TThesaurus;

// Every "\fs" control word's number times the factor, rounded half to even.
// Only control words count: an escaped backslash ("\\fs12") is text, and a
// longer word beginning with those letters ("\fswiss") stays as it is.
QString ScaleRtfFontSizes(const QString &rtfText, double factor);

// The last font, colour and style chosen in the text editor, for new text
// areas; one per plug-in.
class TFrmLayoutEditorFontToolboxUserTextAttributes
{
public:
    static TFrmLayoutEditorFontToolboxUserTextAttributes &Instance();
    bool IsSet() const { return !FontName.isEmpty(); }
    void Reset();

    QString FontName;
    TColor Color = 0;
    unsigned Style = 0; // TFontStyle bits
};

class TFrmLayoutEditorFontToolbox : public TKioskDialog
{
    Q_OBJECT
public:
    explicit TFrmLayoutEditorFontToolbox(QWidget *owner);
    ~TFrmLayoutEditorFontToolbox() override;

    // Print pixels per screen pixel; 0 is taken as 1.
    void SetScaleFactor(double factor);
    double ScaleFactor() const { return m_scale; }
    void SetTextArea(TPluginTextArea *area) { m_area = area; }
    TPluginTextArea *TextArea() const { return m_area; }

    // Where the spelling finds its dictionaries and keeps "spell.cfg" and the
    // learnt words (working directory), and the thesaurus "roget.adt" (program
    // folder). Without a call: the plug-in's working directory and folder.
    static void SetSpellingFolders(const QString &workingDirectory, const QString &programFolder);

    // The text editor works on every station.
    static bool CheckRichEditVersion() { return true; }
    // The most characters the editor takes (paragraph marks count as one):
    // a text of that many opens with its spelling within a second. A longer
    // one is neither opened nor taken on OK.
    static constexpr qsizetype kMaxEditedCharacters = 100000;
    // Whether the text is short enough for the editor; a longer one is
    // refused with a warning (OK button) and stays on the page as it is.
    static bool CheckTextLength(const QString &rtfText);
    // New projects start again with the templates' text attributes.
    static void ResetUserTextAttributes();

    QTextEdit *Editor() const { return reText; }
    TSpellChecker *SpellChecker() const { return m_spell.get(); }
    int VerticalAlignment() const { return m_vertical; }
    TKeyboardFields *KeyboardFields() const { return m_keyboard; }

    // "Rechtschreibprüfung", "Thesaurus", "Einstellungen".
    void SpellCheck();
    void Thesaurus();
    void SpellConfig();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void activate();
    // The screen's height the keyboard takes below the dialog.
    int KeyboardBand() const;
    void sizeEditor();
    // The alignment and spelling keys moved from their row to beside the text
    // (once); false when they are there already.
    bool placeKeysBesideText();
    void showSelectionAttributes();
    void scrollToCaret();
    void mergeFormat(const QTextCharFormat &format);
    void setHorizontalAlignment(int alignment);
    void setVerticalAlignment(int alignment);
    void showStyleButtons(unsigned style);
    unsigned styleOfButtons() const;
    void applyDefaults(const QString &font, TColor color, int size, unsigned style, bool withStyle);
    // The style typed text gets where nothing says another: the area's own
    // attributes (or the last chosen ones), its default size; family, size
    // and colour always set.
    QTextCharFormat areaFormat() const;
    // The format with what it leaves unsaid taken from the text's style.
    QTextCharFormat completed(const QTextCharFormat &format) const;
    // Keeps the style of the text at the caret; an emptied text, or a caret
    // where nothing gives a style, types on in the style the text had.
    void keepTypingFormat();
    bool spellDialogOpen();
    void onOk();
    void onCancel();

    TPluginTextArea *m_area = nullptr;
    double m_scale = 1.0;
    int m_vertical = 0;
    bool m_activated = false;
    bool m_updating = false;
    bool m_applying = false;
    bool m_spellDialogOpen = false;
    bool m_keepingFormat = false;
    // The whole style of the text last seen at the caret (family, size,
    // colour, weight, italic, underline, strike-out).
    std::unique_ptr<QTextCharFormat> m_typingFormat;

    TFontComboBox *cbxFont = nullptr;
    TColorComboBox *cbxColor = nullptr;
    QSpinBox *edtFontSize = nullptr;
    QPushButton *btnFontSizeDown = nullptr;
    QPushButton *btnFontSizeUp = nullptr;
    QPushButton *btnFontBold = nullptr;
    QPushButton *btnFontItalic = nullptr;
    QPushButton *btnFontUnderlined = nullptr;
    QPushButton *btnAlignLeft = nullptr;
    QPushButton *btnAlignCenter = nullptr;
    QPushButton *btnAlignRight = nullptr;
    QPushButton *btnAlignTop = nullptr;
    QPushButton *btnAlignCenterVert = nullptr;
    QPushButton *btnAlignBottom = nullptr;
    QToolButton *btnSpellCheck = nullptr;
    QMenu *mnuSpelling = nullptr;
    QScrollArea *sbText = nullptr;
    QTextEdit *reText = nullptr;
    QHBoxLayout *m_keyRow = nullptr;
    QHBoxLayout *m_textRow = nullptr; // the keys beside the text, once placed there
    bool m_keysBesideText = false;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

    std::unique_ptr<TSpellChecker> m_spell;
    std::unique_ptr<TThesaurus> m_thesaurus;
    TSpellHighlighter *m_highlighter = nullptr;
    TKeyboardFields *m_keyboard = nullptr;
};

} // namespace pelvaro
