// imagewerk-host.exe as a user runs it: a child process on a staged plug-ins folder, its
// output and its exit status (0 success, 1 cancelled, 2 failure) for the help, the command
// list, commands that succeed, are cancelled or fail for a named cause, the pixel aspect
// option, the about box and the stored settings.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/win32/support/test_support.h"

namespace {

using test_support::Narrow;
using test_support::StagedPlugins;
using test_support::TempDir;
using test_support::Widen;

constexpr DWORD kLongestRunMs = 90 * 1000;
constexpr int kSuccess = 0;
constexpr int kCancelled = 1;
constexpr int kFailure = 2;

struct HostRun {
    int exitStatus = -1;
    std::string output;
};

std::wstring Quoted(const std::wstring& word) { return L"\"" + word + L"\""; }

// Runs the program with the arguments and collects what it prints.
HostRun RunHost(const std::vector<std::wstring>& arguments) {
    HostRun run;
    std::wstring commandLine = Quoted(test_support::BinDirectory() + L"\\imagewerk-host.exe");
    for (const std::wstring& argument : arguments) commandLine += L" " + Quoted(argument);

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return run;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process);
    CloseHandle(writeEnd);
    if (started) {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
            run.output.append(buffer, got);
        if (WaitForSingleObject(process.hProcess, kLongestRunMs) == WAIT_OBJECT_0) {
            DWORD status = 0;
            GetExitCodeProcess(process.hProcess, &status);
            run.exitStatus = int(status);
        } else {
            TerminateProcess(process.hProcess, 99);
        }
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    CloseHandle(readEnd);
    return run;
}

bool Says(const HostRun& run, const std::string& text) {
    return run.output.find(text) != std::string::npos;
}

class CommandLine : public ::testing::Test {
protected:
    // The arguments of one command on the staged folder with this test's preferences file.
    std::vector<std::wstring> On(const StagedPlugins& plugins, std::vector<std::wstring> words) {
        words.insert(words.end(), {L"--plugins", plugins.folder(), L"--preferences", preferences_});
        return words;
    }

