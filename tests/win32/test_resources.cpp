// The resources of the built module, read back out of bin/Plug-ins/VideoPreview.iwe mapped as
// data: the registration lists byte for byte, every string, the manifest, the version block,
// the warning icon and the preview dialog's template. The expected values are written out
// here as the module documents them, not taken from the files the build generates them from.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "interface/host_interface.h"
#include "tests/win32/support/test_support.h"

namespace {

constexpr WORD kEnglishUs = 0x0409;
// Mapping as data and image resource leaves the module's code unrun and its imports unresolved, so
// the tests need neither the host nor the device. The handle serves only the resource calls.
constexpr DWORD kMapAsData = LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE;

// The predefined resource types are declared for the ANSI calls; the same ordinals serve the
// wide ones.
const wchar_t* Wide(LPSTR predefinedType) {
    // A predefined type is a small ordinal carried in a pointer, not the address of text, so
    // changing the pointer type loses nothing. The result must not be dereferenced.
    return reinterpret_cast<const wchar_t*>(predefinedType);
}

std::wstring ModulePath() { return test_support::PluginsDirectory() + L"\\VideoPreview.iwe"; }

// Widens one char to one UTF-16 unit, which is right only for ASCII. The expected texts must stay
// ASCII for comparisons built on this to mean anything.
std::u16string Utf16(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// Lossy on purpose of printing and searching: a unit of 0x80 or above becomes '?'. Comparisons
// that must notice such a unit are made on the UTF-16 text instead.
std::string Ascii(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) out += c < 0x80 ? char(c) : '?';
    return out;
}

// Little-endian values; 0 past the end.
uint16_t WordAt(const std::vector<uint8_t>& bytes, size_t at) {
    // Both bytes must lie inside the vector. A lone last byte therefore also reads as 0, and
    // callers that need to tell a stored 0 from the end have to check the size themselves.
    return at + 2 <= bytes.size() ? uint16_t(bytes[at] | (bytes[at + 1] << 8)) : 0;
}
// The low word comes first in storage. When only the low word is inside the vector, the high half
// reads as 0.
uint32_t DwordAt(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(WordAt(bytes, at)) | (uint32_t(WordAt(bytes, at + 2)) << 16);
}

// The module is mapped once for the whole suite and shared through a static handle that the tests
// only read. Bytes and TableString are static too and depend on that handle, so they work only
// between SetUpTestSuite and TearDownTestSuite.
class ModuleResources : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A failed load leaves null here and is reported by SetUp, once per test.
        module_ = LoadLibraryExW(ModulePath().c_str(), nullptr, kMapAsData);
    }
    static void TearDownTestSuite() {
        if (module_) FreeLibrary(module_);
        module_ = nullptr;
    }
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running. That matters because the
        // resource calls take a null module to mean the running test program, whose own resources
        // would then be examined.
        ASSERT_NE(module_, nullptr) << "cannot map " << test_support::Narrow(ModulePath());
    }

    // The resource in US English, or nothing.
    static std::optional<std::vector<uint8_t>> Bytes(const wchar_t* type, const wchar_t* name) {
        HRSRC found = FindResourceExW(module_, type, name, kEnglishUs);
        if (!found) return std::nullopt;
        // LoadResource and LockResource give a pointer into the mapped module, so there is nothing
        // to free or unlock.
        const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(module_, found)));
        if (!data) return std::nullopt;
        // The bytes are copied, so the caller's vector does not depend on the mapping staying in
        // place.
        return std::vector<uint8_t>(data, data + SizeofResource(module_, found));
    }

    // String `id` of the string table as stored (length-counted UTF-16), or nothing when the
    // table has no such string.
    static std::optional<std::u16string> TableString(UINT id) {
        // Strings are stored in blocks of 16, and the blocks are numbered from 1. For id 7001,
        // 7001 / 16 is 437, so the block is 438, and 7001 % 16 gives slot 9 within it.
        const auto block = Bytes(Wide(RT_STRING), MAKEINTRESOURCEW(id / 16 + 1));
        if (!block) return std::nullopt;
        size_t at = 0;
        // Slots have no index of their own: each is a length word followed by that many UTF-16
        // units, so slot 9 is reached only by stepping over the nine before it. An empty slot
        // still takes its two length bytes.
        for (UINT index = 0; index < 16; ++index) {
            const uint16_t length = WordAt(*block, at);
            at += 2;
            if (index == id % 16) {
                // Length 0 is how the format marks an unused slot, so an empty string and an
                // absent one are the same here. The second test keeps the copy inside the block
                // when a length claims more than is there.
                if (length == 0 || at + 2 * length > block->size()) return std::nullopt;
                std::u16string text(length, u'\0');
                std::memcpy(&text[0], block->data() + at, 2 * length);
                return text;
            }
            at += 2 * length;
        }
        return std::nullopt;
    }

    // Static because the suite-level set-up and tear-down are static and the fixture object is
    // made anew for each test.
    static HMODULE module_;
};

HMODULE ModuleResources::module_ = nullptr;

// ---- Languages -----------------------------------------------------------------------------

struct LanguageCensus {
    std::vector<std::string> others;  // "type/name: language" of every resource not in 0x409
    // Counts each language version of a resource, so the test can tell a module with nothing wrong
    // from an enumeration that visited nothing.
    int resources = 0;
};

// Innermost of three nested callbacks: types lead to names, names to languages, and the same
// census pointer is handed down through the LONG_PTR argument. It runs once for each language a
// resource is stored in.
BOOL CALLBACK NoteLanguage(HMODULE, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR census) {
    auto& counts = *reinterpret_cast<LanguageCensus*>(census);
    ++counts.resources;
    if (language != kEnglishUs) {
        // A type or name is either an ordinal in the low word or a pointer to text. Only the text
        // may be dereferenced, so the ordinal is printed as a number.
        const auto id = [](LPCWSTR n) {
            return IS_INTRESOURCE(n) ? std::to_string(LOWORD(reinterpret_cast<ULONG_PTR>(n)))
                                     : test_support::Narrow(n);
        };
        counts.others.push_back(id(type) + "/" + id(name) + ": " + std::to_string(language));
    }
    // Returning TRUE continues the enumeration; FALSE would end it early and leave the later
    // resources uncounted.
    return TRUE;
}
BOOL CALLBACK VisitName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR census) {
    EnumResourceLanguagesW(module, type, name, NoteLanguage, census);
    return TRUE;
}
BOOL CALLBACK VisitType(HMODULE module, LPWSTR type, LONG_PTR census) {
    EnumResourceNamesW(module, type, VisitName, census);
    return TRUE;
}

