// The host's catalog of export commands over real module files: the built module's two
// commands and when they are offered, names from the dictionary, and modules whose
// registration is malformed, which are reported and skipped. Malformed modules are copies of
// the built module with one registration resource rewritten.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/dictionary.h"
#include "host/catalog/catalog.h"
#include "host/catalog/enabling_rule.h"
#include "interface/host_interface.h"
#include "tests/win32/support/test_support.h"

namespace {

using test_support::Narrow;
using test_support::StagedPlugins;
using test_support::TempDir;

// Builds catalogs from folders of real module files and compares the entries and problems that
// come back. The tests of sound registrations use a staged plug-ins folder; the malformed ones
// copy the built module, read list 16000 out of the copy, spoil it at a known offset and write it
// back before BuildCatalog runs. The offsets are chained from one property to the next and hold
// only for the built list's exact layout, which StageSpoiled checks by its size. The remaining
// tests take the enabling expression by itself, dictionary files, and folders holding files that
// are not export modules.
constexpr WORD kEnglishUs = 0x0409;
// Maps a module for its resources only: its code does not run and the modules it imports are not
// loaded.
constexpr DWORD kMapAsData = LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE;
constexpr WORD kVideoPreviewList = 16000;

std::wstring BuiltModule() { return test_support::PluginsDirectory() + L"\\VideoPreview.iwe"; }

// Gives a copy of the list's bytes, empty when the module cannot be mapped or has no such list.
// The bytes are copied because the locked resource points into the mapping, which FreeLibrary
// ends, and the module has to be unmapped again before ReplaceRegistrationList can rewrite the
// same file.
std::vector<uint8_t> RegistrationList(const std::wstring& module, WORD id) {
    std::vector<uint8_t> bytes;
    HMODULE mapped = LoadLibraryExW(module.c_str(), nullptr, kMapAsData);
    if (!mapped) return bytes;
    HRSRC found = FindResourceExW(mapped, L"PIPL", MAKEINTRESOURCEW(id), kEnglishUs);
    const void* data = found ? LockResource(LoadResource(mapped, found)) : nullptr;
    if (data) {
        const auto* first = static_cast<const uint8_t*>(data);
        bytes.assign(first, first + SizeofResource(mapped, found));
    }
    FreeLibrary(mapped);
    return bytes;
}

// Replaces one list and leaves the module's other resources in place, as the FALSE given to
// BeginUpdateResourceW asks. The type, id and language must be those of the present list; another
// language would add a second list beside it. The last argument of EndUpdateResourceW means
// discard, so a failed replacement ends the update without writing the file, and the result is
// true only when both steps worked.
bool ReplaceRegistrationList(const std::wstring& module, WORD id,
                             const std::vector<uint8_t>& bytes) {
    HANDLE update = BeginUpdateResourceW(module.c_str(), FALSE);
    if (!update) return false;
    const bool replaced = UpdateResourceW(update, L"PIPL", MAKEINTRESOURCEW(id), kEnglishUs,
                                          const_cast<uint8_t*>(bytes.data()), DWORD(bytes.size()));
    return EndUpdateResourceW(update, replaced ? FALSE : TRUE) && replaced;
}

// ---- Offsets in the built list 16000 (10-byte header, then 16-byte property headers) -------

constexpr size_t kCountOffset = 6;
// The first property follows the 10-byte list header. From here on each offset is the one before
// it plus a 16-byte property header plus the length of that property's value: kind at 10 with 4
// bytes, name at 30 with 20, version at 66 with 4, the localisable name at 86 with 68, the entry
// point at 170 with 16, the mode at 202 with 4, the enabling expression at 222. Changing one
// length moves everything after it.
constexpr size_t kKindProperty = 10;
constexpr size_t kNameProperty = kKindProperty + 16 + 4;
constexpr size_t kVersionProperty = kNameProperty + 16 + 20;
constexpr size_t kLocalisableNameProperty = kVersionProperty + 16 + 4;
constexpr size_t kEntryPointProperty = kLocalisableNameProperty + 16 + 68;
constexpr size_t kModeProperty = kEntryPointProperty + 16 + 16;
constexpr size_t kEnablingProperty = kModeProperty + 16 + 4;
// Positions inside a property, counted from its start: the key, the stored length of the value,
// and the value itself right after the 16-byte header.
constexpr size_t kKeyAt = 4;
constexpr size_t kStoredLengthAt = 12;
constexpr size_t kValueAt = 16;

// Writes the least significant byte first: 1000, which is 0x3E8, becomes E8 03 00 00. The four
// bytes at `at` must lie inside the list.
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
}
// A four-character code as the list stores it: first character in the most significant byte.
void PutCode(std::vector<uint8_t>& bytes, size_t at, const char (&code)[5]) {
    // The characters land in reverse, so "wx64" is stored as 4, 6, x, w. The char[5] parameter
    // lets the compiler refuse a literal that is not four characters and a zero.
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(code[3 - i]);
}

