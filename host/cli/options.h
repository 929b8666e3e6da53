// The command line of imagewerk-host: a verb, its operands, and options (see help_text.h).
#pragma once

#include <string>
#include <vector>

#include "common/utf8_text.h"

namespace command_line {

struct Options {
    std::string verb;                    // list, run, about, settings, cards, codes, help
    std::vector<std::wstring> operands;  // the command's name; settings' action and values
    std::wstring pluginsFolder;          // default: Plug-ins beside the program
    std::wstring preferencesFile;        // default: imagewerk-host-preferences.json beside it
    std::wstring dictionaryFile;         // default: none, texts in English
    std::wstring document = L"card:ntsc-720x480-rgb";
    std::string pixelAspect;            // empty: the document's own
    std::vector<std::string> settings;  // --set assignments, applied before the command
    bool stayOpen = false;              // serve the device's monitor window until it is closed
    bool scripted = false;              // answer dialogs and message boxes (scripted_user.h)
    std::string dialogScript;
    std::wstring dialogPicture;
};

// The full path of a path the user gave, relative to where they stand; unchanged when the
// system cannot make one.
std::wstring FullPath(const std::wstring& path);

// False and a reason for an unknown option or a missing value.
bool ParseOptions(int argc, wchar_t** argv, Options& options, std::string& error);

using common::Utf8;

}  // namespace command_line