TEST_F(ModuleResources, EveryResourceIsUsEnglish) {
    LanguageCensus census;
    // The census lives on this stack frame. That is enough because the enumeration calls back
    // synchronously and has finished when it returns.
    EnumResourceTypesW(module_, VisitType, reinterpret_cast<LONG_PTR>(&census));
    EXPECT_GT(census.resources, 0);
    // The streamed message is evaluated only when the expectation fails, and then the list has at
    // least one entry, so front() is valid.
    EXPECT_TRUE(census.others.empty()) << census.others.front();
}

// ---- Registration lists ----------------------------------------------------------------------

// One property as stored: the key with its characters reversed, the stored length, and the
// value's bytes before the zero padding.
struct StoredProperty {
    const char* reversedKey;
    // Includes the zero padding. It is written out rather than computed because the padding is not
    // a plain rounding up to four: "ENTRYPOINT1" has 11 characters but is stored in 16 bytes, and
    // the enabling expression has 79 but is stored in 84.
    uint32_t storedLength;
    std::string value;
};

// Builds the expected bytes: a 10-byte header, then for each property 16 bytes of signature, key,
// zeros and length, followed by the padded value. List 16000 has 7 properties whose stored lengths
// add up to 200, so 10 + 7 * 16 + 200 = 322.
std::vector<uint8_t> StoredList(const std::vector<StoredProperty>& properties) {
    // The property count is a little-endian 32-bit field of which only the low byte is filled, so
    // this helper holds for up to 255 properties.
    std::vector<uint8_t> bytes = {0x01, 0x00, 0, 0, 0, 0, uint8_t(properties.size()), 0, 0, 0};
    for (const StoredProperty& p : properties) {
        // The four zero bytes are added as a counted string, since zeros written inside a literal
        // would end the text at the first one.
        const std::string header = std::string("TVXQ") + p.reversedKey + std::string(4, '\0');
        bytes.insert(bytes.end(), header.begin(), header.end());
        // Writes the length low byte first: 68 becomes 44 00 00 00.
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(p.storedLength >> shift));
        bytes.insert(bytes.end(), p.value.begin(), p.value.end());
        // Appends the zero padding, for example 5 bytes after "ENTRYPOINT1". The stored length
        // must not be smaller than the value, or the resize would cut bytes off instead of adding
        // them.
        bytes.resize(bytes.size() + p.storedLength - p.value.size(), 0);
    }
    return bytes;
}

// The explicit count is needed because the value begins with a zero byte; without it the string
// would be empty.
const std::string kVersionBytes("\x00\x00\x04\x00", 4);
// Here too the count keeps the three trailing zeros, which would otherwise be dropped.
const std::string kModeBytes("\x70\x00\x00\x00", 4);
const std::string kEnablingExpression =
    "in (IMGWK_ImageMode, GrayScaleMode,IndexedMode, RGBMode, Gray16Mode, RGB48Mode)";

struct ListCase {
    int id;
    // Total length in bytes, stated independently of the properties so that a slip in either one
    // shows up before the module is looked at.
    size_t size;
    std::vector<StoredProperty> properties;
};

// The "eman" and "manz" values start with a count byte: 0x10 is 16, the length of "Video
// Preview...", which makes 17 bytes padded to 20. The count is a separate literal because a hex
// escape goes on for as long as hex digits follow it. When a name changes, its count, its stored
// length and the list's size must change with it.
const ListCase kListCases[] = {
    {16000,
     322,
     {{"dnik", 4, "RTWK"},
      {"eman", 20,
       "\x10"
       "Video Preview..."},
      {"srev", 4, kVersionBytes},
      {"manz", 68,
       "\x41"
       "$$$/VelmoPlugin/PIPLInfo/PluginName/VideoPreview=Video Preview..."},
      {"68xw", 16, "ENTRYPOINT1"},
      {"edom", 4, kModeBytes},
      {"lbne", 84, kEnablingExpression}}},
    {16001,
     358,
     {{"dnik", 4, "RTWK"},
      {"eman", 32,
       "\x1C"
       "Send Video Preview to Device"},
      {"srev", 4, kVersionBytes},
      {"manz", 92,
       "\x59"
       "$$$/VelmoPlugin/PIPLInfo/PluginName/SendVideoPreviewtoDevice="
       "Send Video Preview to Device"},
      {"68xw", 16, "ENTRYPOINT2"},
      {"edom", 4, kModeBytes},
      {"lbne", 84, kEnablingExpression}}},
};

TEST_F(ModuleResources, RegistrationListsAreStoredByteForByte) {
    for (const ListCase& c : kListCases) {
        SCOPED_TRACE("PIPL " + std::to_string(c.id));
        const std::vector<uint8_t> expected = StoredList(c.properties);
        // Checks the expectation against itself first, so a mistake in the table is not reported
        // as a wrong module.
        ASSERT_EQ(expected.size(), c.size) << "the table above disagrees with the list's length";
        const auto stored = Bytes(L"PIPL", MAKEINTRESOURCEW(c.id));
        ASSERT_TRUE(stored.has_value());
        // Fatal, because the loop below indexes both vectors up to this size.
        ASSERT_EQ(stored->size(), c.size);
        for (size_t i = 0; i < c.size; ++i)
            EXPECT_EQ(int((*stored)[i]), int(expected[i])) << "byte " << i;
    }
}

// ---- String table ----------------------------------------------------------------------------

struct StringCase {
    UINT id;
    const char* text;
};

// Pasted in front of a neighbouring literal at compile time. It is undefined after the table, so
// it is usable only within it.
#define VP_KEY "$$$/Velmo/Plugin/VideoPreview/"
// The named texts from here to kGeneral are the plain forms used by strings 5000 to 5010. The 8000
// series spells the same sentences again after a key and an equals sign, so a change of wording
// has to be made in both places.
const char kOutputMode[] =
    "The Output Mode is set by the device. To get an accurate preview, the document Pixel Aspect "
    "Ratio should match the Output Mode (if a D1/DV setting is used).";
const char kAspectRatio[] =
    "The Aspect Ratio of the device determines which Placement options are available.";
const char kPlacement4x3[] =
    "Placement determines how the image is set within the device display. Select a 14:9 or 16:9 "
    "option if the document is intended for widescreen output.";
const char kPlacement16x9[] =
    "Placement determines how the image is set within the device display. Select 16:9 if the "
    "document is intended for widescreen output.";
const char kImageSize[] =
    "Image Size controls whether the document pixels are scaled to the device display.";
const char kApplyPar[] =
    "Apply the document Pixel Aspect Ratio to the preview to see the same appearance on the "
    "device as you see in Imagewerk (when View > Pixel Aspect Ratio is on).";
