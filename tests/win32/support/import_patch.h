// Points one imported function of a loaded module at a replacement for as long as the patch
// lives, by its entry in the module's import address table: the module's calls of that
// function then go to the test's own, which can make a platform call fail on purpose.
#pragma once

#include <windows.h>

namespace test_support {

class ImportPatch {
public:
    // `dll` as the module imports it (case is ignored), `function` by its name.
    ImportPatch(HMODULE module, const char* dll, const char* function, void* replacement);
    ~ImportPatch();
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;

    // False when the module does not import the function.
    bool applied() const { return entry_ != nullptr; }
    // The function the module called before.
    void* original() const { return original_; }

private:
    void** entry_ = nullptr;
    void* original_ = nullptr;
};

}  // namespace test_support
