#pragma once

// The design step's page-count combo box: one item per allowed count ("24
// Seiten", or the definition's sheet unit), the chosen count, and OnChange for
// the customer's choices only (not while filling or setting it in code).

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QComboBox;

namespace pelvaro {

class TPluginKonfigurationWizardSeitenProvider;
class TSkinController;

class TFraPluginKonfigurationSeitenAnzahlAuswahlController
{
public:
    TFraPluginKonfigurationSeitenAnzahlAuswahlController() = default;
    ~TFraPluginKonfigurationSeitenAnzahlAuswahlController();
    TFraPluginKonfigurationSeitenAnzahlAuswahlController(const TFraPluginKonfigurationSeitenAnzahlAuswahlController &) =
        delete;
    TFraPluginKonfigurationSeitenAnzahlAuswahlController &operator=(
        const TFraPluginKonfigurationSeitenAnzahlAuswahlController &) = delete;

    void Initialize(QComboBox *combo, const TPluginKonfigurationWizardSeitenProvider &provider,
                    TSkinController *skinController);
    void FillItems(const TPluginKonfigurationWizardSeitenProvider &provider);
    void ComboChanged();
    int GetPageCount() const;
    // Selects without OnChange; a count not offered leaves the combo empty.
    void SetPageCount(int pages);
    // Selects as the customer would: OnChange fires when the choice changes.
    void SelectPageCount(int pages);
    bool HasComboBox() const { return !m_combo.isNull(); }
    // Shown on the page: visible and sized, or lying on a tab page of the skin.
    bool IsVisible() const;

    std::function<void()> OnChange;
    bool VisibilityCheck = true;
    const QStringList &Values() const { return m_values; }

private:
    int IndexOf(int pages) const;
    void Unhook();

    bool m_filling = false;
    bool m_setting = false;
    QPointer<QComboBox> m_combo;
    QStringList m_values;
    TSkinController *m_skinController = nullptr;
    QMetaObject::Connection m_connection;
};

} // namespace pelvaro