const char kWarning[] =
    "If the preview appears distorted, make sure the Device Settings match the device. If this "
    "does not correct the image, check the document Pixel Aspect Ratio.";
const char kDeviceSettingsLabel[] =
    "Select the Device Settings to match the properties of the attached device.";
const char kImageOptionsLabel[] =
    "Select the Image Options to adjust the preview on the device display.";
const char kGeneral[] =
    "To show the current frame on the attached device and bypass this dialog, use File > Export "
    "> Send Video Preview to Device.";

// The check runs both ways: a row whose string is absent fails EveryStringHasItsText, and a string
// without a row fails StringTableHoldsNoOtherString. Adding a string to the module therefore needs
// a row here. The order of the rows does not matter, as both tests go by id.
const StringCase kStrings[] = {
    {7000, VP_KEY "StandardFourByThree=Standard (4:3)"},
    {7001, VP_KEY "WidescreenSixteenByNine=Widescreen (16:9)"},
    {7002, VP_KEY "CenterFourByThree=Center"},
    {7003, VP_KEY "CropFourByThree=Crop to 4:3"},
    {7004, VP_KEY "LetterboxSixteenByNine=Letterbox"},
    {7005, VP_KEY "LetterboxCropFourteenByNine=Crop to 14:9/Letterbox"},
    {7006, VP_KEY "CenterSixteenByNine=Center"},
    {7007, VP_KEY "PillarboxFourByThree=Pillarbox"},
    {7008, VP_KEY "NoScaling=Do Not Scale"},
    {7009, VP_KEY "FitFrame=Scale to Fit Within Frame"},
    {8000, VP_KEY "OutputModeWin=The Output Mode is set by the device. To get an accurate "
                  "preview, the document Pixel Aspect Ratio should match the Output Mode (if a "
                  "D1/DV setting is used)."},
    {8001, VP_KEY "AspectRatio=The Aspect Ratio of the device determines which Placement "
                  "options are available."},
    {8002, VP_KEY "PlacementForFourByThree=Placement determines how the image is set within "
                  "the device display. Select a 14:9 or 16:9 option if the document is intended "
                  "for widescreen output."},
    {8003, VP_KEY "PlacementForSixteenByNine=Placement determines how the image is set within "
                  "the device display. Select 16:9 if the document is intended for widescreen "
                  "output."},
    {8004, VP_KEY "ImageSize=Image Size controls whether the document pixels are scaled to the "
                  "device display."},
    {8005, VP_KEY "ApplyDocPAR=Apply the document Pixel Aspect Ratio to the preview to see the "
                  "same appearance on the device as you see in Imagewerk (when View > Pixel "
                  "Aspect Ratio is on)."},
    {8006, VP_KEY "WarnMsg=If the preview appears distorted, make sure the Device Settings match "
                  "the device. If this does not correct the image, check the document Pixel "
                  "Aspect Ratio."},
    {8007, VP_KEY "DeviceSettingsLabel=Select the Device Settings to match the properties of "
                  "the attached device."},
    {8008, VP_KEY "ImageOptionsLabel=Select the Image Options to adjust the preview on the "
                  "device display."},
    {8009, VP_KEY "GeneralText=To show the current frame on the attached device and bypass this "
                  "dialog, use File > Export > Send Video Preview to Device."},
    {9000, VP_KEY "NoDevice=No Device Connected"},
    {9001, "$$$/VideoPreview/DialogName/VideoPreview=Video Preview"},
    {3000, "NTSC"},
    {3001, "PAL"},
    {16000,
     "Video Preview Plug-In for Velmo Imagewerk\tVersion 9.0\n\nA plug-in to preview "
     "current frame on an external display device attached."},
    {16001, "About Video Preview"},
    {2000, "Center"},
    {2001, "Crop to 4:3"},
    {2002, "Letterbox"},
    {2003, "Crop to 14:9/Letterbox"},
    {2004, "Center"},
    {2005, "Pillarbox"},
    {2010, "Do Not Scale"},
    {2011, "Scale to Fit Within Frame"},
    {4001, "Standard (4:3)"},
    {4002, "Widescreen (16:9)"},
    {5000, kDeviceSettingsLabel},
    {5001, kOutputMode},
    {5002, kAspectRatio},
    {5003, kImageOptionsLabel},
    {5004, kPlacement4x3},
    {5005, kPlacement16x9},
    {5006, kImageSize},
    {5007, kApplyPar},
    {5008, kWarning},
    {5009, kGeneral},
    {5010, kWarning},
    {10000, "Device is not attached or not switched ON"},
    {10001, "Internal Error in building or accessing DirectShow Graph"},
    {10002, "Device is in use by some other application"},
    {10003, "Error in changing the state of DirectShow Graph"},
    {10004, "Device does not support Transport Properties"},
    {10005, "Create Thread Failed"},
    {10006, "FireWire.dll not loaded"},
    {10020, "Undefined Error in the FireWire Plug-in"},
};
#undef VP_KEY

TEST_F(ModuleResources, EveryStringHasItsText) {
    for (const StringCase& c : kStrings) {
        const auto text = TableString(c.id);
        // Fatal because the next line dereferences the optional.
        ASSERT_TRUE(text.has_value()) << "no string " << c.id;
        // Compared as UTF-16, so a non-ASCII character in the module is a mismatch; the ASCII form
        // only makes the message readable.
        EXPECT_EQ(*text, Utf16(c.text)) << "string " << c.id << " is \"" << Ascii(*text) << "\"";
    }
}

// Collects the block numbers of the string table, which are ordinals. A name given as text has no
// number and is passed over.
BOOL CALLBACK NoteStringBlock(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR blocks) {
    if (IS_INTRESOURCE(name))
        reinterpret_cast<std::vector<UINT>*>(blocks)->push_back(
            LOWORD(reinterpret_cast<ULONG_PTR>(name)));
    return TRUE;
}

TEST_F(ModuleResources, StringTableHoldsNoOtherString) {
    std::vector<UINT> blocks;
    EnumResourceNamesW(module_, Wide(RT_STRING), NoteStringBlock,
                       reinterpret_cast<LONG_PTR>(&blocks));
    std::vector<UINT> unexpected;
    // Turns a block number back into its 16 ids, the reverse of the sum in TableString: block 438
    // covers 6992 to 7007.
    for (UINT block : blocks)
        for (UINT id = (block - 1) * 16; id < block * 16; ++id) {
            bool listed = false;
            for (const StringCase& c : kStrings) listed = listed || c.id == id;
            // TableString gives nothing for an unused slot, so the gaps between the listed ids do
            // not count as unexpected strings.
            if (!listed && TableString(id)) unexpected.push_back(id);
        }
    EXPECT_TRUE(unexpected.empty()) << "string " << unexpected.front() << " is not documented";
}

