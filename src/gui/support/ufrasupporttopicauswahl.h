#pragma once

// The topic chooser of the support dialog: the support topics of the system
// settings in their order (the group titles are not shown).

#include <QString>
#include <QWidget>

class QComboBox;

namespace pelvaro {

class TFraSupportTopicAuswahl : public QWidget
{
    Q_OBJECT

public:
    explicit TFraSupportTopicAuswahl(QWidget *parent = nullptr);

    void LoadTopics();
    void AddTopic(int index, const QString &title);
    // The chosen topic's title; empty when none is chosen.
    QString SelectedTitle() const;
    QComboBox *Combo() const { return m_combo; }

private:
    QComboBox *m_combo;
};

} // namespace pelvaro
