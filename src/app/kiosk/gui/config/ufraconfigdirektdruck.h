#pragma once

// The direct-print group of the print tab: the code asked before direct printing,
// the printer queue's limits and which printer prints which print size.

#include <QWidget>

class QAction;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace pelvaro {

class TKioskUserSettings;

class TFraConfigDirektDruck : public QWidget
{
    Q_OBJECT
public:
    explicit TFraConfigDirektDruck(QWidget *parent = nullptr);

    void LoadSettings(const TKioskUserSettings &settings);
    void SaveSettings(TKioskUserSettings &settings) const;
    // Warns and raises EAbort when one of the three numbers is empty.
    void ValidateSettings();

    // "15X10" -> "10x15"; raises with the format message when it is no size.
    static QString NormaliseFormat(const QString &text);
    // The check of a "Format" cell when it is left: refuses (warning, old text
    // back) or stores the normalised text and keeps the rows in format order.
    void grdDirektDruckDruckerTableViewFormatPropertiesValidate(QTableWidgetItem *item);
    void AppendPrinterRow(const QString &format, const QString &name);
    void DeleteFocusedRow();

    QLineEdit *edtCode = nullptr;
    QLineEdit *edtMaxJobs = nullptr;
    QLineEdit *edtRetries = nullptr;
    QLineEdit *edtIntervall = nullptr;
    QTableWidget *grdDirektDruckDrucker = nullptr;
    QAction *actNeu = nullptr;
    QAction *actLoeschen = nullptr;
    // The two actions for a finger, which has no context menu.
    QPushButton *btnNeu = nullptr;
    QPushButton *btnLoeschen = nullptr;

    static constexpr int MaxFormat = 10;
    static constexpr int MaxName = 100;

private:
    void SortRows();
    bool m_codeEdited = false;
    bool m_busy = false;
};

} // namespace pelvaro
