/*
 * Provides a combo box of colour swatches and one shared repository that spreads custom colours
 * over the registered boxes. A colour picked in a box is selected there, handed to the repository
 * through OnSelectCustomColor, and added to the other boxes. The repository keeps its colours as
 * text, reads them from the registry when it is created and writes them back when it is destroyed.
 * A box takes part from RegisterComboBox until it is unregistered or destroyed.
 */
#include "ucomboboxcolorrepository.h"

#include "gui/umessagedlg.h"
#include "plugin/common/gui/layouteditor/ufrmlayouteditorcolorpicker.h"
#include "system/uregistry.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QAction>
#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace pelvaro {

namespace {

const QString kCustomColorsKey = QStringLiteral("SOFTWARE\\Tessavo\\Marnivo\\CustomColors");
// Data kept on the entries: the colour as a number, whether it is a custom one, and whether the
// entry opens the colour picker. A role that was not set on an entry reads as 0 or false.
constexpr int kColorRole = Qt::UserRole;
constexpr int kCustomRole = Qt::UserRole + 1;
constexpr int kChoiceRole = Qt::UserRole + 2;

// Red sits in the lowest byte, as in onActivated: 0x0000FF is red and 0xFF0000 is blue.
constexpr TColor kBoxColors[] = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080,
    0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
    // extended
    0xC0DCC0, 0xF0CAA6, 0xF0FBFF, 0xA4A0A0,
};

QIcon swatch(TColor color)
{
    QPixmap pm(48, 24);
    pm.fill(SkinValues::ToQColor(color));
    QPainter p(&pm);
    p.setPen(Qt::black);
    // The outline of a one pixel pen reaches one pixel past the given width and height, so both
    // are reduced by one to keep the right and bottom edges inside the pixmap.
    p.drawRect(0, 0, pm.width() - 1, pm.height() - 1);
    return QIcon(pm);
}

// The repository ends with the application (its list written while Qt still
// runs) or, when the plug-in library is unloaded first, with the library.
struct TInstanceHolder
{
    std::unique_ptr<TComboboxColorRepository> instance;
    ~TInstanceHolder()
    {
        if (instance) {
            // Qt must not keep a pointer to a function whose library is being unloaded. After a
            // normal application end the instance is already gone and nothing happens here.
            qRemovePostRoutine(&TComboboxColorRepository::ReleaseInstance);
            instance.reset();
        }
    }
};

std::unique_ptr<TComboboxColorRepository> &instanceSlot()
{
    static TInstanceHolder holder;
    return holder.instance;
}

} // namespace

QString ColorToString(TColor color)
{
    const QString name = SkinValues::ColorToName(color);
    if (!name.isEmpty())
        return name;
    // Colours without a name become eight hex digits, so 0x123456 gives "$00123456". The
    // repository compares colours by this text, so one colour must always yield the same string.
    return u'$' + QString::number(static_cast<std::uint32_t>(color), 16).toUpper().rightJustified(8, u'0');
}

bool TryStringToColor(const QString &text, TColor &color)
{
    return SkinValues::TryStrToColor(text, color);
}

// ---------------------------------------------------------------- TColorComboBox

TColorComboBox::TColorComboBox(QWidget *parent) : QComboBox(parent)
{
    setIconSize(QSize(48, 24));
    for (TColor c : kBoxColors) {
        addItem(swatch(c), QString());
        setItemData(count() - 1, static_cast<qint64>(c), kColorRole);
        setItemData(count() - 1, false, kCustomRole);
    }
    // The entry that opens the picker comes last and has no colour of its own. Custom colours are
    // inserted before it, so the colours stay one unbroken run from index 0.
    addItem(QStringLiteral("…"));
    setItemData(count() - 1, true, kChoiceRole);
    setCurrentIndex(0);
    // The activated signal comes from the user's choice, not from setCurrentIndex, so SetSelected
    // does not run into onActivated.
    connect(this, &QComboBox::activated, this, &TColorComboBox::onActivated);
}

int TColorComboBox::choiceIndex() const
{
    for (int i = count() - 1; i >= 0; --i)
        if (itemData(i, kChoiceRole).toBool())
            return i;
    return -1;
}

