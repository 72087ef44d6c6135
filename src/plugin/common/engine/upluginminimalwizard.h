#pragma once

// The wizard form a design plug-in shows while it has no design screens of its
// own: a kiosk dialog naming the plug-in's product categories with one button
// to leave. It finishes nothing, so a run through it adds no line.

#include "plugin/common/engine/upluginwizardinterface.h"

#include <memory>

namespace pelvaro {

class TKioskDialog;

class TPluginMinimalWizard : public IPluginWizard
{
public:
    TPluginMinimalWizard();
    ~TPluginMinimalWizard() override;

    TPluginKonfigurationWizardDefinition &WizardDefinition() override { return m_definition; }
    TPluginKonfigurationWizardData &WizardData() override { return m_data; }
    void SetBrowseDrive(QChar) override {}
    void SetBrowseDir(const QString &folder) override { m_browseDir = folder; }
    QString GetBrowseDir() const override { return m_browseDir; }
    void SetImageHook(TImageHook) override {}
    void SetPreislisteHook(TPreislisteHook) override {}
    // Caption from the version settings' application name and the plug-in's name.
    void Initialize() override;
    bool ShowModal() override;
    QString Caption() const override;
    void SetCaption(const QString &caption) override;
    QWidget *Window() const override;

private:
    TPluginKonfigurationWizardDefinition m_definition;
    TPluginKonfigurationWizardData m_data;
    QString m_browseDir;
    std::unique_ptr<TKioskDialog> m_dialog;
};

} // namespace pelvaro
