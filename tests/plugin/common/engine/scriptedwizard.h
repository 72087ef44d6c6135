#pragma once

// A wizard form for tests: no window, its run a script that fills the wizard
// data (projects, article, print files) and answers finished or cancelled. It
// journals what the engine handed it.

#include "plugin/common/engine/upluginwizardinterface.h"

#include <QStringList>
#include <functional>
#include <memory>

namespace pelvaro::test {

class ScriptedWizard : public IPluginWizard
{
public:
    // The run: returns true for "finished". May call the hooks and set the caption.
    using Script = std::function<bool(ScriptedWizard &wizard)>;

    explicit ScriptedWizard(Script script, QStringList *journal = nullptr)
        : m_script(std::move(script)), m_journal(journal)
    {
        Note(QStringLiteral("created"));
    }
    ~ScriptedWizard() override { Note(QStringLiteral("freed")); }

    TPluginKonfigurationWizardDefinition &WizardDefinition() override { return m_definition; }
    TPluginKonfigurationWizardData &WizardData() override { return m_data; }
    void SetBrowseDrive(QChar drive) override
    {
        m_drive = drive;
        Note(QStringLiteral("drive=") + (drive.isNull() ? QString() : QString(drive)));
    }
    void SetBrowseDir(const QString &folder) override
    {
        m_browseDir = folder;
        Note(QStringLiteral("dir=") + folder);
    }
    QString GetBrowseDir() const override { return m_browseDir; }
    void SetImageHook(TImageHook hook) override { ImageHook = std::move(hook); }
    void SetPreislisteHook(TPreislisteHook hook) override { PreislisteHook = std::move(hook); }
    void Initialize() override
    {
        m_data.Categories = m_definition.Categories;
        Note(QStringLiteral("initialize"));
    }
    bool ShowModal() override
    {
        Note(QStringLiteral("show"));
        return m_script ? m_script(*this) : false;
    }
    QString Caption() const override { return m_caption; }
    void SetCaption(const QString &caption) override
    {
        m_caption = caption;
        Note(QStringLiteral("caption=") + caption);
    }
    QWidget *Window() const override { return nullptr; }

    QChar Drive() const { return m_drive; }
    void Note(const QString &line)
    {
        if (m_journal)
            *m_journal << line;
    }

    TImageHook ImageHook;
    TPreislisteHook PreislisteHook;

private:
    Script m_script;
    QStringList *m_journal;
    TPluginKonfigurationWizardDefinition m_definition;
    TPluginKonfigurationWizardData m_data;
    QChar m_drive;
    QString m_browseDir;
    QString m_caption;
};

// Installs a factory of scripted wizards while it lives.
class ScriptedWizardFactory
{
public:
    explicit ScriptedWizardFactory(ScriptedWizard::Script script, QStringList *journal = nullptr)
    {
        SetPluginWizardFactory([script, journal] { return std::make_unique<ScriptedWizard>(script, journal); });
    }
    ~ScriptedWizardFactory() { SetPluginWizardFactory(nullptr); }
};

} // namespace pelvaro::test
