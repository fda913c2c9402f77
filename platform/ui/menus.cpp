/*
 * Builds menus as trees of TMenuItem nodes and turns them into Qt menus, menu bars and pop-ups on
 * demand. Each item keeps its settings in a private Impl together with the QActions that currently
 * show it; setters store a value and call Changed, which copies the state into those live actions
 * and forgets ones Qt has deleted. FillMenu walks one level and wires every choice back to Click
 * under TDispatchDepth and GuardedCall. TMenu owns a hidden root item whose children form the top
 * level. Shortcuts are virtual key codes plus modifier bits, converted to and from Qt key
 * sequences.
 */
#include "platform/ui/menus.h"

#include "platform/classes/typinfo.h"
#include "platform/rtl/sysutils.h"
#include "platform/ui/forms.h"
#include "platform/ui/graphics_p.h"
#include "platform/ui/qtbridge_p.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QFrame>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QWidgetAction>
#include <QPointer>

#include <algorithm>
#include <vector>

// Class records give each type its streaming name and base class: items and menus derive from
// TComponent, the two menu kinds from TMenu.
const TMetaClass TMenuItem::Class { "TMenuItem", &TComponent::Class };
const TMetaClass TMenu::Class { "TMenu", &TComponent::Class };
const TMetaClass TMainMenu::Class { "TMainMenu", &TMenu::Class };
const TMetaClass TPopupMenu::Class { "TPopupMenu", &TMenu::Class };

// clang-format off
namespace {

// Names are listed in the order of the enum's values, mbNone and paLeft first.
const TEnumNames BreakNames = {"mbNone", "mbBreak", "mbBarBreak"};
const TEnumNames AlignmentNames = {"paLeft", "paRight", "paCenter"};

using P = TPublish<TMenuItem>;
// Each entry pairs a streamed property name with its getter, setter and default; the three events
// are published without a default.
const TClassRegistrar<TMenuItem> menuItemRegistrar({
    //         name          getter                  setter                   default
    P::String ("Caption",    &TMenuItem::Caption,    &TMenuItem::SetCaption,  ""),
    P::Integer("ShortCut",   &TMenuItem::ShortCut,   &TMenuItem::SetShortCut, 0),
    P::Boolean("Checked",    &TMenuItem::Checked,    &TMenuItem::SetChecked,  false),
    P::Boolean("RadioItem",  &TMenuItem::RadioItem,  &TMenuItem::SetRadioItem, false),
    P::Integer("GroupIndex", &TMenuItem::GroupIndex, &TMenuItem::SetGroupIndex, 0),
    P::Boolean("Enabled",    &TMenuItem::Enabled,    &TMenuItem::SetEnabled,  true),
    P::Boolean("Visible",    &TMenuItem::Visible,    &TMenuItem::SetVisible,  true),
    P::Boolean("Default",    &TMenuItem::Default,    &TMenuItem::SetDefault,  false),
    P::String ("Hint",       &TMenuItem::Hint,       &TMenuItem::SetHint,     ""),
    P::Enum   ("Break",      BreakNames,
                             &TMenuItem::Break,      &TMenuItem::SetBreak,    mbNone),
    P::Event  ("OnClick",    &TMenuItem::OnClick),
    P::Event  ("OnDrawItem", &TMenuItem::OnDrawItem),
    P::Event  ("OnMeasureItem", &TMenuItem::OnMeasureItem),
});

// TMainMenu publishes no properties of its own.
const TClassRegistrar<TMainMenu> mainMenuRegistrar({});
using PP = TPublish<TPopupMenu>;
// Popup menus add Alignment, AutoPopup and the OnPopup event.
const TClassRegistrar<TPopupMenu> popupMenuRegistrar({
    PP::Enum   ("Alignment", AlignmentNames,
                             &TPopupMenu::Alignment, &TPopupMenu::SetAlignment, paLeft),
    PP::Boolean("AutoPopup", &TPopupMenu::AutoPopup, &TPopupMenu::SetAutoPopup, true),
    PP::Event  ("OnPopup",   &TPopupMenu::OnPopup),
});

// Maps a virtual key code to a Qt key, or 0 when there is no mapping. Digits and letters share
// their codes with Qt. F-keys and numeric-pad digits are contiguous runs moved by an offset: VK_F5
// (0x74) gives Qt::Key_F1 + 4. A pad digit becomes the plain digit key, so VK_NUMPAD7 and '7' give
// the same Qt key.
int QtKeyOf(uint16_t vk)
{
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        return vk;
    if (vk >= VK_F1 && vk <= VK_F12)
        return Qt::Key_F1 + (vk - VK_F1);
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        return Qt::Key_0 + (vk - VK_NUMPAD0);
    switch (vk) {
    case VK_BACK: return Qt::Key_Backspace;
    case VK_TAB: return Qt::Key_Tab;
    case VK_RETURN: return Qt::Key_Return;
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_SPACE: return Qt::Key_Space;
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    case VK_END: return Qt::Key_End;
    case VK_HOME: return Qt::Key_Home;
    case VK_LEFT: return Qt::Key_Left;
    case VK_UP: return Qt::Key_Up;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_DOWN: return Qt::Key_Down;
    case VK_INSERT: return Qt::Key_Insert;
    case VK_DELETE: return Qt::Key_Delete;
    case VK_MULTIPLY: return Qt::Key_Asterisk;
    case VK_ADD: return Qt::Key_Plus;
    case VK_SUBTRACT: return Qt::Key_Minus;
    case VK_DIVIDE: return Qt::Key_Slash;
    // Anything unlisted, the VK_OEM punctuation keys included, yields 0, which callers read as no
    // key.
    default: return 0;
    }
}

// Only the low byte is the key: 0x4043 is 'C' (0x43) with scCtrl, giving Ctrl+C. A key QtKeyOf
// can't map gives an empty sequence even when modifier bits are set.
QKeySequence KeySequenceOf(TShortCut shortCut)
{
    int key = QtKeyOf(shortCut & 0xFF);
    if (!key)
        return QKeySequence();
    int modifiers = 0;
    if (shortCut & scShift) modifiers |= Qt::SHIFT;
    if (shortCut & scCtrl) modifiers |= Qt::CTRL;
    if (shortCut & scAlt) modifiers |= Qt::ALT;
    return QKeySequence(key | modifiers);
}

} // namespace
// clang-format on

