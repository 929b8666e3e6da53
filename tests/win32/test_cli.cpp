// imagewerk-host.exe as a user runs it: a child process on a staged plug-ins folder, its
// output and its exit status (0 success, 1 cancelled, 2 failure) for the help, the command
// list, commands that succeed, are cancelled or fail for a named cause, the pixel aspect
// option, the about box and the stored settings.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "firewire/library/device_status.h"
#include "firewire/outputs/bmp_image.h"
#include "host/registry/preferences_file.h"
#include "host/registry/preferences_format.h"
#include "interface/device_library.h"
#include "interface/pixel_rect.h"
#include "tests/win32/support/host_process.h"
#include "tests/win32/support/image_files.h"
#include "tests/win32/support/test_support.h"

namespace {

using test_support::Exists;
using test_support::HostCommandLine;
using test_support::Narrow;
using test_support::StagedPlugins;
using test_support::TempDir;
using test_support::Widen;

// Starts imagewerk-host.exe as a child process and judges it by its exit status, its output and
// the files it leaves. On adds a staged plug-ins folder and the test's preferences file to a
// command, RunHost runs it and gathers the output, and Says looks for a text in that. The staged
// device's settings text decides how the device library behaves. Settings last from one run to the
// next in the preferences file, so the order of runs inside a test matters. The later tests start
// many hosts at once on shared files, kill one while it writes, and read the device's log.
constexpr DWORD kLongestRunMs = 90 * 1000;
constexpr int kSuccess = 0;
constexpr int kCancelled = 1;
constexpr int kFailure = 2;

struct HostRun {
    // Stays -1 when the pipe or the process cannot be made or the process does not end in time,
    // which matches none of the three statuses a test can expect.
    int exitStatus = -1;
    std::string output;
};

// Runs the program with the arguments and collects what it prints.
HostRun RunHost(const std::vector<std::wstring>& arguments) {
    test_support::HostProcess host(arguments);
    HostRun run;
    run.exitStatus = host.WaitForExit(kLongestRunMs / 1000);
    run.output = host.output();
    return run;
}

bool Says(const HostRun& run, const std::string& text) {
    return run.output.find(text) != std::string::npos;
}

// The text for a file that cannot be read makes a comparison of before and after also notice a
// file that has appeared or gone.
std::string Contents(const std::wstring& path) {
    std::string bytes;
    return test_support::ReadTextFile(path, bytes) ? bytes : "(no file)";
}

class CommandLine : public ::testing::Test {
protected:
    // The arguments of one command on the staged folder with this test's preferences file.
    std::vector<std::wstring> On(const StagedPlugins& plugins, std::vector<std::wstring> words) {
        // The options go after the test's own words, so the verb stays first.
        words.insert(words.end(), {L"--plugins", plugins.folder(), L"--preferences", preferences_});
        return words;
    }