int TColorComboBox::ColorCount() const
{
    // The index of the picker entry equals the number of colours before it: with the 20 fixed
    // colours it stands at 20 while count() is 21.
    const int c = choiceIndex();
    return c < 0 ? count() : c;
}

TColor TColorComboBox::ColorAt(int index) const
{
    return static_cast<TColor>(itemData(index, kColorRole).toLongLong());
}

bool TColorComboBox::IsCustomColor(int index) const { return itemData(index, kCustomRole).toBool(); }

QList<TColor> TColorComboBox::Colors() const
{
    QList<TColor> out;
    for (int i = 0; i < ColorCount(); ++i)
        out << ColorAt(i);
    return out;
}

QList<TColor> TColorComboBox::CustomColors() const
{
    QList<TColor> out;
    for (int i = 0; i < ColorCount(); ++i)
        if (IsCustomColor(i))
            out << ColorAt(i);
    return out;
}

TColor TColorComboBox::Selected() const
{
    const int i = currentIndex();
    // No selection, or the picker entry being current, reads as black.
    if (i < 0 || i >= ColorCount())
        return clBlack;
    return ColorAt(i);
}

void TColorComboBox::SetSelected(TColor color)
{
    // An unknown colour is added to this box alone. Neither the repository nor listeners of
    // ColorChanged hear of it; ChooseCustomColor does that.
    int index = Colors().indexOf(color);
    if (index < 0)
        index = AddCustomColor(color);
    m_lastColorIndex = index;
    setCurrentIndex(index);
}

int TColorComboBox::AddCustomColor(TColor color)
{
    // Standard colours are searched as well, so a custom colour equal to one of them gets no
    // second entry.
    const int existing = Colors().indexOf(color);
    if (existing >= 0)
        return existing;
    const int at = ColorCount();
    insertItem(at, swatch(color), QString());
    setItemData(at, static_cast<qint64>(color), kColorRole);
    setItemData(at, true, kCustomRole);
    return at;
}

void TColorComboBox::DeleteColorAt(int index)
{
    if (index < 0 || index >= ColorCount())
        return;
    // The selection is remembered by colour because removal shifts the indexes: with entry 20
    // removed, the colour at 22 moves to 21. If the selected colour itself is gone, the first
    // entry is chosen.
    const TColor selected = Selected();
    removeItem(index);
    const int now = Colors().indexOf(selected);
    setCurrentIndex(now >= 0 ? now : 0);
}

void TColorComboBox::DeleteCustomColorsExcept(const QList<TColor> &keep)
{
    // Runs backwards so that a removal does not move the entries still to be checked.
    for (int i = ColorCount() - 1; i >= 0; --i)
        if (IsCustomColor(i) && !keep.contains(ColorAt(i)))
            DeleteColorAt(i);
}

void TColorComboBox::ChooseCustomColor(TColor color)
{
    SetSelected(color);
    if (OnSelectCustomColor)
        OnSelectCustomColor(this, color);
    emit ColorChanged(color);
}

void TColorComboBox::onActivated(int index)
{
    if (index == choiceIndex()) {
        const QColor start = SkinValues::ToQColor(ColorAt(m_lastColorIndex));
        const QColor chosen = TFrmLayoutEditorColorPicker::Choose(start, this);
        if (!chosen.isValid()) {
            // A cancelled dialog must not leave the picker entry current. An index that no longer
            // falls within the colours gives way to 0.
            setCurrentIndex(m_lastColorIndex < ColorCount() ? m_lastColorIndex : 0);
            return;
        }
        // Packs the channels with red lowest: red 255, green 128, blue 0 gives 0x0080FF.
        ChooseCustomColor(static_cast<TColor>(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16)));
        return;
    }
    m_lastColorIndex = index;
    emit ColorChanged(ColorAt(index));
}

// ------------------------------------------------------ registry lists

