#pragma once

// "Eigenschaften Bereich": the exact numbers of the selected area (or the
// page) in a two-column table, "Name" and "Wert". Position, size, rotation and
// the automatic correction can be changed; a changed value is shown bold.
// "Schließen" while nothing changed, then "Übernehmen" and "Verwerfen".

#include "gui/ukioskdialog.h"

class QPushButton;
class QTableWidget;

namespace pelvaro {

class TFormShortcutHelper;
class TPluginProjektPageLayoutPropertyDeskriptor;

class TFrmLayoutEditorProperties : public TKioskDialog
{
    Q_OBJECT
public:
    explicit TFrmLayoutEditorProperties(QWidget *owner = nullptr);

    // One row per description (not owned); the first row becomes current.
    void SetProperties(TPluginProjektPageLayoutPropertyDeskriptor *descriptions);
    QTableWidget *Grid() const { return grdProps; }
    bool IsModified() const { return m_modified; }
    // The value of a row as the table holds it.
    QString ValueAt(int row) const;
    void SetValueAt(int row, const QString &value);

private:
    void cellChanged(int row);
    void apply();

    QTableWidget *grdProps = nullptr;
    QPushButton *btnClose = nullptr;
    QPushButton *btnApply = nullptr;
    QPushButton *btnCancel = nullptr;
    TFormShortcutHelper *m_shortcuts = nullptr;
    TPluginProjektPageLayoutPropertyDeskriptor *m_descriptions = nullptr;
    bool m_modified = false;
    bool m_filling = false;
};

} // namespace pelvaro