    // Must be declared before preferences_, whose initialiser uses it; members are initialised in
    // the order of their declaration. The preferences file itself does not exist when a test
    // starts.
    TempDir dir_{"cli"};
    std::wstring preferences_ = dir_.File(L"preferences.json");
};

TEST_F(CommandLine, HelpNamesTheVerbsTheOptionsAndEveryResultCode) {
    const HostRun run = RunHost({L"--help"});
    EXPECT_EQ(run.exitStatus, kSuccess);
    // The result codes are searched for with their column spacing, so that a 0 or 550 inside
    // another number or a sentence does not count.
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
    const std::string module = Narrow(plugins.modulePath());
    EXPECT_TRUE(Says(run, "\"Video Preview...\"  (ENTRYPOINT1 in " + module + ", PIPL 16000)"))
        << run.output;
    EXPECT_TRUE(
        Says(run, "\"Send Video Preview to Device\"  (ENTRYPOINT2 in " + module + ", PIPL 16001)"));
    EXPECT_TRUE(Says(run, "offered for: gray, indexed, RGB, 16-bit gray, 48-bit RGB"));
    EXPECT_TRUE(Says(run,
                     "rule: in (IMGWK_ImageMode, GrayScaleMode,IndexedMode, RGBMode, "
                     "Gray16Mode, RGB48Mode)"));
}

// Two copies of the module: each command is listed once, with every module that offers it,
// and run says which it used.
TEST_F(CommandLine, ACommandOfTwoModulesIsListedOnceAndRunSaysWhichItUses) {
    StagedPlugins plugins;
    const std::wstring copy = plugins.folder() + L"\\Old\\VideoPreview.iwe";
    ASSERT_TRUE(CreateDirectoryW((plugins.folder() + L"\\Old").c_str(), nullptr));
    ASSERT_TRUE(CopyFileW(plugins.modulePath().c_str(), copy.c_str(), FALSE));
    const HostRun list = RunHost(On(plugins, {L"list"}));
    EXPECT_EQ(list.exitStatus, kSuccess) << list.output;
    for (const char* name : {"\"Video Preview...\"  (", "\"Send Video Preview to Device\"  ("}) {
        const size_t first = list.output.find(name);
        EXPECT_NE(first, std::string::npos) << list.output;
        EXPECT_EQ(list.output.find(name, first + 1), std::string::npos) << list.output;
    }
    EXPECT_TRUE(Says(list, "    also offered by: " + Narrow(copy) +
                               ", PIPL 16001 (run uses the first module above)"))
        << list.output;

    const HostRun run =
        RunHost(On(plugins, {L"run", L"Send Video Preview to Device", L"--scripted"}));
    EXPECT_EQ(run.exitStatus, kSuccess) << run.output;
    EXPECT_TRUE(Says(run,
                     "notice: \"Send Video Preview to Device\" is offered by 2 modules; "
                     "this run uses the first, " +
                         Narrow(plugins.modulePath())))
        << run.output;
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

    // With no device attached the command ends in a message box, and the German text in it shows
    // that the dictionary reaches the messages of a running command and not only the names in the
    // list. C3 A4 is the UTF-8 form of the umlaut and has to come through the output unchanged.
    StagedPlugins noDevice({test_support::kRegularDevice, "[device]\nattached = no\n"});
    const HostRun run = RunHost(On(noDevice, {L"run", L"Send Video Preview to Device",
                                              L"--dictionary", dictionary, L"--scripted"}));
    EXPECT_EQ(run.exitStatus, kFailure) << run.output;
    EXPECT_TRUE(Says(run, "message box \"Video Preview\": Kein Ger\xC3\xA4t angeschlossen"))
        << run.output;

    const std::wstring bad = dir_.File(L"bad.txt");
    ASSERT_TRUE(test_support::WriteTextFile(bad, "kein Schl\xC3\xBCssel\n"));
    const HostRun refused = RunHost(On(plugins, {L"list", L"--dictionary", bad}));
    // A bad dictionary does not stop the command: the host prints a notice, goes on with the
    // English names and ends with success.
    EXPECT_EQ(refused.exitStatus, kSuccess) << refused.output;
    EXPECT_TRUE(Says(refused,
                     "notice: the dictionary file has a bad line 1; names stay in "
                     "English"))
        << refused.output;
    EXPECT_TRUE(Says(refused, "\"Video Preview...\""));
}

TEST_F(CommandLine, AFolderWithoutModulesFails) {
    // dir_ holds no module, and the host treats an empty list of commands as a failure.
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
    // Each part must occur somewhere in the output; their order is not checked.
    std::vector<std::string> said;  // parts of the output
};

TEST_F(CommandLine, RunReportsSuccessCancelAndEachFailureWithItsCause) {
    const std::wstring missing = dir_.File(L"missing.png");
    const std::wstring damaged = dir_.File(L"damaged.png");
    ASSERT_TRUE(test_support::WriteTextFile(damaged, "not a picture"));
    const std::wstring cmyk = dir_.File(L"cmyk.jpg");
    const std::wstring pages = dir_.File(L"pages.tif");
    // The byte counts follow from the size: 2 x 2 pixels at 4 bytes are 16, and the gray page at 1
    // byte needs 4.
    const test_support::ImagePage cmykPage{&GUID_WICPixelFormat32bppCMYK, 2, 2, 4,
                                           std::vector<uint8_t>(16, 100)};
    const test_support::ImagePage grayPage{&GUID_WICPixelFormat8bppGray, 2, 2, 1,
                                           std::vector<uint8_t>(4, 100)};
    std::string error;
    ASSERT_TRUE(test_support::WriteImageFile(cmyk, GUID_ContainerFormatJpeg, {cmykPage}, error))
        << error;
    // The same page twice gives the file two pages, for the row that expects the first one to be
    // opened with a notice.
    ASSERT_TRUE(
        test_support::WriteImageFile(pages, GUID_ContainerFormatTiff, {grayPage, grayPage}, error))
        << error;
    // Only the cancelled dialog ends with status 1. Every other stop ends with 2, whether the
    // command returned a code, such as 521, or the host refused the document, the mode or an
    // option. The unknown command differs from a real one only by its three dots. The document of
    // 32767 x 32767 would have 1,073,676,289 pixels and is refused by its size.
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
        {"CMYK file not offered",
         "",
         "",
         {L"run", L"Send Video Preview to Device", L"--document", cmyk},
         kFailure,
         {"is not offered for CMYK documents, only for gray, indexed, RGB"}},
        {"first of several pages",
         "",
         "",
         {L"run", L"Send Video Preview to Device", L"--scripted", L"--document", pages},
         kSuccess,
         {"notice: page 1 of 2 was opened", "result 0"}},
        {"document too large to make",
         "",
         "",
         {L"run", L"Send Video Preview to Device", L"--document", L"rgb:32767x32767"},
         kFailure,
         {"error: the document rgb:32767x32767 cannot be made: it is 32767 x 32767 pixels; the "
          "host opens documents of at most"}},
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
        // Every row gets a newly staged folder and no preferences file. Without that, a row could
        // start from settings an earlier one stored, such as the 16:9 and pillarbox confirmed in
        // the dialog.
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
    EXPECT_TRUE(Says(run, "result 0: success: the about box was shown")) << run.output;
    // The about box also ends with result 0, so the host must tell the two kinds of command apart
    // and not claim that a frame went out.
    EXPECT_FALSE(Says(run, "frame was sent")) << run.output;
}

TEST_F(CommandLine, StoredSettingsAreSetShownUsedAndReset) {
    StagedPlugins plugins;
    // The runs of this test build on each other through one preferences file: set, show, use, a
    // refused change, reset, show. None can be moved without changing what the next one finds.
    const HostRun set = RunHost(
        On(plugins, {L"settings", L"set", L"placement=letterbox", L"size=fit", L"par=off"}));
    EXPECT_EQ(set.exitStatus, kSuccess) << set.output;
    const HostRun shown = RunHost(On(plugins, {L"settings", L"show"}));
    EXPECT_TRUE(Says(shown,
                     "aspect 4:3, placement Letterbox (letterbox), size Scale to Fit "
                     "Within Frame (fit), apply pixel aspect off"))
        << shown.output;
    // Checks the raw stored values beside their readable names, so that a change in the numbers
    // kept in the file is noticed even when the names still print alike.
    EXPECT_TRUE(Says(shown,
                     "stored \"Imagewerk FireWire Export Plugin\": frty 0, scop 1, asrt 2, "
                     "devt false, dpar false"));

    // No settings are given on this command line, so the ones it reports can only be those stored
    // by the first run.
    const HostRun used = RunHost(On(plugins, {L"run", L"Video Preview...", L"--scripted"}));
    EXPECT_EQ(used.exitStatus, kSuccess) << used.output;
    EXPECT_TRUE(Says(used,
                     "placement Letterbox, image size Scale to Fit Within Frame, apply "
                     "pixel aspect off"))
        << used.output;

    // The new aspect would leave the stored letterbox without meaning, since 16:9 offers only
    // center and pillarbox. The host refuses and asks for a placement with it; it does not pick
    // one itself.
    const HostRun refused = RunHost(On(plugins, {L"settings", L"set", L"aspect=16:9"}));
    EXPECT_EQ(refused.exitStatus, kFailure);
    EXPECT_TRUE(Says(refused,
                     "the stored placement Letterbox (letterbox) is not offered at aspect 16:9; "
                     "set a placement with it (the placements there are center and pillarbox)"))
        << refused.output;

    // After the reset the host must say that nothing is stored, which is more than showing
    // settings that happen to equal the defaults.
    EXPECT_EQ(RunHost(On(plugins, {L"settings", L"reset"})).exitStatus, kSuccess);
    const HostRun reset = RunHost(On(plugins, {L"settings", L"show"}));
    EXPECT_TRUE(Says(reset, "nothing stored; the defaults apply")) << reset.output;
}

// ---- Hosts sharing one device library ---------------------------------------------------------

// An NTSC device writing BMP frames, with a settings file full of keys it does not know: each
// host logs a burst of lines about them at its start.
constexpr int kUnknownKeys = 30;

std::string DeviceWithFramesAndUnknownKeys() {
    std::string ini = "[device]\nstandard = NTSC\n[output]\nmonitor = no\nframes_folder = Frames\n";
    // Adds colour0 to colour29 behind frames_folder and so inside the [output] section; each makes
    // one line in the log.
    for (int i = 0; i < kUnknownKeys; ++i) ini += "colour" + std::to_string(i) + " = red\n";
    return ini;
}

// The log's lines, each split into the process id and the text after it; a line that does
// not start with "[pid] " keeps the id 0.
std::vector<std::pair<DWORD, std::string>> DeviceLogLines(const StagedPlugins& plugins) {
    std::string text;
    // The result is not checked: a log that cannot be read gives no lines, and the caller's count
    // of hosts then fails.
    test_support::ReadTextFile(plugins.folder() + L"\\FireWire.log", text);
    std::vector<std::pair<DWORD, std::string>> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        // A last line without a line end reaches to the end of the text; start then passes the
        // size and the loop stops.
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        const size_t close = line.find("] ");
        DWORD pid = 0;
        // "[1234] library: ..." gives the id 1234 and the text from "library" on. The search for
        // "] " skips the bracket itself, so the substring between them is the number alone, and
        // stoul needs digits there.
        if (line.size() > 1 && line[0] == '[' && close != std::string::npos)
            pid = DWORD(std::stoul(line.substr(1, close - 1)));
        // A line without an id keeps its whole text, so that the failure message can show what was
        // torn.
        lines.push_back({pid, pid == 0 ? line : line.substr(close + 2)});
        start = end + 2;
    }
    return lines;
}

