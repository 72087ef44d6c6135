#pragma once

// The text tool's window "Texteingabe": font, colour and size, alignment or
// direction, and the text itself. Every change calls the change callback so
// the editor's preview follows.

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QStringList>
#include <cstdint>
#include <functional>

class QComboBox;
class QFontComboBox;
class QPlainTextEdit;
class QPushButton;

namespace pelvaro {

class TFrmImageEditorTextInput : public QDialog
{
    Q_OBJECT
public:
    enum TAlignment : std::uint8_t { AlignLeft = 0, AlignRight = 1, AlignCenter = 2 };
    enum TDirection : std::uint8_t { Horizontal = 0, BottomUp = 1, TopDown = 2 };

    explicit TFrmImageEditorTextInput(QWidget *parent = nullptr);

    // Every size from 30 to 150 that is a multiple of its step (2 below 38,
    // 8 up to 56, 16 up to 96, 24 above).
    static QList<int> FontSizes();

    QString GetFontName() const;
    // Bold and italic of the font box's font.
    QFont::Style GetFontStyle() const;
    bool GetFontBold() const;
    QColor GetColor() const;
    // The size box's value; 30 when it is empty.
    int GetFontSize() const;
    QStringList GetLines() const;
    // The lines, one more when the text ends with a line break; 1 for no text.
    int GetLineCount() const;
    bool IsTextFocused() const;
    void FocusText();
    // Selects the largest listed size not above size; none: the selection stays.
    void SelectFontSize(int size);
    // An alignment makes the text horizontal; a direction aligns it left.
    void SetAlignment(TAlignment a);
    void SetDirection(TDirection d);
    TAlignment Alignment() const { return m_alignment; }
    TDirection Direction() const { return m_direction; }

    std::function<void()> OnChange;

    QFontComboBox *cbxFont = nullptr;
    QComboBox *cbxColor = nullptr;
    QComboBox *cbxFontSize = nullptr;
    QPushButton *btnAlignLeft = nullptr;
    QPushButton *btnAlignCenter = nullptr;
    QPushButton *btnAlignRight = nullptr;
    QPushButton *btnFontDirectionBottomUp = nullptr;
    QPushButton *btnFontDirectionUpBottom = nullptr;
    QPushButton *cxButton2 = nullptr;
    QPushButton *btnCancel = nullptr;
    QPlainTextEdit *edtTextInput = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void Changed();

    TAlignment m_alignment = AlignLeft;
    TDirection m_direction = Horizontal;
};

} // namespace pelvaro