TShortCut ShortCut(uint16_t key, bool shift, bool ctrl, bool alt)
{
    // Key bits above the low byte are dropped before the modifier bits are added: ShortCut('S',
    // true, true, false) = 0x53 | 0x2000 | 0x4000 = 0x6053.
    return static_cast<TShortCut>(
        (key & 0xFF) | (shift ? scShift : 0) | (ctrl ? scCtrl : 0) | (alt ? scAlt : 0));
}

std::string ShortCutToText(TShortCut shortCut)
{
    // PortableText keeps the English modifier names, so TextToShortCut can read the result back.
    return KeySequenceOf(shortCut).toString(QKeySequence::PortableText).toStdString();
}

TShortCut TextToShortCut(const std::string &text)
{
    QKeySequence sequence
        = QKeySequence::fromString(QString::fromStdString(text), QKeySequence::PortableText);
    // Only the first key of a multi-key sequence is used.
    if (sequence.isEmpty())
        return 0;
    QKeyCombination combination = sequence[0];
    // Takes the smallest virtual key code that QtKeyOf maps to the same Qt key, so "Ctrl+7"
    // returns '7' with scCtrl and never VK_NUMPAD7. Modifiers other than Shift, Ctrl and Alt are
    // dropped.
    for (int vk = 1; vk < 256; ++vk)
        if (QtKeyOf(static_cast<uint16_t>(vk)) == combination.key()) {
            Qt::KeyboardModifiers m = combination.keyboardModifiers();
            return ShortCut(static_cast<uint16_t>(vk), m & Qt::ShiftModifier, m & Qt::ControlModifier,
                m & Qt::AltModifier);
        }
    // Text naming a key with no virtual key mapping returns 0, the same as empty text.
    return 0;
}