// What a line is about: "FWG_ShowImage", "settings", "library".
std::string LineKind(const std::string& text) { return text.substr(0, text.find_first_of("(:")); }

// Runs the command lines at once, one thread each.
std::vector<HostRun> RunHostsAtOnce(const std::vector<std::vector<std::wstring>>& commands) {
    // Has its full size before the first thread starts and is not resized afterwards. Each thread
    // writes only to its own element, so no lock is needed, and the results stand in the order of
    // the commands whatever order the hosts end in.
    std::vector<HostRun> runs(commands.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < commands.size(); ++i)
        threads.emplace_back([&, i] { runs[i] = RunHost(commands[i]); });
    // All threads are joined before the return because they refer to `runs` and `commands`, which
    // must outlive them.
    for (std::thread& thread : threads) thread.join();
    return runs;
}

// Sends a frame from each of `hosts` command lines started at once on the same folder.
std::vector<HostRun> SendFromHostsAtOnce(int hosts, const StagedPlugins& plugins,
                                         const TempDir& dir) {
    // Each host gets a preferences file of its own, so the plug-ins folder with the log and the
    // frames is all they share, and a failure points there.
    std::vector<std::vector<std::wstring>> commands;
    for (int i = 0; i < hosts; ++i)
        commands.push_back({L"run", L"Send Video Preview to Device", L"--scripted", L"--plugins",
                            plugins.folder(), L"--preferences",
                            dir.File(L"host" + std::to_wstring(i) + L".json")});
    return RunHostsAtOnce(commands);
}

// A few rounds, as lines are only lost when writers meet.
TEST_F(CommandLine, SixteenHostsAtOnceKeepEveryLogLineAndFrame) {
    constexpr int kRounds = 2;
    constexpr int kHosts = 16;
    // The whole log of one host, line by line: 2 lines of the library, 30 for the unknown keys and
    // 1 more about settings, then 6 calls, which makes 39. Sixteen hosts must therefore leave 624
    // lines in a round.
    std::vector<std::string> oneHost = {"library", "library"};
    oneHost.insert(oneHost.end(), kUnknownKeys + 1, "settings");
    oneHost.insert(oneHost.end(), {"FWG_IsGraphActive", "FWG_Initialize", "FWG_ChangeState",
                                   "FWG_ChangeState", "FWG_ShowImage", "FWG_ChangeState"});
    // The size of a complete frame file: the header and one full line of bytes for each NTSC line.
    // A frame cut short is smaller.
    constexpr size_t kBmpBytes =
        fwsim::kBmpHeaderBytes + size_t(device_api::kNtscLines) * device_api::kFrameLineBytes;
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // A new folder for each round, so that the log starts empty and the frame numbers start at
        // 1 again.
        StagedPlugins plugins({test_support::kRegularDevice, DeviceWithFramesAndUnknownKeys()});
        for (const HostRun& run : SendFromHostsAtOnce(kHosts, plugins, dir_))
            EXPECT_EQ(run.exitStatus, kSuccess) << run.output;

        // Each host's lines arrive whole and in its order, none lost, however they interleave.
        std::map<DWORD, std::vector<std::string>> kinds;
        // Lines of different hosts may alternate in the file, so they are sorted by process first;
        // the order is then compared within each process only.
        for (const auto& [pid, text] : DeviceLogLines(plugins)) {
            // The id 0 is what DeviceLogLines gives a line that does not start with "[pid] ", as
            // happens when one writer's text lands inside another's.
            EXPECT_NE(pid, 0u) << "a torn line: " << text;
            kinds[pid].push_back(LineKind(text));
        }
        // Fails when a host left no line at all, and also when torn lines add the id 0 as a
        // seventeenth.
        EXPECT_EQ(kinds.size(), size_t(kHosts));
        for (const auto& [pid, lines] : kinds) EXPECT_EQ(lines, oneHost) << "process " << pid;

        // Every host's frame is there, whole, under a number of its own.
        for (int number = 1; number <= kHosts; ++number) {
            // The longest name used, such as \Frames\frame-000016.bmp, has 24 characters and a
            // zero, so 32 are enough. Sixteen frames must fill the numbers 1 to 16 without a gap;
            // two hosts taking the same number would leave one of the files absent.
            wchar_t name[32];
            swprintf(name, 32, L"\\Frames\\frame-%06d.bmp", number);
            std::string bmp;
            EXPECT_TRUE(test_support::ReadTextFile(plugins.folder() + name, bmp)) << Narrow(name);
            EXPECT_EQ(bmp.size(), kBmpBytes) << Narrow(name);
        }
    }
}