QStringList ReadRegistryList(const QString &key)
{
    TRegistry reg;
    if (!reg.OpenKeyReadOnly(key))
        return {};
    QStringList names = reg.GetValueNames();
    // Takes the digits at the end of a value name, 10 for "Color10". Names without such digits, or
    // with a number too large for the type, get the maximum and sort last.
    auto number = [](const QString &name) {
        qsizetype i = name.size();
        while (i > 0 && name.at(i - 1).isDigit())
            --i;
        bool ok = false;
        const qlonglong n = name.mid(i).toLongLong(&ok);
        return ok ? n : std::numeric_limits<qlonglong>::max();
    };
    // Sorting by number puts "Color2" before "Color10", which plain text order would not. Equal
    // numbers fall back to the name.
    std::stable_sort(names.begin(), names.end(), [&](const QString &a, const QString &b) {
        const qlonglong na = number(a), nb = number(b);
        return na != nb ? na < nb : a < b;
    });
    QStringList out;
    for (const QString &n : names) {
        const QString v = reg.ReadString(n);
        if (!v.isEmpty())
            out << v;
    }
    return out;
}

void WriteRegistryList(const QString &key, const QString &prefix, const QStringList &values)
{
    TRegistry reg;
    if (!reg.OpenKey(key, true))
        throw Exception(Format("Failed to create key %s", key));
    // All old values go first, whatever their names, or a shorter list would leave its former tail
    // behind. The key must therefore hold nothing but this list.
    for (const QString &n : reg.GetValueNames())
        reg.DeleteValue(n);
    for (int i = 0; i < values.size(); ++i)
        reg.WriteString(prefix + QString::number(i), values.at(i));
}

// ------------------------------------------------------ TComboboxColorRepository

TComboboxColorRepository &TComboboxColorRepository::Instance()
{
    auto &slot = instanceSlot();
    if (!slot) {
        slot.reset(new TComboboxColorRepository());
        // Registered anew with each instance, since ReleaseInstance takes the routine back. A call
        // after a release builds a fresh repository from the registry.
        qAddPostRoutine(&TComboboxColorRepository::ReleaseInstance);
    }
    return *slot;
}

void TComboboxColorRepository::ReleaseInstance()
{
    qRemovePostRoutine(&TComboboxColorRepository::ReleaseInstance);
    instanceSlot().reset();
}

TComboboxColorRepository::TComboboxColorRepository()
    : m_clearAction(std::make_unique<QAction>(QStringLiteral("benutzerdefinierte Farben löschen")))
{
    QObject::connect(m_clearAction.get(), &QAction::triggered, [this] { ClearCustomColors(); });
    load();
}

TComboboxColorRepository::~TComboboxColorRepository()
{
    // Boxes may outlive the repository, and their callbacks hold a pointer to it, so they are
    // detached before it goes.
    for (TColorComboBox *box : m_boxes) {
        QObject::disconnect(box, &QObject::destroyed, nullptr, nullptr);
        box->OnSelectCustomColor = nullptr;
    }
    save(); // the action leaves the boxes' menus when it is deleted
}

void TComboboxColorRepository::load()
{
    try {
        m_customColors = ReadRegistryList(kCustomColorsKey);
    } catch (const std::exception &e) {
        LogError(QStringLiteral("Error loading customColors: ") + QString::fromUtf8(e.what()));
    }
    // The snapshot lets save tell whether anything changed. After a failed read both lists are
    // empty, so the stored colours are not overwritten unless the list has changed by then.
    m_loaded = m_customColors;
}

void TComboboxColorRepository::save()
{
    if (m_customColors.join(u'\n') == m_loaded.join(u'\n'))
        return;
    // Called from the destructor, where an escaping exception would end the program, so failures
    // are only logged. The snapshot moves on after a successful write.
    try {
        WriteRegistryList(kCustomColorsKey, QStringLiteral("Color"), m_customColors);
        m_loaded = m_customColors;
    } catch (const Exception &e) {
        LogError(QStringLiteral("Error saving customColors: ") + e.Message());
    } catch (const std::exception &e) {
        LogError(QStringLiteral("Error saving customColors: ") + QString::fromUtf8(e.what()));
    }
}

QList<TColor> TComboboxColorRepository::sharedColors() const
{
    QList<TColor> out;
    for (const QString &s : m_customColors) {
        TColor c = 0;
        // Text that does not parse is left out of the boxes but stays in m_customColors and is
        // written back with the rest.
        if (TryStringToColor(s, c))
            out << c;
    }
    return out;
}

