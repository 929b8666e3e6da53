// Dialogs and message boxes share one predefined window class; a window's creation may name it by
// its atom or by the "#" form that a class query returns.
#pragma once

#include <windows.h>

#include <cwchar>

namespace stand_in {

constexpr WORD kDialogClassAtom = 32770;
constexpr wchar_t kDialogClassName[] = L"#32770";

inline bool IsDialogClass(LPCWSTR className) {
    if (IS_INTRESOURCE(className))
        return LOWORD(reinterpret_cast<ULONG_PTR>(className)) == kDialogClassAtom;
    return className != nullptr && std::wcscmp(className, kDialogClassName) == 0;
}

}  // namespace stand_in