// ---- Texts as the module reaches them ------------------------------------------------------

struct LookupCase {
    int32_t list;
    // Counts from 1: the entry is string list + index - 1, so list 7000 with index 10 is string
    // 7009, and index 0 names no entry.
    int32_t index;
    const char* text;  // what the host library hands back; null: no such entry
};

// The expected texts are the part after the equals sign of the stored strings: 9001 is stored with
// its "$$$/" key but must come back as "Video Preview".
const LookupCase kListLookups[] = {
    {7000, 1, "Standard (4:3)"},
    {7000, 3, "Center"},
    {7000, 7, "Center"},
    {7000, 10, "Scale to Fit Within Frame"},
    {7000, 0, nullptr},
    {8000, 10,
     "To show the current frame on the attached device and bypass this dialog, use "
     "File > Export > Send Video Preview to Device."},
    {9000, 1, "No Device Connected"},
    {9000, 2, "Video Preview"},
};

// Follows the path by which the texts are fetched through the host library, whereas the tests
// above read the stored form. Both list and single-string lookups are covered.
TEST_F(ModuleResources, ListEntriesComeThroughTheHostLibraryAsDefaultTexts) {
    for (const LookupCase& c : kListLookups) {
        SCOPED_TRACE("list " + std::to_string(c.list) + " index " + std::to_string(c.index));
        unsigned char buffer[host_api::kIndexedStringBufferBytes] = {};
        const int16_t code = host_api::PIZGetIndStringPreferred(module_, buffer, c.list, c.index);
        if (!c.text) {
            // Failure shows as a non-zero code together with an empty result; success is code 0.
            EXPECT_NE(code, 0);
            EXPECT_EQ(buffer[0], 0);
            continue;
        }
        EXPECT_EQ(code, 0);
        // The result carries its length in the first byte and the characters after it, so the text
        // is taken by count and not up to a terminator.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer + 1), buffer[0]), c.text);
    }
    // Unlike the indexed lookup, this call hands back zero-terminated text without a length byte.
    char single[16] = {};
    EXPECT_EQ(host_api::PIZLoadString(module_, 3000, single, sizeof single), 0);
    EXPECT_STREQ(single, "NTSC");
    EXPECT_EQ(host_api::PIZLoadString(module_, 3001, single, sizeof single), 0);
    EXPECT_STREQ(single, "PAL");
}

TEST_F(ModuleResources, AboutTextKeepsItsTabAndBlankLineThroughLoadString) {
    wchar_t text[512] = {};
    const int length = LoadStringW(module_, 16000, text, 512);
    // LoadStringW returns the number of characters without the terminator, or 0 on failure.
    // Building the string from that count also checks the returned length, and a failure compares
    // as an empty text.
    EXPECT_EQ(std::wstring(text, size_t(length > 0 ? length : 0)),
              L"Video Preview Plug-In for Velmo Imagewerk\tVersion 9.0\n\nA plug-in to preview "
              L"current frame on an external display device attached.");
    wchar_t caption[64] = {};
    LoadStringW(module_, 16001, caption, 64);
    EXPECT_STREQ(caption, L"About Video Preview");
}

// ---- Manifest --------------------------------------------------------------------------------

// The start tag of the nth element of that name, from "<name" to its ">".
std::string StartTag(const std::string& xml, const std::string& name, int nth = 0) {
    // Each search starts one character past the last match, so nth counts from 0 in document
    // order. The space after the name keeps "assembly" from matching "assemblyIdentity", and it
    // also means that an element without attributes is not found. With too few elements the result
    // is empty, and HasAttribute then says no.
    size_t at = 0;
    for (int i = 0; i <= nth; ++i) {
        at = xml.find("<" + name + " ", i == 0 ? 0 : at + 1);
        if (at == std::string::npos) return {};
    }
    return xml.substr(at, xml.find('>', at) - at + 1);
}

// A plain text match: the space in front stops a hit on the tail of a longer attribute name, and
// the closing quote stops a hit on a longer value. It expects double quotes and no blanks around
// the equals sign.
bool HasAttribute(const std::string& tag, const std::string& name, const std::string& value) {
    return tag.find(" " + name + "=\"" + value + "\"") != std::string::npos;
}

struct AttributeCase {
    const char* element;
    int nth;
    const char* name;
    const char* value;
};

// assemblyIdentity 0 describes the application itself and 1 the assembly it depends on. Swapping
// the two elements in the manifest would fail these rows.
const AttributeCase kManifestAttributes[] = {
    {"?xml", 0, "version", "1.0"},
    {"?xml", 0, "encoding", "UCS-2"},
    {"?xml", 0, "standalone", "yes"},
    {"assembly", 0, "xmlns", "urn:schemas-microsoft-com:asm.v1"},
    {"assembly", 0, "manifestVersion", "1.0"},
    {"assemblyIdentity", 0, "version", "1.0.0.0"},
    {"assemblyIdentity", 0, "processorArchitecture", "X86"},
    {"assemblyIdentity", 0, "name", "Velmo.Imagewerk"},
    {"assemblyIdentity", 0, "type", "win32"},
    {"assemblyIdentity", 1, "type", "win32"},
    {"assemblyIdentity", 1, "name", "Microsoft.Windows.Common-Controls"},
    {"assemblyIdentity", 1, "version", "6.0.0.0"},
    {"assemblyIdentity", 1, "processorArchitecture", "X86"},
    {"assemblyIdentity", 1, "publicKeyToken", "6595b64144ccf1df"},
    {"assemblyIdentity", 1, "language", "*"},
};

