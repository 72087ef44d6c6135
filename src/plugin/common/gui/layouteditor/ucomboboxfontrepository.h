#pragma once

// Font combo boxes of the plug-in's dialogs and the recently used fonts they share.
//
// TFontComboBox lists the bundled font families, each in its own face, with the
// recently used ones on top. TComboboxFontRepository keeps that list for every
// registered box and stores it for the current user under
// "SOFTWARE\Tessavo\Marnivo\MRUFonts" ("Font0", "Font1", ...): read once when it
// is created, written once when it goes and only when the list changed.

#include <QComboBox>
#include <QStringList>

#include <functional>
#include <memory>

namespace pelvaro {

class TFontComboBox : public QComboBox
{
    Q_OBJECT
public:
    using TMruFontEvent = std::function<void(TFontComboBox *box, const QString &font)>;

    // families: the fonts listed (the bundled families when empty).
    explicit TFontComboBox(QWidget *parent = nullptr, const QStringList &families = {});

    QStringList Families() const { return m_families; }
    // Recently used fonts, oldest first; at most MruMax.
    QStringList MruFonts() const { return m_mru; }
    int MruMax() const { return m_mruMax; }
    void SetMruMax(int max);
    void ClearMru();
    // Appends the font as the newest recently used one (a listed one moves to
    // the end); the oldest drop out beyond MruMax. Fires the events.
    void AddMru(const QString &font);
    // Fills the list without firing the events.
    void SetMru(const QStringList &fonts);

    QString FontName() const;
    void SetFontName(const QString &font);

    TMruFontEvent OnAddedMruFont;
    TMruFontEvent OnDeletedMruFont;

signals:
    void FontChanged(const QString &font);

private:
    void rebuild();
    void onActivated(int index);
    QStringList m_families;
    QStringList m_mru;
    int m_mruMax = 5;
};

class TComboboxFontRepository
{
public:
    static TComboboxFontRepository &Instance();
    static void ReleaseInstance();
    ~TComboboxFontRepository();

    void RegisterComboBox(TFontComboBox *box);
    void UnregisterComboBox(TFontComboBox *box);
    QStringList MruFonts() const { return m_mru; }

private:
    TComboboxFontRepository();
    void refillOthers(TFontComboBox *except);
    void fill(TFontComboBox *box);

    QList<TFontComboBox *> m_boxes;
    QStringList m_mru;
    QStringList m_loaded;
    int m_maxMru = 0;
    bool m_updating = false;
    std::unique_ptr<QObject> m_guard; // receiver of the boxes' destroyed signals
};

} // namespace pelvaro