std::string StripHotkey(const std::string &caption)
{
    std::string result;
    // "&&" becomes one literal '&', a lone '&' is dropped and a trailing '&' vanishes: "Save &&
    // &Quit&" gives "Save & Quit".
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&') {
            if (i + 1 < caption.size() && caption[i + 1] == '&')
                result += '&', ++i;
            continue;
        }
        result += caption[i];
    }
    return result;
}

// Only the first single '&' counts. The character after it, one UTF-16 unit or a two-unit
// surrogate pair, is compared case-insensitively with key. "&&" pairs are skipped, and a caption
// without a marker matches nothing.
bool IsAccel(char32_t key, const std::string &caption)
{
    const QString text = QString::fromStdString(caption);
    // The loop stops one short of the end, because a '&' in the last place marks nothing.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        const QString marked = text.mid(i + 1, text[i + 1].isHighSurrogate() ? 2 : 1);
        return marked.compare(QString::fromUcs4(&key, 1), Qt::CaseInsensitive) == 0;
    }
    return false;
}

// ---- TMenuItem --------------------------------------------------------------------------

struct TMenuItem::Impl {
    std::string caption;
    TShortCut shortCut = 0;
    bool checked = false;
    bool radioItem = false;
    int groupIndex = 0;
    bool enabled = true;
    bool visible = true;
    bool isDefault = false;
    std::string hint;
    TMenuBreak menuBreak = mbNone;
    // The item this one sits under, or null for a root or a detached item; radio groups find their
    // siblings through it.
    TMenuItem *parent = nullptr;
    // Children in menu order; they are not owned here.
    std::vector<TMenuItem *> items;
    TMenu *menu = nullptr; // set on a menu's root item
    std::vector<QPointer<QAction>> actions; // every Qt action that shows this item
};

TMenuItem::TMenuItem(TComponent *owner)
    : TComponent(owner)
    , d(std::make_unique<Impl>())
{
}

TMenuItem::~TMenuItem()
{
    Destroying();
    // Items belong to their owner, not to the item above them: they only
    // lose their place in the tree here.
    for (TMenuItem *item : d->items)
        item->d->parent = nullptr;
    d->items.clear();
    // Leaving the parent goes through Remove, so the parent's list never keeps a freed item; Clear
    // relies on this to shrink its list.
    if (d->parent)
        d->parent->Remove(this);
    // Deleting the remaining actions takes the item out of every Qt menu still showing it; actions
    // Qt already deleted read as null here.
    for (auto &action : d->actions)
        delete action.data();
}

std::string TMenuItem::Caption() const
{
    return d->caption;
}
// Each setter stores the value and calls Changed so every live action shows it; SetGroupIndex and
// SetBreak only store, since their values are read when a radio item is checked or a level is
// filled.
void TMenuItem::SetCaption(const std::string &caption)
{
    d->caption = caption;
    Changed();
}
TShortCut TMenuItem::ShortCut() const
{
    return d->shortCut;
}
void TMenuItem::SetShortCut(TShortCut shortCut)
{
    d->shortCut = shortCut;
    Changed();
}
bool TMenuItem::Checked() const
{
    return d->checked;
}
void TMenuItem::SetChecked(bool checked)
{
    // Checking a radio item unchecks each sibling under the same parent that has RadioItem set and
    // the same GroupIndex. Unchecking touches no sibling, and an item without a parent only
    // changes itself.
    if (checked && d->radioItem && d->parent)
        for (TMenuItem *sibling : d->parent->d->items)
            if (sibling != this && sibling->d->radioItem && sibling->d->groupIndex == d->groupIndex)
                sibling->d->checked = false, sibling->Changed();
    d->checked = checked;
    Changed();
}
bool TMenuItem::RadioItem() const
{
    return d->radioItem;
}
void TMenuItem::SetRadioItem(bool radioItem)
{
    d->radioItem = radioItem;
    Changed();
}
int TMenuItem::GroupIndex() const
{
    return d->groupIndex;
}
void TMenuItem::SetGroupIndex(int groupIndex)
{
    d->groupIndex = groupIndex;
}
bool TMenuItem::Enabled() const
{
    return d->enabled;
}
void TMenuItem::SetEnabled(bool enabled)
{
    d->enabled = enabled;
    Changed();
}
bool TMenuItem::Visible() const
{
    return d->visible;
}
void TMenuItem::SetVisible(bool visible)
{
    d->visible = visible;
    Changed();
}
bool TMenuItem::Default() const
{
    return d->isDefault;
}
void TMenuItem::SetDefault(bool value)
{
    d->isDefault = value;
    Changed();
}
std::string TMenuItem::Hint() const
{
    return d->hint;
}
void TMenuItem::SetHint(const std::string &hint)
{
    d->hint = hint;
    Changed();
}

