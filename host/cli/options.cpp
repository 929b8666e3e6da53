/*
 * Turns the argument words into an Options in one pass, then fills what was left empty. The first
 * plain word becomes the verb and later ones its operands, while most options take the next word
 * as their value. Defaults and full paths are settled after the loop, so they do not depend on the
 * order of the words.
 */
#include "host/cli/options.h"

#include <windows.h>

#include "common/existing_name.h"

namespace command_line {

namespace {

std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A path too long for the buffer makes the call return MAX_PATH. The folder is then left
    // empty, no slash is found, and "." stands in for the program's folder.
    std::wstring folder(path, length < MAX_PATH ? length : 0);
    const size_t slash = folder.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : folder.substr(0, slash);
}

// Options that take a value, and where it goes.
bool TakeValue(Options& options, const std::wstring& name, const std::wstring& value) {
    if (name == L"--plugins")
        options.pluginsFolder = value;
    else if (name == L"--preferences")
        options.preferencesFile = value;
    else if (name == L"--dictionary")
        options.dictionaryFile = value;
    else if (name == L"--document")
        options.document = value;
    else if (name == L"--pixel-aspect")
        options.pixelAspect = Utf8(value);
    else if (name == L"--set")
        options.settings.push_back(Utf8(value));
    else if (name == L"--dialog")
        options.dialogScript = Utf8(value);
    else if (name == L"--dialog-picture")
        options.dialogPicture = value;
    else
        return false;
    return true;
}

}  // namespace

bool ParseOptions(int argc, wchar_t** argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::wstring word = argv[i];
        // Help wins over whatever follows it, and returns before the defaults below are filled in.
        if (word == L"--help" || word == L"-h") {
            options.verb = "help";
            return true;
        }
        // The options without a value are matched before the general "--" branch, which would take
        // the next word as theirs.
        if (word == L"--scripted") {
            options.scripted = true;
        } else if (word == L"--stay-open") {
            options.stayOpen = true;
        } else if (word.compare(0, 2, L"--") == 0) {
            if (i + 1 >= argc || argv[i + 1][0] == L'\0') {
                // An empty dialog script would leave the dialog to a person nobody asked for.
                error = "the option " + Utf8(word) + " needs a value" +
                        (word == L"--dialog"
                             ? " such as aspect=16:9,placement=pillarbox (--scripted confirms "
                               "the dialog as it is shown)"
                             : "");
                return false;
            }
            // The increment steps over the value, so the loop does not read it again as a verb or
            // an operand.
            if (!TakeValue(options, word, argv[++i])) {
                error = "there is no option " + Utf8(word);
                return false;
            }
        } else if (options.verb.empty()) {
            options.verb = Utf8(word);
        } else {
            options.operands.push_back(word);
        }
    }
    // The dialog script and its picture only make sense with someone to act them out.
    if (!options.dialogScript.empty() || !options.dialogPicture.empty()) options.scripted = true;
    const std::wstring folder = ProgramFolder();
    if (options.pluginsFolder.empty()) options.pluginsFolder = folder + L"\\Plug-ins";
    if (options.preferencesFile.empty())
        options.preferencesFile = folder + L"\\imagewerk-host-preferences.json";
    // The document is not made a full path here: it may be a card name, as its default is.
    options.pluginsFolder = common::FullPath(options.pluginsFolder);
    options.preferencesFile = common::FullPath(options.preferencesFile);
    options.dictionaryFile = common::FullPath(options.dictionaryFile);
    options.dialogPicture = common::FullPath(options.dialogPicture);
    // With no verb the editor window opens, as the editor does.
    if (options.verb.empty()) options.verb = "editor";
    return true;
}

}  // namespace command_line
