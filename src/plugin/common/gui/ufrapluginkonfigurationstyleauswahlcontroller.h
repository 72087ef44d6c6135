#pragma once

// The design step's style combo box: the template's layout styles in their
// order, then "Eigene Vorlagen" for the customer's own templates; the chosen
// style filters the layouts offered. OnChange follows the choice.

#include <QMetaObject>
#include <QPointer>
#include <functional>
#include <memory>

class QComboBox;

namespace pelvaro {

class TPluginProduktLayoutStyle;
class TPluginProjektDefinition;

class TFraPluginKonfigurationStyleAuswahlController
{
public:
    TFraPluginKonfigurationStyleAuswahlController();
    ~TFraPluginKonfigurationStyleAuswahlController();
    TFraPluginKonfigurationStyleAuswahlController(const TFraPluginKonfigurationStyleAuswahlController &) = delete;
    TFraPluginKonfigurationStyleAuswahlController &operator=(const TFraPluginKonfigurationStyleAuswahlController &) =
        delete;

    void Initialize(QComboBox *combo, const TPluginProjektDefinition &definition);
    void FillStyles(const TPluginProjektDefinition &definition);
    // None without combo box or choice.
    const TPluginProduktLayoutStyle *GetSelectedStyle() const;
    // The first item unless keep and something is chosen; OnChange fires once
    // also when the choice stays the same.
    void SelectDefault(bool keep);
    // The last item of that style id (case matters), when there is one.
    void SelectStyle(const QString &styleId);
    void Clear();

    const TPluginProduktLayoutStyle &UserTemplateStyle() const { return *m_userTemplates; }
    std::function<void()> OnChange;

private:
    QPointer<QComboBox> m_combo;
    std::unique_ptr<TPluginProduktLayoutStyle> m_userTemplates;
    QMetaObject::Connection m_connection;
};

} // namespace pelvaro
