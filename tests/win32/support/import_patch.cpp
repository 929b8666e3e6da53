#include "tests/win32/support/import_patch.h"

namespace test_support {

namespace {

void Write(void** entry, void* value) {
    DWORD was = 0;
    if (!VirtualProtect(entry, sizeof(*entry), PAGE_READWRITE, &was)) return;
    *entry = value;
    VirtualProtect(entry, sizeof(*entry), was, &was);
}

// The module's import address table entry for the function, found by the address it holds.
void** FindEntry(HMODULE module, const char* dll, void* target) {
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return nullptr;
    for (auto* descriptor =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         descriptor->Name != 0; ++descriptor) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + descriptor->Name), dll) != 0) continue;
        for (auto* thunk = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->FirstThunk);
             thunk->u1.Function != 0; ++thunk) {
            auto** entry = reinterpret_cast<void**>(&thunk->u1.Function);
            if (*entry == target) return entry;
        }
    }
    return nullptr;
}

}  // namespace

ImportPatch::ImportPatch(HMODULE module, const char* dll, const char* function, void* replacement) {
    const HMODULE exporter = GetModuleHandleA(dll);
    if (module == nullptr || exporter == nullptr) return;
    void* target = reinterpret_cast<void*>(GetProcAddress(exporter, function));
    if (target == nullptr) return;
    entry_ = FindEntry(module, dll, target);
    if (entry_ == nullptr) return;
    original_ = target;
    Write(entry_, replacement);
}

ImportPatch::~ImportPatch() {
    if (entry_ != nullptr) Write(entry_, original_);
}

}  // namespace test_support
