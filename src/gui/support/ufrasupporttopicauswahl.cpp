/*
 * Fills a combo box with the titles of the support topics from the application settings and
 * returns the chosen one as text. LoadTopics has to run before there is anything to choose.
 */
#include "ufrasupporttopicauswahl.h"

#include "business/settings/uapplicationsettings.h"
#include "business/settings/usystemsettings.h"

#include <QComboBox>
#include <QHBoxLayout>

namespace pelvaro {

TFraSupportTopicAuswahl::TFraSupportTopicAuswahl(QWidget *parent) : QWidget(parent), m_combo(new QComboBox(this))
{
    setObjectName(QStringLiteral("fraSupportTopicAuswahl"));
    m_combo->setObjectName(QStringLiteral("cbxTopic"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_combo);
}

void TFraSupportTopicAuswahl::LoadTopics()
{
    // Clearing first keeps a repeated load from listing topics twice.
    m_combo->clear();
    const auto &topics = TApplicationSettings::Instance().SystemSettings().SupportTopics;
    for (std::size_t i = 0; i < topics.size(); ++i)
        AddTopic(int(i), topics[i].Title);
}

void TFraSupportTopicAuswahl::AddTopic(int index, const QString &title)
{
    // The index travels as item data, apart from the visible title.
    m_combo->addItem(title, index);
}

QString TFraSupportTopicAuswahl::SelectedTitle() const
{
    // The current index is -1 while the list is empty.
    return m_combo->currentIndex() >= 0 ? m_combo->currentText() : QString();
}

} // namespace pelvaro