int TMenuItem::Count() const
{
    return static_cast<int>(d->items.size());
}

TMenuItem *TMenuItem::Items(int index) const
{
    // A bad index throws EListError instead of returning null.
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return d->items[static_cast<size_t>(index)];
}

TMenuItem *TMenuItem::Parent() const
{
    return d->parent;
}
void TMenuItem::Add(TMenuItem *item)
{
    Insert(Count(), item);
}

void TMenuItem::Insert(int index, TMenuItem *item)
{
    // A null item is ignored. An item already under any parent, this one included, throws, so it
    // must first be taken out with Delete or Remove; index may equal Count to append.
    if (!item)
        return;
    if (item->d->parent)
        throw EMenuError("Menu inserted twice");
    if (index < 0 || index > Count())
        throw EMenuError("Menu index out of range");
    d->items.insert(d->items.begin() + index, item);
    item->d->parent = this;
    Changed();
}

void TMenuItem::Delete(int index)
{
    // Items throws on a bad index before the list changes.
    TMenuItem *item = Items(index);
    // The item is only unlinked; it stays alive and owned by its owner.
    d->items.erase(d->items.begin() + index);
    item->d->parent = nullptr;
    Changed();
}

void TMenuItem::Remove(TMenuItem *item)
{
    // An item that is not a child here is ignored.
    int index = IndexOf(item);
    if (index >= 0)
        Delete(index);
}

void TMenuItem::Clear()
{
    // Deleting the last item runs its destructor, which takes it out of this list through Remove,
    // so Count drops by one each pass; with three items the loop deletes indexes 2, 1 and 0.
    while (Count() > 0)
        delete Items(Count() - 1);
}

int TMenuItem::IndexOf(const TMenuItem *item) const
{
    auto it = std::find(d->items.begin(), d->items.end(), item);
    return it == d->items.end() ? -1 : static_cast<int>(it - d->items.begin());
}

TMenuItem *TMenuItem::Find(const std::string &caption) const
{
    // Both captions lose their '&' marks first, so "&File" matches "File"; the first match in menu
    // order wins and grandchildren are not searched.
    for (TMenuItem *item : d->items)
        if (AnsiSameText(StripHotkey(item->d->caption), StripHotkey(caption)))
            return item;
    return nullptr;
}

TComponent *TMenuItem::GetParentComponent() const
{
    // Children of a menu's root item report the TMenu as their parent, so streaming nests them
    // under the menu, not under the hidden root.
    if (d->parent && d->parent->d->menu)
        return d->parent->d->menu;
    return d->parent;
}

void TMenuItem::SetParentComponent(TComponent *parent)
{
    // The item leaves its old place before joining the new one, because Insert throws for an item
    // that still has a parent; a parent that is neither a menu nor an item leaves it detached.
    if (d->parent)
        d->parent->Remove(this);
    if (auto *menu = dynamic_cast<TMenu *>(parent))
        menu->Items()->Add(this);
    else if (auto *item = dynamic_cast<TMenuItem *>(parent))
        item->Add(this);
}

void TMenuItem::GetChildren(const TGetChildProc &proc, TComponent *) const
{
    // Only direct children are reported; each child reports its own.
    for (TMenuItem *item : d->items)
        proc(item);
}

void TMenuItem::Click()
{
    OnClick(this);
}

TMenuBreak TMenuItem::Break() const
{
    return d->menuBreak;
}

void TMenuItem::SetBreak(TMenuBreak value)
{
    // A new break shows only the next time the level is filled, since no action is updated here.
    d->menuBreak = value;
}