// Overwrites the first occurrence of `from`, inside the value of the property at `property`.
void ReplaceText(std::vector<uint8_t>& bytes, size_t property, const std::string& from,
                 const std::string& to) {
    // The search runs from the property's value to the end of the whole list, and a text that is
    // not found leaves the list as it was. `to` must be as long as `from`, since neither the
    // stored length nor the bytes after it are adjusted; Gray16 and Gray17 are both 6 characters.
    const auto value = bytes.begin() + property + kValueAt;
    const auto found = std::search(value, bytes.end(), from.begin(), from.end());
    if (found != bytes.end()) std::copy(to.begin(), to.end(), found);
}

// ---- The built module -----------------------------------------------------------------------

class CatalogOfTheModule : public ::testing::Test {
protected:
    StagedPlugins plugins_;
    common::Dictionary noDictionary_;
};

TEST_F(CatalogOfTheModule, FindsBothCommandsWithTheirEntryPointsAndRule) {
    ASSERT_FALSE(plugins_.modulePath().empty());
    const stand_in::Catalog catalog = stand_in::BuildCatalog(plugins_.folder(), noDictionary_);
    // Reported before the count is asserted, so that a failure shows why a command was not
    // registered and not just that one is absent.
    for (const stand_in::CatalogProblem& problem : catalog.problems)
        ADD_FAILURE() << stand_in::DescribeProblem(problem);
    ASSERT_EQ(catalog.entries.size(), 2u);

    struct Expected {
        const char* resource;
        const char* name;
        const char* entryPoint;
    };
    const Expected expected[] = {
        {"16000", "Video Preview...", "ENTRYPOINT1"},
        {"16001", "Send Video Preview to Device", "ENTRYPOINT2"},
    };
    // The order is part of the expectation: list 16000 gives the first entry and 16001 the second.
    for (size_t i = 0; i < 2; ++i) {
        const stand_in::CatalogEntry& entry = catalog.entries[i];
        EXPECT_EQ(entry.resource, expected[i].resource);
        EXPECT_EQ(entry.command.name, expected[i].name);
        EXPECT_EQ(entry.command.entryPoint, expected[i].entryPoint);
        EXPECT_EQ(
            entry.command.enablingRule,
            "in (IMGWK_ImageMode, GrayScaleMode,IndexedMode, RGBMode, Gray16Mode, RGB48Mode)");
        EXPECT_EQ(Narrow(entry.modulePath), Narrow(plugins_.modulePath()));
        // Compares addresses: FindCommand has to give the catalog's own entry, so the pointer is
        // of use only while the catalog lives.
        EXPECT_EQ(stand_in::FindCommand(catalog, expected[i].name), &entry);
    }
    // A name matches in full or not at all; without its three dots the first command is not found.
    EXPECT_EQ(stand_in::FindCommand(catalog, "Video Preview"), nullptr);
}

TEST_F(CatalogOfTheModule, OffersTheCommandsForTheFiveModesTheExpressionNames) {
    const stand_in::Catalog catalog = stand_in::BuildCatalog(plugins_.folder(), noDictionary_);
    ASSERT_EQ(catalog.entries.size(), 2u);
    struct ModeCase {
        int32_t mode;
        const char* label;
        bool offered;
    };
    // The first five modes are those the expression names. The others must be refused for both
    // commands, since both lists carry the same expression.
    const ModeCase cases[] = {
        {host_api::kModeGrayscale, "gray", true},
        {host_api::kModeIndexed, "indexed", true},
        {host_api::kModeRGB, "RGB", true},
        {host_api::kModeGray16, "16-bit gray", true},
        {host_api::kModeRGB48, "48-bit RGB", true},
        {host_api::kModeCMYK, "CMYK", false},
        {host_api::kModeLab, "Lab", false},
        {0, "bitmap", false},
        {7, "multichannel", false},
        {8, "duotone", false},
    };
    for (const stand_in::CatalogEntry& entry : catalog.entries)
        for (const ModeCase& c : cases)
            EXPECT_EQ(stand_in::IsOfferedFor(entry.command, c.mode), c.offered)
                << entry.command.name << " for a " << c.label << " document";
}

