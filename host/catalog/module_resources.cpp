/*
 * Copies the resources of one type out of a module file without running the module.
 * ReadModuleResources maps the file, has CollectName gather all names, and then lets ReadOne find,
 * check and copy each resource. A failure of the whole file returns false, while a failure of one
 * resource is stored in its own error field and the rest are still read.
 */
#include "host/catalog/module_resources.h"

#include <windows.h>

#include <string>

#include "common/system_message.h"
#include "host/core/loaded_module.h"

namespace stand_in {

namespace {

constexpr DWORD kMapAsData = LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE;
constexpr DWORD kReadableProtection = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY |
                                      PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE |
                                      PAGE_EXECUTE_WRITECOPY;

// The module mapped as data; unmapped when it goes.
class DataFileModule {
public:
    explicit DataFileModule(const std::wstring& path)
        : module_(LoadLibraryExW(path.c_str(), nullptr, kMapAsData)) {}
    ~DataFileModule() {
        if (module_) FreeLibrary(module_);
    }
    // A copy would free the same mapping twice.
    DataFileModule(const DataFileModule&) = delete;
    DataFileModule& operator=(const DataFileModule&) = delete;

    HMODULE get() const { return module_; }

private:
    HMODULE module_;
};

// A resource's id or name as the catalog reports it, and as FindResource takes it back.
struct ResourceName {
    bool isId = false;
    WORD id = 0;
    std::wstring text;

    // For a named resource the pointer belongs to text, so this object must outlive its use.
    // ForReport puts "?" for characters outside printable ASCII, so its result cannot serve for
    // the lookup.
    const wchar_t* ForLookup() const { return isId ? MAKEINTRESOURCEW(id) : text.c_str(); }
    std::string ForReport() const {
        if (isId) return std::to_string(id);
        std::string narrow;
        for (wchar_t c : text) narrow += c >= 0x20 && c < 0x7F ? char(c) : '?';
        return narrow;
    }
};

// Windows calls this once per name, and a C++ exception must not pass through its frames.
// Returning FALSE ends the listing, which the caller then sees as a failed enumeration. A name is
// either a small integer in pointer form or a real string, which is copied here.
BOOL CALLBACK CollectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR names) {
    try {
        ResourceName entry;
        if (IS_INTRESOURCE(name)) {
            entry.isId = true;
            entry.id = LOWORD(reinterpret_cast<ULONG_PTR>(name));
        } else {
            entry.text = name;
        }
        reinterpret_cast<std::vector<ResourceName>*>(names)->push_back(std::move(entry));
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

// A damaged resource directory can give a data range beyond the mapped file: every page of
// the range must be committed and readable before it is copied.
bool IsReadable(const void* start, size_t size) {
    const uintptr_t first = reinterpret_cast<uintptr_t>(start);
    // Checked first so that the end address cannot wrap around and make the loop pass at once.
    if (size > UINTPTR_MAX - first) return false;
    const uintptr_t end = first + size;
    uintptr_t at = first;
    while (at < end) {
        MEMORY_BASIC_INFORMATION region{};
        if (VirtualQuery(reinterpret_cast<const void*>(at), &region, sizeof region) == 0)
            return false;
        if (region.State != MEM_COMMIT || (region.Protect & (PAGE_GUARD | PAGE_NOACCESS)) ||
            !(region.Protect & kReadableProtection))
            return false;
        // Moves on by whole regions. For a range from 0x10F00 to 0x11100, a first region ending at
        // 0x11000 leaves 0x100 bytes, so the next region is queried as well. An empty range passes
        // without a query.
        at = reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
    }
    return true;
}

void ReadOne(HMODULE module, const wchar_t* type, const ResourceName& name,
             RegistrationResource& resource) {
    HRSRC found = FindResourceW(module, name.ForLookup(), type);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) {
        resource.error =
            "the resource cannot be loaded: " + common::DescribeSystemError(GetLastError());
        return;
    }
    const DWORD size = SizeofResource(module, found);
    // The size comes from the file itself, so it is limited before any memory is taken for the
    // copy.
    if (size > kLargestRegistrationBytes) {
        resource.error = "the resource is " + std::to_string(size) +
                         " bytes long, more than any registration needs";
        return;
    }
    if (!IsReadable(data, size)) {
        resource.error = "the resource's data lies outside the module file";
        return;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // The bytes are copied because the mapping ends when ReadModuleResources returns.
    resource.bytes.assign(bytes, bytes + size);
}

}  // namespace

bool ReadModuleResources(const std::wstring& modulePath, const wchar_t* type,
                         std::vector<RegistrationResource>& resources, std::string& error) {
    resources.clear();
    DataFileModule module(modulePath);
    if (!module.get()) {
        error = "the file cannot be read as a module: " + DescribeModuleFileError(GetLastError());
        return false;
    }
    std::vector<ResourceName> names;
    if (!EnumResourceNamesW(module.get(), type, CollectName, reinterpret_cast<LONG_PTR>(&names))) {
        const DWORD code = GetLastError();
        error =
            code == ERROR_RESOURCE_TYPE_NOT_FOUND || code == ERROR_RESOURCE_DATA_NOT_FOUND
                ? "the module has no registration resources"
                : "the module's resources cannot be listed: " + common::DescribeSystemError(code);
        return false;
    }
    if (names.empty()) {
        error = "the module has no registration resources";
        return false;
    }
    // The result stays true even if every resource fails, so callers must look at each error
    // field.
    for (const ResourceName& name : names) {
        RegistrationResource resource;
        resource.name = name.ForReport();
        ReadOne(module.get(), type, name, resource);
        resources.push_back(std::move(resource));
    }
    return true;
}

}  // namespace stand_in