    TempDir dir_{"cli"};
    std::wstring preferences_ = dir_.File(L"preferences.json");
};

TEST_F(CommandLine, HelpNamesTheVerbsTheOptionsAndEveryResultCode) {
    const HostRun run = RunHost({L"--help"});
    EXPECT_EQ(run.exitStatus, kSuccess);
    for (const char* text : {"imagewerk-host list",
                             "imagewerk-host run",
                             "imagewerk-host about",
                             "settings show",
                             "settings reset",
                             "--plugins",
                             "--preferences",
                             "--dictionary",
                             "--document",
                             "--pixel-aspect",
                             "--scripted",
                             "--dialog",
                             "exit status: 0",
                             "      0  success",
                             "   -128  ",
                             " -30900  ",
                             " -30200  ",
                             "   -108  ",
                             "  16389  ",
                             "   1167  ",
                             "    550  ",
                             "    521  "})
        EXPECT_TRUE(Says(run, text)) << "no \"" << text << "\" in\n" << run.output;
}

TEST_F(CommandLine, ListsBothCommandsWithTheirEnablingRule) {
    StagedPlugins plugins;
    const HostRun run = RunHost(On(plugins, {L"list"}));
    EXPECT_EQ(run.exitStatus, kSuccess) << run.output;
    EXPECT_TRUE(Says(run, "\"Video Preview...\"  (ENTRYPOINT1 in VideoPreview.iwe, PIPL 16000)"))
        << run.output;
    EXPECT_TRUE(Says(run,
                     "\"Send Video Preview to Device\"  (ENTRYPOINT2 in VideoPreview.iwe, "
                     "PIPL 16001)"));
    EXPECT_TRUE(Says(run, "offered for: gray, indexed, RGB, 16-bit gray, 48-bit RGB"));
    EXPECT_TRUE(Says(run,
                     "rule: in (IMGWK_ImageMode, GrayScaleMode,IndexedMode, RGBMode, "
                     "Gray16Mode, RGB48Mode)"));
}

TEST_F(CommandLine, CommandsAreNamedAndRunInTheDictionarysLanguage) {
    StagedPlugins plugins;
    const std::wstring dictionary = dir_.File(L"deutsch.txt");
    ASSERT_TRUE(test_support::WriteTextFile(
        dictionary,
        "$$$/VelmoPlugin/PIPLInfo/PluginName/VideoPreview=Videovorschau...\n"
        "$$$/Velmo/Plugin/VideoPreview/NoDevice=Kein Ger\xC3\xA4t angeschlossen\n"));
    const HostRun listed = RunHost(On(plugins, {L"list", L"--dictionary", dictionary}));
    EXPECT_EQ(listed.exitStatus, kSuccess) << listed.output;
    EXPECT_TRUE(Says(listed, "\"Videovorschau...\"  (ENTRYPOINT1")) << listed.output;

    StagedPlugins noDevice({test_support::kRegularDevice, "[device]\nattached = no\n"});
    const HostRun run = RunHost(On(noDevice, {L"run", L"Send Video Preview to Device",
                                              L"--dictionary", dictionary, L"--scripted"}));
    EXPECT_EQ(run.exitStatus, kFailure) << run.output;
    EXPECT_TRUE(Says(run, "message box \"Video Preview\": Kein Ger\xC3\xA4t angeschlossen"))
        << run.output;

    const std::wstring bad = dir_.File(L"bad.txt");
    ASSERT_TRUE(test_support::WriteTextFile(bad, "kein Schl\xC3\xBCssel\n"));
    const HostRun refused = RunHost(On(plugins, {L"list", L"--dictionary", bad}));
    EXPECT_EQ(refused.exitStatus, kSuccess) << refused.output;
    EXPECT_TRUE(Says(refused,
                     "notice: the dictionary file has a bad line 1; names stay in "
                     "English"))
        << refused.output;
    EXPECT_TRUE(Says(refused, "\"Video Preview...\""));
}

TEST_F(CommandLine, AFolderWithoutModulesFails) {
    const HostRun run = RunHost({L"list", L"--plugins", dir_.path()});
    EXPECT_EQ(run.exitStatus, kFailure);
    EXPECT_TRUE(Says(run, "there are no export commands in")) << run.output;
}

struct RunCase {
    const char* label;
    std::string variant;
    std::string deviceIni;
    std::vector<std::wstring> words;
    int exitStatus;
    std::vector<std::string> said;  // parts of the output
};

TEST_F(CommandLine, RunReportsSuccessCancelAndEachFailureWithItsCause) {
    const std::wstring missing = dir_.File(L"missing.png");
    const std::wstring damaged = dir_.File(L"damaged.png");
    ASSERT_TRUE(test_support::WriteTextFile(damaged, "not a picture"));
    const RunCase cases[] = {
        {"sent",
         "",
         "",
         {L"run", L"Send Video Preview to Device", L"--scripted"},
         kSuccess,
         {"result 0: success", "source (0,0)-(720,480) 720 x 480", "| result 0"}},
        {"pixel aspect option",
         "",
         "",
         {L"run", L"Send Video Preview to Device", L"--scripted", L"--document",
          L"card:hd-1920x1080-rgb", L"--pixel-aspect", L"1.2"},
         kSuccess,
         {"pixel aspect 1.2000", "result 0"}},
        {"dialog set and confirmed",
         "",
         "",
         {L"run", L"Video Preview...", L"--document", L"card:hd-1920x1080-rgb", L"--dialog",
          L"aspect=16:9,placement=pillarbox,size=fit"},
         kSuccess,
         {"aspect ratio Widescreen (16:9), placement Pillarbox, image size Scale to Fit Within "
          "Frame",
          "destination (0,0)-(716,480) 716 x 480", "placement Pillarbox (pillarbox)"}},
        {"dialog cancelled",
         "",
         "",
         {L"run", L"Video Preview...", L"--dialog", L"cancel"},
         kCancelled,
         {"result -128", "cancelled: the dialog was cancelled"}},
        {"no device attached",
         "",
         "[device]\nattached = no\n",
         {L"run", L"Send Video Preview to Device", L"--scripted"},
         kFailure,
         {"message box \"Video Preview\": No Device Connected", "result 521",
          "no device is attached"}},
        {"no device library",
         test_support::kNoDevice,
         "",
         {L"run", L"Send Video Preview to Device", L"--scripted"},
         kFailure,
         {"result 16389", "FireWire.dll"}},
        {"missing document",
         "",
         "",
         {L"run", L"Send Video Preview to Device", L"--scripted", L"--document", missing},
         kFailure,
         {"error: the document", "missing.png cannot be opened"}},
        {"damaged document",
         "",
         "",
         {L"run", L"Send Video Preview to Device", L"--scripted", L"--document", damaged},
         kFailure,
         {"damaged.png cannot be opened"}},
        {"mode not offered",
         "",
         "",
         {L"run", L"Send Video Preview to Device", L"--document", L"cmyk:64x64"},
         kFailure,
         {"is not offered for CMYK documents"}},
        {"unknown command",
         "",
         "",
         {L"run", L"Video Preview"},
         kFailure,
         {"there is no export command \"Video Preview\""}},
        {"bad pixel aspect",
         "",
         "",
         {L"run", L"Send Video Preview to Device", L"--pixel-aspect", L"wide"},
         kFailure,
         {"the pixel aspect ratio \"wide\" is not"}},
        {"bad dialog script",
         "",
         "",
         {L"run", L"Video Preview...", L"--dialog", L"size=huge"},
         kFailure,
         {"\"size=huge\" is not one of those --help lists"}},
        {"unknown option",
         "",
         "",
         {L"run", L"Video Preview...", L"--colour", L"red"},
         kFailure,
         {"there is no option --colour"}},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.label);
        StagedPlugins plugins({c.variant, c.deviceIni});
        DeleteFileW(preferences_.c_str());
        const HostRun run = RunHost(On(plugins, c.words));
        EXPECT_EQ(run.exitStatus, c.exitStatus) << run.output;
        for (const std::string& text : c.said)
            EXPECT_TRUE(Says(run, text)) << "no \"" << text << "\" in\n" << run.output;
    }
}

