/*
 * Offers a provider's page counts in a combo box and turns the chosen row back into a number.
 * Initialize comes first: it binds the combo and, if that counts as visible, connects its index
 * signal and fills it, otherwise empties it. Rows and stored values are built in step, so a row's
 * index finds its count. Two flags keep index changes made while filling or by SetPageCount from
 * reaching OnChange.
 */
#include "ufrapluginkonfigurationseitenanzahlauswahlcontroller.h"

#include "upluginkonfigurationwizardseitenprovider.h"
#include "gui/skin/uskinguipaintbox.h" // the controller header needs it complete
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskincontrolutils.h"

#include <QComboBox>

namespace pelvaro {

TFraPluginKonfigurationSeitenAnzahlAuswahlController::~TFraPluginKonfigurationSeitenAnzahlAuswahlController()
{
    // The connected lambda holds this object's pointer while the connection belongs to the combo,
    // which may live on.
    Unhook();
}

void TFraPluginKonfigurationSeitenAnzahlAuswahlController::Unhook()
{
    if (m_connection)
        QObject::disconnect(m_connection);
    m_connection = {};
}

void TFraPluginKonfigurationSeitenAnzahlAuswahlController::Initialize(
    QComboBox *combo, const TPluginKonfigurationWizardSeitenProvider &provider, TSkinController *skinController)
{
    // Without this, a second Initialize on the same combo would report each change twice.
    Unhook();
    m_combo = combo;
    m_skinController = skinController;
    if (IsVisible()) {
        m_connection = QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [this] { ComboChanged(); });
        FillItems(provider);
    } else if (m_combo) {
        const bool filling = m_filling;
        m_filling = true;
        m_combo->clear();
        m_values.clear();
        m_filling = filling;
    }
}

void TFraPluginKonfigurationSeitenAnzahlAuswahlController::FillItems(
    const TPluginKonfigurationWizardSeitenProvider &provider)
{
    m_filling = true;
    // Clears the flag on every way out, including the early return without a combo.
    struct Reset
    {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{m_filling};
    m_values.clear();
    if (!m_combo)
        return;
    m_combo->clear();
    const QString unit = provider.UnitText().isEmpty() ? QStringLiteral("Seiten") : provider.UnitText();
    for (const auto &c : provider.Counts()) {
        // One page is "1 Seite", not "1 Seiten".
        const QString text = c.Count == 1 && unit == QLatin1String("Seiten") ? QStringLiteral("Seite") : unit;
        m_combo->addItem(QStringLiteral("%1 ").arg(c.Count) + text);
        // Counts 1 and 24 with the unit "Seiten" give the rows "1 Seite" and "24 Seiten" and the
        // values "1" and "24".
        m_values << QString::number(c.Count);
    }
    m_combo->setCurrentIndex(-1); // filled, nothing chosen yet
}

void TFraPluginKonfigurationSeitenAnzahlAuswahlController::ComboChanged()
{
    if (!m_filling && !m_setting && OnChange)
        OnChange();
}

int TFraPluginKonfigurationSeitenAnzahlAuswahlController::GetPageCount() const
{
    if (!m_combo)
        return 0;
    const int index = m_combo->currentIndex();
    // 0 stands for no choice.
    return index >= 0 && index < m_values.size() ? m_values.at(index).toInt() : 0;
}

int TFraPluginKonfigurationSeitenAnzahlAuswahlController::IndexOf(int pages) const
{
    return m_values.indexOf(QString::number(pages));
}

void TFraPluginKonfigurationSeitenAnzahlAuswahlController::SetPageCount(int pages)
{
    if (!m_combo)
        return;
    m_setting = true;
    struct Reset
    {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{m_setting};
    // A count not on offer gives index -1, which clears the choice.
    m_combo->setCurrentIndex(IndexOf(pages));
    if (m_combo->currentIndex() < 0 && m_combo->isEditable())
        m_combo->setEditText(QString());
}

void TFraPluginKonfigurationSeitenAnzahlAuswahlController::SelectPageCount(int pages)
{
    if (!m_combo)
        return;
    const int index = IndexOf(pages);
    // Unlike SetPageCount, an unknown count leaves the choice alone, and a real change is reported
    // through OnChange.
    if (index >= 0 && index != m_combo->currentIndex())
        m_combo->setCurrentIndex(index);
}

bool TFraPluginKonfigurationSeitenAnzahlAuswahlController::IsVisible() const
{
    if (!VisibilityCheck)
        return true;
    if (!m_combo || !m_skinController)
        return false;
    TSkinGuiControlFacade facade;
    facade.ForInstance(static_cast<QObject *>(m_combo.data()));
    if (!facade.GetVisible())
        return false;
    // A visible combo without a size still counts if the skin controller finds a tab control for
    // it.
    if (facade.GetWidth() > 0 && facade.GetHeight() > 0)
        return true;
    ISkinTabControl *tab = nullptr;
    return m_skinController->FindTabControlOfControl(static_cast<const QWidget *>(m_combo.data()), tab);
}

} // namespace pelvaro
