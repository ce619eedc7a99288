// Forms: boxed buttons, framed scrolling lists and in-place edit fields in a
// window, and FormRun, which takes at most one event and says what it did.
//
// Items are numbered from 1. Positions are interior positions of the form's
// window; drawing may reach outside the window and is clipped to the screen.
#include <algorithm>
#include <cctype>

#include "platform/kit.h"
#include "platform/kit_state.h"

namespace kit {

using namespace detail;

namespace {

Form& F() { return State().form; }

FormItem* ItemAt(int k) {
    Form& f = F();
    if (k < 1 || k > static_cast<int>(f.items.size())) return nullptr;
    FormItem& it = f.items[static_cast<std::size_t>(k - 1)];
    return it.kind == FormItem::None ? nullptr : &it;
}

FormItem* SlotFor(int k, const char* what) {
    Form& f = F();
    if (k < 1 || k > static_cast<int>(f.items.size())) {
        LayerError(std::string(what) + ": item " + std::to_string(k) + " is not in the form");
        return nullptr;
    }
    return &f.items[static_cast<std::size_t>(k - 1)];
}

void Put(int col, int row, std::uint8_t ch, int attr) {
    const Form& f = F();
    PutCell(State().screen, f.originCol + col, f.originRow + row, ch, Byte(attr));
}

int Len(const std::string& s) { return static_cast<int>(s.size()); }

// ---- drawing ----------------------------------------------------------------

void DrawButton(const FormItem& it, bool focused) {
    const Form& f = F();
    const int mark = focused ? 8 : 0;
    FocusLook look;
    look.button = true;
    look.brightBackground = State().screen.brightBackground;
    look.focused[0] = it.box != 0 ? (it.boxAttr | 8) & 255 : -1;
    look.unfocused[0] = it.box != 0 ? it.boxAttr : -1;
    look.focused[1] = (it.labelAttr | 8) & 255;
    look.unfocused[1] = it.labelAttr;
    State().focusLooks.insert(look);
    const int right = it.col + Len(it.label) + 1;
    if (it.box != 0)
        DrawBox(f.originCol + it.col, f.originRow + it.row, f.originCol + right, f.originRow + it.row + 2,
                it.box, it.boxAttr | mark);
    for (int i = 0; i < Len(it.label); ++i)
        Put(it.col + 1 + i, it.row + 1, static_cast<std::uint8_t>(it.label[static_cast<std::size_t>(i)]),
            it.labelAttr | mark);
    if (!focused) return;
    Screen& s = State().screen;
    for (int c = it.col; c <= right; ++c)
        for (int r = it.row; r <= it.row + 2; ++r) {
            const bool onLabel = r == it.row + 1 && c > it.col && c < right;
            if (!onLabel && it.box == 0) continue;
            MarkFocus(s, f.originCol + c, f.originRow + r, Byte(onLabel ? it.labelAttr : it.boxAttr));
        }
}

int Count(const FormItem& it) { return static_cast<int>(it.entries.size()); }

void DrawList(const FormItem& it) {
    const Form& f = F();
    const int c1 = it.col, r1 = it.row;
    const int c2 = it.col + it.width + 1, r2 = it.row + it.height + 1;
    DrawBox(f.originCol + c1, f.originRow + r1, f.originCol + c2, f.originRow + r2, 2, it.frameAttr);
    const int count = Count(it);
    FocusLook look;
    look.brightBackground = State().screen.brightBackground;
    look.focused[0] = it.barAttr;
    look.unfocused[0] = it.textAttr;
    State().focusLooks.insert(look);
    for (int r = 0; r < it.height; ++r) {
        const int idx = it.top + r;
        const bool isEntry = idx < count;
        const int attr = isEntry && idx == it.bar ? it.barAttr : it.textAttr;
        const std::string* e = isEntry ? &it.entries[static_cast<std::size_t>(idx)] : nullptr;
        for (int c = 0; c < it.width; ++c) {
            std::uint8_t ch = it.fill;
            if (e && c < Len(*e)) ch = static_cast<std::uint8_t>((*e)[static_cast<std::size_t>(c)]);
            Put(c1 + 1 + c, r1 + 1 + r, ch, attr);
        }
    }
    // Where the bar stands in a list longer than its window: one marker on the
    // right side of the frame.
    if (count > it.height && it.height > 0) {
        const int pos = it.height == 1 ? 0 : it.bar * (it.height - 1) / (count - 1);
        Put(c2, r1 + 1 + pos, 254, it.scrollAttr);
    }
}

// The first and one past the last non-blank position of a field's text
// (0, 0 for a blank text).
std::pair<int, int> Span(const std::string& t) {
    const std::size_t a = t.find_first_not_of(' ');
    if (a == std::string::npos) return {0, 0};
    return {static_cast<int>(a), static_cast<int>(t.find_last_not_of(' ')) + 1};
}

// Columns a field takes on the screen: its width, or fewer when it scrolls.
int Shown(const FormItem& it) { return it.view > 0 ? std::min(it.view, it.width) : it.width; }

// Scrolls a field so that its cursor stays in the columns shown (the cursor
// may stand just after a full text).
void ScrollToCursor(FormItem& it) {
    const int shown = Shown(it);
    if (it.cursor < it.left) it.left = it.cursor;
    if (it.cursor >= it.left + shown) it.left = it.cursor - shown + 1;
    it.left = std::clamp(it.left, 0, std::max(0, it.width - shown + (shown < it.width ? 1 : 0)));
}

void DrawField(const FormItem& it) {
    const Form& f = F();
    for (int i = 0; i < Len(it.prompt); ++i)
        Put(it.col + i, it.row, static_cast<std::uint8_t>(it.prompt[static_cast<std::size_t>(i)]), it.promptAttr);
    if (it.fieldBox != 0)
        DrawBox(f.originCol + it.textCol - 1, f.originRow + it.row - 1, f.originCol + it.textCol + Shown(it),
                f.originRow + it.row + 1, it.fieldBox, it.fieldBoxAttr);
    // The text shows in the prompt's colours turned round, so that the place to
    // type stands out from the label. A selected text is turned back to the
    // prompt's colours, which are legible wherever the prompt is.
    const int attr = SwapNibbles(it.promptAttr);
    const std::string& t = *it.text;
    const auto [selFrom, selTo] = it.selected ? Span(t) : std::pair{0, 0};
    for (int i = 0; i < Shown(it); ++i) {
        const int at = it.left + i;
        const std::uint8_t ch = at < Len(t) ? static_cast<std::uint8_t>(t[static_cast<std::size_t>(at)]) : ' ';
        Put(it.textCol + i, it.row, ch, at >= selFrom && at < selTo ? it.promptAttr : attr);
    }
}

void DrawItem(int k) {
    const FormItem* it = ItemAt(k);
    if (!it) return;
    switch (it->kind) {
    case FormItem::Button: DrawButton(*it, k == F().focus); break;
    case FormItem::List: DrawList(*it); break;
    case FormItem::Field: DrawField(*it); break;
    case FormItem::None: break;
    }
}

// The text cursor shows at the edit position while a field has the focus.
void PlaceCursor() {
    const Form& f = F();
    const FormItem* it = ItemAt(f.focus);
    const Screen& s = State().screen;
    // Just after a full text the cursor stands beside the field (kept on the
    // screen).
    if (it && it->kind == FormItem::Field)
        SetCursor(std::min(f.originCol + it->textCol + it->cursor - it->left, kCols - 1), f.originRow + it->row, true);
    else
        SetCursor(s.cursorCol, s.cursorRow, false);
}

void FitText(FormItem& it) {
    if (Len(*it.text) != it.width) it.text->resize(static_cast<std::size_t>(it.width), ' ');
}

// Entering a field: a text it shows is selected, so that the first character
// typed replaces it instead of being joined to what was there.
void EnterField(FormItem& it) {
    FitText(it);
    const auto [from, to] = Span(*it.text);
    it.selected = to > from;
    it.cursor = std::min(from, it.width);
}

// A field gains the focus; always when enter, else only when it did not
// have it.
void SetFocus(int k, bool enter = false) {
    Form& f = F();
    const int old = f.focus;
    f.focus = k;
    // A field left behind shows no selection.
    if (FormItem* was = ItemAt(old); was && old != k) was->selected = false;
    if (FormItem* it = ItemAt(k); it && it->kind == FormItem::Field && (old != k || enter)) EnterField(*it);
    if (old != k) DrawItem(old);
    DrawItem(k);
    PlaceCursor();
}

// The next added item from k in direction dir (+1 / -1), wrapping; k itself
// when it is the only one, 0 when the form has none.
int Step(int k, int dir) {
    const int n = static_cast<int>(F().items.size());
    for (int i = 1; i <= n; ++i) {
        const int j = ((k - 1 + dir * i) % n + n) % n + 1;
        if (ItemAt(j)) return j;
    }
    return 0;
}

// ---- lists ------------------------------------------------------------------

// Keeps the bar on an entry and the top row such that the bar is visible,
// moving the top as little as possible.
void ClampList(FormItem& it) {
    const int count = Count(it);
    if (count == 0) {
        it.bar = it.top = 0;
        return;
    }
    it.bar = std::clamp(it.bar, 0, count - 1);
    it.top = std::clamp(it.top, 0, std::max(0, count - it.height));
    if (it.bar < it.top) it.top = it.bar;
    if (it.height > 0 && it.bar >= it.top + it.height) it.top = it.bar - it.height + 1;
}

char FirstNonBlank(const std::string& s) {
    for (char c : s)
        if (c != ' ') return c;
    return ' ';
}

bool IsLetter(int key) { return (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z'); }

void ListKey(FormItem& it, int key, int& chosen, int& code) {
    const int count = Count(it);
    switch (key) {
    case kKeyUp: --it.bar; break;
    case kKeyDown: ++it.bar; break;
    case kKeyPgUp:
        // A page back: the rows shown and the bar move together.
        it.bar -= it.height;
        it.top -= it.height;
        break;
    case kKeyPgDn:
        it.bar += it.height;
        it.top += it.height;
        break;
    case kKeyHome: it.bar = 0; break;
    case kKeyEnd: it.bar = count - 1; break;
    case kKeyEnter:
        // Enter on an empty list picks nothing.
        if (count > 0) {
            chosen = 1;
            code = it.bar + 1;
        }
        return;
    default:
        if (!IsLetter(key)) {
            code = key;
            return;
        }
        // The next entry after the bar whose first non-blank character is the
        // letter in either case, wrapping round; the current entry comes last.
        for (int i = 1; i <= count; ++i) {
            const int j = (it.bar + i) % count;
            const char c = FirstNonBlank(it.entries[static_cast<std::size_t>(j)]);
            if (std::toupper(static_cast<unsigned char>(c)) == std::toupper(key)) {
                it.bar = j;
                break;
            }
        }
        break;
    }
    ClampList(it);
    DrawList(it);
}

// ---- fields -----------------------------------------------------------------

bool SpaceAllowed(const FormItem& it) {
    return it.allowed.empty() || it.allowed.find(' ') != std::string::npos;
}

// Ends a selection without changing the text's value. In a field that takes
// no blanks, leading blanks are only padding (a kept value shown
// right-aligned), so the text moves to the left edge where typing goes on.
void Deselect(FormItem& it) {
    if (!it.selected) return;
    it.selected = false;
    std::string& t = *it.text;
    if (SpaceAllowed(it)) return;
    const int lead = Span(t).first;
    t.erase(0, static_cast<std::size_t>(lead));
    t.append(static_cast<std::size_t>(lead), ' ');
    it.cursor = std::max(0, it.cursor - lead);
}

void DeleteAt(FormItem& it, int pos) {
    std::string& t = *it.text;
    if (pos < 0 || pos >= it.width) return;
    t.erase(static_cast<std::size_t>(pos), 1);
    t.push_back(' ');
}

// Takes one key in a field. The text is always exactly what the field shows:
// nothing is pushed off its end (a full field refuses more with a beep), and
// a selected text is replaced as a whole.
void FieldEdit(FormItem& it, int key, int& chosen, int& code);

void FieldKey(FormItem& it, int key, int& chosen, int& code) {
    FieldEdit(it, key, chosen, code);
    if (it.view > 0) {
        const int left = it.left;
        ScrollToCursor(it);
        if (left != it.left) {
            DrawField(it);
            PlaceCursor();
        }
    }
}

void FieldEdit(FormItem& it, int key, int& chosen, int& code) {
    FitText(it);
    std::string& t = *it.text;
    if (key == kKeyEnter) {
        chosen = 1;
        code = kKeyEnter;
        return;
    }
    if (key == kKeyBackspace || key == kKeyDel) {
        if (it.selected) {
            it.selected = false;
            t.assign(t.size(), ' ');
            it.cursor = 0;
        } else if (key == kKeyDel) {
            DeleteAt(it, it.cursor);
        } else if (it.cursor > 0) {
            --it.cursor;
            DeleteAt(it, it.cursor);
        }
    } else if (key == kKeyLeft || key == kKeyHome) {
        // From a selection both go to the start of the text.
        const bool wasSelected = it.selected;
        Deselect(it);
        if (key == kKeyHome || wasSelected) it.cursor = 0;
        else it.cursor = std::max(0, it.cursor - 1);
    } else if (key == kKeyRight || key == kKeyEnd) {
        // ...and these to just after its last character.
        const bool wasSelected = it.selected;
        Deselect(it);
        const int last = Span(t).second;
        if (key == kKeyEnd || wasSelected) it.cursor = last;
        else if (it.cursor < last) ++it.cursor;
    } else if ((it.options & 256) != 0 && key == kKeyIns) {
        it.insert = !it.insert;
    } else if (key >= 32 && key <= 255 && key != 127) {
        const char ch = static_cast<char>(key);
        const bool ok = it.width > 0 && (it.allowed.empty() || it.allowed.find(ch) != std::string::npos);
        if (!ok) {
            Beep();
            return;
        }
        if (it.selected) {
            it.selected = false;
            t.assign(t.size(), ' ');
            it.cursor = 0;
        }
        const int pos = it.cursor;
        // Past the last column nothing more fits, in either mode (after a
        // blank typed into the last column the cursor stands there).
        const bool full = pos >= it.width || (it.insert && t.back() != ' ');
        if (full) {
            Beep();
            DrawField(it);
            PlaceCursor();
            return;
        }
        if (it.insert) {
            t.insert(static_cast<std::size_t>(pos), 1, ch);
            t.pop_back();
        } else {
            t[static_cast<std::size_t>(pos)] = ch;
        }
        it.cursor = pos + 1;
        if (pos == it.width - 1 && (it.options & 8192) != 0) {
            chosen = 1;
            code = kKeyEnter;
        }
    } else {
        // Esc, Tab, Up, Down, PgUp, PgDn, function keys and anything else the
        // field does not use go back to the caller.
        code = key;
        return;
    }
    DrawField(it);
    PlaceCursor();
}

// The button whose hot key this is (letters in either case), 0 for none.
int HotButton(int key) {
    const int n = static_cast<int>(F().items.size());
    auto fold = [](int k) { return (k >= 'a' && k <= 'z') ? k - 32 : k; };
    for (int k = 1; k <= n; ++k) {
        const FormItem* it = ItemAt(k);
        if (it && it->kind == FormItem::Button && it->hotKey != 0 && fold(it->hotKey) == fold(key)) return k;
    }
    return 0;
}

// ---- clicks -----------------------------------------------------------------

// The mouse wheel over a list moves its bar a step (and gives it the focus);
// elsewhere it does nothing.
void Wheel(int col1, int row1, int key, int& chosen, int& code) {
    Form& f = F();
    const int c = col1 - 1 - f.originCol;
    const int r = row1 - 1 - f.originRow;
    const int n = static_cast<int>(f.items.size());
    for (int k = 1; k <= n; ++k) {
        FormItem* it = ItemAt(k);
        if (!it || it->kind != FormItem::List) continue;
        if (c >= it->col && c <= it->col + it->width + 1 && r >= it->row && r <= it->row + it->height + 1) {
            SetFocus(k);
            ListKey(*it, key, chosen, code);
            return;
        }
    }
}

void Click(int col1, int row1, int& chosen, int& code) {
    Form& f = F();
    const int c = col1 - 1 - f.originCol;   // interior position of the click
    const int r = row1 - 1 - f.originRow;
    const int n = static_cast<int>(f.items.size());
    for (int k = 1; k <= n; ++k) {
        FormItem* it = ItemAt(k);
        if (!it) continue;
        switch (it->kind) {
        case FormItem::Button:
            if (c >= it->col && c <= it->col + Len(it->label) + 1 && r >= it->row && r <= it->row + 2) {
                SetFocus(k);
                chosen = 1;
                code = kKeyEnter;
                return;
            }
            break;
        case FormItem::List:
            if (c >= it->col && c <= it->col + it->width + 1 && r >= it->row && r <= it->row + it->height + 1) {
                SetFocus(k);
                const int idx = it->top + (r - it->row - 1);
                const bool onEntry = c > it->col && c <= it->col + it->width && r > it->row &&
                                     r <= it->row + it->height && idx < Count(*it);
                if (onEntry) {
                    it->bar = idx;
                    ClampList(*it);
                    DrawList(*it);
                    chosen = 1;
                    code = idx + 1;
                }
                return;
            }
            break;
        case FormItem::Field: {
            const bool onLine = r == it->row && c >= it->col && c < it->textCol + Shown(*it);
            const bool inBox = it->fieldBox != 0 && r >= it->row - 1 && r <= it->row + 1 &&
                               c >= it->textCol - 1 && c <= it->textCol + Shown(*it);
            if (onLine || inBox) {
                // A click puts the cursor where it points, at most just after
                // the text, and selects nothing.
                SetFocus(k);
                SetFocus(k);
                it->selected = true;
                it->cursor = c - it->textCol + it->left;
                Deselect(*it);
                it->cursor = std::clamp(it->cursor, 0, Span(*it->text).second);
                if (it->view > 0) ScrollToCursor(*it);
                DrawField(*it);
                PlaceCursor();
                return;
            }
            break;
        }
        case FormItem::None: break;
        }
    }
    // A click beside every item does nothing.
}

}  // namespace

// ---- the form operations -------------------------------------------------------

void FormBegin(int win, int itemCount, int firstItem) {
    Form& f = F();
    f = Form{};
    int number = 0;
    // The form takes the window's place even when the window has been closed
    // or forgotten; a window never opened puts the form at the screen's corner.
    if (Window* w = ResolveWindow(win, false, &number)) {
        if (!w->open) LayerError("form in window " + std::to_string(number) + ", which is not open");
        if (w->known) {
            f.originCol = w->originCol;
            f.originRow = w->originRow;
        }
        f.win = number;
    }
    f.items.resize(static_cast<std::size_t>(std::max(0, itemCount)));
    f.focus = firstItem;
    const Screen& s = State().screen;
    SetCursor(s.cursorCol, s.cursorRow, false);
}

void ButtonAdd(int item, int col, int row, int box, int boxAttr, int hotKey, const std::string& label,
               int labelAttr) {
    FormItem* it = SlotFor(item, "ButtonAdd");
    if (!it) return;
    *it = FormItem{};
    it->kind = FormItem::Button;
    it->col = col;
    it->row = row;
    it->box = box;
    it->boxAttr = boxAttr & 255;
    it->hotKey = hotKey;
    it->label = label;
    it->labelAttr = labelAttr & 255;
    DrawItem(item);
    if (item == F().focus) PlaceCursor();
}

void ListAdd(int item, int col, int row, int width, int height, int start, int count,
             const std::string* entries, int frameAttr, int scrollAttr, int textAttr, int flags) {
    FormItem* it = SlotFor(item, "ListAdd");
    if (!it) return;
    const KitState& g = State();
    *it = FormItem{};
    it->kind = FormItem::List;
    it->col = col;
    it->row = row;
    it->width = std::max(0, width);
    it->height = std::max(0, height);
    it->frameAttr = frameAttr & 255;
    it->scrollAttr = scrollAttr & 255;
    it->textAttr = textAttr & 255;
    it->barAttr = g.barAttrSet ? g.barAttr : SwapNibbles(it->textAttr);
    it->fill = g.fill;
    it->flags = flags;
    if (count > 0 && !entries) {
        LayerError("ListAdd: no entries");
        count = 0;
    }
    // The list keeps its own copy, so the caller's array may change or go.
    if (count > 0) it->entries.assign(entries, entries + count);
    // A start past the last entry puts the bar on the last entry.
    it->bar = std::max(0, start);
    it->top = it->bar - it->height + 1;
    ClampList(*it);
    DrawItem(item);
    if (item == F().focus) PlaceCursor();
}

void FieldAdd(int item, int col, int row, const std::string& prompt, int promptAttr, int options,
              int exitKeys, const std::string& allowed, std::string& text, int box, int boxAttr) {
    FormItem* it = SlotFor(item, "FieldAdd");
    if (!it) return;
    *it = FormItem{};
    it->kind = FormItem::Field;
    it->col = col;
    it->row = row;
    it->prompt = prompt;
    it->promptAttr = promptAttr & 255;
    it->options = options;
    it->exitKeys = exitKeys;
    it->allowed = allowed;
    it->text = &text;
    it->width = Len(text);
    // One blank between prompt and text; without a prompt the text starts at col.
    it->textCol = prompt.empty() ? col : col + Len(prompt) + 1;
    it->insert = (options & 2048) != 0;
    it->fieldBox = box;
    it->fieldBoxAttr = boxAttr & 255;
    it->view = State().fieldView;
    if ((options & 1) == 0) text.assign(text.size(), ' ');
    if (item == F().focus) EnterField(*it);
    DrawItem(item);
    if (item == F().focus) PlaceCursor();
}

void FormFocus(int item) {
    Form& f = F();
    const int n = static_cast<int>(f.items.size());
    if (n == 0) return;
    // Numbers past either end wrap round: focus on item n + 1 lands on item 1.
    int k = ((item - 1) % n + n) % n + 1;
    if (!ItemAt(k)) k = Step(k, 1);
    if (k == 0) return;
    SetFocus(k, true);
}

void FormRun(int& item, int& chosen, int& code) {
    Form& f = F();
    chosen = 0;
    code = 0;
    if (!ItemAt(f.focus)) {
        const int first = Step(0, 1);
        if (first != 0) SetFocus(first);
    }
    FormItem* cur = ItemAt(f.focus);
    const bool field = cur && cur->kind == FormItem::Field;
    if (field) PlaceCursor();

    // A field waits for its next key; a list or a button only looks, so a
    // program can call FormRun in a work loop without stopping there.
    Event ev;
    if (PollEvent(ev, field)) {
        if (ev.kind == Event::Click) {
            Click(ev.col, ev.row, chosen, code);
        } else if (ev.kind == Event::Wheel) {
            Wheel(ev.col, ev.row, ev.key, chosen, code);
        } else if (ev.kind == Event::Key) {
            const int key = ev.key;
            const KitState& g = State();
            if (!cur) {
                code = key;
            } else if (!field && g.nextKey != 0 && key == g.nextKey) {
                SetFocus(Step(f.focus, 1));
            } else if (!field && g.prevKey != 0 && key == g.prevKey) {
                SetFocus(Step(f.focus, -1));
            } else if (int hot = field ? 0 : HotButton(key); hot != 0) {
                SetFocus(hot);
                chosen = 1;
                code = key;
            } else if (cur->kind == FormItem::Button) {
                if (key == kKeyEnter || key == kKeySpace) {
                    chosen = 1;
                    code = key;
                } else {
                    code = key;
                }
            } else if (cur->kind == FormItem::List) {
                ListKey(*cur, key, chosen, code);
            } else {
                FieldKey(*cur, key, chosen, code);
            }
        }
    }
    item = f.focus;
}

}  // namespace kit
