// The host's catalog of export commands. Export modules are the files whose names end in
// ".iwe" (any case) in the plug-ins folder and its subfolders; each registration resource
// ("PIPL") of a module registers one command. Modules are read as data, so none of their code
// runs until a command is chosen. Whatever cannot be registered is reported with the module,
// the resource and the reason, and skipped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/dictionary.h"
#include "host/core/host.h"

namespace stand_in {

constexpr wchar_t kExportModuleSuffix[] = L".iwe";
constexpr wchar_t kRegistrationResourceType[] = L"PIPL";
// Subfolders deeper than this below the plug-ins folder are not searched; each module below
// them, down to kDeepestReportedSubfolder, is reported as skipped.
constexpr int kDeepestPluginSubfolder = 8;
constexpr int kDeepestReportedSubfolder = 64;

struct CatalogEntry {
    std::wstring modulePath;  // full path of the module file
    std::string resource;     // the registration resource's id ("16000") or name
    ExportCommand command;
};

struct CatalogProblem {
    std::wstring modulePath;
    std::string resource;  // empty when the module as a whole could not be read
    std::string reason;
};

struct Catalog {
    std::vector<CatalogEntry> entries;  // in folder order, then resource order
    std::vector<CatalogProblem> problems;
};

// Searches the folder for export modules and registers their commands. Names come from the
// localisable name resolved in the dictionary (else its default text), else the plain name.
Catalog BuildCatalog(const std::wstring& pluginsFolder, const common::Dictionary& dictionary);

// Registers the commands of one module file into the catalog.
void AddModuleToCatalog(const std::wstring& modulePath, const common::Dictionary& dictionary,
                        Catalog& catalog);

// Whether the command is offered for a document of this image mode.
bool IsOfferedFor(const ExportCommand& command, int32_t imageMode);

// The first command of that name, or null.
const CatalogEntry* FindCommand(const Catalog& catalog, const std::string& name);

// Every command of that name, in catalog order: the modules of the plug-ins folder before those
// of its subfolders, each folder's by name.
std::vector<const CatalogEntry*> FindCommands(const Catalog& catalog, const std::string& name);

// "C:\...\Bad.iwe, PIPL 16000: the kind 'KFLT' is not an export module", in UTF-8.
std::string DescribeProblem(const CatalogProblem& problem);

}  // namespace stand_in