namespace {

// Qt's menus have no column breaks: a level whose items break into columns
// shows them as one grid of flat buttons inside the menu.
void FillColumns(QMenu *menu, const std::vector<TMenuItem *> &items)
{
    // The grid is a child of the menu and goes away with it.
    auto *grid = new QWidget(menu);
    auto *columns = new QHBoxLayout(grid);
    columns->setContentsMargins(2, 2, 2, 2);
    columns->setSpacing(2);
    QVBoxLayout *column = nullptr;
    for (TMenuItem *item : items) {
        if (!item->Visible())
            continue;
        // The first visible item always opens a column; later items open one only with a break,
        // and a bar is drawn only between two columns.
        if (!column || item->Break() != mbNone) {
            if (column && item->Break() == mbBarBreak) {
                auto *bar = new QFrame(grid);
                bar->setFrameShape(QFrame::VLine);
                bar->setFrameShadow(QFrame::Sunken);
                columns->addWidget(bar);
            }
            column = new QVBoxLayout;
            column->setSpacing(0);
            columns->addLayout(column);
        }
        // Separators become horizontal lines inside the column, not separator actions.
        if (item->IsLine()) {
            auto *line = new QFrame(grid);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            column->addWidget(line);
            continue;
        }
        auto *button = new QToolButton(grid);
        button->setText(QString::fromStdString(StripHotkey(item->Caption())));
        button->setAutoRaise(true);
        // Only a checked item shows as checkable; radio items get no group in the grid.
        button->setCheckable(item->Checked());
        button->setChecked(item->Checked());
        button->setEnabled(item->Enabled());
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The button hides the menu before the click runs.
        QObject::connect(button, &QToolButton::clicked, button, [menu, item] {
            menu->close();
            TDispatchDepth depth;
            GuardedCall(item, [item] { item->Click(); });
        });
        column->addWidget(button);
    }
    // A stretch under each column keeps its buttons at the top when another column is longer.
    for (int i = 0; i < columns->count(); ++i)
        if (auto *layout = columns->itemAt(i)->layout())
            static_cast<QVBoxLayout *>(layout)->addStretch();
    // The whole grid is one widget action, so no item registers an action and later setter calls
    // don't reach the buttons.
    auto *action = new QWidgetAction(menu);
    action->setDefaultWidget(grid);
    menu->addAction(action);
}

// An owner-drawn item: a widget in the menu that asks the item for its size
// and its painting, and chooses it on a click (or Enter, through the action).
class TOwnerDrawnItem : public QWidget
{
public:
    // The size is measured once: a 1x1 scratch image gives the canvas a painter with the menu's
    // font, and OnMeasureItem may change the starting size through its reference arguments. If the
    // font metrics give a height of 16, it starts at 80 by 20. The result then serves as both size
    // hints.
    TOwnerDrawnItem(TMenuItem *item, QMenu *menu, QWidgetAction *action)
        : QWidget(menu)
        , item_(item)
        , menu_(menu)
        , action_(action)
    {
        // Mouse tracking and hover let enter and leave events repaint the highlight.
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover);
        TCanvas canvas;
        QImage scratch(1, 1, QImage::Format_ARGB32);
        QPainter painter(&scratch);
        painter.setFont(menu->font());
        TCanvasBinding binding(canvas, &painter);
        int width = 80, height = QFontMetrics(menu->font()).height() + 4;
        GuardedCall(item, [&] { item->OnMeasureItem(item, &canvas, width, height); });
        size_ = QSize(width, height);
    }
    QSize sizeHint() const override { return size_; }
    QSize minimumSizeHint() const override { return size_; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!item_)
            return;
        QPainter painter(this);
        painter.setFont(menu_->font());
        TCanvas canvas;
        TCanvasBinding binding(canvas, &painter);
        // Selected when the menu's active action is this one, as after keyboard moves, or when the
        // mouse is over it.
        bool selected = menu_->activeAction() == action_ || underMouse();
        TRect rect = Rect(0, 0, width(), height());
        GuardedCall(item_, [&] { item_->OnDrawItem(item_, &canvas, rect, selected); });
    }
    void enterEvent(QEnterEvent *) override
    {
        // Making this action active on entry moves the menu's keyboard selection to the item under
        // the mouse.
        menu_->setActiveAction(action_);
        update();
    }
    void leaveEvent(QEvent *) override { update(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Only a left-button release on an enabled item triggers the action; the triggered
        // connection made in FillMenu then runs the click.
        if (event->button() == Qt::LeftButton && item_ && item_->Enabled())
            action_->trigger();
    }

private:
    // The item painted, the menu it sits in and its widget action; size_ holds the size measured
    // at construction.
    TMenuItem *item_;
    QMenu *menu_;
    QWidgetAction *action_;
    QSize size_;
};

} // namespace

