// The Text interface of labels. The core's texts are Windows-1252, one byte
// per character, so offsets count bytes there and characters on the bus.
#include <errno.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/codepage.h"
#include "platform/freedesktop/atspi_server.h"
#include "platform/freedesktop/sd_bus_library.h"

namespace trez::freedesktop {

namespace {

// AT-SPI's boundary types (GetTextAtOffset) and granularities (GetStringAtOffset).
enum Boundary : unsigned { kChar, kWordStart, kWordEnd, kSentenceStart, kSentenceEnd, kLineStart, kLineEnd };
// The order of both enums is their value on the bus, and the last name of each is the bound
// ReadUnitCall checks against.
enum Granularity : unsigned { kGranChar, kGranWord, kGranSentence, kGranLine, kGranParagraph };

// On false the callers return -EINVAL, but sd-bus answers with `error` when it is set. Some
// handlers call this just to refuse a missing label, and drop the text.
bool LabelText(sd_bus_message* m, void* userdata, std::string& out, sd_bus_error* error) {
    const AtspiServer& server = *static_cast<const AtspiServer*>(userdata);
    AtspiObject o;
    if (!AtspiTarget(m, o, error)) return false;
    auto node = AtspiNode(server, o, error);
    if (!node) return false;
    out = node->text;
    return true;
}

// The call's arguments, read as `types` says, then the label's text;
// negative with the reply's error set when either fails.
template <typename... Args>
int ReadForLabel(sd_bus_message* m, void* userdata, std::string& text, sd_bus_error* error, const char* types,
                 Args... args) {
    int r = Sd().message_read(m, types, args...);
    if (r < 0) return r;
    return LabelText(m, userdata, text, error) ? 0 : -EINVAL;
}

// A call for the unit (of a kind up to `last`) around an offset: its
// arguments, then the label's text, as ReadForLabel.
int ReadUnitCall(sd_bus_message* m, void* userdata, std::string& text, sd_bus_error* error, int& offset,
                 unsigned& kind, unsigned last, const char* unknown) {
    int r = Sd().message_read(m, "iu", &offset, &kind);
    if (r < 0) return r;
    // error_set also returns a negative number. Without this check Span would take an unknown kind
    // for the whole label.
    if (kind > last) return Sd().error_set(error, SD_BUS_ERROR_INVALID_ARGS, unknown);
    return LabelText(m, userdata, text, error) ? 0 : -EINVAL;
}

int Count(const std::string& t) { return static_cast<int>(t.size()); }

// Takes any offsets. The end is clamped against the clamped start, so a reversed range is empty: 4
// to 2 becomes 4 to 4.
std::string Slice(const std::string& t, int start, int end) {
    start = std::clamp(start, 0, Count(t));
    end = std::clamp(end, start, Count(t));
    return AccessibleUtf8(std::string_view(t).substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
}

// Looks at the raw byte, so the no-break space of Windows-1252 (0xA0) counts as part of a word.
bool Space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The span [start, end) of the unit around `offset`. A label is one line,
// one paragraph and, for a reader, one sentence; a word runs from its first
// letter to the next word's first letter (or from the previous word's end
// to its own end).
std::pair<int, int> Span(const std::string& t, int offset, unsigned boundary) {
    const int n = Count(t);
    // An empty label ends here too: the span is empty and sits at the end, and the loops below
    // never read past t.
    if (offset < 0 || offset >= n) return {n, n};
    switch (boundary) {
        case kChar: return {offset, offset + 1};
        case kWordStart: {
            // Stops at a letter that follows a space, both ways: in "go to bed" offset 4 gives {3,
            // 6}, "to ", and offset 2, a space, gives {0, 3}.
            int s = offset;
            while (s > 0 && !(Space(t[s - 1]) && !Space(t[s]))) --s;
            int e = offset + 1;
            while (e < n && !(Space(t[e - 1]) && !Space(t[e]))) ++e;
            return {s, e};
        }
        case kWordEnd: {
            // Stops at a space that follows a letter, so the spaces lead the word: offset 4 in "go
            // to bed" gives {2, 5}, " to".
            int s = offset;
            while (s > 0 && !(!Space(t[s - 1]) && Space(t[s]))) --s;
            int e = offset + 1;
            while (e < n && !(!Space(t[e - 1]) && Space(t[e]))) ++e;
            return {s, e};
        }
        default: return {0, n};
    }
}

int ReplySpan(sd_bus_message* m, const std::string& t, std::pair<int, int> span) {
    // The offsets count characters, not the bytes of the UTF-8 sent, where é takes two. Slice's
    // temporary string lives until the call returns.
    return Sd().reply_method_return(m, "sii", Slice(t, span.first, span.second).c_str(), span.first, span.second);
}

template <int kWhich>  // -1 before, 0 at, 1 after
int OnTextAround(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    int offset = 0;
    unsigned boundary = 0;
    std::string t;
    if (int r = ReadUnitCall(m, userdata, t, error, offset, boundary, kLineEnd, "unknown boundary type"); r < 0)
        return r;
    // The neighbours come from a second Span, taken one byte left of this unit's start or right at
    // its end. In "go to bed" with word starts, offset 4 lies in {3, 6}: before it is {0, 3},
    // after it {6, 9}. Before the first unit the answer is {0, 0}, after the last {n, n}, both
    // with empty text.
    auto span = Span(t, offset, boundary);
    if constexpr (kWhich < 0) span = span.first > 0 ? Span(t, span.first - 1, boundary) : std::pair{0, 0};
    if constexpr (kWhich > 0) span = Span(t, span.second, boundary);
    return ReplySpan(m, t, span);
}

// Maps the granularity to one of Span's boundary types; sentence, line and paragraph all become
// the whole label. In "go to bed" offset 4 first gives {3, 6}, then {3, 5} once the space is cut.
// Spaces that open a label shrink to an empty span.
int OnGetStringAtOffset(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    int offset = 0;
    unsigned granularity = 0;
    std::string t;
    if (int r = ReadUnitCall(m, userdata, t, error, offset, granularity, kGranParagraph, "unknown granularity"); r < 0)
        return r;
    auto span = Span(t, offset, granularity == kGranChar ? kChar : granularity == kGranWord ? kWordStart : kLineStart);
    // A word alone, without the spaces after it.
    if (granularity == kGranWord)
        while (span.second > span.first && Space(t[static_cast<size_t>(span.second - 1)])) --span.second;
    return ReplySpan(m, t, span);
}

int OnGetText(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    int start = 0, end = 0;
    std::string t;
    if (int r = ReadForLabel(m, userdata, t, error, "ii", &start, &end); r < 0) return r;
    // Must come before Slice, which would clamp a negative end to the start and answer an empty
    // text.
    if (end < 0) end = Count(t);  // -1: to the end
    return Sd().reply_method_return(m, "s", Slice(t, start, end).c_str());
}

int OnGetCharacterAtOffset(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    int offset = 0;
    std::string t;
    if (int r = ReadForLabel(m, userdata, t, error, "i", &offset); r < 0) return r;
    // Outside the text the answer is 0, not an error. The cast keeps bytes above 0x7F from turning
    // negative where char is signed: 0x80, the euro sign, goes out as 8364.
    char32_t c = offset >= 0 && offset < Count(t) ? Cp1252ToUnicode(static_cast<unsigned char>(t[offset])) : 0;
    return Sd().reply_method_return(m, "i", static_cast<int>(c));
}

// The answer is the same for every offset, even one outside the text. The first 0 is the
// dictionary's entry count, the second the run's start.
int OnGetAttributeRun(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    int offset = 0;
    std::string t;
    if (int r = ReadForLabel(m, userdata, t, error, "i", &offset); r < 0) return r;
    // One run of plain text: the label has a single font.
    return Sd().reply_method_return(m, "a{ss}ii", 0, 0, Count(t));
}

// Answers two methods of the table below. The 0 is the entry count of an empty dictionary; the
// text is read just so that a missing label is an error.
int OnDefaultAttributes(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    std::string t;
    if (!LabelText(m, userdata, t, error)) return -EINVAL;
    return Sd().reply_method_return(m, "a{ss}", 0);
}

int OnGetNSelections(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    std::string t;
    if (!LabelText(m, userdata, t, error)) return -EINVAL;
    return Sd().reply_method_return(m, "i", 0);
}

// A reader's caret: where it reads from, which a magnifier follows.
int OnSetCaretOffset(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    int offset = 0;
    std::string t;
    if (int r = ReadForLabel(m, userdata, t, error, "i", &offset); r < 0) return r;
    // Parse's result is not checked because ReadForLabel has already found this message's object.
    // The offset goes on unclamped, and the tree's answer becomes the client's boolean.
    AtspiObject o;
    AtspiObject::Parse(Sd().message_get_path(m), o);
    auto& server = *static_cast<AtspiServer*>(userdata);
    return Sd().reply_method_return(m, "b", server.Tree().SetAccessibleCaret(o.hwnd, o.child, offset));
}

// The call's arguments, read as `types` says with the coordinate type last,
// then the label's characters as drawn and the origin the client counts
// from; as ReadForLabel. A label's parent is its window: both count from the
// client area.
template <typename... Args>
int ReadForBoxes(sd_bus_message* m, void* userdata, std::vector<Rect>& boxes, Rect& origin, sd_bus_error* error,
                 const char* types, Args... args) {
    // Its pointer is added after the caller's own, so `types` must end in u and the caller passes
    // nothing for that letter.
    unsigned coords = 0;
    int r = Sd().message_read(m, types, args..., &coords);
    if (r < 0) return r;
    const auto& server = *static_cast<const AtspiServer*>(userdata);
    Located l;
    if (!AtspiLocate(m, server, coords, l, error)) return -EINVAL;
    origin = l.origin;
    boxes = server.Tree().AccessibleCharacterBoxes(l.object.hwnd, l.object.child);
    return 0;
}

// Sends position and size, not two corners: a box from (110, 50) to (118, 66) with the origin at
// (100, 40) goes out as (10, 10, 8, 16).
int ReplyBox(sd_bus_message* m, const Rect& b, const Rect& origin) {
    // Nothing there: zeros, as toolkits answer.
    if (b.Empty()) return Sd().reply_method_return(m, "(iiii)", 0, 0, 0, 0);
    return Sd().reply_method_return(m, "(iiii)", b.left - origin.left, b.top - origin.top, b.Width(), b.Height());
}

int OnGetCharacterExtents(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    int offset = 0;
    std::vector<Rect> boxes;
    Rect origin;
    if (int r = ReadForBoxes(m, userdata, boxes, origin, error, "iu", &offset); r < 0) return r;
    const bool inside = offset >= 0 && offset < static_cast<int>(boxes.size());
    return ReplyBox(m, inside ? boxes[static_cast<size_t>(offset)] : Rect{}, origin);
}

int OnGetRangeExtents(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    int start = 0, end = 0;
    std::vector<Rect> boxes;
    Rect origin;
    if (int r = ReadForBoxes(m, userdata, boxes, origin, error, "iiu", &start, &end); r < 0) return r;
    const int n = static_cast<int>(boxes.size());
    // Unlike in Slice, a reversed range is the same range: 5 to 2 covers characters 2, 3 and 4.
    if (start > end) std::swap(start, end);
    start = std::clamp(start, 0, n);
    end = std::clamp(end, start, n);
    Rect all;
    for (int i = start; i < end; ++i) {
        const Rect& b = boxes[static_cast<size_t>(i)];
        // The first box starts the union, since min() and max() against the default Rect would
        // draw that one in. Boxes from x 10 to 18 and 18 to 25 join to 10 to 25.
        all = i == start ? b : Rect{std::min(all.left, b.left), std::min(all.top, b.top), std::max(all.right, b.right),
                                    std::max(all.bottom, b.bottom)};
    }
    return ReplyBox(m, all, origin);
}

int OnGetOffsetAtPoint(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    int x = 0, y = 0;
    std::vector<Rect> boxes;
    Rect origin;
    if (int r = ReadForBoxes(m, userdata, boxes, origin, error, "iiu", &x, &y); r < 0) return r;
    x = AtspiOnScreen(x, origin.left);
    y = AtspiOnScreen(y, origin.top);
    // Right and bottom edges are outside, so an edge shared by two neighbours belongs to the
    // second: x = 18 is in the box from 18 to 25, not in the one from 10 to 18.
    for (size_t i = 0; i < boxes.size(); ++i)
        if (x >= boxes[i].left && x < boxes[i].right && y >= boxes[i].top && y < boxes[i].bottom)
            return Sd().reply_method_return(m, "i", static_cast<int>(i));
    return Sd().reply_method_return(m, "i", -1);
}

// A getter is handed the path, so it parses the object itself, and it appends the value to a reply
// that sd-bus sends. Every name but CharacterCount gets the caret: a further property needs its
// own branch.
int GetProperty(sd_bus*, const char* path, const char*, const char* property, sd_bus_message* reply, void* userdata,
                sd_bus_error* error) {
    AtspiObject o;
    if (!AtspiObject::Parse(path, o)) return Sd().error_set(error, SD_BUS_ERROR_UNKNOWN_OBJECT, "no such object");
    auto node = AtspiNode(*static_cast<const AtspiServer*>(userdata), o, error);
    if (!node) return -EINVAL;
    if (std::string_view(property) == "CharacterCount") return Sd().message_append(reply, "i", Count(node->text));
    return Sd().message_append(reply, "i", node->caret);
}

}  // namespace

// sd-bus asks this to learn whether an object has the Text interface: 0 for no, 1 for yes. What
// goes into `found` reaches the handlers as userdata, which is why they can cast it to the server.
int FindText(sd_bus*, const char* path, const char*, void* server, void** found, sd_bus_error*) {
    AtspiObject o;
    if (!AtspiObject::Parse(path, o) || o.kind != AtspiObject::kChild) return 0;
    auto node = static_cast<AtspiServer*>(server)->Tree().AccessibleNodeAt(o.hwnd, o.child);
    if (!node || node->role != AccessibleRole::Label) return 0;
    *found = server;
    return 1;
}

// The signatures must agree with the types the handlers read and append. The properties' offset of
// 0 hands GetProperty the pointer from FindText unchanged.
const sd_bus_vtable kAtspiText[] = {
    TREZ_BUS_VTABLE_START,
    SD_BUS_PROPERTY("CharacterCount", "i", GetProperty, 0, 0),
    SD_BUS_PROPERTY("CaretOffset", "i", GetProperty, 0, 0),
    SD_BUS_METHOD("GetText", "ii", "s", OnGetText, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetTextBeforeOffset", "iu", "sii", OnTextAround<-1>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetTextAtOffset", "iu", "sii", OnTextAround<0>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetTextAfterOffset", "iu", "sii", OnTextAround<1>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetStringAtOffset", "iu", "sii", OnGetStringAtOffset, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetCharacterAtOffset", "i", "i", OnGetCharacterAtOffset, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetAttributes", "i", "a{ss}ii", OnGetAttributeRun, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetDefaultAttributes", "", "a{ss}", OnDefaultAttributes, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetDefaultAttributeSet", "", "a{ss}", OnDefaultAttributes, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetNSelections", "", "i", OnGetNSelections, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SetCaretOffset", "i", "b", OnSetCaretOffset, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetCharacterExtents", "iu", "(iiii)", OnGetCharacterExtents, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetRangeExtents", "iiu", "(iiii)", OnGetRangeExtents, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetOffsetAtPoint", "iiu", "i", OnGetOffsetAtPoint, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

}  // namespace trez::freedesktop
