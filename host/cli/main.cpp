// imagewerk-host.exe: runs one command of an export module the way Imagewerk does and prints
// the host result.
//
//   imagewerk-host.exe --module PATH [--command ENTRYPOINT1] [--document SPEC|FILE] [--about]
//                      [--preferences FILE] [--dictionary FILE]
//
// Exit status: 0 success, 1 cancelled, 2 failure (of the command or of the host itself).
#include <windows.h>

#include <cstdio>
#include <string>

#include "host/cli/synthetic_document.h"
#include "host/core/host.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitCancelled = 1;
constexpr int kExitFailure = 2;

constexpr char kUsage[] =
    "usage: imagewerk-host --module PATH [--command ENTRYPOINT1] [--document SPEC|FILE]\n"
    "                      [--about] [--preferences FILE] [--dictionary FILE]\n"
    "  SPEC is MODE:WIDTHxHEIGHT[+alpha][@ASPECT], MODE one of gray gray16 indexed rgb rgb48\n"
    "  cmyk lab; FILE is a PNG, BMP, TIFF or JPEG image.\n";

struct Arguments {
    std::wstring module;
    std::string command = "ENTRYPOINT1";
    std::wstring document = L"rgb:720x480";
    std::wstring preferences;
    std::wstring dictionary;
    bool about = false;
};

std::string Narrow(const std::wstring& text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string out(size_t(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), &out[0], length, nullptr,
                            nullptr);
    return out;
}

bool ParseArguments(int argc, wchar_t** argv, Arguments& args) {
    for (int i = 1; i < argc; ++i) {
        const std::wstring name = argv[i];
        if (name == L"--about") {
            args.about = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const std::wstring value = argv[++i];
        if (name == L"--module")
            args.module = value;
        else if (name == L"--command")
            args.command = Narrow(value);
        else if (name == L"--document")
            args.document = value;
        else if (name == L"--preferences")
            args.preferences = value;
        else if (name == L"--dictionary")
            args.dictionary = value;
        else
            return false;
    }
    return !args.module.empty();
}

// The user names files relative to where they stand; the host loads only full paths.
std::wstring FullPath(const std::wstring& path) {
    if (path.empty()) return path;
    wchar_t full[MAX_PATH] = {};
    const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    return length > 0 && length < MAX_PATH ? std::wstring(full, length) : path;
}

bool LoadDocument(const std::wstring& source, stand_in::Document& doc, std::string& error) {
    const std::string text = Narrow(source);
    if (stand_in::IsSyntheticSpec(text)) return stand_in::MakeSyntheticDocument(text, doc, error);
    return stand_in::LoadDocumentFile(FullPath(source), doc, error);
}

int Run(const Arguments& args) {
    stand_in::HostOptions options;
    options.preferencesFile = FullPath(args.preferences);
    options.dictionaryFile = FullPath(args.dictionary);
    stand_in::Host host(options);
    for (const std::string& notice : host.notices()) std::printf("notice: %s\n", notice.c_str());

    std::string error;
    auto module = host.LoadModule(FullPath(args.module), error);
    if (!module) {
        std::printf("error: %s\n", error.c_str());
        return kExitFailure;
    }
    if (args.about) {
        const int16_t result = host.RunAbout(*module, args.command);
        std::printf("result %d\n", result);
        return result == 0 ? kExitSuccess : kExitFailure;
    }
    stand_in::Document document;
    if (!LoadDocument(args.document, document, error)) {
        std::printf("error: %s\n", error.c_str());
        return kExitFailure;
    }
    const stand_in::CommandOutcome outcome = host.RunCommand(*module, args.command, document);
    if (!outcome.hostError.empty()) std::printf("error: %s\n", outcome.hostError.c_str());
    std::printf("result %d\n", outcome.result);
    if (outcome.cancelled) return kExitCancelled;
    return outcome.result == 0 ? kExitSuccess : kExitFailure;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    Arguments args;
    if (!ParseArguments(argc, argv, args)) {
        std::fputs(kUsage, stderr);
        return kExitFailure;
    }
    try {
        return Run(args);
    } catch (const std::exception& failure) {
        std::printf("error: %s\n", failure.what());
        return kExitFailure;
    }
}
