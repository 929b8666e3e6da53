// An export module the host has loaded: its library, found by full path, and its entry points.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "interface/host_interface.h"

namespace stand_in {

class LoadedModule {
public:
    // Takes ownership of a loaded library; FreeLibrary when the last owner lets go.
    LoadedModule(HMODULE library, std::wstring path);
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    HMODULE instance() const { return library_; }
    const std::wstring& path() const { return path_; }
    // Null when the module exports no such entry point.
    host_api::EntryPoint Find(const std::string& entryPoint) const;

private:
    HMODULE library_;
    std::wstring path_;
};

// Loads a module from a full path. Relative paths are refused, so the search order never
// decides which file runs; so are paths that do not fit the platform's limit.
std::shared_ptr<LoadedModule> LoadModuleFile(const std::wstring& path, std::string& error);

// Why the system could not load or map a module file, as a sentence: a file that is no
// Windows module, or a damaged one, is called so; any other failure has the system's text.
std::string DescribeModuleFileError(uint32_t code);

// The data word of each (module file, entry point), kept for the life of the process as a
// host keeps it from command to command.
intptr_t* DataWordFor(const std::wstring& modulePath, const std::string& entryPoint);
// The data words that hold a value, for the accounting of state blocks.
std::vector<intptr_t> HeldDataWords();

}  // namespace stand_in