TEST_F(ModuleResources, ManifestIsUtf16WithCrLfLines) {
    // Id 2 is the manifest id Windows uses for a DLL; an executable's manifest has id 1.
    const auto bytes = Bytes(Wide(RT_MANIFEST), MAKEINTRESOURCEW(2));
    ASSERT_TRUE(bytes.has_value());
    // These two checks make the following steps valid: there are two mark bytes to read, at least
    // one character after them, and no odd byte left over.
    ASSERT_GE(bytes->size(), 4u);
    ASSERT_EQ(bytes->size() % 2, 0u);
    // FF FE is the byte order mark of little-endian UTF-16.
    EXPECT_EQ((*bytes)[0], 0xFF);
    EXPECT_EQ((*bytes)[1], 0xFE);
    // One unit fewer than the resource holds, since the mark is not part of the text.
    std::u16string text(bytes->size() / 2 - 1, u'\0');
    std::memcpy(&text[0], bytes->data() + 2, bytes->size() - 2);
    const std::string xml = Ascii(text);
    EXPECT_EQ(xml.rfind("<?xml ", 0), 0u) << "the declaration opens the text";
    // Checked from both sides, so a line feed without a return fails just as a return without a
    // line feed does.
    for (size_t i = 0; i < xml.size(); ++i) {
        if (xml[i] == '\n') {
            EXPECT_TRUE(i > 0 && xml[i - 1] == '\r') << "bare line feed at " << i;
        }
        if (xml[i] == '\r') {
            EXPECT_TRUE(i + 1 < xml.size() && xml[i + 1] == '\n') << "bare return at " << i;
        }
    }
    EXPECT_EQ(xml.substr(xml.size() - 2), "\r\n");
    for (const AttributeCase& c : kManifestAttributes)
        EXPECT_TRUE(HasAttribute(StartTag(xml, c.element, c.nth), c.name, c.value))
            << c.element << " #" << c.nth << " " << c.name << "=\"" << c.value << "\"";
    EXPECT_NE(xml.find("<description>Velmo Imagewerk</description>"), std::string::npos);
    const size_t dependent = xml.find("<dependentAssembly>");
    // A tag that is not found gives npos, the largest size_t, which is never less than another
    // position. A missing dependency therefore fails here, and a missing dependentAssembly fails
    // on the next line.
    EXPECT_LT(xml.find("<dependency>"), dependent);
    EXPECT_LT(dependent, xml.find(StartTag(xml, "assemblyIdentity", 1)));
}

// The system itself builds the activation context from the manifest and resolves the Common
// Controls 6 dependency.
TEST_F(ModuleResources, ManifestGivesCommonControls6) {
    // Held in a variable because the request keeps only a pointer to the characters, which must
    // still exist when CreateActCtxW reads them.
    const std::wstring path = ModulePath();
    ACTCTXW request{};
    request.cbSize = sizeof request;
    // Without this flag lpResourceName would be ignored.
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = path.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(2);
    HANDLE context = CreateActCtxW(&request);
    ASSERT_NE(context, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    ULONG_PTR cookie = 0;
    // The lookup below searches the thread's active context, so the new one has to be activated
    // first. The cookie is what later takes it off again.
    ASSERT_TRUE(ActivateActCtx(context, &cookie));
    ACTCTX_SECTION_KEYED_DATA found{};
    found.cbSize = sizeof found;
    // The outcome is kept in a variable so that the context is deactivated and released before the
    // expectation is made, whichever way it goes.
    const BOOL redirected = FindActCtxSectionStringW(
        0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, L"comctl32.dll", &found);
    DeactivateActCtx(0, cookie);
    ReleaseActCtx(context);
    EXPECT_TRUE(redirected) << "comctl32.dll is not redirected to the version 6 assembly";
}

// ---- Version block ---------------------------------------------------------------------------

class VersionReader {
public:
    // The three version functions are looked up at run time. If the library or a function is
    // missing, its pointer stays null and Read returns false. The order of use is construct, Read,
    // and then Value or Text once Read has succeeded.
    VersionReader() : library_(LoadLibraryW(L"version.dll")) {
        if (!library_) return;
        size_ = Function<SizeFn>("GetFileVersionInfoSizeW");
        info_ = Function<InfoFn>("GetFileVersionInfoW");
        query_ = Function<QueryFn>("VerQueryValueW");
    }
    ~VersionReader() {
        // The function pointers point into this library, so they are valid only for the lifetime
        // of the object.
        if (library_) FreeLibrary(library_);
    }
    // A copy would own the same library handle and free it a second time.
    VersionReader(const VersionReader&) = delete;
    VersionReader& operator=(const VersionReader&) = delete;

    bool Read(const std::wstring& path) {
        if (!size_ || !info_ || !query_) return false;
        DWORD ignored = 0;
        // A size of 0 means the file has no readable version information; the block is then empty
        // and Read fails without a further call.
        block_.assign(size_(path.c_str(), &ignored), 0);
        return !block_.empty() && info_(path.c_str(), 0, DWORD(block_.size()), block_.data());
    }
    // The pointer returned lies inside block_, so it is valid until the next Read or the end of
    // the object. The length is in bytes for the fixed part and the translation, but in characters
    // for the strings.
    const void* Value(const wchar_t* subBlock, UINT& length) const {
        void* value = nullptr;
        return query_(block_.data(), subBlock, &value, &length) ? value : nullptr;
    }
    std::string Text(const std::string& name) const {
        UINT length = 0;
        // The table name is the language 0409 followed by the code page 04B0, in hex. It must
        // agree with the translation entry that VersionBlockFixedPartAndTranslation checks.
        const auto* text = static_cast<const wchar_t*>(
            Value(test_support::Widen("\\StringFileInfo\\040904B0\\" + name).c_str(), length));
        return text ? test_support::Narrow(text) : "(missing)";
    }

private:
    template <typename Fn>
    Fn Function(const char* name) const {
        // The cast cannot check the signature, so the Fn asked for has to match the function
        // named. The step through a plain function type avoids the warning about casting between
        // unlike function types.
        return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(library_, name)));
    }
    using SizeFn = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
    using InfoFn = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
    using QueryFn = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);
    HMODULE library_;
    SizeFn size_ = nullptr;
    InfoFn info_ = nullptr;
    QueryFn query_ = nullptr;
    std::vector<uint8_t> block_;
};

TEST_F(ModuleResources, VersionBlockFixedPartAndTranslation) {
    ASSERT_TRUE(Bytes(Wide(RT_VERSION), MAKEINTRESOURCEW(1)).has_value());
    VersionReader version;
    ASSERT_TRUE(version.Read(ModulePath()));
    UINT length = 0;
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(version.Value(L"\\", length));
    ASSERT_NE(fixed, nullptr);
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // The high word is the major number and the low word the minor: 0x0009 and 0x0000 give 9.0.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00090000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00090000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(fixed->dwFileFlags, 0u);
    EXPECT_EQ(fixed->dwFileOS, DWORD(VOS__WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_DLL));
    EXPECT_EQ(fixed->dwFileSubtype, 0u);
    const auto* translation =
        static_cast<const WORD*>(version.Value(L"\\VarFileInfo\\Translation", length));
    ASSERT_NE(translation, nullptr);
    // One entry is two words, the language and the code page, which makes 4 bytes. The check also
    // makes reading translation[1] valid.
    ASSERT_EQ(length, 4u) << "one translation entry";
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 0x04B0);
}