// Sixteen hosts on one preferences file and one frames folder, with the settings changed from
// the command line while they run: every host ends well, every frame is kept, the file stays
// whole with another module's descriptor in it, and the change made meanwhile is not reverted
// by the hosts that had read the file before it.
TEST_F(CommandLine, SixteenHostsOnOnePreferencesFileLoseNothing) {
    constexpr int kHosts = 16;
    StagedPlugins plugins(
        {test_support::kRegularDevice, "[output]\nmonitor = no\nframes_folder = Frames\n"});
    // Stands for settings that belong to somebody else. Every host that stores its own settings
    // rewrites the file around this entry and has to carry it along.
    const stand_in::preferences::Entry otherModule{
        "another module", {{FourCharCode("abcd"), stand_in::preferences::ItemKind::kInteger, 5}}};
    ASSERT_TRUE(test_support::WriteTextFile(
        preferences_, stand_in::preferences::WritePreferences({otherModule})));
    // Stored before the crowd starts. The final check wants this placement together with the size
    // and pixel aspect set meanwhile, so it fails if either change overwrites the other.
    ASSERT_EQ(RunHost(On(plugins, {L"settings", L"set", L"placement=letterbox"})).exitStatus,
              kSuccess);

    std::vector<std::vector<std::wstring>> commands;
    for (int i = 0; i < kHosts; ++i)
        commands.push_back(On(plugins, {L"run", L"Send Video Preview to Device", L"--scripted"}));
    // Placed in the middle, with eight hosts started before it and eight after, so that some are
    // likely to have read the file before the change and to store after it. The threads may still
    // run in another order, and the outcome must be the same.
    commands.insert(commands.begin() + kHosts / 2,
                    On(plugins, {L"settings", L"set", L"size=fit", L"par=off"}));
    for (const HostRun& run : RunHostsAtOnce(commands)) {
        EXPECT_EQ(run.exitStatus, kSuccess) << run.output;
        EXPECT_FALSE(Says(run, "notice:")) << run.output;
    }

    const HostRun shown = RunHost(On(plugins, {L"settings", L"show"}));
    EXPECT_TRUE(Says(shown,
                     "aspect 4:3, placement Letterbox (letterbox), size Scale to Fit Within Frame "
                     "(fit), apply pixel aspect off"))
        << shown.output;
    EXPECT_TRUE(Says(shown, "stored \"another module\": abcd 5")) << shown.output;
    // Nothing may stay beside the preferences file: neither the new file written before the old
    // one is replaced, nor a lock, nor a copy set aside as damaged.
    for (const wchar_t* left : {L".damaged-1", L".new", L".lock"})
        EXPECT_FALSE(Exists(preferences_ + left)) << Narrow(left);
    // Every host ran with the same folder, so the sixteen frames must again have the numbers 1 to
    // 16.
    for (int number = 1; number <= kHosts; ++number) {
        wchar_t name[32];
        swprintf(name, 32, L"\\Frames\\frame-%06d.bmp", number);
        EXPECT_TRUE(Exists(plugins.folder() + name)) << Narrow(name);
    }
}

struct RefusedCase {
    const char* label;
    std::vector<std::wstring> words;
    std::string said;
};

TEST_F(CommandLine, ARefusedCommandLineChangesNothingAndWaitsForNobody) {
    StagedPlugins plugins;
    // Several rows put a sound --set before the bad option: a host that stored each option as it
    // read it would change the file before it came to the error. A placement is judged against the
    // aspect it will be used with, which is the one given in the same command or else the stored
    // 4:3. That is why pillarbox is refused by itself and letterbox is refused beside 16:9, and a
    // bare placement number follows the same rule.
    const RefusedCase cases[] = {
        {"a bad dialog script after --set",
         {L"run", L"Video Preview...", L"--set", L"size=fit", L"--dialog", L"bogus"},
         "the dialog script's \"bogus\" is not one of those --help lists"},
        {"a bad pixel aspect after --set",
         {L"run", L"Send Video Preview to Device", L"--set", L"size=fit", L"--pixel-aspect",
          L"wide"},
         "the pixel aspect ratio \"wide\" is not"},
        {"a 4:3 placement set with 16:9",
         {L"settings", L"set", L"aspect=16:9", L"placement=crop"},
         "the placement \"crop\" is not offered at aspect 16:9; the placements there are center "
         "and pillarbox"},
        {"a 16:9 placement at the stored 4:3",
         {L"settings", L"set", L"placement=pillarbox"},
         "the placement \"pillarbox\" is not offered at aspect 4:3; the placements there are "
         "center, crop, letterbox and crop-14:9"},
        {"a 4:3 placement number with 16:9",
         {L"run", L"Send Video Preview to Device", L"--set", L"aspect=16:9", L"--set",
          L"placement=3"},
         "the placement \"3\" is not offered at aspect 16:9"},
        {"a 4:3 placement in a 16:9 dialog script",
         {L"run", L"Video Preview...", L"--dialog", L"aspect=16:9,placement=letterbox"},
         "in the dialog script, the placement \"letterbox\" is not offered at aspect 16:9"},
        {"a 16:9 placement in the script of a dialog that opens at 4:3",
         {L"run", L"Video Preview...", L"--set", L"size=fit", L"--dialog", L"placement=pillarbox"},
         "in the dialog script, the placement \"pillarbox\" is not offered at aspect 4:3"},
        {"an empty dialog script",
         {L"run", L"Video Preview...", L"--set", L"size=fit", L"--dialog", L""},
         "the option --dialog needs a value such as aspect=16:9,placement=pillarbox"},
        {"an empty dialog picture",
         {L"run", L"Video Preview...", L"--dialog-picture", L""},
         "the option --dialog-picture needs a value"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Each row starts from the same file, with letterbox stored and the aspect left at 4:3,
        // which the rows about the stored aspect rely on.
        DeleteFileW(preferences_.c_str());
        ASSERT_EQ(RunHost(On(plugins, {L"settings", L"set", L"placement=letterbox"})).exitStatus,
                  kSuccess);
        const std::string before = Contents(preferences_);
        const HostRun run = RunHost(On(plugins, c.words));
        EXPECT_EQ(run.exitStatus, kFailure) << run.output;
        EXPECT_TRUE(Says(run, c.said)) << "no \"" << c.said << "\" in\n" << run.output;
        // Compares the file byte for byte, so even a rewrite with equal settings in another form
        // would be noticed.
        EXPECT_EQ(Contents(preferences_), before);
    }
}

TEST_F(CommandLine, APlacementIsNamedForTheAspectItIsSetWith) {
    StagedPlugins plugins;
    const HostRun set =
        RunHost(On(plugins, {L"settings", L"set", L"aspect=16:9", L"placement=pillarbox"}));
    EXPECT_EQ(set.exitStatus, kSuccess) << set.output;
    EXPECT_TRUE(Says(set, "aspect 16:9, placement Pillarbox (pillarbox)")) << set.output;
    // Here the placement stands before the aspect, while the stored aspect is still 16:9, where
    // crop is not offered. The command succeeds only if the host reads all the words first and
    // checks the placement against the aspect they lead to.
    const HostRun back =
        RunHost(On(plugins, {L"settings", L"set", L"placement=crop", L"aspect=4:3"}));
    EXPECT_EQ(back.exitStatus, kSuccess) << back.output;
    EXPECT_TRUE(Says(back, "aspect 4:3, placement Crop to 4:3 (crop)")) << back.output;
}

// The commands that end by storing settings in the preferences file.
std::vector<std::vector<std::wstring>> CommandsThatStore() {
    return {
        {L"run", L"Send Video Preview to Device", L"--scripted"},
        {L"about", L"Video Preview...", L"--scripted"},
        {L"settings", L"set", L"size=none"},
        {L"settings", L"reset"},
    };
}

TEST_F(CommandLine, APreferencesPathThatIsNotAFileIsRefusedAndLeftAlone) {
    StagedPlugins plugins;
    ASSERT_TRUE(CreateDirectoryW(preferences_.c_str(), nullptr));
    std::vector<std::vector<std::wstring>> commands = CommandsThatStore();
    commands.push_back({L"settings", L"show"});
    for (const std::vector<std::wstring>& words : commands) {
        SCOPED_TRACE(Narrow(words[0] + L" " + words[1]));
        const HostRun run = RunHost(On(plugins, words));
        EXPECT_EQ(run.exitStatus, kFailure) << run.output;
        EXPECT_TRUE(Says(run, "preferences.json is a folder, not a file")) << run.output;
        EXPECT_FALSE(Says(run, "result 0")) << run.output;
        const DWORD attributes = GetFileAttributesW(preferences_.c_str());
        EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES &&
                    (attributes & FILE_ATTRIBUTE_DIRECTORY));
        EXPECT_FALSE(Exists(preferences_ + L".damaged-1"));
    }
}