TEST_F(CatalogOfTheModule, NamesComeFromTheDictionaryWhenItKnowsTheKey) {
    TempDir dir("catalog-dictionary");
    const std::wstring path = dir.File(L"deutsch.txt");
    // Only the first command's key is in the file. The second command has to keep its own name,
    // which shows that the choice is made for each key and not for the dictionary as a whole.
    ASSERT_TRUE(test_support::WriteTextFile(
        path, "# Deutsch\n$$$/VelmoPlugin/PIPLInfo/PluginName/VideoPreview=Videovorschau...\n"));
    common::Dictionary dictionary;
    ASSERT_EQ(common::ReadDictionaryFile(path, dictionary), common::kDictionaryRead);

    const stand_in::Catalog catalog = stand_in::BuildCatalog(plugins_.folder(), dictionary);
    ASSERT_EQ(catalog.entries.size(), 2u);
    EXPECT_EQ(catalog.entries[0].command.name, "Videovorschau...");
    EXPECT_EQ(catalog.entries[1].command.name, "Send Video Preview to Device");
}

TEST(CatalogDictionary, ABadDictionaryFileIsRefusedWithItsLine) {
    TempDir dir("catalog-bad-dictionary");
    const std::wstring path = dir.File(L"bad.txt");
    ASSERT_TRUE(test_support::WriteTextFile(path, "# ok\nno key here\n"));
    common::Dictionary dictionary;
    const int32_t badLine = common::ReadDictionaryFile(path, dictionary);
    EXPECT_EQ(badLine, 2);
    EXPECT_TRUE(dictionary.empty());
    EXPECT_NE(common::DescribeDictionaryReading(badLine).find("line 2"), std::string::npos);
    const int32_t absent = common::ReadDictionaryFile(dir.File(L"absent.txt"), dictionary);
    EXPECT_EQ(absent, common::kDictionaryUnreadable);
    EXPECT_NE(common::DescribeDictionaryReading(absent).find("cannot be read"), std::string::npos);
}

// ---- Malformed registrations ---------------------------------------------------------------

struct MalformedCase {
    const char* label;
    // Changes the list in place and may shorten it; the list it gets is the sound one just read
    // from a new copy.
    std::function<void(std::vector<uint8_t>&)> spoil;
    const char* reason;  // a part of the reported reason
};

// Each row spoils one thing, so the reason reported can only come from it. The cut at 170 + 20 =
// 190 leaves the entry point's header and 4 of its 16 value bytes. 1000 properties would need
// 16000 bytes for their headers alone. The name's value starts with its length, and 200 exceeds
// the 20 bytes stored. Sixteen X fill the entry point's value and so overwrite its zero. Renaming
// a key, as "knid" does, makes a required property disappear without moving the others.
const MalformedCase kMalformed[] = {
    {"truncated list", [](std::vector<uint8_t>& b) { b.resize(kEntryPointProperty + 20); },
     "runs past the end of the list"},
    {"shorter than its header", [](std::vector<uint8_t>& b) { b.resize(8); },
     "shorter than its header"},
    {"property count past the end", [](std::vector<uint8_t>& b) { Put32(b, kCountOffset, 1000); },
     "property count 1000 runs past the end"},
    {"stored length past the end",
     [](std::vector<uint8_t>& b) { Put32(b, kLocalisableNameProperty + kStoredLengthAt, 0x10000); },
     "the value of 'znam' runs past the end"},
    {"stored length not a multiple of 4",
     [](std::vector<uint8_t>& b) { Put32(b, kModeProperty + kStoredLengthAt, 3); },
     "not a multiple of 4"},
    {"wrong kind", [](std::vector<uint8_t>& b) { PutCode(b, kKindProperty + kValueAt, "KFLT"); },
     "the kind 'KFLT' is not an export module"},
    {"interface version not served",
     [](std::vector<uint8_t>& b) { Put32(b, kVersionProperty + kValueAt, 0x00050000); },
     "interface version 5.0 cannot be served"},
    {"no entry point",
     [](std::vector<uint8_t>& b) { PutCode(b, kEntryPointProperty + kKeyAt, "wx64"); },
     "'wx86' is missing"},
    {"no kind", [](std::vector<uint8_t>& b) { PutCode(b, kKindProperty + kKeyAt, "knid"); },
     "'kind' is missing"},
    {"name longer than its value",
     [](std::vector<uint8_t>& b) { b[kNameProperty + kValueAt] = 200; },
     "the text of 'name' runs past its value"},
    {"entry point without its zero",
     [](std::vector<uint8_t>& b) { std::memset(&b[kEntryPointProperty + kValueAt], 'X', 16); },
     "no terminating zero"},
    {"unknown mode in the expression",
     [](std::vector<uint8_t>& b) { ReplaceText(b, kEnablingProperty, "Gray16", "Gray17"); },
     "unknown image mode \"Gray17Mode\""},
    {"expression of another form",
     [](std::vector<uint8_t>& b) { std::memcpy(&b[kEnablingProperty + kValueAt], "on", 2); },
     "not of the form"},
    {"property twice", [](std::vector<uint8_t>& b) { PutCode(b, kModeProperty + kKeyAt, "name"); },
     "'name' appears twice"},
};