TEST_F(CommandLine, AboutBoxIsShownWithItsText) {
    StagedPlugins plugins;
    const HostRun run = RunHost(On(plugins, {L"about", L"Video Preview...", L"--scripted"}));
    EXPECT_EQ(run.exitStatus, kSuccess) << run.output;
    EXPECT_TRUE(Says(run,
                     "message box \"About Video Preview\": Video Preview Plug-In for Velmo "
                     "Imagewerk"))
        << run.output;
}

TEST_F(CommandLine, StoredSettingsAreSetShownUsedAndReset) {
    StagedPlugins plugins;
    const HostRun set = RunHost(
        On(plugins, {L"settings", L"set", L"placement=letterbox", L"size=fit", L"par=off"}));
    EXPECT_EQ(set.exitStatus, kSuccess) << set.output;
    const HostRun shown = RunHost(On(plugins, {L"settings", L"show"}));
    EXPECT_TRUE(Says(shown,
                     "aspect 4:3, placement Letterbox (letterbox), size Scale to Fit "
                     "Within Frame (fit), apply pixel aspect off"))
        << shown.output;
    EXPECT_TRUE(Says(shown,
                     "stored \"Imagewerk FireWire Export Plugin\": frty 0, scop 1, asrt 2, "
                     "devt false, dpar false"));

    const HostRun used = RunHost(On(plugins, {L"run", L"Video Preview...", L"--scripted"}));
    EXPECT_EQ(used.exitStatus, kSuccess) << used.output;
    EXPECT_TRUE(Says(used,
                     "placement Letterbox, image size Scale to Fit Within Frame, apply "
                     "pixel aspect off"))
        << used.output;

    const HostRun refused = RunHost(On(plugins, {L"settings", L"set", L"aspect=16:9"}));
    EXPECT_EQ(refused.exitStatus, kFailure);
    EXPECT_TRUE(Says(refused, "placement 2 is not offered at aspect 16:9")) << refused.output;

    EXPECT_EQ(RunHost(On(plugins, {L"settings", L"reset"})).exitStatus, kSuccess);
    const HostRun reset = RunHost(On(plugins, {L"settings", L"show"}));
    EXPECT_TRUE(Says(reset, "nothing stored; the defaults apply")) << reset.output;
}

}  // namespace