TEST_F(CommandLine, AFailedSaveOfTheSettingsFailsTheCommand) {
    StagedPlugins plugins;
    // The new file the host writes before it replaces the old one cannot be made.
    ASSERT_TRUE(CreateDirectoryW((preferences_ + L".new").c_str(), nullptr));
    const std::vector<std::vector<std::wstring>> commands = {
        {L"run", L"Send Video Preview to Device", L"--scripted"},
        {L"about", L"Video Preview...", L"--scripted"},
    };
    for (const std::vector<std::wstring>& words : commands) {
        SCOPED_TRACE(Narrow(words[0]));
        const HostRun run = RunHost(On(plugins, words));
        // Whatever the command itself achieved, its status is a failure once the settings could
        // not be stored, and the message names the file that could not be made.
        EXPECT_EQ(run.exitStatus, kFailure) << run.output;
        EXPECT_TRUE(Says(run, "error: the settings were not stored: cannot create ")) << run.output;
        EXPECT_TRUE(Says(run, "preferences.json.new")) << run.output;
    }
}

TEST_F(CommandLine, AFullRegistrySaysTheFrameWasSentAndTheSettingsWereNotStored) {
    StagedPlugins plugins;
    std::vector<stand_in::preferences::Entry> full;
    // Fills the registry to its limit with descriptors that hold no items, so the plug-in's own
    // would be one too many.
    for (size_t n = 0; n < stand_in::preferences::kMaxDescriptors; ++n)
        full.push_back({"another module " + std::to_string(n), {}});
    ASSERT_TRUE(
        test_support::WriteTextFile(preferences_, stand_in::preferences::WritePreferences(full)));
    const HostRun run = RunHost(On(plugins, {L"run", L"Send Video Preview to Device"}));
    EXPECT_EQ(run.exitStatus, kFailure) << run.output;
    // The message has to tell both halves: a user who read only of a failure might send the frame
    // again.
    EXPECT_TRUE(Says(run,
                     "error: the frame was sent to the device, but storing the settings failed: "
                     "the host's descriptor registry is full: it holds 256 descriptors"))
        << run.output;
}

struct MessageCase {
    const char* label;
    std::string deviceIni;
    std::vector<std::wstring> words;
    int exitStatus;
    std::string said;
    // A text that must not occur, to catch a message that contradicts the expected one.
    std::string notSaid;
};

