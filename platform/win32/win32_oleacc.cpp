/*
 * Loads the accessibility and COM libraries at run time and hands out one shared table of their
 * functions, starting COM on the calling thread. The first call does the work; later ones get its
 * remembered outcome. Unloading balances the COM start, frees the libraries and empties the table,
 * so functions taken from it earlier must not be called afterwards.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <oleacc.h>

#include <initializer_list>

#include "platform/win32/win32_oleacc.h"

namespace trez::win32::native {

namespace {

enum class State { Untried, Loaded, Failed };
State g_state = State::Untried;
OleAcc g_api{};
HMODULE g_oleacc = nullptr, g_ole32 = nullptr, g_oleaut32 = nullptr;
bool g_com_started = false;

template <class F>
bool Bind(HMODULE lib, const char* name, F& out) {
    out = lib ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(lib, name))) : nullptr;
    return out != nullptr;
}

}  // namespace

const OleAcc* LoadOleAcc() {
    if (g_state != State::Untried) return g_state == State::Loaded ? &g_api : nullptr;
    // Failure is presumed until the last step, so after an early return later calls get null
    // without another try.
    g_state = State::Failed;
    g_ole32 = LoadLibraryA("ole32.dll");
    g_oleaut32 = LoadLibraryA("oleaut32.dll");
    g_oleacc = LoadLibraryA("oleacc.dll");
    using CoInitializeExFn = HRESULT(WINAPI*)(void*, DWORD);
    CoInitializeExFn co_initialize = nullptr;
    if (!Bind(g_ole32, "CoInitializeEx", co_initialize) ||
        !Bind(g_oleacc, "LresultFromObject", g_api.LresultFromObject) ||
        !Bind(g_oleacc, "AccessibleObjectFromWindow", g_api.AccessibleObjectFromWindow) ||
        !Bind(g_oleaut32, "SysAllocStringLen", g_api.SysAllocStringLen) ||
        !Bind(g_ole32, "CoDisconnectObject", g_api.CoDisconnectObject)) {
        UnloadOleAcc();
        return nullptr;
    }
    // The window's thread serves the objects: a single-threaded apartment,
    // whose calls arrive as messages that the loops' pump dispatches.
    const HRESULT hr = co_initialize(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(hr) && hr != RPC_E_CHANGED_MODE) {
        UnloadOleAcc();
        return nullptr;
    }
    // S_FALSE, from a thread already initialized, counts as success and needs its own
    // CoUninitialize; RPC_E_CHANGED_MODE took no reference, so none is given back.
    g_com_started = SUCCEEDED(hr);
    g_state = State::Loaded;
    return &g_api;
}

void UnloadOleAcc() {
    if (g_com_started) {
        using CoUninitializeFn = void(WINAPI*)();
        CoUninitializeFn co_uninitialize = nullptr;
        if (Bind(g_ole32, "CoUninitialize", co_uninitialize)) co_uninitialize();
        g_com_started = false;
    }
    // oleacc first: it uses the other two.
    for (HMODULE* lib : {&g_oleacc, &g_oleaut32, &g_ole32}) {
        if (*lib) FreeLibrary(*lib);
        *lib = nullptr;
    }
    g_api = {};
    // Failed stays as it is, also when the loader itself cleans up; only a completed load can be
    // repeated.
    if (g_state == State::Loaded) g_state = State::Untried;
}

}  // namespace trez::win32::native