TEST_F(ModuleResources, VersionBlockStrings) {
    VersionReader version;
    ASSERT_TRUE(version.Read(ModulePath()));
    EXPECT_EQ(version.Text("FileDescription"), "Imagewerk Video Preview Plugin");
    EXPECT_EQ(version.Text("FileVersion"), "9.0 (9.0x196)");
    EXPECT_EQ(version.Text("OriginalFilename"), "VideoPreview.iwe") << "the module's own name";
    // For these names only a present, non-empty value is required; their wording is left open.
    for (const char* name :
         {"CompanyName", "InternalName", "LegalCopyright", "ProductName", "ProductVersion"}) {
        const std::string text = version.Text(name);
        EXPECT_FALSE(text.empty() || text == "(missing)") << name;
    }
}

// ---- Warning icon ----------------------------------------------------------------------------

// The standard 16-colour palette, as RGBQUAD bytes: blue, green, red, 0.
const uint8_t kStandardPalette[16][4] = {
    {0x00, 0x00, 0x00, 0}, {0x00, 0x00, 0x80, 0}, {0x00, 0x80, 0x00, 0}, {0x00, 0x80, 0x80, 0},
    {0x80, 0x00, 0x00, 0}, {0x80, 0x00, 0x80, 0}, {0x80, 0x80, 0x00, 0}, {0xC0, 0xC0, 0xC0, 0},
    {0x80, 0x80, 0x80, 0}, {0x00, 0x00, 0xFF, 0}, {0x00, 0xFF, 0x00, 0}, {0x00, 0xFF, 0xFF, 0},
    {0xFF, 0x00, 0x00, 0}, {0xFF, 0x00, 0xFF, 0}, {0xFF, 0xFF, 0x00, 0}, {0xFF, 0xFF, 0xFF, 0},
};
// Indices into kStandardPalette, not colour values: entry 11 is blue 00, green FF, red FF, which
// is yellow. They hold for an image only once its palette has been compared with that table.
constexpr int kBlack = 0;
constexpr int kDarkGray = 8;
constexpr int kYellow = 11;
constexpr int kTriangleSide = 12;

// One icon image: a 4-bit DIB with its mask, addressed top row first.
struct IconImage {
    int size = 0;
    std::vector<uint8_t> bytes;

    // Rows are padded to a multiple of 4 bytes. A 14-pixel row needs 56 bits, and (56 + 31) / 32 *
    // 4 gives 8 bytes; a 32-pixel row takes 16.
    size_t ColourRowBytes() const { return size_t((size * 4 + 31) / 32 * 4); }
    // One bit per pixel with the same padding, so both the 14-pixel and the 32-pixel mask rows
    // take 4 bytes.
    size_t MaskRowBytes() const { return size_t((size + 31) / 32 * 4); }
    // A 40-byte header and 16 palette entries of 4 bytes come first, so the colours begin at byte
    // 104.
    size_t ColoursAt() const { return 40 + 16 * 4; }
    // For 32 pixels this is 104 + 16 * 32 = 616, and with 128 mask bytes the image has 744. For 14
    // pixels it is 104 + 8 * 14 = 216, and 272 in all.
    size_t MaskAt() const { return ColoursAt() + ColourRowBytes() * size; }

    int Colour(int x, int y) const {
        // Rows are stored bottom first, hence size - 1 - y. Each byte holds two pixels with the
        // left one in the high half. Nothing is range-checked, so x and y must lie inside the
        // image and bytes must have its full length.
        const uint8_t pair = bytes[ColoursAt() + ColourRowBytes() * (size - 1 - y) + x / 2];
        return x % 2 == 0 ? pair >> 4 : pair & 0x0F;
    }
    bool Opaque(int x, int y) const {
        const uint8_t bits = bytes[MaskAt() + MaskRowBytes() * (size - 1 - y) + x / 8];
        // A set mask bit means transparent, and the leftmost pixel is the highest bit: x = 10 is
        // bit 0x20 of the row's second byte.
        return (bits & (0x80 >> (x % 8))) == 0;
    }
};

struct IconCase {
    int iconId;
    int size;
    int triangleLeft;  // where the 12-pixel triangle must start, in x and in y
};

// The offsets centre the 12-pixel triangle: (32 - 12) / 2 = 10 and (14 - 12) / 2 = 1.
const IconCase kIcons[] = {{1, 32, 10}, {2, 14, 1}};

TEST_F(ModuleResources, IconGroupHoldsTwo16ColourImages) {
    const auto group = Bytes(Wide(RT_GROUP_ICON), MAKEINTRESOURCEW(115));
    ASSERT_TRUE(group.has_value());
    // A 6-byte header and one 14-byte entry for each of the two images, 34 bytes in all.
    ASSERT_EQ(group->size(), 6u + 2 * 14);
    EXPECT_EQ(WordAt(*group, 0), 0);
    EXPECT_EQ(WordAt(*group, 2), 1) << "an icon group";
    ASSERT_EQ(WordAt(*group, 4), 2);
    for (size_t i = 0; i < 2; ++i) {
        const IconCase& c = kIcons[i];
        const size_t entry = 6 + 14 * i;
        SCOPED_TRACE("icon " + std::to_string(c.iconId));
        EXPECT_EQ((*group)[entry], c.size);
        EXPECT_EQ((*group)[entry + 1], c.size);
        EXPECT_EQ((*group)[entry + 2], 16) << "colours";
        EXPECT_EQ(WordAt(*group, entry + 4), 1) << "planes";
        EXPECT_EQ(WordAt(*group, entry + 6), 4) << "bits per pixel";
        EXPECT_EQ(WordAt(*group, entry + 12), c.iconId);
        const auto image = Bytes(Wide(RT_ICON), MAKEINTRESOURCEW(c.iconId));
        ASSERT_TRUE(image.has_value());
        // The group repeats the byte length of the image it names, so the two have to change
        // together.
        EXPECT_EQ(DwordAt(*group, entry + 8), image->size());
    }
}

