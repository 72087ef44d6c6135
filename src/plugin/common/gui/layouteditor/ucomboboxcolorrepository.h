#pragma once

// Colour combo boxes of the plug-in's dialogs and the custom colours they share.
//
// TColorComboBox lists colours as swatches without descriptions: the standard
// colours, then the box's custom colours; its last entry ("…") lets the user
// choose a further colour. TComboboxColorRepository keeps the custom colours
// every registered box shows, and stores them for the current user under
// "SOFTWARE\Tessavo\Marnivo\CustomColors" ("Color0", "Color1", ...): read once
// when it is created, written once when it goes and only when the list changed.

#include "gui/skin/uskinvalues.h"

#include <QComboBox>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;

namespace pelvaro {



// The class library's text of a colour: its "cl" name, else "$" and eight hex digits.
QString ColorToString(TColor color);
// A text as written above; false for anything else.
bool TryStringToColor(const QString &text, TColor &color);

class TColorComboBox : public QComboBox
{
    Q_OBJECT
public:
    // The 16 standard colours and 4 extended ones, then custom colours.
    static constexpr int StandardColorCount = 16;
    using TSelectCustomColorEvent = std::function<void(TColorComboBox *box, TColor color)>;

    explicit TColorComboBox(QWidget *parent = nullptr);

    // The colour entries in list order (without the choice entry).
    QList<TColor> Colors() const;
    int ColorCount() const;
    TColor ColorAt(int index) const;
    bool IsCustomColor(int index) const;
    QList<TColor> CustomColors() const;

    TColor Selected() const;
    // Selects the colour; one the box does not list is added as a custom colour.
    void SetSelected(TColor color);

    // Adds a custom colour unless the box lists it already; its index.
    int AddCustomColor(TColor color);
    void DeleteColorAt(int index);
    // Drops every custom colour but those listed.
    void DeleteCustomColorsExcept(const QList<TColor> &keep);

    // The user chose a further colour: added, selected, and the event told.
    void ChooseCustomColor(TColor color);

    TSelectCustomColorEvent OnSelectCustomColor;

signals:
    void ColorChanged(TColor color);

private:
    void onActivated(int index);
    int choiceIndex() const;
    int m_lastColorIndex = 0;
};

class TComboboxColorRepository
{
public:
    static TComboboxColorRepository &Instance();
    // Ends the plug-in's repository (its custom colours written when changed);
    // the next Instance reads them again.
    static void ReleaseInstance();

    ~TComboboxColorRepository();

    void RegisterComboBox(TColorComboBox *box, bool limitToStandardColors, bool keepOwnColors);
    void UnregisterComboBox(TColorComboBox *box);

    QStringList CustomColors() const { return m_customColors; }
    // "benutzerdefinierte Farben löschen": asks first.
    void ClearCustomColors();
    QAction *ClearAction() const { return m_clearAction.get(); }

private:
    TComboboxColorRepository();
    void load();
    void save();
    void selectCustomColor(TColorComboBox *box, TColor color);
    void refill(TColorComboBox *box);
    QList<TColor> ownColors(TColorComboBox *box) const;
    QList<TColor> sharedColors() const;

    struct TComboboxColorList
    {
        TColorComboBox *box;
        QStringList colors;
    };
    QList<TColorComboBox *> m_boxes;
    QList<TComboboxColorList> m_ownColors;
    QStringList m_customColors;
    QStringList m_loaded;
    std::unique_ptr<QAction> m_clearAction;
};

// The values of a registry key read as one list: every non-empty value, in
// the order of the number that ends its name ("Color2" before "Color10").
QStringList ReadRegistryList(const QString &key);
// Replaces every value of the key by prefix + index, from 0, in list order.
void WriteRegistryList(const QString &key, const QString &prefix, const QStringList &values);

} // namespace pelvaro