TEST_F(CommandLine, MessagesSayWhatHappened) {
    const MessageCase cases[] = {
        {"--stay-open with the monitor off",
         "[output]\nmonitor = no\n",
         {L"run", L"Send Video Preview to Device", L"--stay-open"},
         kSuccess,
         "--stay-open: nothing to wait for",
         "close the device's monitor window"},
        {"@ below the --pixel-aspect range",
         "",
         {L"run", L"Send Video Preview to Device", L"--document", L"rgb:64x64@0.05"},
         kFailure,
         "the pixel aspect ratio after @ in rgb:64x64@0.05 is not a number from 0.1 to 10",
         "result 0"},
        {"@ above the --pixel-aspect range",
         "",
         {L"run", L"Send Video Preview to Device", L"--document", L"rgb:64x64@50"},
         kFailure,
         "is not a number from 0.1 to 10",
         "result 0"},
        {"--pixel-aspect below its range",
         "",
         {L"run", L"Send Video Preview to Device", L"--pixel-aspect", L"0.05"},
         kFailure,
         "is not a number from 0.1 to 10",
         "result 0"},
        {"@ at the ends of the range",
         "",
         {L"run", L"Send Video Preview to Device", L"--document", L"rgb:64x64@10"},
         kSuccess,
         "pixel aspect 10.0000",
         "error"},
        {"a blank in a document's size",
         "",
         {L"run", L"Send Video Preview to Device", L"--document", L"rgb: 10x10"},
         kFailure,
         "a document description is MODE:WIDTHxHEIGHT[+alpha][@ASPECT], not rgb: 10x10",
         "result 0"},
        {"a sign in a document's size",
         "",
         {L"run", L"Send Video Preview to Device", L"--document", L"rgb:+10x10"},
         kFailure,
         "a document description is MODE:WIDTHxHEIGHT[+alpha][@ASPECT], not rgb:+10x10",
         "result 0"},
        {"a side above the limit",
         "",
         {L"run", L"Send Video Preview to Device", L"--document", L"rgb:32768x2048"},
         kFailure,
         "the document rgb:32768x2048 cannot be made: it is 32768 x 2048 pixels; the host opens "
         "documents of at most 32767 pixels a side",
         "a document description is"},
        {"a side of eighteen digits",
         "",
         {L"run", L"Send Video Preview to Device", L"--document", L"rgb:999999999999999999x1"},
         kFailure,
         "cannot be made: it is 999999999999999999 x 1 pixels",
         "a document description is"},
        {"no pixels",
         "",
         {L"run", L"Send Video Preview to Device", L"--document", L"rgb:0x0"},
         kFailure,
         "the document rgb:0x0 cannot be made: it has no pixels",
         "a document description is"},
        {"a name after @ as for --pixel-aspect",
         "",
         {L"run", L"Send Video Preview to Device", L"--document", L"rgb:64x64@ntsc"},
         kSuccess,
         "pixel aspect 0.9000",
         "error"},
        {"--pixel-aspect with a leading blank",
         "",
         {L"run", L"Send Video Preview to Device", L"--pixel-aspect", L" 1"},
         kFailure,
         "the pixel aspect ratio \" 1\" is not a number from 0.1 to 10 or one of square, ntsc, "
         "pal, ntsc-wide, pal-wide",
         "result 0"},
        {"--pixel-aspect with a trailing blank",
         "",
         {L"run", L"Send Video Preview to Device", L"--pixel-aspect", L"1 "},
         kFailure,
         "the pixel aspect ratio \"1 \" is not a number",
         "result 0"},
        {"--pixel-aspect as a hexadecimal float",
         "",
         {L"run", L"Send Video Preview to Device", L"--pixel-aspect", L"0x1p-3"},
         kFailure,
         "the pixel aspect ratio \"0x1p-3\" is not a number",
         "result 0"},
        {"--pixel-aspect with an exponent",
         "",
         {L"run", L"Send Video Preview to Device", L"--pixel-aspect", L"1e0"},
         kFailure,
         "the pixel aspect ratio \"1e0\" is not a number",
         "result 0"},
        {"@ with a sign",
         "",
         {L"run", L"Send Video Preview to Device", L"--document", L"rgb:64x64@+1"},
         kFailure,
         "the pixel aspect ratio after @ in rgb:64x64@+1 is not a number",
         "result 0"},
        {"--pixel-aspect as a decimal without its whole part",
         "",
         {L"run", L"Send Video Preview to Device", L"--pixel-aspect", L".5"},
         kSuccess,
         "pixel aspect 0.5000",
         "error"},
        {"codes for an unattached device",
         "",
         {L"codes"},
         kSuccess,
         "1167  ERROR_DEVICE_NOT_CONNECTED: the device library found no device\r\n",
         "attached = no"},
        {"displays lists the test session's two",
         "",
         {L"displays"},
         kSuccess,
         "1   \\\\.\\DISPLAY1     1280x1024   0,0           yes\r\n"
         "2   \\\\.\\DISPLAY2     1920x1080   0,0           no\r\n",
         "error"},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.label);
        StagedPlugins plugins({test_support::kRegularDevice, c.deviceIni});
        const HostRun run = RunHost(On(plugins, c.words));
        EXPECT_EQ(run.exitStatus, c.exitStatus) << run.output;
        EXPECT_TRUE(Says(run, c.said)) << "no \"" << c.said << "\" in\n" << run.output;
        EXPECT_FALSE(Says(run, c.notSaid)) << "\"" << c.notSaid << "\" in\n" << run.output;
    }
}

// The device library returns only the statuses it lists; each one's low word, the host result
// it becomes, has a meaning of its own in the table (a status whose low word is 0 is E_FAIL's).
TEST_F(CommandLine, EveryStatusOfTheDeviceLibraryHasAMeaning) {
    const HostRun codes = RunHost({L"codes"});
    ASSERT_EQ(codes.exitStatus, kSuccess) << codes.output;
    for (const int32_t status : fwsim::kEveryStatus) {
        const int16_t result = int16_t(status & 0xFFFF);
        if (result == 0) continue;
        char line[16];
        std::snprintf(line, sizeof line, "  %6d  ", result);
        EXPECT_TRUE(Says(codes, line)) << "no meaning for " << result << " in\n" << codes.output;
    }
}

// ---- A host killed while the device writes -----------------------------------------------------

constexpr char kTenSecondStreams[] =
    "[device]\nstandard = NTSC\n[output]\nmonitor = no\ndv_folder = Streams\ndv_seconds = 10\n";