TEST_F(ModuleResources, IconImagesShowTheCentredWarningTriangle) {
    std::vector<IconImage> images;
    for (const IconCase& c : kIcons) {
        SCOPED_TRACE("icon " + std::to_string(c.iconId));
        IconImage image{
            c.size,
            Bytes(Wide(RT_ICON), MAKEINTRESOURCEW(c.iconId)).value_or(std::vector<uint8_t>{})};
        // Must come before the other reads: Colour and Opaque index the bytes unchecked and rely
        // on this exact length.
        ASSERT_EQ(image.bytes.size(), image.MaskAt() + image.MaskRowBytes() * c.size)
            << "header, palette, colours and mask";
        EXPECT_EQ(DwordAt(image.bytes, 0), 40u);
        EXPECT_EQ(DwordAt(image.bytes, 4), uint32_t(c.size));
        // An icon's header counts the height of the colours and of the mask together, so the
        // 32-pixel image says 64.
        EXPECT_EQ(DwordAt(image.bytes, 8), uint32_t(2 * c.size)) << "colours and mask";
        EXPECT_EQ(WordAt(image.bytes, 12), 1);
        EXPECT_EQ(WordAt(image.bytes, 14), 4);
        EXPECT_EQ(DwordAt(image.bytes, 16), uint32_t(BI_RGB));
        EXPECT_EQ(std::memcmp(image.bytes.data() + 40, kStandardPalette, sizeof kStandardPalette),
                  0);

        int yellow = 0;
        int opaque = 0;
        for (int y = 0; y < c.size; ++y) {
            int first = -1;
            int last = -1;
            for (int x = 0; x < c.size; ++x) {
                const bool inside = x >= c.triangleLeft && x < c.triangleLeft + kTriangleSide &&
                                    y >= c.triangleLeft && y < c.triangleLeft + kTriangleSide;
                if (!image.Opaque(x, y)) {
                    // Where the mask keeps the background, the colour bits are combined with it by
                    // exclusive or, and only black leaves it unchanged.
                    EXPECT_EQ(image.Colour(x, y), kBlack) << "transparent pixels are black";
                    continue;
                }
                EXPECT_TRUE(inside) << "opaque pixel outside the triangle at " << x << "," << y;
                ++opaque;
                yellow += image.Colour(x, y) == kYellow;
                // Remembers the outermost opaque pixels of the row, so the check after the loop
                // can demand that all between them are opaque as well.
                if (first < 0) first = x;
                last = x;
            }
            if (y >= c.triangleLeft && y < c.triangleLeft + kTriangleSide) {
                ASSERT_GE(first, 0) << "row " << y << " of the triangle is empty";
                for (int x = first; x <= last; ++x)
                    EXPECT_TRUE(image.Opaque(x, y)) << "hole at " << x << "," << y;
            }
        }
        // More than half of the opaque pixels, written as a product to stay in whole numbers.
        EXPECT_GT(2 * yellow, opaque) << "mostly yellow";
        const int top = c.triangleLeft;
        // The triangle's last row: 21 in the 32-pixel image and 12 in the 14-pixel one.
        const int base = top + kTriangleSide - 1;
        for (int x = top; x <= base; ++x)
            EXPECT_EQ(image.Colour(x, base), kBlack) << "base line at " << x;
        int markPixels = 0;
        // Looks at the middle four of the twelve columns and leaves out the top row and the black
        // base line, which would otherwise add dark pixels to the count.
        for (int y = top + 1; y < base; ++y)
            for (int x = top + 4; x < top + 8; ++x) {
                const int colour = image.Colour(x, y);
                markPixels += image.Opaque(x, y) && (colour == kBlack || colour == kDarkGray);
            }
        EXPECT_GE(markPixels, 4) << "a dark exclamation mark in the middle";
        // Takes the image as stored in the resource, without a group header. 0x00030000 is the
        // format version the call expects, and TRUE asks for an icon rather than a cursor.
        HICON icon = CreateIconFromResourceEx(image.bytes.data(), DWORD(image.bytes.size()), TRUE,
                                              0x00030000, c.size, c.size, LR_DEFAULTCOLOR);
        EXPECT_NE(icon, nullptr) << "the system takes the image as an icon";
        if (icon) DestroyIcon(icon);
        images.push_back(std::move(image));
    }
    ASSERT_EQ(images.size(), 2u);
    // Compares the two triangles pixel by pixel, each from its own corner: (0, 0) is (10, 10) in
    // the large image and (1, 1) in the small one.
    for (int y = 0; y < kTriangleSide; ++y)
        for (int x = 0; x < kTriangleSide; ++x) {
            const int a = kIcons[0].triangleLeft;
            const int b = kIcons[1].triangleLeft;
            EXPECT_EQ(images[0].Colour(a + x, a + y), images[1].Colour(b + x, b + y));
            EXPECT_EQ(images[0].Opaque(a + x, a + y), images[1].Opaque(b + x, b + y));
        }
}

// ---- Dialog template -------------------------------------------------------------------------

// Reads a DLGTEMPLATEEX in order.
class TemplateReader {
public:
    // Keeps a reference and no copy, so the vector must outlive the reader.
    explicit TemplateReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    // Moves on even past the end, where the value is 0. Readers can therefore run straight through
    // a short template, and the caller has to ask Overran before relying on what was read.
    uint16_t Word() {
        const uint16_t value = WordAt(bytes_, at_);
        at_ += 2;
        return value;
    }
    uint32_t Dword() {
        const uint32_t value = DwordAt(bytes_, at_);
        at_ += 4;
        return value;
    }
    // A string, or "#n" for an ordinal.
    std::string TextOrOrdinal() {
        // 0xFFFF in the first word announces an ordinal in the next one; anything else is the
        // first character of a zero-terminated string, which may be empty.
        if (WordAt(bytes_, at_) == 0xFFFF) {
            at_ += 2;
            return "#" + std::to_string(Word());
        }
        std::u16string text;
        while (at_ + 2 <= bytes_.size()) {
            const char16_t c = char16_t(Word());
            if (c == 0) break;
            text += c;
        }
        return Ascii(text);
    }
    // Rounds up to the next multiple of 4, counted from the start of the template: 50 becomes 52,
    // and 52 stays.
    void AlignToDword() { at_ = (at_ + 3) & ~size_t(3); }
    // Standing exactly at the end is not an overrun, since a complete template may finish there.
    bool Overran() const { return at_ > bytes_.size(); }

private:
    const std::vector<uint8_t>& bytes_;
    size_t at_ = 0;
};

struct ControlCase {
    // Signed so that the row with -1 matches the stored 0xFFFFFFFF after the cast in the test.
    int32_t id;
    const char* className;
    const char* caption;
    uint32_t style;
    int16_t x, y, w, h;
};

