/*
 * Shows font families with a shared list of recently used ones on top. A choice in one box goes
 * through AddMru, whose events change the repository's list; the repository then refills the other
 * registered boxes through SetMru, which fires no events. Both lists run oldest first, and rebuild
 * turns the box's own round for display. The repository reads its list when it is created and
 * writes it back in its destructor if it differs by then.
 */
#include "ucomboboxfontrepository.h"

#include "gui/skin/uskinfonts.h"
#include "system/ulogfile.h"
#include "ucomboboxcolorrepository.h"

#include <QCoreApplication>
#include <QFont>

namespace pelvaro {

namespace {

const QString kMruFontsKey = QStringLiteral("SOFTWARE\\Tessavo\\Marnivo\\MRUFonts");
constexpr int kFamilyRole = Qt::UserRole;

// The repository ends with the application (its list written while Qt still
// runs) or, when the plug-in library is unloaded first, with the library.
struct TFontRepositoryHolder
{
    std::unique_ptr<TComboboxFontRepository> instance;
    ~TFontRepositoryHolder()
    {
        if (instance) {
            // Taken off Qt's list before the library's code goes, or the application would later
            // call an address that is no longer there.
            qRemovePostRoutine(&TComboboxFontRepository::ReleaseInstance);
            instance.reset();
        }
    }
};

std::unique_ptr<TComboboxFontRepository> &fontRepositorySlot()
{
    static TFontRepositoryHolder holder;
    return holder.instance;
}

} // namespace

// ---------------------------------------------------------------- TFontComboBox

TFontComboBox::TFontComboBox(QWidget *parent, const QStringList &families)
    : QComboBox(parent), m_families(families.isEmpty() ? TSkinFonts::LoadedFamilies() : families)
{
    m_families.sort(Qt::CaseInsensitive);
    m_families.removeDuplicates();
    rebuild();
    connect(this, &QComboBox::activated, this, &TFontComboBox::onActivated);
}

void TFontComboBox::rebuild()
{
    // Read before clear(), because the name is held in the data of the entry that clear() removes.
    const QString current = FontName();
    const QSignalBlocker block(this);
    clear();
    auto add = [this](const QString &family) {
        addItem(family);
        setItemData(count() - 1, family, kFamilyRole);
        QFont f(family);
        setItemData(count() - 1, f, Qt::FontRole);
    };
    // Backwards, so that the newest comes first: a list of A, B, C is shown as C, B, A.
    for (qsizetype i = m_mru.size() - 1; i >= 0; --i)
        add(m_mru.at(i));
    if (!m_mru.isEmpty())
        insertSeparator(count());
    for (const QString &family : m_families)
        add(family);
    SetFontName(current);
}

// A negative limit counts as 0. The oldest fonts go first and each is reported: going from 5 to 3
// with five fonts takes away the two at the front.
void TFontComboBox::SetMruMax(int max)
{
    m_mruMax = std::max(0, max);
    while (m_mru.size() > m_mruMax) {
        const QString gone = m_mru.takeFirst();
        if (OnDeletedMruFont)
            OnDeletedMruFont(this, gone);
    }
    rebuild();
}

void TFontComboBox::ClearMru()
{
    m_mru.clear();
    rebuild();
}

void TFontComboBox::SetMru(const QStringList &fonts)
{
    m_mru = fonts.mid(0, m_mruMax);
    rebuild();
}

void TFontComboBox::AddMru(const QString &font)
{
    if (font.isEmpty() || m_mruMax == 0)
        return;
    // The newest font chosen again changes nothing, so neither the events nor a rebuild are
    // needed.
    if (!m_mru.isEmpty() && m_mru.last() == font)
        return;
    // A font already listed is reported as deleted and then as added, which moves it to the end:
    // A, B, C with A chosen becomes B, C, A.
    if (m_mru.removeOne(font) && OnDeletedMruFont)
        OnDeletedMruFont(this, font);
    m_mru << font;
    if (OnAddedMruFont)
        OnAddedMruFont(this, font);
    while (m_mru.size() > m_mruMax) {
        const QString gone = m_mru.takeFirst();
        if (OnDeletedMruFont)
            OnDeletedMruFont(this, gone);
    }
    rebuild();
}

QString TFontComboBox::FontName() const
{
    return currentIndex() < 0 ? QString() : itemData(currentIndex(), kFamilyRole).toString();
}

void TFontComboBox::SetFontName(const QString &font)
{
    const QSignalBlocker block(this);
    for (int i = 0; i < count(); ++i)
        if (itemData(i, kFamilyRole).toString().compare(font, Qt::CaseInsensitive) == 0) {
            setCurrentIndex(i);
            return;
        }
    if (!font.isEmpty()) {
        // A family the station does not bundle is shown as it is named.
        addItem(font);
        setItemData(count() - 1, font, kFamilyRole);
        setCurrentIndex(count() - 1);
    }
}

void TFontComboBox::onActivated(int index)
{
    const QString font = itemData(index, kFamilyRole).toString();
    if (font.isEmpty())
        return;
    // AddMru may rebuild the list and make index stale; the name was read before, and SetFontName
    // finds its entry again.
    AddMru(font);
    SetFontName(font);
    emit FontChanged(font);
}

// ------------------------------------------------------ TComboboxFontRepository

TComboboxFontRepository &TComboboxFontRepository::Instance()
{
    auto &slot = fontRepositorySlot();
    if (!slot) {
        slot.reset(new TComboboxFontRepository());
        // ReleaseInstance takes the routine off again, so a repository created after a release
        // registers it anew.
        qAddPostRoutine(&TComboboxFontRepository::ReleaseInstance);
    }
    return *slot;
}

void TComboboxFontRepository::ReleaseInstance()
{
    qRemovePostRoutine(&TComboboxFontRepository::ReleaseInstance);
    fontRepositorySlot().reset();
}

TComboboxFontRepository::TComboboxFontRepository() : m_guard(std::make_unique<QObject>())
{
    try {
        m_mru = ReadRegistryList(kMruFontsKey);
    } catch (const std::exception &e) {
        LogError(QStringLiteral("Error loading MRUFons: ") + QString::fromUtf8(e.what()));
    }
    // The state the destructor compares with to decide whether anything needs writing.
    m_loaded = m_mru;
}

TComboboxFontRepository::~TComboboxFontRepository()
{
    // The boxes may outlive the repository, and their handlers hold its address, so they are
    // cleared here. m_guard still exists, as members go after this body.
    for (TFontComboBox *box : m_boxes) {
        QObject::disconnect(box, &QObject::destroyed, m_guard.get(), nullptr);
        box->OnAddedMruFont = nullptr;
        box->OnDeletedMruFont = nullptr;
    }
    if (m_mru.join(u'\n') == m_loaded.join(u'\n'))
        return;
    try {
        WriteRegistryList(kMruFontsKey, QStringLiteral("Font"), m_mru.mid(0, m_maxMru));
    } catch (const std::exception &e) {
        LogError(QStringLiteral("Error saving mruFonts: ") + QString::fromUtf8(e.what()));
    }
}

void TComboboxFontRepository::fill(TFontComboBox *box)
{
    // While this is set both handlers return at once, so filling a box cannot change m_mru.
    m_updating = true;
    box->SetMru(m_mru.mid(0, box->MruMax()));
    m_updating = false;
}

// The box that raised the event is left out: it is still inside AddMru or SetMruMax and rebuilds
// itself at the end.
void TComboboxFontRepository::refillOthers(TFontComboBox *except)
{
    for (TFontComboBox *box : m_boxes)
        if (box != except)
            fill(box);
}

void TComboboxFontRepository::RegisterComboBox(TFontComboBox *box)
{
    Q_ASSERT_X(!box->OnAddedMruFont, "TComboboxFontRepository",
               "Event OnAddedMruFont may not be used outside of ComboboxFontRepository");
    Q_ASSERT_X(!box->OnDeletedMruFont, "TComboboxFontRepository",
               "Event OnDeletedMruFont may not be used outside of ComboboxFontRepository");
    if (m_boxes.contains(box))
        return;
    m_maxMru = std::max(m_maxMru, box->MruMax());
    // Names beyond every box's reach would push newer ones out of what is written.
    if (m_mru.size() > m_maxMru)
        m_mru = m_mru.mid(0, m_maxMru);
    m_boxes << box;
    box->ClearMru();
    fill(box);
    box->OnAddedMruFont = [this](TFontComboBox *b, const QString &font) {
        if (m_updating)
            return;
        m_mru.removeAll(font);
        m_mru << font;
        refillOthers(b);
    };
    box->OnDeletedMruFont = [this](TFontComboBox *b, const QString &font) {
        if (m_updating)
            return;
        m_mru.removeAll(font);
        refillOthers(b);
    };
    // A box that goes without unregistering is forgotten all the same.
    QObject::connect(box, &QObject::destroyed, m_guard.get(), [this, box] { m_boxes.removeOne(box); });
}

void TComboboxFontRepository::UnregisterComboBox(TFontComboBox *box)
{
    if (!m_boxes.removeOne(box))
        return;
    QObject::disconnect(box, &QObject::destroyed, m_guard.get(), nullptr);
    box->OnAddedMruFont = nullptr;
    box->OnDeletedMruFont = nullptr;
}

} // namespace pelvaro