void TMenuItem::FillMenu(QMenu *menu)
{
    // One item with a break sends the whole level to the column grid, which registers no actions
    // with the items.
    if (std::any_of(d->items.begin(), d->items.end(), [](TMenuItem *item) { return item->d->menuBreak != mbNone; }))
        return FillColumns(menu, d->items);
    // One exclusive action group per level holds all its radio items, whatever their GroupIndex.
    QActionGroup *radio = nullptr;
    // Hidden items are filled in too, hidden, so that showing one later works.
    for (TMenuItem *item : d->items) {
        QAction *action;
        if (item->IsLine()) {
            // Separators are actions too, so Visible and Enabled changes still reach them; Changed
            // leaves their text alone.
            action = menu->addSeparator();
        } else if (!item->d->items.empty()) {
            // An item with children becomes a submenu filled recursively; its OnClick runs as the
            // submenu opens, not when something is chosen.
            QMenu *sub = menu->addMenu(QString::fromStdString(item->d->caption));
            item->FillMenu(sub);
            item->ClickWhenOpened(sub);
            action = sub->menuAction();
        } else if (item->OnDrawItem) {
            // Owner-drawn items get a widget action that hides the menu itself before the click.
            auto *widgetAction = new QWidgetAction(menu);
            widgetAction->setDefaultWidget(new TOwnerDrawnItem(item, menu, widgetAction));
            menu->addAction(widgetAction);
            action = widgetAction;
            TMenuItem *target = item;
            QObject::connect(action, &QAction::triggered, action, [menu, target] {
                menu->close();
                TDispatchDepth depth;
                GuardedCall(target, [target] { target->Click(); });
            });
        } else {
            action = menu->addAction(QString::fromStdString(item->d->caption));
            TMenuItem *target = item;
            QObject::connect(action, &QAction::triggered, action, [target] {
                TDispatchDepth depth;
                GuardedCall(target, [target] { target->Click(); });
            });
        }
        if (item->d->radioItem) {
            if (!radio)
                radio = new QActionGroup(menu);
            action->setActionGroup(radio);
        }
        TMenuItem *hinted = item;
        // Hovering an item puts the long part of its hint on the application.
        QObject::connect(action, &QAction::hovered, action,
            [hinted] { GuardedCall(hinted, [hinted] { Application->SetHint(GetLongHint(hinted->Hint())); }); });
        // The action is registered before Changed, so Changed copies the shortcut, check state,
        // enabled, visible, tip and bold font into it.
        item->d->actions.push_back(action);
        item->Changed();
    }
}

void TMenuItem::Changed()
{
    for (auto &action : d->actions) {
        if (!action)
            continue;
        // Separators keep the text Qt gave them.
        if (!IsLine())
            action->setText(QString::fromStdString(d->caption));
        action->setShortcut(KeySequenceOf(d->shortCut));
        // Radio items stay checkable while unchecked so their group can check them.
        action->setCheckable(d->checked || d->radioItem);
        action->setChecked(d->checked);
        action->setEnabled(d->enabled);
        action->setVisible(d->visible);
        action->setStatusTip(QString::fromStdString(d->hint));
        QFont font = action->font();
        // The Default item is shown bold.
        font.setBold(d->isDefault);
        action->setFont(font);
    }
    // Actions Qt has deleted are dropped after the update, so the list holds only live actions
    // until they are deleted.
    d->actions.erase(std::remove_if(d->actions.begin(), d->actions.end(), [](auto &a) { return a.isNull(); }),
        d->actions.end());
}