// Holds one folder for all the rows of a test, with a single module file in it that StageSpoiled
// renews each time.
class MalformedRegistration : public ::testing::Test {
protected:
    // A plug-ins folder holding one copy of the module whose list 16000 is spoiled.
    bool StageSpoiled(const MalformedCase& c) {
        modulePath_ = dir_.File(L"Spoiled.iwe");
        // FALSE lets the copy overwrite the last row's file, so each row starts from a sound list
        // and damage does not add up.
        if (!CopyFileW(BuiltModule().c_str(), modulePath_.c_str(), FALSE)) return false;
        std::vector<uint8_t> list = RegistrationList(modulePath_, kVideoPreviewList);
        // The offsets are right for a list of exactly this size. If the built list changes, the
        // test stops here and does not spoil the wrong bytes; a list that cannot be read has size
        // 0 and stops here too.
        if (list.size() != 322) return false;
        c.spoil(list);
        return ReplaceRegistrationList(modulePath_, kVideoPreviewList, list);
    }

    TempDir dir_{"catalog-malformed"};
    std::wstring modulePath_;
    common::Dictionary noDictionary_;
};

TEST_F(MalformedRegistration, IsReportedWithModuleAndResourceAndSkipped) {
    for (const MalformedCase& c : kMalformed) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(StageSpoiled(c))
            << "cannot rewrite the copy's list (error " << GetLastError() << ")";
        const stand_in::Catalog catalog = stand_in::BuildCatalog(dir_.path(), noDictionary_);
        // A spoiled list gives one problem, and list 16001, which the row does not touch, gives
        // none.
        ASSERT_EQ(catalog.problems.size(), 1u);
        const stand_in::CatalogProblem& problem = catalog.problems[0];
        EXPECT_EQ(Narrow(problem.modulePath), Narrow(modulePath_));
        EXPECT_EQ(problem.resource, "16000");
        EXPECT_NE(problem.reason.find(c.reason), std::string::npos) << problem.reason;
        const std::string described = stand_in::DescribeProblem(problem);
        EXPECT_NE(described.find("Spoiled.iwe, PIPL 16000: "), std::string::npos) << described;
        // The module's other, sound list still registers its command.
        ASSERT_EQ(catalog.entries.size(), 1u);
        EXPECT_EQ(catalog.entries[0].command.name, "Send Video Preview to Device");
    }
}

TEST_F(MalformedRegistration, WithoutAnExpressionTheModeFlagsDecide) {
    // The new key "lbne" hides the expression but leaves its property in the list. An unknown key
    // is no problem in itself, so the catalog falls back on the mode flags, which admit three
    // modes; 16-bit gray, which the expression names, is then no longer offered. The reason is
    // left empty because this test expects none.
    const MalformedCase noExpression{
        "no expression",
        [](std::vector<uint8_t>& b) { PutCode(b, kEnablingProperty + kKeyAt, "lbne"); }, ""};
    ASSERT_TRUE(StageSpoiled(noExpression));
    const stand_in::Catalog catalog = stand_in::BuildCatalog(dir_.path(), noDictionary_);
    EXPECT_TRUE(catalog.problems.empty());
    const stand_in::CatalogEntry* entry = stand_in::FindCommand(catalog, "Video Preview...");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->command.enabledModes,
              (std::vector<int32_t>{host_api::kModeGrayscale, host_api::kModeIndexed,
                                    host_api::kModeRGB}));
    EXPECT_EQ(entry->command.enablingRule, "mode flags: GrayScaleMode, IndexedMode, RGBMode");
    EXPECT_FALSE(stand_in::IsOfferedFor(entry->command, host_api::kModeGray16));
}