// The files of a folder with their sizes.
std::map<std::wstring, uint64_t> FilesIn(const std::wstring& folder) {
    std::map<std::wstring, uint64_t> files;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    // A folder that does not exist gives an empty map and no error; KillHostOnceAFileShows counts
    // on that, since it starts looking before the device has made the folder.
    if (search == INVALID_HANDLE_VALUE) return files;
    do {
        // Leaves out subfolders, among them "." and "..". The high half of the size is widened to
        // 64 bits before the shift, as a shift by 32 would not work on a DWORD.
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            files[entry.cFileName] = uint64_t(entry.nFileSizeHigh) << 32 | entry.nFileSizeLow;
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return files;
}

// Starts the host and kills it as soon as a file whose name ends in `ending` shows in
// `folder`, which is then being written; gives the name seen, empty when the host ended first.
std::wstring KillHostOnceAFileShows(const std::vector<std::wstring>& arguments,
                                    const std::wstring& folder, const std::wstring& ending = L"") {
    const test_support::HostProcess host(arguments);
    std::wstring seen;
    while (seen.empty() && host.running()) {
        for (const auto& [name, size] : FilesIn(folder))
            if (name.size() >= ending.size() &&
                name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
                seen = name;
    }
    return seen;  // the host ends with `host`
}

// A stream under a frame's name is always whole: the next host writes one to compare with.
TEST_F(CommandLine, AHostKilledWhileTheDeviceWritesLeavesNoCutFrame) {
    // Ten seconds of stream make the file large, which gives the loop time to see it while it is
    // still being written.
    StagedPlugins plugins({test_support::kRegularDevice, kTenSecondStreams});
    const std::wstring streams = plugins.folder() + L"\\Streams";
    const std::vector<std::wstring> send = {L"run",           L"Send Video Preview to Device",
                                            L"--scripted",    L"--plugins",
                                            plugins.folder(), L"--preferences",
                                            preferences_};
    const std::wstring seen = KillHostOnceAFileShows(send, streams);
    // Without a file seen, nothing was interrupted and the rest of the test would prove nothing.
    ASSERT_FALSE(seen.empty()) << "the host ended before the device wrote anything";

    // The same command again, this time to its end. It must succeed despite what the killed host
    // left behind, and it supplies the size to compare with.
    const HostRun whole = RunHost(send);
    EXPECT_EQ(whole.exitStatus, kSuccess) << whole.output;
    std::map<std::wstring, uint64_t> files = FilesIn(streams);
    // Looking up a name that is not in the map adds it with size 0, so an absent first frame fails
    // the next check.
    const uint64_t wholeSize = files[L"frame-000001.dv"];
    EXPECT_GT(wholeSize, 0u);
    for (const auto& [name, size] : files) {
        // Only names that begin with "frame-" promise a whole stream; a part left under some other
        // name is allowed.
        if (name.compare(0, 6, L"frame-") != 0) continue;
        // Both hosts ran with the same settings, so whole streams have the same length and a
        // shorter one was cut off.
        EXPECT_EQ(size, wholeSize)
            << Narrow(name) << " (killed while " << Narrow(seen) << " showed)";
    }
}

// ---- Names the host does not own ---------------------------------------------------------------

constexpr char kKeptText[] = "a file of the user's, never to be touched";

// A file of the user's beside the preferences file, that an attacker's link leads to.
std::wstring UsersFile(const TempDir& dir) {
    const std::wstring path = dir.File(L"keep.txt");
    EXPECT_TRUE(test_support::WriteTextFile(path, kKeptText));
    return path;
}

struct OwnedNameCase {
    const char* label;
    // Puts something under one of the names beside (or of) the preferences file.
    std::function<void(const TempDir& dir, const std::wstring& preferences)> arrange;
    std::vector<std::wstring> words;
    int exitStatus;
    std::string said;
    // What must hold afterwards.
    std::function<void(const TempDir& dir, const std::wstring& preferences)> check;
};

void LinkTo(const std::wstring& target, const std::wstring& link) {
    ASSERT_TRUE(test_support::MakeSymbolicLink(target, link)) << Narrow(link);
}

void UsersFileKept(const TempDir& dir, const std::wstring&) {
    EXPECT_EQ(Contents(dir.File(L"keep.txt")), kKeptText);
}

const std::string kStoredFit = "size Scale to Fit Within Frame (fit), apply pixel aspect on";

std::vector<OwnedNameCase> OwnedNameCases() {
    const std::vector<std::wstring> setFit = {L"settings", L"set", L"size=fit"};
    const auto seedFile = [](const std::wstring& path) {
        ASSERT_TRUE(test_support::WriteTextFile(path, kKeptText));
    };
    return {
        {"the lock is a link to the user's file",
         [](const TempDir& d, const std::wstring& p) { LinkTo(UsersFile(d), p + L".lock"); },
         setFit, kFailure, "preferences.json.lock is a link",
         [](const TempDir& d, const std::wstring& p) {
             UsersFileKept(d, p);
             EXPECT_FALSE(Exists(p));
         }},
        {"the lock holds data",
         [=](const TempDir&, const std::wstring& p) { seedFile(p + L".lock"); }, setFit, kFailure,
         "preferences.json.lock holds data, so it is not this program's own file",
         [](const TempDir&, const std::wstring& p) {
             EXPECT_EQ(Contents(p + L".lock"), kKeptText);
         }},
        {"an empty lock left by a host that is gone",
         [](const TempDir&, const std::wstring& p) {
             ASSERT_TRUE(test_support::WriteTextFile(p + L".lock", ""));
         },
         setFit, kSuccess, kStoredFit,
         [](const TempDir&, const std::wstring& p) { EXPECT_FALSE(Exists(p + L".lock")); }},
        {"the new file is a link to the user's file",
         [](const TempDir& d, const std::wstring& p) { LinkTo(UsersFile(d), p + L".new"); }, setFit,
         kFailure, "preferences.json.new: it is a link",
         [](const TempDir& d, const std::wstring& p) {
             UsersFileKept(d, p);
             EXPECT_FALSE(Exists(p));
         }},
        {"a new file left by a host killed while writing it",
         [=](const TempDir&, const std::wstring& p) { seedFile(p + L".new"); }, setFit, kSuccess,
         kStoredFit,
         [](const TempDir&, const std::wstring& p) { EXPECT_FALSE(Exists(p + L".new")); }},
        {"the preferences file is a link, set",
         [](const TempDir& d, const std::wstring& p) { LinkTo(UsersFile(d), p); }, setFit, kFailure,
         "preferences.json is a link",
         [](const TempDir& d, const std::wstring& p) {
             UsersFileKept(d, p);
             EXPECT_EQ(Contents(p), kKeptText) << "the link was replaced";
         }},
        {"the preferences file is a link, show",
         [](const TempDir& d, const std::wstring& p) { LinkTo(UsersFile(d), p); },
         {L"settings", L"show"},
         kFailure,
         "neither reads nor writes its settings through a link",
         UsersFileKept},
        {"the preferences file is a link, run",
         [](const TempDir& d, const std::wstring& p) { LinkTo(UsersFile(d), p); },
         {L"run", L"Send Video Preview to Device", L"--scripted"},
         kFailure,
         "preferences.json is a link",
         UsersFileKept},
        {"the preferences file is a hard link",
         [](const TempDir& d, const std::wstring& p) {
             ASSERT_TRUE(CreateHardLinkW(p.c_str(), UsersFile(d).c_str(), nullptr));
         },
         setFit, kFailure, "preferences.json is a link", UsersFileKept},
    };
}

TEST_F(CommandLine, NamesItDidNotMakeAreNeverWrittenThroughOrOver) {
    StagedPlugins plugins;
    for (const OwnedNameCase& c : OwnedNameCases()) {
        SCOPED_TRACE(c.label);
        TempDir dir("names");
        const std::wstring preferences = dir.File(L"preferences.json");
        c.arrange(dir, preferences);
        std::vector<std::wstring> words = c.words;
        words.insert(words.end(), {L"--plugins", plugins.folder(), L"--preferences", preferences});
        const HostRun run = RunHost(words);
        EXPECT_EQ(run.exitStatus, c.exitStatus) << run.output;
        EXPECT_TRUE(Says(run, c.said)) << "no \"" << c.said << "\" in\n" << run.output;
        EXPECT_FALSE(Says(run, "result 0")) << run.output;
        c.check(dir, preferences);
    }
}

TEST_F(CommandLine, AReadOnlyPreferencesFileIsRefusedByEveryCommandThatStoresAndLeftAsItWas) {
    StagedPlugins plugins;
    ASSERT_EQ(RunHost(On(plugins, {L"settings", L"set", L"size=fit"})).exitStatus, kSuccess);
    const std::string stored = Contents(preferences_);
    ASSERT_TRUE(SetFileAttributesW(preferences_.c_str(), FILE_ATTRIBUTE_READONLY));
    for (const std::vector<std::wstring>& words : CommandsThatStore()) {
        SCOPED_TRACE(Narrow(words[0] + L" " + words[1]));
        const HostRun run = RunHost(On(plugins, words));
        EXPECT_EQ(run.exitStatus, kFailure) << run.output;
        EXPECT_TRUE(Says(run, "preferences.json is read-only, so it is left as it is"))
            << run.output;
        EXPECT_FALSE(Says(run, "result 0")) << run.output;
        EXPECT_EQ(Contents(preferences_), stored);
        EXPECT_EQ(GetFileAttributesW(preferences_.c_str()) & FILE_ATTRIBUTE_READONLY,
                  DWORD(FILE_ATTRIBUTE_READONLY));
    }
    const HostRun shown = RunHost(On(plugins, {L"settings", L"show"}));
    EXPECT_EQ(shown.exitStatus, kSuccess) << shown.output;
    EXPECT_TRUE(Says(shown, kStoredFit)) << shown.output;
}

// The lock of a host that is killed while it holds it goes with the host: the next one gets
// in at once, without waiting as for a busy file.
TEST_F(CommandLine, AKilledHoldersLockIsTakenOverAtOnce) {
    StagedPlugins plugins;
    ASSERT_EQ(RunHost(On(plugins, {L"settings", L"set", L"size=fit"})).exitStatus, kSuccess);
    {
        // The host takes the lock, then waits for the file another program holds.
        test_support::HeldOpen held(preferences_);
        const std::wstring seen = KillHostOnceAFileShows(
            On(plugins, {L"settings", L"set", L"size=none"}), dir_.path(), L".lock");
        ASSERT_EQ(seen, L"preferences.json.lock");
    }
    const ULONGLONG start = GetTickCount64();
    const stand_in::preferences::PreferencesLock lock(preferences_);
    const ULONGLONG waited = GetTickCount64() - start;
    EXPECT_EQ(lock.state(), stand_in::preferences::PreferencesLock::State::kHeld) << lock.error();
    EXPECT_LT(waited, stand_in::preferences::kBusyWaitMs / 10) << "waited as for a busy lock";
    std::printf("the killed holder's lock: held after %llu ms\n", waited);
}

// ---- A damaged preferences file ----------------------------------------------------------------

TEST_F(CommandLine, ADamagedPreferencesFileSaysWhatToDoAndResetKeepsItAside) {
    StagedPlugins plugins;
    const std::string damaged = "garbage {";
    const std::vector<std::vector<std::wstring>> others = {
        {L"run", L"Send Video Preview to Device", L"--scripted"},
        {L"settings", L"set", L"size=fit"},
        {L"settings", L"show"},
    };
    ASSERT_TRUE(test_support::WriteTextFile(preferences_, damaged));
    for (const std::vector<std::wstring>& words : others) {
        SCOPED_TRACE(Narrow(words[0] + L" " + words[1]));
        const HostRun run = RunHost(On(plugins, words));
        EXPECT_EQ(run.exitStatus, kFailure) << run.output;
        EXPECT_TRUE(Says(run, "preferences.json is damaged (")) << run.output;
        EXPECT_TRUE(Says(run, "\"imagewerk-host settings reset\" keeps it aside")) << run.output;
        EXPECT_EQ(Contents(preferences_), damaged);
    }
    // The about box, which a host shows as it starts, keeps the file aside itself and says so.
    const HostRun about = RunHost(On(plugins, {L"about", L"Video Preview...", L"--scripted"}));
    EXPECT_EQ(about.exitStatus, kSuccess) << about.output;
    EXPECT_TRUE(Says(about, "It was kept as " + Narrow(preferences_) + ".damaged-1"))
        << about.output;
    EXPECT_EQ(Contents(preferences_ + L".damaged-1"), damaged);

    ASSERT_TRUE(test_support::WriteTextFile(preferences_, damaged));
    const HostRun reset = RunHost(On(plugins, {L"settings", L"reset"}));
    EXPECT_EQ(reset.exitStatus, kSuccess) << reset.output;
    EXPECT_TRUE(Says(reset, "preferences.json was damaged; it was kept as " + Narrow(preferences_) +
                                ".damaged-2"))
        << reset.output;
    EXPECT_EQ(Contents(preferences_ + L".damaged-2"), damaged);
    const HostRun shown = RunHost(On(plugins, {L"settings", L"show"}));
    EXPECT_EQ(shown.exitStatus, kSuccess) << shown.output;
    EXPECT_TRUE(Says(shown, "nothing stored; the defaults apply")) << shown.output;
}

// ---- What the device library said ------------------------------------------------------------

// The device library refuses bad settings and unusable folders in its log only; the command
// line shows what it logged during the command.
TEST_F(CommandLine, ShowsWhatTheDeviceLibraryLoggedDuringTheCommand) {
    StagedPlugins plugins({test_support::kRegularDevice,
                           "[device]\nstandard = SECAM\n[output]\nmonitor = no\n"
                           "dv_folder = ..\\escape\nframes_folder = Frames\n"});
    ASSERT_TRUE(test_support::WriteTextFile(plugins.folder() + L"\\Frames", "a file in the way"));
    const HostRun run =
        RunHost(On(plugins, {L"run", L"Send Video Preview to Device", L"--scripted"}));
    for (const char* text :
         {"device: settings: FireWire.ini line 2: standard \"SECAM\" is not NTSC or PAL",
          "device: settings: FireWire.ini line 5: dv_folder \"..\\escape\" is not a folder below",
          "device: FWG_Initialize(&isNtsc=1) -> 0x00000000 S_OK",
          "device: FWG_ShowImage(frame) -> 0x8007010B HRESULT_FROM_WIN32(ERROR_DIRECTORY); frame "
          "1 of 480 lines, frames folder Frames could not be used: Frames is a file, not a "
          "folder"})
        EXPECT_TRUE(Says(run, text)) << "no \"" << text << "\" in\n" << run.output;
    EXPECT_EQ(run.exitStatus, kFailure) << run.output;
}

// A log so full that the command's first line renames it aside: the lines are in the new log,
// and the command line still shows them.
TEST_F(CommandLine, ShowsTheDeviceLinesOfALogRenamedAsideDuringTheCommand) {
    StagedPlugins plugins({test_support::kRegularDevice, "[output]\nmonitor = no\n"});
    ASSERT_TRUE(test_support::WriteTextFile(plugins.folder() + L"\\FireWire.log",
                                            std::string((1 << 20) - 10, ';')));
    const HostRun run =
        RunHost(On(plugins, {L"run", L"Send Video Preview to Device", L"--scripted"}));
    EXPECT_EQ(run.exitStatus, kSuccess) << run.output;
    EXPECT_TRUE(Says(run, "device: FWG_ShowImage(frame) -> 0x00000000 S_OK")) << run.output;
    EXPECT_TRUE(Exists(plugins.folder() + L"\\FireWire.old.log"));
}

}  // namespace
