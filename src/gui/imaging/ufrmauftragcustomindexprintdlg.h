#pragma once

// The dialog "Indexprint wählen": which images (the current folder or the
// cart, all or only the marked ones), the layout and the CD-cover size.

#include <QDialog>
#include <QStringList>
#include <cstdint>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace pelvaro {

class TArtikel;

class TFrmAuftragCustomIndexPrintDlg : public QDialog
{
    Q_OBJECT
public:
    enum TSource : std::uint8_t { Folder = 0, Cart = 1 };

    explicit TFrmAuftragCustomIndexPrintDlg(QWidget *parent = nullptr);

    // Selects the initial source, then UpdateMarked, ChooseLayout, UpdateCount.
    void Init();

    int GetLayout() const;
    bool IsCartSource() const;
    bool IsMarkedOnly() const;
    bool IsCdCover() const;
    QStringList GetFiles() const;

    void UpdateMarked();
    void ChooseLayout();
    void UpdateCount();

    QStringList FolderAll;
    QStringList FolderMarked;
    QStringList CartAll;
    QStringList CartMarked;
    const TArtikel *Article = nullptr;
    std::uint8_t InitialSource = Folder;

    QRadioButton *rbVerzeichnis = nullptr;
    QRadioButton *rbAuftrag = nullptr;
    QCheckBox *chkMarkierungOnly = nullptr;
    QLabel *lblBildAnzahl = nullptr;
    QRadioButton *rbFormat22 = nullptr;
    QRadioButton *rbFormat32 = nullptr;
    QRadioButton *rbFormat54 = nullptr;
    QRadioButton *rbFormat75 = nullptr;
    QCheckBox *chkCDCover = nullptr;
    QPushButton *btnNext = nullptr;
    QPushButton *cxButton1 = nullptr;

private:
    void rbVerzeichnisClick();
    void rbAuftragClick();
    void chkMarkierungOnlyClick();
};

} // namespace pelvaro
