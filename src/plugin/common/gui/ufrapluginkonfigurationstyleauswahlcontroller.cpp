/*
 * Fills a combo box with a definition's layout styles plus one style owned here, and turns the
 * current item back into a style pointer. Items carry the address of their style as an integer, so
 * the definition's styles must stay alive until the box is filled again or cleared. Initialize
 * connects the box and fills it without signals; SelectDefault or SelectStyle make the choice
 * afterwards.
 */
#include "ufrapluginkonfigurationstyleauswahlcontroller.h"

#include "plugin/common/model/upluginprojektdefinition.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace pelvaro {

namespace {

const TPluginProduktLayoutStyle *StyleOf(const QComboBox &combo, int index)
{
    if (index < 0 || index >= combo.count())
        return nullptr;
    return reinterpret_cast<const TPluginProduktLayoutStyle *>(combo.itemData(index).value<quintptr>());
}

} // namespace

TFraPluginKonfigurationStyleAuswahlController::TFraPluginKonfigurationStyleAuswahlController()
    : m_userTemplates(std::make_unique<TPluginProduktLayoutStyle>(QStringLiteral("UT"), QStringLiteral("Eigene Vorlagen")))
{
    m_userTemplates->UserTemplateStyle = true;
}

TFraPluginKonfigurationStyleAuswahlController::~TFraPluginKonfigurationStyleAuswahlController()
{
    // The lambda captures this but hangs on the combo box, which may outlive this object; left
    // connected, a later choice would call into freed memory.
    if (m_connection)
        QObject::disconnect(m_connection);
}

void TFraPluginKonfigurationStyleAuswahlController::Initialize(QComboBox *combo,
                                                               const TPluginProjektDefinition &definition)
{
    if (m_connection)
        QObject::disconnect(m_connection);
    m_combo = combo;
    if (combo)
        m_connection = QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [this] {
            if (OnChange)
                OnChange();
        });
    FillStyles(definition);
}

void TFraPluginKonfigurationStyleAuswahlController::FillStyles(const TPluginProjektDefinition &definition)
{
    if (!m_combo)
        return;
    // Filling chooses nothing: the step chooses afterwards (SelectDefault, SelectStyle).
    const QSignalBlocker quiet(m_combo.data());
    m_combo->clear();
    for (int i = 0; i < definition.Styles.Count(); ++i)
        if (const auto *style = definition.Styles.ItemAs<TPluginProduktLayoutStyle>(i))
            m_combo->addItem(style->Title, QVariant::fromValue(reinterpret_cast<quintptr>(style)));
    m_combo->addItem(m_userTemplates->Title, QVariant::fromValue(reinterpret_cast<quintptr>(m_userTemplates.get())));
    // Adding to an empty box makes its first item current, so that has to be undone.
    m_combo->setCurrentIndex(-1);
}

const TPluginProduktLayoutStyle *TFraPluginKonfigurationStyleAuswahlController::GetSelectedStyle() const
{
    return m_combo ? StyleOf(*m_combo, m_combo->currentIndex()) : nullptr;
}

void TFraPluginKonfigurationStyleAuswahlController::SelectDefault(bool keep)
{
    if (!m_combo)
        return;
    const int before = m_combo->currentIndex();
    if (before < 0 || !keep)
        m_combo->setCurrentIndex(0);
    // Qt signals a changed index only. Going from 2 to 0 has already run OnChange through the
    // connection; staying at 0, or at 2 with keep, has not, so it is run here.
    if (m_combo->currentIndex() == before && OnChange)
        OnChange();
}

void TFraPluginKonfigurationStyleAuswahlController::SelectStyle(const QString &styleId)
{
    if (!m_combo)
        return;
    int found = -1;
    for (int i = 0; i < m_combo->count(); ++i)
        if (const TPluginProduktLayoutStyle *style = StyleOf(*m_combo, i); style && style->Id == styleId)
            found = i;
    if (found >= 0 && found != m_combo->currentIndex())
        m_combo->setCurrentIndex(found);
}

void TFraPluginKonfigurationStyleAuswahlController::Clear()
{
    if (m_combo)
        m_combo->clear();
}

} // namespace pelvaro