// The rows must stay in template order, because the test reads both side by side and never
// searches by id. The "#115" caption is how the reader shows an ordinal, here the icon group
// checked above.
const ControlCase kControls[] = {
    {1, "BUTTON", "OK", 0x50010801, 175, 8, 55, 11},
    {2, "BUTTON", "Cancel", 0x50010800, 175, 25, 55, 11},
    {1003, "COMBOBOX", "", 0x50210003, 65, 31, 94, 40},
    {1001, "COMBOBOX", "", 0x50210003, 57, 66, 102, 40},
    {1002, "COMBOBOX", "", 0x50210003, 57, 84, 102, 40},
    {1031, "STATIC", "Output Mode:", 0x50020101, 11, 17, 56, 8},
    {1032, "STATIC", "Placement:", 0x50020101, 10, 69, 47, 8},
    {1033, "STATIC", "Image Size:", 0x50020101, 9, 85, 48, 8},
    {1030, "BUTTON", "Image Options", 0x50004007, 9, 55, 157, 64},
    {1028, "STATIC", "", 0x50020000, 14, 132, 150, 32},
    {1034, "STATIC", "Aspect Ratio:", 0x50020101, 16, 33, 49, 8},
    {1029, "BUTTON", "Device Settings", 0x50004007, 9, 4, 157, 47},
    {1024, "STATIC", "", 0x50020100, 66, 17, 45, 12},
    {115, "STATIC", "#115", 0x50000003, 196, 39, 20, 20},
    {1026, "STATIC", "The document Pixel Aspect Ratio does not match device settings.", 0x50020101,
     172, 55, 61, 33},
    {1027, "BUTTON", "Apply Pixel Aspect Ratio to Preview", 0x50014003, 15, 103, 142, 10},
    {-1, "BUTTON", "Description", 0x50000007, 9, 123, 157, 42},
};

// Predefined classes may be stored as their ordinals.
std::string ClassName(const std::string& stored) {
    // Both ways of storing a class give the same name here. A class stored as text is returned as
    // it is, so it has to be in capitals to match the table.
    if (stored == "#128") return "BUTTON";
    if (stored == "#130") return "STATIC";
    if (stored == "#133") return "COMBOBOX";
    return stored;
}

struct DialogHeader {
    uint16_t version = 0;
    uint16_t signature = 0;
    uint32_t helpId = 0;
    uint32_t extendedStyle = 0;
    uint32_t style = 0;
    uint16_t controls = 0;
    int16_t x = 0, y = 0, width = 0, height = 0;
    std::string menu, windowClass, caption;
    uint16_t points = 0;
    uint16_t weight = 0;
    uint8_t italic = 0;
    uint8_t charset = 0;
    std::string typeface;
};

// The reads must stay in this order, as the format has no field names or offsets to go by.
// Afterwards the reader stands just behind the typeface, where the controls begin after alignment.
DialogHeader ReadHeader(TemplateReader& read) {
    DialogHeader h;
    h.version = read.Word();
    h.signature = read.Word();
    h.helpId = read.Dword();
    h.extendedStyle = read.Dword();
    h.style = read.Dword();
    h.controls = read.Word();
    h.x = int16_t(read.Word());
    h.y = int16_t(read.Word());
    h.width = int16_t(read.Word());
    h.height = int16_t(read.Word());
    h.menu = read.TextOrOrdinal();
    h.windowClass = read.TextOrOrdinal();
    h.caption = read.TextOrOrdinal();
    // The font fields exist only in a template whose style includes DS_SETFONT, 0x40. The expected
    // style 0x80C800C0 does; without that bit these reads would eat into the first control.
    h.points = read.Word();
    h.weight = read.Word();
    // Two single-byte fields read as one word: the italic flag is stored first and so ends up in
    // the low byte.
    const uint16_t italicAndCharset = read.Word();
    h.italic = uint8_t(italicAndCharset & 0xFF);
    h.charset = uint8_t(italicAndCharset >> 8);
    h.typeface = read.TextOrOrdinal();
    return h;
}

TEST_F(ModuleResources, DialogTemplateHeader) {
    const auto bytes = Bytes(Wide(RT_DIALOG), L"FIREWIRE");
    ASSERT_TRUE(bytes.has_value());
    TemplateReader read(*bytes);
    const DialogHeader h = ReadHeader(read);
    // Checked before the values, since reads past the end give 0, which several of the
    // expectations below would accept.
    ASSERT_FALSE(read.Overran());
    EXPECT_EQ(h.version, 1) << "a DIALOGEX template";
    EXPECT_EQ(h.signature, 0xFFFF);
    EXPECT_EQ(h.helpId, 0u);
    EXPECT_EQ(h.extendedStyle, 0u);
    EXPECT_EQ(h.style, 0x80C800C0u);
    // Ties the stored count to the table, which the control test relies on when it reads one
    // control per row.
    EXPECT_EQ(h.controls, std::size(kControls));
    EXPECT_EQ(h.x, 0);
    EXPECT_EQ(h.y, 0);
    EXPECT_EQ(h.width, 239);
    EXPECT_EQ(h.height, 173);
    EXPECT_EQ(h.menu, "");
    EXPECT_EQ(h.windowClass, "");
    EXPECT_EQ(h.caption, "Video Preview");
    EXPECT_EQ(h.points, 9);
    EXPECT_EQ(h.weight, 400);
    EXPECT_EQ(h.italic, 0);
    EXPECT_EQ(h.charset, 0);
    EXPECT_EQ(h.typeface, "Tahoma");
}

TEST_F(ModuleResources, DialogTemplateControlsInOrder) {
    const auto bytes = Bytes(Wide(RT_DIALOG), L"FIREWIRE");
    ASSERT_TRUE(bytes.has_value());
    TemplateReader read(*bytes);
    // The result is dropped; the call only brings the reader to the first control.
    ReadHeader(read);
    for (const ControlCase& c : kControls) {
        SCOPED_TRACE("control " + std::to_string(c.id));
        // Each control starts on a 4-byte boundary, while the strings before it end at varying
        // offsets. Skipping this would shift all the fields that follow.
        read.AlignToDword();
        EXPECT_EQ(read.Dword(), 0u) << "help id";
        EXPECT_EQ(read.Dword(), 0u) << "extended style";
        EXPECT_EQ(read.Dword(), c.style);
        EXPECT_EQ(int16_t(read.Word()), c.x);
        EXPECT_EQ(int16_t(read.Word()), c.y);
        EXPECT_EQ(int16_t(read.Word()), c.w);
        EXPECT_EQ(int16_t(read.Word()), c.h);
        EXPECT_EQ(int32_t(read.Dword()), c.id);
        EXPECT_EQ(ClassName(read.TextOrOrdinal()), c.className);
        EXPECT_EQ(read.TextOrOrdinal(), c.caption);
        // A count of 0 means that no further bytes belong to this control, so the next one follows
        // directly after alignment.
        EXPECT_EQ(read.Word(), 0) << "creation data";
        // Fatal within the loop, so a template that is too short stops at the first control it
        // cannot supply.
        ASSERT_FALSE(read.Overran());
    }
}

}  // namespace
