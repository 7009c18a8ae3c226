// The MSAA object of one window's client area. Every call reads the core's
// tree afresh through the source, so an object a client keeps after its
// window hid answers E_FAIL instead of stale names; a bad argument gets
// E_INVALIDARG. Children are simple elements with ids 1..n (the tree's
// child 0..n-1).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <oleacc.h>

#include <map>
#include <string_view>

#include "platform/win32/win32_accessible.h"
#include "platform/win32/win32_oleacc.h"

namespace trez::win32::native {

namespace {

// Borrowed, not owned. It is null until SetAccessibleSource is called and null again once the
// backend is destroyed, so Shown() and AnswerGetObject test it before reading the tree.
AccessibleSource* g_source = nullptr;

// The switch has no default, so a value outside the enum falls through to the plain client role.
LONG RoleOf(AccRole r) {
    switch (r) {
        case AccRole::Dialog: return ROLE_SYSTEM_DIALOG;
        case AccRole::Alert: return ROLE_SYSTEM_ALERT;
        case AccRole::Label: return ROLE_SYSTEM_STATICTEXT;
        case AccRole::PushButton: return ROLE_SYSTEM_PUSHBUTTON;
        case AccRole::Picture: return ROLE_SYSTEM_GRAPHIC;
    }
    return ROLE_SYSTEM_CLIENT;
}

// The flags are independent and combine: a focused, focusable button yields both bits, and a node
// with nothing set yields 0.
LONG StatesOf(const AccNode& n) {
    LONG s = 0;
    if (n.focused) s |= STATE_SYSTEM_FOCUSED;
    if (n.focusable) s |= STATE_SYSTEM_FOCUSABLE;
    if (n.invisible) s |= STATE_SYSTEM_INVISIBLE;
    if (n.unavailable) s |= STATE_SYSTEM_UNAVAILABLE;
    return s;
}

// Overwrites the tag without clearing the variant first, so it must only be used on an out
// parameter that holds nothing to free.
void SetI4(VARIANT* v, LONG value) {
    v->vt = VT_I4;
    v->lVal = value;
}

// Holds no node data, only the window, its core handle and the function table, so there is nothing
// here to refresh when the tree changes. Most methods follow one order: reject null out pointers,
// clear the outputs, resolve the child through Look, then answer. Outputs are therefore already
// empty on each later failure.
class ClientObject final : public IAccessible {
public:
    ClientObject(HWND window, std::uint32_t core, const OleAcc& api) : window_(window), core_(core), api_(api) {}

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        // The three interfaces form one inheritance chain, so a single IAccessible pointer serves
        // for each of them.
        if (iid != __uuidof(IUnknown) && iid != __uuidof(IDispatch) && iid != __uuidof(IAccessible))
            return E_NOINTERFACE;
        *out = static_cast<IAccessible*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because the members are gone after the delete. The
        // destructor is private, which makes this the way an object ends.
        const long left = --refs_;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    // IDispatch: clients of MSAA call the interface directly.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        // Zero type descriptions, in line with GetTypeInfo answering E_NOTIMPL.
        if (!count) return E_INVALIDARG;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        if (!parent) return E_INVALIDARG;
        *parent = nullptr;
        if (!Shown()) return E_FAIL;
        // The window's frame, as the system describes it.
        return api_.AccessibleObjectFromWindow(window_, static_cast<DWORD>(OBJID_WINDOW), __uuidof(IDispatch),
                                               reinterpret_cast<void**>(parent));
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
        if (!count) return E_INVALIDARG;
        *count = 0;
        if (!Shown()) return E_FAIL;
        *count = g_source->ChildCount(core_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        AccNode n;
        HRESULT hr = Look(child, n);
        if (FAILED(hr)) return hr;
        // The window is this object; its children are simple elements.
        if (child.lVal == CHILDID_SELF) {
            // The client gets a reference of its own to release, apart from the one g_objects
            // holds.
            AddRef();
            *out = this;
            return S_OK;
        }
        // The id is valid but has no object of its own: the null pointer with S_FALSE tells the
        // client to keep asking this object, passing the id.
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        if (!name) return E_INVALIDARG;
        *name = nullptr;
        AccNode n;
        HRESULT hr = Look(child, n);
        if (FAILED(hr)) return hr;
        // A blank caption or a picture has no name: none is made up.
        if (n.name.empty()) return S_FALSE;
        return Text(n.name, name);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override { return NoText(child, value); }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override { return NoText(child, text); }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        return LookNumber(child, role, [](const AccNode& n) { return RoleOf(n.role); });
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        return LookNumber(child, state, StatesOf);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override { return NoText(child, help); }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
        if (!file || !topic) return E_INVALIDARG;
        *file = nullptr;
        *topic = 0;
        AccNode n;
        // The lookup only serves to report a bad id or a hidden window; a good child has no help
        // topic.
        HRESULT hr = Look(child, n);
        return FAILED(hr) ? hr : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* keys) override {
        return NoText(child, keys);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
        if (!focus) return E_INVALIDARG;
        focus->vt = VT_EMPTY;
        if (!Shown()) return E_FAIL;
        // Children are asked before the window, so the window reports itself only when no child
        // has the focus. Index i becomes id i + 1: focus on the tree's child 2 is answered as 3.
        const int count = g_source->ChildCount(core_);
        for (int i = 0; i < count; ++i)
            if (AccNode n; g_source->Node(core_, i, n) && n.focused) {
                SetI4(focus, i + 1);
                return S_OK;
            }
        if (AccNode self; g_source->Node(core_, -1, self) && self.focused) {
            SetI4(focus, CHILDID_SELF);
            return S_OK;
        }
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
        if (!selection) return E_INVALIDARG;
        selection->vt = VT_EMPTY;
        // An empty variant with S_FALSE means that nothing is selected.
        return Shown() ? S_FALSE : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        if (!action) return E_INVALIDARG;
        *action = nullptr;
        AccNode n;
        HRESULT hr = Look(child, n);
        if (FAILED(hr)) return hr;
        return n.has_action ? Text("Press", action) : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE accSelect(long, VARIANT child) override {
        AccNode n;
        HRESULT hr = Look(child, n);
        // A valid child still cannot be selected; a bad id or a hidden window keeps its own error
        // from Look.
        return FAILED(hr) ? hr : DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE accLocation(long* x, long* y, long* width, long* height, VARIANT child) override {
        if (!x || !y || !width || !height) return E_INVALIDARG;
        *x = *y = *width = *height = 0;
        AccNode n;
        HRESULT hr = Look(child, n);
        if (FAILED(hr)) return hr;
        *x = n.x;
        *y = n.y;
        *width = n.width;
        *height = n.height;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
        if (!end) return E_INVALIDARG;
        end->vt = VT_EMPTY;
        AccNode n;
        HRESULT hr = Look(start, n);
        if (FAILED(hr)) return hr;
        // The target is computed first and checked against 1..count below. With three children,
        // next from 3 gives 4 and previous from 1 gives 0, and both end as S_FALSE.
        const long count = g_source->ChildCount(core_);
        long to = 0;
        switch (direction) {
            case NAVDIR_FIRSTCHILD:
            case NAVDIR_LASTCHILD:
                // Only the window has children, so asking a simple element for its first or last
                // child is a bad argument.
                if (start.lVal != CHILDID_SELF) return E_INVALIDARG;
                to = direction == NAVDIR_FIRSTCHILD ? 1 : count;
                break;
            case NAVDIR_NEXT:
            case NAVDIR_PREVIOUS:
                // Between siblings; the window's own are the system's affair.
                if (start.lVal == CHILDID_SELF) return S_FALSE;
                to = start.lVal + (direction == NAVDIR_NEXT ? 1 : -1);
                break;
            // Up, down, left and right land here: no spatial navigation is offered.
            default:
                return S_FALSE;
        }
        // The lower bound keeps 0 from being returned, which a client would read as CHILDID_SELF.
        // It also covers a window without children, where the last child computes to 0.
        if (to < 1 || to > count) return S_FALSE;
        SetI4(end, to);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* hit) override {
        if (!hit) return E_INVALIDARG;
        hit->vt = VT_EMPTY;
        AccNode self;
        if (!Shown() || !g_source->Node(core_, -1, self)) return E_FAIL;
        // A point outside the window is a miss, not an error, and the variant stays empty.
        if (!Inside(self, x, y)) return S_FALSE;
        // The last child listed lies on top; buttons come after labels.
        for (int i = g_source->ChildCount(core_) - 1; i >= 0; --i)
            if (AccNode n; g_source->Node(core_, i, n) && !n.invisible && Inside(n, x, y)) {
                SetI4(hit, i + 1);
                return S_OK;
            }
        // Inside the window but over no visible child: the window itself is hit.
        SetI4(hit, CHILDID_SELF);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        AccNode n;
        HRESULT hr = Look(child, n);
        if (FAILED(hr)) return hr;
        // Refused before the source is asked. Press can still return false after this check, and
        // that becomes E_FAIL.
        if (!n.has_action) return DISP_E_MEMBERNOTFOUND;
        // Posted: the click runs when the core's turn comes, after this
        // answer has gone back to the client.
        return g_source->Press(core_, child.lVal - 1) ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    ~ClientObject() = default;

    // The order matters: the source must exist before it is called, and IsWindow rejects a
    // destroyed handle before the tree is read. Node for -1 then says whether the core still shows
    // the window.
    bool Shown() const {
        AccNode self;
        return g_source && IsWindow(window_) && g_source->Node(core_, -1, self);
    }

    // The node a VARIANT names: E_INVALIDARG for a wrong type or an id out
    // of range, E_FAIL once the window no longer shows.
    HRESULT Look(const VARIANT& child, AccNode& out) const {
        // The tag must be checked before lVal is read, since another type would leave other data
        // in the union.
        if (child.vt != VT_I4) return E_INVALIDARG;
        // Tested before the range, so a hidden window answers E_FAIL whatever the id.
        if (!Shown()) return E_FAIL;
        const long id = child.lVal;
        // Both ends are valid ids: with three children, 0 to 3 pass and 4 is refused. The
        // subtraction below turns id 0 into -1, the window, and id 3 into the tree's child 2.
        if (id < 0 || id > g_source->ChildCount(core_)) return E_INVALIDARG;
        return g_source->Node(core_, static_cast<int>(id) - 1, out) ? S_OK : E_FAIL;
    }

    // Shared by the text properties that nodes do not have. Look still runs, so a bad id or a
    // hidden window is reported as an error and not as missing text.
    HRESULT NoText(const VARIANT& child, BSTR* out) const {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        AccNode n;
        HRESULT hr = Look(child, n);
        return FAILED(hr) ? hr : S_FALSE;
    }

    // A number read off the node behind `child`, as a 32-bit variant.
    template <typename Of>
    HRESULT LookNumber(const VARIANT& child, VARIANT* out, Of of) const {
        // `of` runs only on a node that was read; on failure the variant stays VT_EMPTY.
        if (!out) return E_INVALIDARG;
        out->vt = VT_EMPTY;
        AccNode n;
        HRESULT hr = Look(child, n);
        if (FAILED(hr)) return hr;
        SetI4(out, of(n));
        return S_OK;
    }

    // The core's Windows-1252 text as the BSTR a client frees.
    HRESULT Text(std::string_view cp1252, BSTR* out) const {
        // The first call only measures. The length is passed explicitly, so n counts no
        // terminator; SysAllocStringLen adds that itself, and its null source leaves the
        // characters for the second call to fill.
        const int n = MultiByteToWideChar(1252, 0, cp1252.data(), static_cast<int>(cp1252.size()), nullptr, 0);
        *out = api_.SysAllocStringLen(nullptr, static_cast<UINT>(n));
        if (!*out) return E_OUTOFMEMORY;
        MultiByteToWideChar(1252, 0, cp1252.data(), static_cast<int>(cp1252.size()), *out, n);
        return S_OK;
    }

    static bool Inside(const AccNode& n, long x, long y) {
        // Right and bottom edges are exclusive: x 10 with width 5 covers 10 to 14, so adjoining
        // elements never both claim a point, and an element of zero size is never hit.
        return x >= n.x && x < n.x + n.width && y >= n.y && y < n.y + n.height;
    }

    // Starts at one for the reference g_objects keeps, which Disconnect releases.
    long refs_ = 1;
    HWND window_;
    std::uint32_t core_;
    // Must outlive the object's use; StopAccessible unloads the table only after it has emptied
    // g_objects.
    const OleAcc& api_;
};

// One object per window, handed to every client that asks: answers never
// claimed and clients that die holding theirs (nothing tells the program)
// keep that one alive, not one each, until the window goes.
std::map<HWND, ClientObject*> g_objects;

// Cuts off clients in other processes first, while the map's reference still keeps the object
// alive, and only then gives that reference up. The object is deleted once the count reaches zero.
void Disconnect(ClientObject* object) {
    // Loaded: the object was made with it.
    if (const OleAcc* api = LoadOleAcc()) api->CoDisconnectObject(object, 0);
    object->Release();
}

}  // namespace

void SetAccessibleSource(AccessibleSource* source) { g_source = source; }

// Comparing as DWORD makes a sign-extended and a zero-extended lParam both match OBJID_CLIENT.
// Requests for other object ids return false.
bool AnswerGetObject(Handle window, std::uint32_t core, std::uintptr_t wParam, std::intptr_t lParam,
                     std::intptr_t& result) {
    // The id is 32 bits wide whatever the size of lParam.
    if (static_cast<DWORD>(lParam) != static_cast<DWORD>(OBJID_CLIENT) || !g_source) return false;
    const OleAcc* api = LoadOleAcc();
    if (!api) return false;
    const HWND h = reinterpret_cast<HWND>(window);
    // A reference to the map's slot: a window asked about for the first time gets a null entry,
    // which the next line fills. Later requests reuse that object and its original core handle.
    ClientObject*& object = g_objects[h];
    if (!object) object = new ClientObject(h, core, *api);
    // The map keeps its own reference, so a client releasing its proxy does not end the object.
    result = api->LresultFromObject(__uuidof(IAccessible), static_cast<WPARAM>(wParam), object);
    return true;
}

void ForgetAccessible(Handle window) {
    auto it = g_objects.find(reinterpret_cast<HWND>(window));
    // A window no client ever asked about has no entry, so calling this for it, or twice, does
    // nothing.
    if (it == g_objects.end()) return;
    ClientObject* object = it->second;
    // The entry goes before the object is released, so the map never holds a pointer it has given
    // up.
    g_objects.erase(it);
    Disconnect(object);
}

void StopAccessible() {
    while (!g_objects.empty()) ForgetAccessible(reinterpret_cast<Handle>(g_objects.begin()->first));
    // Last, because disconnecting each object above still calls through the loaded table.
    UnloadOleAcc();
}

void NotifyAccessible(Handle window, AccEvent event, int child) {
    DWORD what = 0;
    switch (event) {
        case AccEvent::DialogStart: what = EVENT_SYSTEM_DIALOGSTART; break;
        case AccEvent::DialogEnd: what = EVENT_SYSTEM_DIALOGEND; break;
        case AccEvent::Alert: what = EVENT_SYSTEM_ALERT; break;
        case AccEvent::Focus: what = EVENT_OBJECT_FOCUS; break;
        case AccEvent::NameChange: what = EVENT_OBJECT_NAMECHANGE; break;
        case AccEvent::LocationChange: what = EVENT_OBJECT_LOCATIONCHANGE; break;
        case AccEvent::StateChange: what = EVENT_OBJECT_STATECHANGE; break;
    }
    // Uses the ids that Look accepts, so a client can pass the announced one straight back: child
    // 2 is announced as 3, and -1 as CHILDID_SELF.
    NotifyWinEvent(what, reinterpret_cast<HWND>(window), OBJID_CLIENT, child < 0 ? CHILDID_SELF : child + 1);
}

}  // namespace trez::win32::native