// ---- Menus ---------------------------------------------------------------------------------

TMenu::TMenu(TComponent *owner)
    : TComponent(owner)
    , root_(std::make_unique<TMenuItem>(nullptr))
{
    // The root has no owner and belongs to the menu through root_; this back-pointer lets its
    // children name the menu as their parent.
    root_->d->menu = this;
}

TMenu::~TMenu()
{
    Destroying();
    // The root is freed right after Destroying; its children are only unlinked, since their owner
    // frees them.
    root_.reset();
}

TMenuItem *TMenu::Items() const
{
    return root_.get();
}

void TMenu::GetChildren(const TGetChildProc &proc, TComponent *root) const
{
    root_->GetChildren(proc, root);
}

TMenuItem *TMenu::FindItem(TShortCut shortCut) const
{
    // Depth-first search with an explicit stack. Children are pushed in order and popped
    // last-first, so when siblings A then B both have Ctrl+S, B is returned. The root is skipped
    // and a shortcut of 0 never matches.
    std::vector<TMenuItem *> pending { root_.get() };
    while (!pending.empty()) {
        TMenuItem *item = pending.back();
        pending.pop_back();
        if (item != root_.get() && item->ShortCut() == shortCut && shortCut != 0)
            return item;
        for (int i = 0; i < item->Count(); ++i)
            pending.push_back(item->Items(i));
    }
    return nullptr;
}

TMainMenu::TMainMenu(TComponent *owner)
    : TMenu(owner)
{
}

void TMainMenu::FillMenuBar(QMenuBar *bar)
{
    for (int i = 0; i < Items()->Count(); ++i) {
        TMenuItem *item = Items()->Items(i);
        // A hidden item without children is left out of the bar altogether, not added hidden.
        if (item->Count() == 0) {
            if (!item->Visible())
                continue;
            // A top-level item without items is a command of its own.
            QAction *action = bar->addAction(QString::fromStdString(item->Caption()));
            // This action is not added to the item's actions, so later setter calls don't change
            // it.
            QObject::connect(action, &QAction::triggered, action, [item] {
                TDispatchDepth depth;
                GuardedCall(item, [item] { item->Click(); });
            });
            continue;
        }
        QMenu *menu = bar->addMenu(QString::fromStdString(item->Caption()));
        item->FillMenu(menu);
        item->ClickWhenOpened(menu);
        // The submenu's own action is registered so the item's caption, enabled and visible state
        // reach the bar.
        item->d->actions.push_back(menu->menuAction());
        item->Changed();
    }
}

void TMenuItem::ClickWhenOpened(QMenu *menu)
{
    // An item's OnClick runs as its submenu opens, so that it can prepare it.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this] {
        // The connection belongs to the menu and ends when the menu is deleted; the click is
        // wrapped like the other handlers.
        TDispatchDepth depth;
        GuardedCall(this, [this] { Click(); });
    });
}

TPopupMenu::TPopupMenu(TComponent *owner)
    : TMenu(owner)
{
}

void TPopupMenu::Popup(int x, int y)
{
    // OnPopup runs before the visibility check, so a handler can show or hide items first.
    OnPopup(this);
    bool any = false;
    // Only top-level items are checked; a visible submenu item whose children are all hidden still
    // shows.
    for (int i = 0; i < Items()->Count(); ++i)
        any = any || Items()->Items(i)->Visible();
    if (!any)
        return;
    // A fresh QMenu is built for each pop-up and destroyed on return; its actions then read as
    // null in each item and are dropped by the next Changed.
    QMenu menu;
    Items()->FillMenu(&menu);
    QPoint at(x, y);
    // With x = 500 and a menu 200 pixels wide, the left edge goes to 300 for paRight and 400 for
    // paCenter.
    if (alignment_ == paRight)
        at.rx() -= menu.sizeHint().width();
    else if (alignment_ == paCenter)
        at.rx() -= menu.sizeHint().width() / 2;
    // exec blocks until the menu closes.
    menu.exec(at);
}
