/*
 * Walks a plug-ins folder tree and collects the export commands its module files register.
 * BuildCatalog prepares the root path, AddFolder recurses through the folders, and
 * AddModuleToCatalog turns each module's registration resources into entries. A folder, module or
 * resource that cannot be used becomes a problem in the same catalog, and the walk carries on with
 * the next. The lookups then search the finished entries and return pointers into them.
 */
#include "host/catalog/catalog.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "common/existing_name.h"
#include "common/utf8_text.h"
#include "host/catalog/enabling_rule.h"
#include "host/catalog/module_resources.h"
#include "host/catalog/pipl_parser.h"

namespace stand_in {

// IsOfferedFor compares mode numbers, so the names used in enabling rules must map to the host
// interface's own constants. A mismatch stops the build here instead of offering commands for the
// wrong documents.
static_assert(catalog::ImageModeNamed("GrayScaleMode") == host_api::kModeGrayscale);
static_assert(catalog::ImageModeNamed("IndexedMode") == host_api::kModeIndexed);
static_assert(catalog::ImageModeNamed("RGBMode") == host_api::kModeRGB);
static_assert(catalog::ImageModeNamed("CMYKMode") == host_api::kModeCMYK);
static_assert(catalog::ImageModeNamed("LabMode") == host_api::kModeLab);
static_assert(catalog::ImageModeNamed("Gray16Mode") == host_api::kModeGray16);
static_assert(catalog::ImageModeNamed("RGB48Mode") == host_api::kModeRGB48);

namespace {

// Texts of property lists are in the Windows code page 1252.
constexpr UINT kPropertyListCodePage = 1252;

std::wstring Widen(const std::string& text, UINT codePage) {
    if (text.empty()) return {};
    // The first call only measures. The length is passed explicitly, so no terminating NUL is
    // counted, and a failed conversion gives an empty string.
    const int length = MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(std::max(length, 0)), L'\0');
    if (length > 0)
        MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), &wide[0], length);
    return wide;
}

// The localisable name resolved like any localisation key, else the plain name.
std::string DisplayName(const catalog::ExportRegistration& registration,
                        const common::Dictionary& dictionary) {
    const std::wstring resolved = common::ResolveEntry(
        Widen(registration.localisableName, kPropertyListCodePage), dictionary);
    return common::Utf8(resolved.empty() ? Widen(registration.name, kPropertyListCodePage)
                                         : resolved);
}

bool HasExportModuleSuffix(const std::wstring& name) {
    const std::wstring suffix = kExportModuleSuffix;
    // A file named with the suffix alone is no module. The check also keeps name.end() -
    // suffix.size() inside the string.
    if (name.size() <= suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), name.end() - suffix.size(),
                      [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); });
}

// Files and subfolders of one folder, each list sorted by name so the catalog's order does
// not depend on the file system's.
bool ListFolder(const std::wstring& folder, std::vector<std::wstring>& modules,
                std::vector<std::wstring>& subfolders) {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0);
    // On failure both lists stay empty and there is no search handle to close.
    if (search == INVALID_HANDLE_VALUE) return false;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const bool folderEntry = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // Linked folders could lead back up the tree.
        const bool linked = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        // A folder whose name ends in the module suffix is still a folder. A linked folder matches
        // neither branch and is left out without a problem, while a linked file is taken like any
        // other.
        if (folderEntry && !linked)
            subfolders.push_back(folder + L"\\" + name);
        else if (!folderEntry && HasExportModuleSuffix(name))
            modules.push_back(folder + L"\\" + name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // The order is by character code, so "B" comes before "a". The paths share the same folder
    // prefix, which leaves the names to decide.
    std::sort(modules.begin(), modules.end());
    std::sort(subfolders.begin(), subfolders.end());
    return true;
}

std::string TooDeep(int depth) {
    return "the module is " + std::to_string(depth) +
           " folders below the plug-ins folder, deeper than the " +
           std::to_string(kDeepestPluginSubfolder) + " searched, so it is not read";
}