QList<TColor> TComboboxColorRepository::ownColors(TColorComboBox *box) const
{
    // Stays empty for a box registered without keepOwnColors, so none of its custom colours are
    // spared on clearing.
    QList<TColor> out;
    for (const TComboboxColorList &l : m_ownColors)
        if (l.box == box)
            for (const QString &s : l.colors) {
                TColor c = 0;
                if (TryStringToColor(s, c))
                    out << c;
            }
    return out;
}

void TComboboxColorRepository::refill(TColorComboBox *box)
{
    box->DeleteCustomColorsExcept(ownColors(box));
    for (TColor c : sharedColors())
        box->AddCustomColor(c);
}

void TComboboxColorRepository::RegisterComboBox(TColorComboBox *box, bool limitToStandardColors, bool keepOwnColors)
{
    // A box has a single callback slot, which the repository takes over below, so it must be free
    // beforehand.
    Q_ASSERT_X(!box->OnSelectCustomColor, "TComboboxColorRepository",
               "Event SelectCustomColor may not be used outside of ComboboxColorRepository");
    if (m_boxes.contains(box))
        return;
    m_boxes << box;
    // Must be noted before the deletions below, which consult this list to decide what stays.
    if (keepOwnColors) {
        TComboboxColorList own{box, {}};
        for (TColor c : box->Colors())
            own.colors << ColorToString(c);
        m_ownColors << own;
    }
    box->DeleteCustomColorsExcept(ownColors(box));
    // Trimming takes colours from the end, just before the picker entry. The shared colours are
    // added afterwards and so are not cut off by the limit.
    if (limitToStandardColors)
        while (box->ColorCount() > TColorComboBox::StandardColorCount)
            box->DeleteColorAt(box->ColorCount() - 1);
    for (TColor c : sharedColors())
        box->AddCustomColor(c);
    // One action serves all registered boxes, so its context menu entry clears the shared colours
    // for all of them.
    box->addAction(m_clearAction.get());
    box->setContextMenuPolicy(Qt::ActionsContextMenu);
    box->OnSelectCustomColor = [this](TColorComboBox *b, TColor c) { selectCustomColor(b, c); };
    // A box that goes without unregistering is forgotten all the same.
    QObject::connect(box, &QObject::destroyed, m_clearAction.get(), [this, box] {
        // By the time destroyed is emitted the combo box part is already gone, so the pointer is
        // only compared. The clear action is the receiver, which ends the connection together with
        // the repository.
        m_boxes.removeOne(box);
        m_ownColors.removeIf([box](const TComboboxColorList &l) { return l.box == box; });
    });
}

void TComboboxColorRepository::UnregisterComboBox(TColorComboBox *box)
{
    // An unknown box is ignored. The colours already in a box stay there after it is unregistered.
    if (!m_boxes.removeOne(box))
        return;
    m_ownColors.removeIf([box](const TComboboxColorList &l) { return l.box == box; });
    QObject::disconnect(box, &QObject::destroyed, m_clearAction.get(), nullptr);
    box->removeAction(m_clearAction.get());
    box->OnSelectCustomColor = nullptr;
}

void TComboboxColorRepository::selectCustomColor(TColorComboBox *box, TColor color)
{
    const QString text = ColorToString(color);
    if (!m_customColors.contains(text))
        m_customColors << text;
    // The choosing box already has the colour from SetSelected. The registry is not touched here;
    // the list is written when the repository ends.
    for (TColorComboBox *other : m_boxes)
        if (other != box)
            refill(other);
}

void TComboboxColorRepository::ClearCustomColors()
{
    if (MessageDlg(QStringLiteral("Wollen Sie wirklich alle benutzerdefinierten Farben löschen?"),
                   TMsgDlgType::Confirmation, mbYes | mbNo) != mrYes)
        return;
    // The list is emptied before the boxes, and the registry follows at the next save. Colours a
    // box registered as its own survive.
    m_customColors.clear();
    for (TColorComboBox *box : m_boxes)
        box->DeleteCustomColorsExcept(ownColors(box));
}

} // namespace pelvaro