// ---- The enabling expression on its own -----------------------------------------------------

struct ExpressionCase {
    const char* expression;
    std::vector<int32_t> modes;  // empty: refused
    const char* reason;          // a part of the reason when refused
};

TEST(EnablingExpression, AdmitsTheNamedModesAndRefusesEveryOtherForm) {
    // Spaces around names and commas are free, and a name given twice counts once. The modes come
    // out in ascending order, not in the order written: LabMode before CMYKMode still gives 4, 9.
    // Names are compared with their case, and text after the closing parenthesis refuses the whole
    // expression, even when the part before it is sound.
    const ExpressionCase cases[] = {
        {"in (IMGWK_ImageMode, GrayScaleMode,IndexedMode, RGBMode, Gray16Mode, RGB48Mode)",
         {1, 2, 3, 10, 11},
         ""},
        {"in(IMGWK_ImageMode,RGBMode)", {3}, ""},
        {" in ( IMGWK_ImageMode , LabMode , CMYKMode ) ", {4, 9}, ""},
        {"in (IMGWK_ImageMode, RGBMode, RGBMode)", {3}, ""},
        {"in (IMGWK_ImageMode)", {}, "names no image mode"},
        {"in (IMGWK_ImageMode, RGBMode", {}, "not closed"},
        {"in (IMGWK_ImageMode, RGBMode) or true", {}, "goes on after"},
        {"in (IMGWK_ImageMode, rgbmode)", {}, "unknown image mode \"rgbmode\""},
        {"in (IMGWK_Depth, RGBMode)", {}, "not of the form"},
        {"", {}, "not of the form"},
    };
    for (const ExpressionCase& c : cases) {
        SCOPED_TRACE(c.expression);
        std::vector<int32_t> modes;
        std::string reason;
        const bool admitted = catalog::EvaluateEnablingExpression(c.expression, modes, reason);
        // An empty mode list in the row stands for a refusal, so an expression that is admitted
        // but yields no mode would fail here.
        EXPECT_EQ(admitted, !c.modes.empty());
        if (admitted)
            EXPECT_EQ(modes, c.modes);
        else
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
}

// ---- Files that are not export modules -----------------------------------------------------

TEST(CatalogFolder, SkipsFilesThatAreNotExportModulesAndSearchesSubfolders) {
    TempDir dir("catalog-folder");
    ASSERT_TRUE(test_support::WriteTextFile(dir.File(L"Notes.iwe"), "not a module at all"));
    std::string module;
    ASSERT_TRUE(test_support::ReadTextFile(BuiltModule(), module));
    // Starts with the bytes of a real module but ends after 1024 of them, so a look at the file's
    // beginning is not enough to tell.
    ASSERT_TRUE(test_support::WriteTextFile(dir.File(L"Cut.iwe"), module.substr(0, 1024)));
    const std::wstring device = test_support::PluginsDirectory() + L"\\FireWire.dll";
    // A sound module without registration resources is reported, with a reason of its own.
    // Other.dll below is the reverse: a real export module whose extension is not .iwe, which
    // gives neither an entry nor a problem.
    ASSERT_TRUE(CopyFileW(device.c_str(), dir.File(L"Device.iwe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(BuiltModule().c_str(), dir.File(L"Other.dll").c_str(), FALSE));
    // The copy below lies one folder down with its name in capitals, so the search must go into
    // subfolders and ignore the case of the extension.
    ASSERT_TRUE(CreateDirectoryW(dir.File(L"Video").c_str(), nullptr));
    ASSERT_TRUE(
        CopyFileW(BuiltModule().c_str(), dir.File(L"Video\\VIDEOPREVIEW.IWE").c_str(), FALSE));

    const stand_in::Catalog catalog = stand_in::BuildCatalog(dir.path(), {});
    ASSERT_EQ(catalog.entries.size(), 2u);
    for (const stand_in::CatalogEntry& entry : catalog.entries)
        EXPECT_NE(Narrow(entry.modulePath).find("\\Video\\VIDEOPREVIEW.IWE"), std::string::npos);

    // The problems come in the order of the file names: Cut, Device, Notes.
    ASSERT_EQ(catalog.problems.size(), 3u);
    EXPECT_NE(Narrow(catalog.problems[0].modulePath).find("Cut.iwe"), std::string::npos);
    EXPECT_EQ(catalog.problems[0].reason,
              "the file cannot be read as a module: it is not a Windows module, or it is damaged");
    EXPECT_NE(Narrow(catalog.problems[1].modulePath).find("Device.iwe"), std::string::npos);
    EXPECT_EQ(catalog.problems[1].reason, "the module has no registration resources");
    EXPECT_NE(Narrow(catalog.problems[2].modulePath).find("Notes.iwe"), std::string::npos);
    EXPECT_EQ(catalog.problems[2].reason,
              "the file cannot be read as a module: it is not a Windows module, or it is damaged");
}

TEST(CatalogFolder, ACommandOfSeveralModulesIsFoundInEachInFolderOrder) {
    TempDir dir("catalog-copies");
    ASSERT_TRUE(CreateDirectoryW(dir.File(L"Copy").c_str(), nullptr));
    for (const wchar_t* copy : {L"Copy\\A.iwe", L"Z.iwe", L"B.iwe"})
        ASSERT_TRUE(CopyFileW(BuiltModule().c_str(), dir.File(copy).c_str(), FALSE));

    const stand_in::Catalog catalog = stand_in::BuildCatalog(dir.path(), {});
    const std::vector<const stand_in::CatalogEntry*> offering =
        stand_in::FindCommands(catalog, "Video Preview...");
    ASSERT_EQ(offering.size(), 3u);
    const wchar_t* order[] = {L"\\B.iwe", L"\\Z.iwe", L"\\Copy\\A.iwe"};
    for (size_t i = 0; i < offering.size(); ++i) {
        const std::wstring& path = offering[i]->modulePath;
        EXPECT_EQ(path.substr(path.size() - wcslen(order[i])), order[i]) << i;
    }
    EXPECT_EQ(stand_in::FindCommand(catalog, "Video Preview..."), offering.front());
}

// Below the folders searched, each module is reported with the reason, never skipped unsaid.
TEST(CatalogFolder, ModulesTooDeepAreReportedAsSkipped) {
    TempDir dir("catalog-deep");
    std::wstring folder = dir.path();
    std::vector<std::wstring> modules;  // modules[d]: the module d folders below
    modules.push_back(folder + L"\\Top.iwe");
    for (int depth = 1; depth <= stand_in::kDeepestPluginSubfolder + 2; ++depth) {
        folder += L"\\d" + std::to_wstring(depth);
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        modules.push_back(folder + L"\\M.iwe");
    }
    for (const std::wstring& module : modules)
        ASSERT_TRUE(CopyFileW(BuiltModule().c_str(), module.c_str(), FALSE));

    const stand_in::Catalog catalog = stand_in::BuildCatalog(dir.path(), {});
    EXPECT_EQ(stand_in::FindCommands(catalog, "Video Preview...").size(),
              size_t(stand_in::kDeepestPluginSubfolder + 1));
    ASSERT_EQ(catalog.problems.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const int depth = stand_in::kDeepestPluginSubfolder + 1 + i;
        EXPECT_EQ(catalog.problems[i].modulePath, modules[depth]);
        EXPECT_EQ(catalog.problems[i].reason,
                  "the module is " + std::to_string(depth) +
                      " folders below the plug-ins folder, deeper than the 8 searched, so it is "
                      "not read");
    }
}

// Below the deepest folder looked at for modules to report, a folder is reported, not entered.
TEST(CatalogFolder, AFolderBelowTheDeepestReportedIsNamedAndNotEntered) {
    TempDir dir("catalog-deepest");
    std::wstring folder = dir.path();
    for (int depth = 1; depth <= stand_in::kDeepestReportedSubfolder + 2; ++depth) {
        folder += L"\\d";
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << depth;
    }
    const stand_in::Catalog catalog = stand_in::BuildCatalog(dir.path(), {});
    EXPECT_TRUE(catalog.entries.empty());
    ASSERT_EQ(catalog.problems.size(), 1u);
    EXPECT_EQ(catalog.problems[0].modulePath, folder.substr(0, folder.size() - 2));  // one up
    EXPECT_EQ(catalog.problems[0].reason,
              "the folder is too deep below the plug-ins folder to be looked at");
}

TEST(CatalogFolder, AMissingFolderIsAProblemNotACrash) {
    // The caller gets an ordinary catalog with no entries and one problem, so it can report this
    // like a bad module.
    const stand_in::Catalog catalog = stand_in::BuildCatalog(L"C:\\no\\such\\plug-ins", {});
    EXPECT_TRUE(catalog.entries.empty());
    ASSERT_EQ(catalog.problems.size(), 1u);
    EXPECT_EQ(catalog.problems[0].reason, "the folder cannot be read");
}

}  // namespace