// Depth 0 is the plug-ins folder itself. Down to kDeepestPluginSubfolder modules are read; below
// that they are only reported as too deep; at kDeepestReportedSubfolder the subfolders are
// reported unopened and the recursion ends.
void AddFolder(const std::wstring& folder, int depth, const common::Dictionary& dictionary,
               Catalog& catalog) {
    std::vector<std::wstring> modules;
    std::vector<std::wstring> subfolders;
    if (!ListFolder(folder, modules, subfolders)) {
        catalog.problems.push_back({folder, {}, "the folder cannot be read"});
        return;
    }
    for (const std::wstring& module : modules) {
        if (depth <= kDeepestPluginSubfolder)
            AddModuleToCatalog(module, dictionary, catalog);
        else
            catalog.problems.push_back({module, {}, TooDeep(depth)});
    }
    // Equality is enough to stop, since depth starts at 0 and grows by one with each level.
    if (depth == kDeepestReportedSubfolder) {
        for (const std::wstring& subfolder : subfolders)
            catalog.problems.push_back(
                {subfolder,
                 {},
                 "the folder is too deep below the plug-ins folder to be looked at"});
        return;
    }
    // Subfolders come after the folder's own modules, so with equal command names the one nearer
    // the top of a branch stands first in the catalog.
    for (const std::wstring& subfolder : subfolders)
        AddFolder(subfolder, depth + 1, dictionary, catalog);
}

}  // namespace

Catalog BuildCatalog(const std::wstring& pluginsFolder, const common::Dictionary& dictionary) {
    Catalog catalog;
    std::wstring folder = common::FullPath(pluginsFolder);
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/'))
        folder.pop_back();
    AddFolder(folder, 0, dictionary, catalog);
    return catalog;
}

void AddModuleToCatalog(const std::wstring& modulePath, const common::Dictionary& dictionary,
                        Catalog& catalog) {
    // Made absolute here as well, since this function can also be called directly with a relative
    // path.
    const std::wstring path = common::FullPath(modulePath);
    std::vector<RegistrationResource> resources;
    std::string error;
    // A module that fails here gives one problem with no resource name; the failures below belong
    // to a single resource and name it.
    if (!ReadModuleResources(path, kRegistrationResourceType, resources, error)) {
        catalog.problems.push_back({path, {}, error});
        return;
    }
    for (const RegistrationResource& resource : resources) {
        // Skips this resource only, so the module's other commands still reach the catalog.
        if (!resource.error.empty()) {
            catalog.problems.push_back({path, resource.name, resource.error});
            continue;
        }
        const catalog::RegistrationOutcome outcome =
            catalog::ParseExportRegistration(resource.bytes.data(), resource.bytes.size());
        if (!outcome.ok) {
            catalog.problems.push_back({path, resource.name, outcome.reason});
            continue;
        }
        ExportCommand command;
        command.name = DisplayName(outcome.registration, dictionary);
        command.entryPoint = outcome.registration.entryPoint;
        command.enablingRule = outcome.registration.enablingRule;
        command.enabledModes = outcome.registration.enabledModes;
        // The path is copied, not moved, because the module's remaining resources need it too.
        catalog.entries.push_back({path, resource.name, std::move(command)});
    }
}

// A command with no enabled modes is offered for no document.
bool IsOfferedFor(const ExportCommand& command, int32_t imageMode) {
    return std::find(command.enabledModes.begin(), command.enabledModes.end(), imageMode) !=
           command.enabledModes.end();
}

// When several modules offer the same name, the first in catalog order wins; null when there is
// none.
const CatalogEntry* FindCommand(const Catalog& catalog, const std::string& name) {
    const std::vector<const CatalogEntry*> offering = FindCommands(catalog, name);
    return offering.empty() ? nullptr : offering.front();
}

// The pointers lead into catalog.entries: the catalog must outlive them, and adding another module
// may invalidate them. Names must match exactly, including case.
std::vector<const CatalogEntry*> FindCommands(const Catalog& catalog, const std::string& name) {
    std::vector<const CatalogEntry*> offering;
    for (const CatalogEntry& entry : catalog.entries)
        if (entry.command.name == name) offering.push_back(&entry);
    return offering;
}

// Gives "path: reason" for a whole folder or module, and "path, type name: reason" when one
// resource is to blame.
std::string DescribeProblem(const CatalogProblem& problem) {
    std::string text = common::Utf8(problem.modulePath);
    if (!problem.resource.empty())
        text +=
            ", " + common::Utf8(std::wstring(kRegistrationResourceType)) + " " + problem.resource;
    return text + ": " + problem.reason;
}

}  // namespace stand_in
