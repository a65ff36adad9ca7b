// tavrix-host and the shipped samples, run as an integrator would run them.
#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "../../support/SimulatorDll.h"
#include "TraceFolderSecurity.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

std::wstring HostCommand() { return L"\"" + ProgramFolder() + L"tavrix-host.exe\" "; }

std::wstring Samples() { return fs::path(NORVANE_SAMPLES).make_preferred().wstring(); }

std::wstring Scenario(const wchar_t* name) { return L"\"" + Samples() + L"\\scenarios\\" + name + L"\""; }

std::string Lines(const std::string& output)
{
    std::string lines;
    for (char c : output)
        if (c != '\r')
            lines += c;
    return lines;
}

ChildResult RunCommand(const std::wstring& commandLine)
{
    ChildResult result = RunChild(commandLine);
    result.output = Lines(result.output);
    return result;
}

std::string Utf8(const std::wstring& text)
{
    std::string utf8(text.size() * 3, '\0');
    utf8.resize(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                        utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr)));
    return utf8;
}

// The first line of `read`: which control served it, the one beside the program here.
std::string ControlLine(bool registered)
{
    std::string path;
    for (char c : Utf8(ProgramFolder() + L"Norvane.ocx"))
        path += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return "{\"control\":\"" + path + "\",\"registered\":" + (registered ? "true" : "false") + "}\n";
}

// diagnose --json as a JSON parser reads it; a discarded value when it is no JSON.
json DiagnoseJson()
{
    const ChildResult diagnose = RunCommand(HostCommand() + L"diagnose --json");
    const json parsed = json::parse(diagnose.output, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << diagnose.output;
    return parsed;
}

class TavrixHost : public ::testing::Test {
protected:
    void TearDown() override
    {
        RunCommand(HostCommand() + L"trace remove");
        RunCommand(HostCommand() + L"simulator remove");
        RunCommand(HostCommand() + L"unregister");
        RunCommand(HostCommand() + L"unregister --user");
    }
};

TEST_F(TavrixHost, ReadPrintsTheEventAndExitsByOutcome)
{
    const struct {
        const wchar_t* scenario;  // null: no reader library at all
        DWORD exitCode;
        std::string output;
    } cases[] = {
        {L"edy-card.txt", 0, "{\"event\":\"On_ReadData\",\"card_ID\":\"2160012345678901\",\"Error\":0,\"Message\":\"\"}\n"},
        {L"no-card.txt", 1, "{\"event\":\"On_ReadData\",\"card_ID\":\"\",\"Error\":1,\"Message\":\"カードが読み取れません\"}\n"},
        {L"reader-unplugged.txt", 1,
         "{\"event\":\"On_ReadData\",\"card_ID\":\"\",\"Error\":1,\"Message\":\"リーダ／ライタを自動認識できません (0x404)\"}\n"},
        {nullptr, 2, "{\"fault\":\"FeliCa ライブラリ (felica.dll) を読み込めません\",\"hresult\":\"0x8000FFFF\"}\n"},
    };
    // Nothing is registered here: the control beside the program serves, and says so first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        if (c.scenario)
            ASSERT_EQ(RunCommand(HostCommand() + L"simulator install " + Scenario(c.scenario)).exitCode, 0u);
        else
            ASSERT_EQ(RunCommand(HostCommand() + L"simulator remove").exitCode, 0u);
        const ChildResult read = RunCommand(HostCommand() + L"read EDY");
        EXPECT_EQ(read.exitCode, c.exitCode);
        EXPECT_EQ(read.output, ControlLine(false) + c.output);
    }
    // Registered, the registration serves, and a good read proves it.
    ASSERT_EQ(RunCommand(HostCommand() + L"register").exitCode, 0u);
    const ChildResult install = RunCommand(HostCommand() + L"simulator install " + Scenario(L"edy-card.txt"));
    ASSERT_EQ(install.exitCode, 0u) << install.output;
    const ChildResult registered = RunCommand(HostCommand() + L"read EDY --count 2");
    EXPECT_EQ(registered.output, ControlLine(true) +
                                     "{\"event\":\"On_ReadData\",\"card_ID\":\"2160012345678901\",\"Error\":0,\"Message\":\"\"}\n"
                                     "{\"event\":\"On_ReadData\",\"card_ID\":\"2160012345678901\",\"Error\":0,\"Message\":\"\"}\n")
        << "said once, before the reads";
    RunCommand(HostCommand() + L"unregister");
    // Any other card type reads the raw block: zero bytes are shown escaped.
    RunCommand(HostCommand() + L"simulator install " + Scenario(L"edy-card.txt"));
    const ChildResult other = RunCommand(HostCommand() + L"read SUICA");
    EXPECT_EQ(other.exitCode, 0u);
    EXPECT_NE(other.output.find("\"card_ID\":\"\\u0000\\u0000!`"), std::string::npos) << other.output;
    EXPECT_EQ(RunCommand(HostCommand() + L"read EDY extra").exitCode, 64u);
}

// Decodes the file as a PNG, through the platform's codec, and reads one pixel back (RGB);
// nothing when it is no PNG or the pixel is outside it.
std::vector<uint8_t> PngPixel(const std::string& file, int x, int y)
{
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::vector<uint8_t> pixel;
    {
        Microsoft::WRL::ComPtr<IWICImagingFactory> factory;
        Microsoft::WRL::ComPtr<IWICStream> stream;
        Microsoft::WRL::ComPtr<IWICBitmapDecoder> decoder;
        Microsoft::WRL::ComPtr<IWICBitmapFrameDecode> frame;
        Microsoft::WRL::ComPtr<IWICFormatConverter> converter;
        const WICRect one{x, y, 1, 1};
        BYTE bgr[3] = {};
        if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))) &&
            SUCCEEDED(factory->CreateStream(&stream)) &&
            SUCCEEDED(stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(file.data())),
                                                   static_cast<DWORD>(file.size()))) &&
            SUCCEEDED(factory->CreateDecoder(GUID_ContainerFormatPng, nullptr, &decoder)) &&
            SUCCEEDED(decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand)) &&
            SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
            SUCCEEDED(converter->Initialize(frame.Get(), GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone, nullptr,
                                            0.0, WICBitmapPaletteTypeCustom)) &&
            SUCCEEDED(converter->CopyPixels(&one, sizeof bgr, sizeof bgr, bgr)))
            pixel = {bgr[2], bgr[1], bgr[0]};
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return pixel;
}

std::string FileContents(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Where `simulator install` puts the simulator in this prefix, from what it says.
fs::path SimulatorFolder()
{
    const std::string said = RunCommand(HostCommand() + L"simulator install").output;
    const std::string prefix = "simulator installed in ";
    EXPECT_EQ(said.rfind(prefix, 0), 0u) << said;
    RunCommand(HostCommand() + L"simulator remove");
    return said.size() > prefix.size() ? fs::path(said.substr(prefix.size(), said.size() - prefix.size() - 1)) : fs::path();
}

// The command run while the file is held open without sharing, as a program holding it would.
ChildResult RunWhileHeld(const fs::path& file, const std::wstring& commandLine)
{
    const HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(held, INVALID_HANDLE_VALUE) << Utf8(file.wstring());
    const ChildResult result = RunCommand(commandLine);
    CloseHandle(held);
    return result;
}

// A reader library that is not ours stands at the library's path: install refuses it or sets it
// aside, remove puts it back and never deletes it.
TEST_F(TavrixHost, TheSimulatorNeverTakesTheVendorsLibrary)
{
    const fs::path folder = SimulatorFolder();
    ASSERT_FALSE(folder.empty());
    const fs::path library = folder / L"felica.dll", setAside = folder / L"felica.dll.set-aside";
    const fs::path vendor = fs::path(ProgramFolder()) / L"Norvane.ocx";  // any library but the simulator
    const std::string vendorBytes = FileContents(vendor);
    const auto placeVendor = [&] {
        fs::remove_all(library);
        fs::remove_all(setAside);
        fs::copy_file(vendor, library);
    };

    placeVendor();
    ChildResult install = RunCommand(HostCommand() + L"simulator install " + Scenario(L"no-card.txt"));
    EXPECT_EQ(install.exitCode, 2u);
    EXPECT_NE(install.output.find("not the simulator"), std::string::npos) << install.output;
    EXPECT_EQ(FileContents(library), vendorBytes);
    EXPECT_FALSE(fs::exists(setAside));
    EXPECT_FALSE(fs::exists(folder / L"felica-scenario.txt"));

    const ChildResult removeNothing = RunCommand(HostCommand() + L"simulator remove");
    EXPECT_EQ(removeNothing.exitCode, 0u);
    EXPECT_NE(removeNothing.output.find("not the simulator"), std::string::npos) << removeNothing.output;
    EXPECT_EQ(FileContents(library), vendorBytes) << "remove deletes no library it did not put there";

    install = RunCommand(HostCommand() + L"simulator install --set-aside " + Scenario(L"no-card.txt"));
    EXPECT_EQ(install.exitCode, 0u) << install.output;
    EXPECT_NE(install.output.find("set aside"), std::string::npos) << install.output;
    EXPECT_EQ(FileContents(setAside), vendorBytes);
    const ChildResult read = RunCommand(HostCommand() + L"read EDY");
    EXPECT_NE(read.output.find("カードが読み取れません"), std::string::npos) << "the simulator answers: " << read.output;
    const ChildResult remove = RunCommand(HostCommand() + L"simulator remove");
    EXPECT_EQ(remove.exitCode, 0u);
    EXPECT_NE(remove.output.find("put back"), std::string::npos) << remove.output;
    EXPECT_EQ(FileContents(library), vendorBytes) << "the identical bytes are back";
    EXPECT_FALSE(fs::exists(setAside));
    EXPECT_FALSE(fs::exists(folder / L"felica-scenario.txt"));

    // A library another process holds open cannot be set aside: nothing changes.
    placeVendor();
    install = RunWhileHeld(library, HostCommand() + L"simulator install --set-aside");
    EXPECT_EQ(install.exitCode, 2u) << install.output;
    EXPECT_NE(install.output.find("nothing changed"), std::string::npos) << install.output;
    EXPECT_EQ(FileContents(library), vendorBytes);
    EXPECT_FALSE(fs::exists(setAside));
    EXPECT_FALSE(fs::exists(fs::path(library) += L".partial"));

    // A folder at the library's path: a clear refusal, and remove leaves it.
    fs::remove_all(library);
    fs::create_directory(library);
    install = RunCommand(HostCommand() + L"simulator install");
    EXPECT_EQ(install.exitCode, 2u);
    EXPECT_NE(install.output.find("is a folder"), std::string::npos) << install.output;
    EXPECT_EQ(RunCommand(HostCommand() + L"simulator remove").exitCode, 0u);
    EXPECT_TRUE(fs::is_directory(library));
    fs::remove_all(library);
}

// Every folder and file at and below the path, each file by its size and a hash of its bytes.
std::map<std::string, std::string> Tree(const fs::path& root)
{
    std::map<std::string, std::string> tree;
    const auto record = [&](const fs::path& path) {
        const std::string bytes = fs::is_directory(path) ? std::string() : FileContents(path);
        tree[Utf8(path.wstring())] = fs::is_directory(path) ? "a folder"
                                                            : std::to_string(bytes.size()) + " bytes, hash " +
                                                                  std::to_string(std::hash<std::string>()(bytes));
    };
    std::error_code error;
    if (!fs::exists(root, error))
        return tree;
    record(root);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root, error))
        record(entry.path());
    return tree;
}

// An install that fails leaves the machine exactly as it was, whatever step it fails at: the
// library there, the scenario there, and no folder or file of its own.
TEST_F(TavrixHost, AFailedInstallChangesNothing)
{
    const fs::path folder = SimulatorFolder();
    ASSERT_FALSE(folder.empty());
    const fs::path shared = folder.parent_path(), library = folder / L"felica.dll";
    const fs::path vendor = fs::path(ProgramFolder()) / L"Norvane.ocx";  // any library but the simulator
    const std::wstring missing = L"\"" + (fs::temp_directory_path() / L"no such scenario.txt").wstring() + L"\"";
    const fs::path aFolder = fs::temp_directory_path() / L"norvane-scenario-folder";
    fs::create_directories(aFolder);
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::wstring arguments;
    } cases[] = {
        {"the vendor's library, set aside for a scenario that is missing",
         [&] {
             fs::create_directories(folder);
             fs::copy_file(vendor, library);
         },
         L"--set-aside " + missing},
        {"no folder yet, and a scenario that is missing", [] {}, missing},
        {"the simulator with its scenario, and a new scenario that is missing",
         [] { RunCommand(HostCommand() + L"simulator install " + Scenario(L"no-card.txt")); }, missing},
        {"the vendor's library, set aside for a scenario that is a folder",
         [&] {
             fs::create_directories(folder);
             fs::copy_file(vendor, library);
         },
         L"--set-aside \"" + aFolder.wstring() + L"\""},
    };
    for (const auto& c : cases) {
        fs::remove_all(shared);
        c.arrange();
        const std::map<std::string, std::string> before = Tree(shared);
        const ChildResult install = RunCommand(HostCommand() + L"simulator install " + c.arguments);
        EXPECT_EQ(install.exitCode, 2u) << c.name << "\n" << install.output;
        EXPECT_NE(install.output.find("nothing changed"), std::string::npos) << c.name << "\n" << install.output;
        EXPECT_EQ(Tree(shared), before) << c.name;
    }
    fs::remove_all(shared);
    fs::remove(aFolder);
}

// The system's own text for a Windows error, as diagnose shows it (without the line end and
// the closing full stop), in UTF-8.
std::string SystemErrorText(DWORD error)
{
    wchar_t text[512] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text, 512, nullptr);
    std::wstring shown(text);
    while (!shown.empty() && (shown.back() == L'\n' || shown.back() == L'\r' || shown.back() == L'.'))
        shown.pop_back();
    return Utf8(shown);
}

// diagnose names each state of the reader library paths as a support desk needs it, in its text
// and in its JSON, whose texts (a Windows error in the language of the system among them) a
// JSON parser reads back unchanged.
TEST_F(TavrixHost, DiagnoseNamesWhatTheControlWouldUse)
{
    const std::string self = sizeof(void*) == 8 ? "x64" : "x86", other = sizeof(void*) == 8 ? "x86" : "x64";
    const std::string first = fs::path(ReaderLibraryPaths[0]).string(), second = fs::path(ReaderLibraryPaths[1]).string();
    const std::string uses = "the " + self + " control would use: ";
    const std::string badImage = "Windows error 193: " + SystemErrorText(ERROR_BAD_EXE_FORMAT);
    ASSERT_TRUE(std::any_of(badImage.begin(), badImage.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        << "this test wants a Windows error text beyond ASCII: run it as ctest does, with LC_ALL=ja_JP.UTF-8 (" << badImage
        << ")";
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::vector<std::string> lines;  // each must stand in the output, whole
        json use, loadError;             // of this process's architecture, and of the first path, in the JSON
    } cases[] = {
        {"nothing installed", [] {},
         {"library " + first + ": absent", "library " + second + ": absent",
          uses + "none (Read_Card fails with 0x8000FFFF)"},
         nullptr, nullptr},
        {"the simulator", [] { RunCommand(HostCommand() + L"simulator install"); },
         {"library " + first + ": present, built for " + self +
              ", loads in this process, all 7 entry points, the Norvane reader simulator",
          uses + first},
         first, nullptr},
        {"the other processor's library first, a good one second",
         [] {
             InstallOtherProcessorLibrary(ReaderLibraryPaths[0]);
             InstallSimulator(ReaderLibraryPaths[1]);
         },
         {"library " + first + ": present, built for " + other + ", does not load in this process (" + badImage + ")",
          uses + second},
         second, badImage},
        {"a library lacking an entry point", [] { InstallSimulator(ReaderLibraryPaths[0], L"simulator-incomplete"); },
         {"library " + first + ": present, built for " + self +
              ", loads in this process, 6 of 7 entry points (missing: read_block_without_encryption), the Norvane reader simulator",
          uses + first + " (Read_Card fails with 0x8000FFFF: an entry point is missing)"},
         first, nullptr},
    };
    for (const auto& c : cases) {
        for (const wchar_t* path : ReaderLibraryPaths)
            fs::remove_all(path);
        c.arrange();
        const ChildResult diagnose = RunCommand(HostCommand() + L"diagnose");
        EXPECT_EQ(diagnose.exitCode, 0u) << c.name;
        for (const std::string& line : c.lines)
            EXPECT_NE(diagnose.output.find(line), std::string::npos) << c.name << ": " << line << "\n" << diagnose.output;
        const json parsed = DiagnoseJson();
        if (parsed.is_discarded())
            continue;
        EXPECT_EQ(parsed.value("tavrix_host", json()), self) << c.name;
        EXPECT_EQ(parsed.at("uses").value(self, json("(missing)")), c.use) << c.name;
        EXPECT_EQ(parsed.at("libraries").at(0).value("path", json()), first) << c.name;
        EXPECT_EQ(parsed.at("libraries").at(0).value("load_error", json("(missing)")), c.loadError) << c.name;
    }
    for (const wchar_t* path : ReaderLibraryPaths)
        fs::remove_all(path);

    ASSERT_EQ(RunCommand(HostCommand() + L"register").exitCode, 0u);
    const std::string registered = RunCommand(HostCommand() + L"diagnose").output;
    EXPECT_NE(registered.find("control " + self + ": registered " + fs::path(ProgramFolder()).string()),
              std::string::npos) << registered;
    EXPECT_NE(registered.find("Norvane.ocx, version 1.0.0"), std::string::npos) << registered;
}

// A registration of the control written by hand in one registry view, taken away again.
class HandRegistration {
public:
    HandRegistration(REGSAM view, DWORD type, const std::wstring& path) : view_(view)
    {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, (ClassKey + L"\\InprocServer32").c_str(), 0, nullptr, 0,
                            KEY_WRITE | view, nullptr, &key, nullptr) != ERROR_SUCCESS)
            return;
        written_ = RegSetValueExW(key, nullptr, 0, type, reinterpret_cast<const BYTE*>(path.c_str()),
                                  static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
        RegCloseKey(key);
    }
    ~HandRegistration()
    {
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, (ClassKey + L"\\InprocServer32").c_str(), view_, 0);
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, ClassKey.c_str(), view_, 0);
    }
    bool Written() const { return written_; }

private:
    inline static const std::wstring ClassKey = L"Software\\Classes\\CLSID\\{9989C1FE-0F81-4696-AB1F-1D780126E85B}";
    REGSAM view_;
    bool written_ = false;
};

// A copy of a file at a path of any length, with the folders it lacks; the destructor takes the
// copy and those folders away again.
class PlacedFile {
public:
    PlacedFile(const std::wstring& from, const std::wstring& at) : file_(L"\\\\?\\" + at)
    {
        for (fs::path folder = file_.parent_path(); !fs::exists(folder); folder = folder.parent_path())
            made_.push_back(folder);
        std::error_code error;
        fs::create_directories(file_.parent_path(), error);
        placed_ = CopyFileW(from.c_str(), file_.c_str(), FALSE) != 0;
    }
    ~PlacedFile()
    {
        DeleteFileW(file_.c_str());
        for (const fs::path& folder : made_)
            RemoveDirectoryW(folder.c_str());
    }
    bool Placed() const { return placed_; }

private:
    fs::path file_;
    std::vector<fs::path> made_;  // the deepest first
    bool placed_ = false;
};

// diagnose reads a registered path as a process of the control's own architecture would: its
// variables expanded for that architecture, the system folder that architecture loads from,
// and at any length. Where the x86 build's files go depends on the Windows: a 32-bit Windows
// has no "Program Files (x86)" and no SysWOW64, and no x64 control at all.
TEST_F(TavrixHost, DiagnoseFindsTheRegisteredFileAsTheControlsArchitectureDoes)
{
    wchar_t folder[MAX_PATH] = {};
    const std::wstring windows(folder, GetSystemWindowsDirectoryW(folder, MAX_PATH));
    BOOL wow64 = FALSE;
    const bool windows64 = sizeof(void*) == 8 || (IsWow64Process(GetCurrentProcess(), &wow64) && wow64);
    const std::wstring x86Programs = windows64 ? L"C:\\Program Files (x86)" : L"C:\\Program Files";
    const std::wstring x86System = windows + (windows64 ? L"\\syswow64" : L"\\system32");
    const std::wstring ocx = ProgramFolder() + L"Norvane.ocx";
    std::wstring deep = L"C:\\Program Files\\Norvane Test";
    while (deep.size() < MAX_PATH + 40)
        deep += L"\\a folder of a deployment tool that nests its packages deeply";
    const struct {
        const char* name;
        REGSAM view;
        DWORD type;
        std::wstring stored, file;  // the registered text, and where the file is put
        std::string architecture;
        std::wstring shown;         // the path diagnose names
    } cases[] = {
        {"x64, REG_EXPAND_SZ", KEY_WOW64_64KEY, REG_EXPAND_SZ, L"%ProgramFiles%\\Norvane Test\\Norvane.ocx",
         L"C:\\Program Files\\Norvane Test\\Norvane.ocx", "x64", L"C:\\Program Files\\Norvane Test\\Norvane.ocx"},
        {"x86, REG_EXPAND_SZ: its own Program Files", KEY_WOW64_32KEY, REG_EXPAND_SZ,
         L"%ProgramFiles%\\Norvane Test\\Norvane.ocx", x86Programs + L"\\Norvane Test\\Norvane.ocx", "x86",
         x86Programs + L"\\Norvane Test\\Norvane.ocx"},
        {"x86 in the system folder: the 32-bit one", KEY_WOW64_32KEY, REG_SZ,
         windows + L"\\system32\\norvane-test.ocx", x86System + L"\\norvane-test.ocx", "x86",
         windows + L"\\system32\\norvane-test.ocx"},
        {"x64, longer than MAX_PATH", KEY_WOW64_64KEY, REG_SZ, deep + L"\\Norvane.ocx", deep + L"\\Norvane.ocx", "x64",
         deep + L"\\Norvane.ocx"},
    };
    for (const auto& c : cases) {
        if (!windows64 && c.architecture == "x64")
            continue;
        const PlacedFile file(ocx, c.file);
        ASSERT_TRUE(file.Placed()) << c.name;
        const HandRegistration registration(c.view, c.type, c.stored);
        ASSERT_TRUE(registration.Written()) << c.name;
        const std::string shown = Utf8(c.shown);
        const ChildResult diagnose = RunCommand(HostCommand() + L"diagnose");
        EXPECT_NE(diagnose.output.find("control " + c.architecture + ": registered " + shown + ", version 1.0.0\n"),
                  std::string::npos) << c.name << "\n" << diagnose.output;
        const json parsed = DiagnoseJson();
        if (!parsed.is_discarded())
            for (const json& control : parsed.at("controls"))
                if (control.value("architecture", "") == c.architecture) {
                    EXPECT_EQ(control.value("path", json()), shown) << c.name;
                    EXPECT_EQ(control.value("file_present", json()), true) << c.name;
                }
    }
    EXPECT_FALSE(fs::exists(L"C:\\Program Files\\Norvane Test")) << "the test's own files, left";
}

TEST_F(TavrixHost, TheWindowReadsAndKeepsAScreenshot)
{
    RunCommand(HostCommand() + L"simulator install " + Scenario(L"edy-card.txt"));
    const fs::path picture = fs::temp_directory_path() / L"tavrix-host-test.png";
    fs::remove(picture);
    const ChildResult window =
        RunCommand(HostCommand() + L"window --read EDY --screenshot \"" + picture.wstring() + L"\" --exit");
    EXPECT_EQ(window.exitCode, 0u);
    EXPECT_EQ(window.output, "{\"event\":\"On_ReadData\",\"card_ID\":\"2160012345678901\",\"Error\":0,\"Message\":\"\"}\n");
    std::ifstream in(picture, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(file.size(), 8u);
    EXPECT_EQ(file.substr(1, 3), "PNG");
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(PngPixel(file, 60, 40), (std::vector<uint8_t>{GetRValue(face), GetGValue(face), GetBValue(face)}))
        << "the control, in place";
    in.close();
    fs::remove(picture);
}

// Both files, each where it belongs and nowhere else; the reader object's type library too (the
// control's goes machine-wide under Wine, whose per-user type library registration is the
// machine's).
TEST_F(TavrixHost, RegistersForTheMachineAndPerUser)
{
    const std::wstring keys[] = {
        L"CLSID\\{9989C1FE-0F81-4696-AB1F-1D780126E85B}\\InprocServer32", L"Tavrix.Tavrix\\Clsid",
        L"CLSID\\{8D9D717E-66EE-4D69-B45D-F6F007E97593}\\InprocServer32", L"Norvane.CardReader\\Clsid",
        L"TypeLib\\{D1043A00-60DD-4584-88AF-FE368477F173}\\1.0\\0\\" + std::wstring(sizeof(void*) == 8 ? L"win64" : L"win32"),
    };
    // Which of the keys stand below the root's Software\Classes, as one letter each.
    const auto registered = [&](HKEY root) {
        std::string found;
        for (const std::wstring& path : keys) {
            HKEY key = nullptr;
            found += RegOpenKeyExW(root, (L"Software\\Classes\\" + path).c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS ? "y" : "n";
            if (key)
                RegCloseKey(key);
        }
        return found;
    };
    const struct {
        const wchar_t* suffix;
        HKEY root, otherRoot;
        std::string verb;
    } cases[] = {
        {L" --user", HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, " --user"},
        {L"", HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verb);
        ChildResult result = RunCommand(HostCommand() + L"register" + c.suffix);
        EXPECT_EQ(result.exitCode, 0u);
        EXPECT_EQ(result.output, "register" + c.verb + " Norvane.ocx: 0x00000000\nregister" + c.verb +
                                     " NorvaneCardReader.dll: 0x00000000\n");
        EXPECT_EQ(registered(c.root), "yyyyy");
        EXPECT_EQ(registered(c.otherRoot), "nnnnn");
        result = RunCommand(HostCommand() + L"unregister" + c.suffix);
        EXPECT_EQ(result.exitCode, 0u);
        EXPECT_EQ(result.output, "unregister" + c.verb + " NorvaneCardReader.dll: 0x00000000\nunregister" + c.verb +
                                     " Norvane.ocx: 0x00000000\n");
        EXPECT_EQ(registered(c.root), "nnnnn");
    }
}

// A mixed install as 64-bit Windows leaves it when one architecture's MSI goes while the other
// was registered another way: the class stays, its ProgID or type library rows are gone. diagnose
// names each such row with the command that writes it back, and registering again repairs it.
TEST_F(TavrixHost, DiagnoseFindsMissingRowsAndNamesTheRepair)
{
    const std::string self = sizeof(void*) == 8 ? "x64" : "x86";
    const std::string folder = fs::path(ProgramFolder()).string();
    const std::string regsvr32 = "run \"C:\\windows\\System32\\regsvr32.exe\" ";
    ASSERT_EQ(RunCommand(HostCommand() + L"register").exitCode, 0u);
    std::string output = RunCommand(HostCommand() + L"diagnose").output;
    for (const std::string& line : {"reader object " + self + ": registered " + folder + "NorvaneCardReader.dll, built for " + self,
                                    "reader object in this process (" + self + "): created, and it can create the control"})
        EXPECT_NE(output.find(line + "\n"), std::string::npos) << line << "\n" << output;
    EXPECT_EQ(output.find("problem:"), std::string::npos) << output;

    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Norvane.CardReader");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\TypeLib\\{B50F7C64-6888-4FBE-B1D6-EFFBF4899BF2}");
    output = RunCommand(HostCommand() + L"diagnose").output;
    const std::string expected[] = {
        "problem: the " + self + " control is registered, but its type library is not: code that binds early (a VBA or "
            "VB6 reference, a wrapper) cannot use it\nfix: " + regsvr32 + "\"" + folder + "Norvane.ocx\", as an administrator\n",
        "problem: the " + self + " reader object is registered, but its ProgID Norvane.CardReader does not name it: "
            "creating it by name fails (error 429 in VBA and VB6, 0x800401F3)\nfix: " + regsvr32 + "\"" + folder +
            "NorvaneCardReader.dll\", as an administrator\n",
    };
    for (const std::string& lines : expected)
        EXPECT_NE(output.find(lines), std::string::npos) << lines << "\n" << output;
    const json parsed = DiagnoseJson();
    if (!parsed.is_discarded()) {
        EXPECT_EQ(parsed.at("problems").size(), 2u) << parsed.dump();
    }

    ASSERT_EQ(RunCommand(HostCommand() + L"register").exitCode, 0u);
    output = RunCommand(HostCommand() + L"diagnose").output;
    EXPECT_EQ(output.find("problem:"), std::string::npos) << output;

    // The reader object without the control it reads through. (Per user it cannot be shown here:
    // Wine reads classes from the machine's keys alone.)
    RunCommand(HostCommand() + L"unregister");
    ASSERT_EQ(RunChild(L"regsvr32.exe /s \"" + ProgramFolder() + L"NorvaneCardReader.dll\"").exitCode, 0u);
    output = RunCommand(HostCommand() + L"diagnose").output;
    const std::string alone = "problem: the " + self + " reader object is registered, but the control it reads "
                              "through is not: Read fails with 0x80040154\nfix: " + regsvr32 + "\"" + folder +
                              "Norvane.ocx\", as an administrator\n";
    EXPECT_NE(output.find(alone), std::string::npos) << output;
    EXPECT_NE(output.find("reader object in this process (" + self + "): created, but it cannot create the control "
                          "(0x80040154): Read fails\n"), std::string::npos) << output;

    // The x86 view naming the x64 file, as a copy registered with the wrong regsvr32 leaves it.
    if (sizeof(void*) == 8) {
        const std::wstring x86Server = L"Software\\Classes\\CLSID\\{8D9D717E-66EE-4D69-B45D-F6F007E97593}";
        const std::wstring file = ProgramFolder() + L"NorvaneCardReader.dll";
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (x86Server + L"\\InprocServer32").c_str(), 0, nullptr, 0,
                                  KEY_WRITE | KEY_WOW64_32KEY, nullptr, &key, nullptr), ERROR_SUCCESS);
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(file.c_str()),
                       static_cast<DWORD>((file.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        output = RunCommand(HostCommand() + L"diagnose").output;
        HKEY classes = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes", 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, &classes) ==
            ERROR_SUCCESS) {
            RegDeleteTreeW(classes, L"CLSID\\{8D9D717E-66EE-4D69-B45D-F6F007E97593}");
            RegCloseKey(classes);
        }
        const std::string wrong = "problem: the x86 reader object is registered, but its file " + folder +
                                  "NorvaneCardReader.dll is built for x64: hosts of x86 cannot load it\nfix: register "
                                  "the x86 NorvaneCardReader.dll with \"C:\\windows\\SysWOW64\\regsvr32.exe\"\n";
        EXPECT_NE(output.find(wrong), std::string::npos) << output;
    }
}

// Runs a program with its standard output or error on a console screen buffer of this process
// and the other on a pipe; gives what the console shows (its rows, trailing blanks cut), what
// came through the pipe and the exit status.
struct ConsoleRun {
    std::wstring console;
    std::string piped;
    DWORD exitCode = ~0u;
};
ConsoleRun RunOnConsole(std::wstring commandLine, bool outputOnConsole)
{
    ConsoleRun run;
    static const bool console = [] {
        // A console of this process's own, its standard handles left as ctest gave them (Wine
        // hands a program started without one a console it cannot make buffers in).
        const HANDLE handles[] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                                  GetStdHandle(STD_ERROR_HANDLE)};
        FreeConsole();
        const bool made = AllocConsole();
        SetStdHandle(STD_INPUT_HANDLE, handles[0]);
        SetStdHandle(STD_OUTPUT_HANDLE, handles[1]);
        SetStdHandle(STD_ERROR_HANDLE, handles[2]);
        return made;
    }();
    EXPECT_TRUE(console) << "no console: " << GetLastError();
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const UniqueHandle screen(CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                        &inherit, CONSOLE_TEXTMODE_BUFFER, nullptr));
    HANDLE readRaw = nullptr, writeRaw = nullptr;
    if (screen.get() == INVALID_HANDLE_VALUE || !CreatePipe(&readRaw, &writeRaw, &inherit, 0)) {
        ADD_FAILURE() << "no console screen buffer or pipe: " << GetLastError();
        return run;
    }
    UniqueHandle readEnd(readRaw), writeEnd(writeRaw);
    SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outputOnConsole ? screen.get() : writeEnd.get();
    startup.hStdError = outputOnConsole ? writeEnd.get() : screen.get();
    SetConsoleScreenBufferSize(screen.get(), COORD{200, 100});  // no line of ours wraps
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        ADD_FAILURE() << "the program did not start: " << GetLastError();
        return run;
    }
    const UniqueHandle processHandle(process.hProcess), threadHandle(process.hThread);
    writeEnd.reset();
    EXPECT_EQ(WaitForSingleObject(processHandle.get(), Scaled(60000)), WAIT_OBJECT_0);
    GetExitCodeProcess(processHandle.get(), &run.exitCode);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
        run.piped.append(buffer, got);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(screen.get(), &info);
    for (SHORT row = 0; row <= info.dwCursorPosition.Y && row < info.dwSize.Y; ++row) {
        std::wstring line(static_cast<size_t>(info.dwSize.X), L' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(screen.get(), line.data(), static_cast<DWORD>(line.size()), COORD{0, row}, &read);
        line.resize(read);
        line.erase(line.find_last_not_of(L' ') + 1);
        if (!line.empty())
            run.console += line + L"\n";
    }
    return run;
}

TEST_F(TavrixHost, TheShippedSamplesRun)
{
    ASSERT_EQ(RunCommand(HostCommand() + L"register").exitCode, 0u);
    const std::wstring readerObject = L"\"" + ProgramFolder() + L"NorvaneCardReader.dll\"";
    const std::wstring script = L"cscript.exe //nologo \"" + Samples() + L"\\vbscript\\read-card.vbs\"";
    const std::wstring reader = L"cscript.exe //nologo \"" + Samples() + L"\\vbscript\\read-card-reader.vbs\"";
    const std::wstring cpp = L"\"" + ProgramFolder() + L"read_card.exe\"";
    const std::string noLibrary = "FeliCa ライブラリ (felica.dll) を読み込めません";
    // The C++ sample writes UTF-8 to the pipe. The script host writes a console's characters as
    // they are; to a pipe it converts them to the console's code page (Japanese here), and Wine's
    // converts into a buffer counted in characters, which the bytes of Japanese overrun: the
    // scripts run on a console.
    const auto wide = [](const std::string& utf8) {
        std::wstring text(utf8.size(), L'\0');
        text.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                                            text.data(), static_cast<int>(text.size()))));
        return text;
    };

    const struct {
        const wchar_t* scenario;  // null: no reader library
        const std::wstring* command;
        DWORD exitCode;
        std::string output;
    } cases[] = {
        {L"edy-card.txt", &reader, 0, "Card 2160012345678901\n"},
        {L"edy-card.txt", &script, 0, "Caption: Tavrix\nRead_Card done: the result arrives as On_ReadData\n"},
        {L"edy-card.txt", &cpp, 0, "On_ReadData: Error 0, card_ID 2160012345678901 (16 characters)\n"},
        {L"no-card.txt", &cpp, 1, "On_ReadData: Error 1, Message カードが読み取れません\n"},
        {L"no-card.txt", &reader, 1, "Not read: ErrorCode 1, カードが読み取れません\n"},
        {nullptr, &reader, 2, "Read failed: " + noLibrary + " (0x8000FFFF)\n"},
        {nullptr, &script, 2, "Caption: Tavrix\nRead_Card failed: " + noLibrary + " (0x8000FFFF from Tavrix.Tavrix)\n"},
        {nullptr, &cpp, 2, "Read_Card failed: 0x8000FFFF, " + noLibrary + "\n"},
    };
    ASSERT_EQ(RunCommand(L"regsvr32.exe /s " + readerObject).exitCode, 0u);
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(*c.command) + ": " + c.output);
        if (c.scenario)
            RunCommand(HostCommand() + L"simulator install " + Scenario(c.scenario));
        else
            RunCommand(HostCommand() + L"simulator remove");
        if (c.command == &cpp) {
            const ChildResult run = RunCommand(*c.command);
            EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
            EXPECT_EQ(run.output, c.output);
        } else {
            const ConsoleRun run = RunOnConsole(*c.command, true);
            EXPECT_EQ(run.exitCode, c.exitCode) << Utf8(run.console);
            EXPECT_EQ(run.console, wide(c.output)) << Utf8(run.console);
        }
    }
    // Any other card type: the raw block, by its length, zero bytes shown.
    RunCommand(HostCommand() + L"simulator install " + Scenario(L"edy-card.txt"));
    const ChildResult raw = RunCommand(cpp + L" SUICA");
    EXPECT_EQ(raw.exitCode, 0u);
    EXPECT_EQ(raw.output.rfind("On_ReadData: Error 0, card_ID \\u0000\\u0000!`", 0), 0u) << raw.output;
    EXPECT_NE(raw.output.find("(10 characters)"), std::string::npos) << raw.output;

    // Nothing registered: each script says what cannot be created, and why.
    RunCommand(L"regsvr32.exe /s /u " + readerObject);
    RunCommand(HostCommand() + L"unregister");
    for (const std::wstring* command : {&reader, &script}) {
        const ConsoleRun run = RunOnConsole(*command, true);
        EXPECT_EQ(run.exitCode, 2u) << Utf8(run.console);
        EXPECT_NE(run.console.find(L"cannot be created: "), std::wstring::npos) << Utf8(run.console);
        EXPECT_NE(run.console.find(L"(error 429)"), std::wstring::npos) << Utf8(run.console);
    }
}

// A console gets the texts as characters, whatever its code page; a pipe gets UTF-8 bytes.
TEST_F(TavrixHost, AConsoleShowsTheJapaneseAndARedirectionGetsUtf8)
{
    RunCommand(HostCommand() + L"simulator install " + Scenario(L"no-card.txt"));
    const std::wstring event = L"{\"event\":\"On_ReadData\",\"card_ID\":\"\",\"Error\":1,\"Message\":\"カードが読み取れません\"}";

    // The output on a console: the event line reads as its characters there.
    ConsoleRun run = RunOnConsole(HostCommand() + L"read EDY", true);
    EXPECT_NE(run.console.find(event), std::wstring::npos) << Utf8(run.console);
    EXPECT_EQ(run.piped, "") << "nothing of the output went to the pipe";

    // The errors on a console, the output on a pipe: each takes its own path.
    run = RunOnConsole(HostCommand() + L"no-such-command", false);
    EXPECT_EQ(run.console.rfind(L"usage: tavrix-host read [ctype] [--count N]\n", 0), 0u) << Utf8(run.console);
    EXPECT_EQ(run.piped, "");
    run = RunOnConsole(HostCommand() + L"read EDY", false);
    EXPECT_EQ(Lines(run.piped), ControlLine(false) + Utf8(event) + "\n") << "the pipe gets the UTF-8 bytes";
    EXPECT_EQ(run.console, L"");
}

// Where the tracing tests put a library: the place the tools use, emptied, and nothing at either
// of the library's paths to begin with.
fs::path EmptiedLibraryFolder()
{
    for (const wchar_t* path : ReaderLibraryPaths)
        fs::remove_all(path);
    const fs::path folder = SimulatorFolder();
    if (!folder.empty()) {
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    return folder;
}

// The tracing library goes in over whatever library is there and comes out leaving it as it was.
TEST_F(TavrixHost, TracingStandsInForTheLibraryAndGivesItBackWhole)
{
    const fs::path folder = EmptiedLibraryFolder();
    ASSERT_FALSE(folder.empty());
    const fs::path library = folder / L"felica.dll", traced = folder / L"felica.dll.traced",
                   settings = folder / L"felica-trace.ini";
    const fs::path vendor = fs::path(ProgramFolder()) / L"Norvane.ocx";  // any library but ours
    const std::string vendorBytes = FileContents(vendor);

    ChildResult install = RunCommand(HostCommand() + L"trace install");
    EXPECT_EQ(install.exitCode, 2u) << "nothing to trace";
    EXPECT_NE(install.output.find("nothing changed"), std::string::npos) << install.output;
    EXPECT_FALSE(fs::exists(library));
    EXPECT_FALSE(fs::exists(settings));

    fs::copy_file(vendor, library);
    const fs::path trace = fs::temp_directory_path() / L"norvane-host-trace.jsonl";
    install = RunCommand(HostCommand() + L"trace install --file \"" + trace.wstring() + L"\"");
    EXPECT_EQ(install.exitCode, 0u) << install.output;
    EXPECT_NE(install.output.find("level 1"), std::string::npos) << install.output;
    EXPECT_EQ(FileContents(traced), vendorBytes);
    EXPECT_NE(FileContents(library), vendorBytes);
    std::string diagnose = RunCommand(HostCommand() + L"diagnose").output;
    EXPECT_NE(diagnose.find("the Norvane tracing library: on, level 1, to " + trace.string() +
                            ", standing in for a library that is not ours"),
              std::string::npos) << diagnose;

    // The level changes in place; the library it stands in for stays as it was.
    install = RunCommand(HostCommand() + L"trace install --level 2");
    EXPECT_EQ(install.exitCode, 0u) << install.output;
    diagnose = RunCommand(HostCommand() + L"diagnose").output;
    EXPECT_NE(diagnose.find("on, level 2, to " + trace.string()), std::string::npos) << diagnose;
    EXPECT_EQ(FileContents(traced), vendorBytes);

    const ChildResult remove = RunCommand(HostCommand() + L"trace remove");
    EXPECT_EQ(remove.exitCode, 0u) << remove.output;
    EXPECT_EQ(FileContents(library), vendorBytes) << "the identical bytes are back";
    EXPECT_FALSE(fs::exists(traced));
    EXPECT_FALSE(fs::exists(settings));
    EXPECT_NE(RunCommand(HostCommand() + L"trace remove").output.find("nothing removed"), std::string::npos);

    // Something already under the name the library would be set aside as: nothing changes.
    fs::copy_file(vendor, traced);
    install = RunCommand(HostCommand() + L"trace install");
    EXPECT_EQ(install.exitCode, 2u) << install.output;
    EXPECT_EQ(FileContents(library), vendorBytes);
    EXPECT_FALSE(fs::exists(settings));
    fs::remove(traced);
    fs::remove(library);
    fs::remove(trace);
}

// trace remove puts the library back before it deletes anything: a step that fails undoes the
// ones before it, and the folder stays traced as it was. A repair of the reader software that put
// its library back over the tracing library is recognised, and what the trace left is cleared.
TEST_F(TavrixHost, TraceRemoveUndoesWhatItCannotFinishAndClearsARepairsLeftovers)
{
    const fs::path folder = EmptiedLibraryFolder();
    ASSERT_FALSE(folder.empty());
    const fs::path library = folder / L"felica.dll", traced = folder / L"felica.dll.traced";
    const fs::path vendor = fs::path(ProgramFolder()) / L"Norvane.ocx";  // any library but ours
    const std::string vendorBytes = FileContents(vendor);
    fs::copy_file(vendor, library);
    ASSERT_EQ(RunCommand(HostCommand() + L"trace install").exitCode, 0u);

    const std::map<std::string, std::string> whileTraced = Tree(folder);
    // Held without sharing: the library cannot be moved back into its place.
    ChildResult remove = RunWhileHeld(traced, HostCommand() + L"trace remove");
    EXPECT_EQ(remove.exitCode, 2u) << remove.output;
    EXPECT_NE(remove.output.find("nothing changed"), std::string::npos) << remove.output;
    EXPECT_EQ(Tree(folder), whileTraced) << remove.output;

    // The reader software's repair writes its library over the tracing library.
    fs::copy_file(vendor, library, fs::copy_options::overwrite_existing);
    const std::string diagnose = RunCommand(HostCommand() + L"diagnose").output;
    EXPECT_NE(diagnose.find("put back over the Norvane tracing library"), std::string::npos) << diagnose;
    remove = RunCommand(HostCommand() + L"trace remove");
    EXPECT_EQ(remove.exitCode, 0u) << remove.output;
    EXPECT_NE(remove.output.find("was put back over the tracing library"), std::string::npos) << remove.output;
    const std::map<std::string, std::string> left = Tree(folder);
    EXPECT_EQ(left.size(), 2u) << "the folder and the library alone";
    EXPECT_EQ(FileContents(library), vendorBytes);
    fs::remove(library);
}

// Who an access list lets in, as SID strings with the rights each gets; whether it keeps nothing
// from above.
struct Access {
    bool protectedList = false;
    std::map<std::string, ACCESS_MASK> allowed;
    bool operator==(const Access&) const = default;
};

Access AccessIn(PSECURITY_DESCRIPTOR descriptor)
{
    Access access;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorControl(descriptor, &control, &revision) ||
        !GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted))
        return access;
    access.protectedList = (control & SE_DACL_PROTECTED) != 0;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace) || static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        LPSTR text = nullptr;
        if (ConvertSidToStringSidA(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart, &text)) {
            access.allowed[text] |= static_cast<ACCESS_ALLOWED_ACE*>(ace)->Mask;
            LocalFree(text);
        }
    }
    return access;
}

Access AccessOf(const fs::path& folder)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return {};
    const Access access = AccessIn(descriptor);
    LocalFree(descriptor);
    return access;
}

// A folder that trace install makes for a named trace file lets in SYSTEM and administrators in
// full and the users logged on at the terminal to work with files (no changing of the list, no
// taking ownership), and keeps nothing from the folder above it; the trace is written there, and
// the folder above keeps its own list. (Wine 8 keeps no list given at a folder's making, and
// answers with its own: there the folder's list cannot be checked, and the test says so.)
TEST_F(TavrixHost, TheFolderMadeForATraceIsPrivate)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(TraceFolderSddl, SDDL_REVISION_1, &descriptor, nullptr));
    const Access intended = AccessIn(descriptor);
    LocalFree(descriptor);
    // SYSTEM and administrators in full; the users logged on: read, write, run, delete.
    constexpr ACCESS_MASK worker = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;
    EXPECT_EQ(intended, (Access{true, {{"S-1-5-18", FILE_ALL_ACCESS}, {"S-1-5-32-544", FILE_ALL_ACCESS}, {"S-1-5-4", worker}}}));

    const fs::path folder = EmptiedLibraryFolder();
    ASSERT_FALSE(folder.empty());
    const fs::path above = fs::temp_directory_path() / L"norvane-private-trace", made = above / L"terminal 7",
                   trace = made / L"felica-trace.jsonl";
    fs::remove_all(above);
    fs::create_directories(above);
    const Access before = AccessOf(above);
    ASSERT_EQ(RunCommand(HostCommand() + L"simulator install").exitCode, 0u);
    const ChildResult install = RunCommand(HostCommand() + L"trace install --file \"" + trace.wstring() + L"\"");
    ASSERT_EQ(install.exitCode, 0u) << install.output;

    // Whether this system keeps a list given at a folder's making at all: a folder of the test's own.
    const fs::path probe = above / L"probe";
    SECURITY_ATTRIBUTES probeSecurity{sizeof probeSecurity, nullptr, FALSE};
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(TraceFolderSddl, SDDL_REVISION_1,
                                                                     &probeSecurity.lpSecurityDescriptor, nullptr));
    const bool keepsLists = CreateDirectoryW(probe.c_str(), &probeSecurity) && AccessOf(probe) == intended;
    LocalFree(probeSecurity.lpSecurityDescriptor);
    if (keepsLists)
        EXPECT_EQ(AccessOf(made), intended);
    else
        std::printf("not checked here: the list of the folder made (this system keeps its own)\n");
    EXPECT_EQ(AccessOf(above), before);
    EXPECT_EQ(RunCommand(HostCommand() + L"read EDY").exitCode, 0u);
    EXPECT_NE(FileContents(trace).find("\"call\":\"initialize_library\""), std::string::npos);
    EXPECT_EQ(RunCommand(HostCommand() + L"trace remove").exitCode, 0u);
    EmptiedLibraryFolder();
    fs::remove_all(above);
}

// The tracing library over no library it can stand in for (the one it stood in for moved away,
// or replaced by a file that is no library, or by a library for the other processor) changes no
// fault: the control faults as it does with no library at all, and diagnose says why.
TEST_F(TavrixHost, ATraceOverNoLibraryFaultsAsNoLibraryDoes)
{
    const fs::path folder = EmptiedLibraryFolder();
    ASSERT_FALSE(folder.empty());
    const ChildResult none = RunCommand(HostCommand() + L"read EDY");
    ASSERT_EQ(none.exitCode, 2u) << none.output;

    const fs::path traced = folder / L"felica.dll.traced";
    const struct {
        const char* name;
        std::function<void()> replace;
        const char* diagnosed;
    } cases[] = {
        {"moved away", [&] { fs::remove(traced); }, "standing in for nothing (no library beside it: it does not load)"},
        {"no library", [&] { std::ofstream(traced, std::ios::binary | std::ios::trunc) << "MZ not a library"; },
         "standing in for a file that is no library for its processor (it does not load)"},
        {"the other processor", [&] { InstallOtherProcessorLibrary(traced); },
         "standing in for a file that is no library for its processor (it does not load)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(RunCommand(HostCommand() + L"simulator install").exitCode, 0u);
        ASSERT_EQ(RunCommand(HostCommand() + L"trace install").exitCode, 0u);
        c.replace();
        const ChildResult traced = RunCommand(HostCommand() + L"read EDY");
        EXPECT_EQ(traced.exitCode, none.exitCode);
        EXPECT_EQ(traced.output, none.output);
        const std::string diagnose = RunCommand(HostCommand() + L"diagnose").output;
        EXPECT_NE(diagnose.find(c.diagnosed), std::string::npos) << diagnose;
        EmptiedLibraryFolder();
    }
}

// A library that exports more than the control's seven keeps every export while traced: another
// program that loads it by its path, and one that imports them when it starts, calls each (by
// name, by ordinal alone, with arguments in registers) and gets what it got before, last error
// included; the control's read is the same;
// and the folder is as it was, byte for byte, once the trace is removed. A library whose exports
// include data cannot be stood in for: install refuses and changes nothing.
TEST_F(TavrixHost, TheStandInKeepsEveryExportOfTheLibrary)
{
    const fs::path folder = EmptiedLibraryFolder();
    ASSERT_FALSE(folder.empty());
    const fs::path library = folder / L"felica.dll";
    const std::wstring caller = L"\"" + (fs::path(ProgramFolder()) / L"export-caller.exe").wstring() + L"\" \"" +
                                library.wstring() + L"\"";
    const fs::path extras = fs::path(ProgramFolder()) / L"felica-with-extras" / L"felica.dll";
    fs::copy_file(extras, library);
    // A program that imports them when it starts finds felica.dll beside itself.
    const fs::path importer = folder / L"export-importer.exe";
    fs::copy_file(fs::path(ProgramFolder()) / L"export-importer.exe", importer);
    const std::map<std::string, std::string> untraced = Tree(folder);
    const ChildResult called = RunCommand(caller), read = RunCommand(HostCommand() + L"read EDY");
    ASSERT_EQ(called.exitCode, 0u) << called.output;
    ASSERT_EQ(called.output, "extra_answer(20) = 41, last error 1234\n#50(1) = 101, last error 77\n"
                             "extra_mix(1, 2.5, 3, 4.25) = 4576.00\n"
                             "extra_answer(20) = 41, last error 1234\n#50(1) = 101, last error 77\n"
                             "extra_mix(1, 2.5, 3, 4.25) = 4576.00\n");
    const ChildResult imported = RunCommand(L"\"" + importer.wstring() + L"\"");
    ASSERT_EQ(imported.exitCode, 0u) << imported.output;
    ASSERT_EQ(imported.output, called.output);

    const ChildResult install = RunCommand(HostCommand() + L"trace install");
    ASSERT_EQ(install.exitCode, 0u) << install.output;
    const ChildResult calledTraced = RunCommand(caller);
    EXPECT_EQ(calledTraced.exitCode, 0u);
    EXPECT_EQ(calledTraced.output, called.output);
    const ChildResult importedTraced = RunCommand(L"\"" + importer.wstring() + L"\"");
    EXPECT_EQ(importedTraced.exitCode, 0u);
    EXPECT_EQ(importedTraced.output, called.output);
    const ChildResult readTraced = RunCommand(HostCommand() + L"read EDY");
    EXPECT_EQ(readTraced.exitCode, read.exitCode);
    EXPECT_EQ(readTraced.output, read.output);

    // The library it stands in for moved away: the read faults as with no library.
    fs::rename(folder / L"felica.dll.traced", folder / L"aside.dll");
    const ChildResult readWithout = RunCommand(HostCommand() + L"read EDY");
    fs::rename(folder / L"aside.dll", folder / L"felica.dll.traced");
    EmptiedLibraryFolder();
    const ChildResult none = RunCommand(HostCommand() + L"read EDY");
    EXPECT_EQ(readWithout.exitCode, none.exitCode);
    EXPECT_EQ(readWithout.output, none.output);
    fs::copy_file(extras, library);
    fs::copy_file(fs::path(ProgramFolder()) / L"export-importer.exe", importer);
    ASSERT_EQ(RunCommand(HostCommand() + L"trace install").exitCode, 0u);
    const ChildResult remove = RunCommand(HostCommand() + L"trace remove");
    EXPECT_EQ(remove.exitCode, 0u) << remove.output;
    EXPECT_EQ(Tree(folder), untraced);

    fs::copy_file(fs::path(ProgramFolder()) / L"felica-with-data" / L"felica.dll", library,
                  fs::copy_options::overwrite_existing);
    const std::map<std::string, std::string> withData = Tree(folder);
    const ChildResult refused = RunCommand(HostCommand() + L"trace install");
    EXPECT_EQ(refused.exitCode, 2u) << refused.output;
    EXPECT_NE(refused.output.find("exports data (extra_table)"), std::string::npos) << refused.output;
    EXPECT_NE(refused.output.find("nothing changed"), std::string::npos) << refused.output;
    EXPECT_EQ(Tree(folder), withData);
    fs::remove(library);
}

// A session traced at level 2 over the simulator, made into a scenario and replayed, gives the
// same events in the same order; the reads traced give what they give without the trace.
TEST_F(TavrixHost, ATracedSessionReplaysTheSame)
{
    const fs::path trace = fs::temp_directory_path() / L"norvane-session-trace.jsonl";
    const fs::path replay = fs::temp_directory_path() / L"norvane-session-replay.txt";
    fs::remove(trace);
    const std::wstring reads = HostCommand() + L"read EDY --count 5";

    ASSERT_EQ(RunCommand(HostCommand() + L"simulator install " + Scenario(L"session.txt")).exitCode, 0u);
    const ChildResult plain = RunCommand(reads);
    ASSERT_EQ(RunCommand(HostCommand() + L"trace install --level 2 --file \"" + trace.wstring() + L"\"").exitCode, 0u);
    const ChildResult traced = RunCommand(reads);
    EXPECT_EQ(traced.output, plain.output) << "the trace changes no read";
    EXPECT_EQ(traced.exitCode, plain.exitCode);
    ASSERT_EQ(RunCommand(HostCommand() + L"trace remove").exitCode, 0u);

    const ChildResult scenario = RunCommand(HostCommand() + L"scenario from-trace \"" + trace.wstring() + L"\"");
    ASSERT_EQ(scenario.exitCode, 0u) << scenario.output;
    std::ofstream(replay, std::ios::binary) << scenario.output;
    const ChildResult installed = RunCommand(HostCommand() + L"simulator install \"" + replay.wstring() + L"\"");
    ASSERT_EQ(installed.exitCode, 0u) << installed.output;
    const ChildResult replayed = RunCommand(reads);
    EXPECT_EQ(replayed.output, plain.output);
    EXPECT_EQ(replayed.exitCode, plain.exitCode);
    EXPECT_GE(std::count(plain.output.begin(), plain.output.end(), '\n'), 5) << plain.output;

    const ChildResult table = RunCommand(HostCommand() + L"trace show \"" + trace.wstring() + L"\"");
    EXPECT_EQ(table.exitCode, 0u) << table.output;
    EXPECT_NE(table.output.find("カードが読み取れません"), std::string::npos) << table.output;

    // Level 1 keeps no IDm or block to replay: refused, with the reason.
    fs::remove(trace);
    ASSERT_EQ(RunCommand(HostCommand() + L"simulator install " + Scenario(L"edy-card.txt")).exitCode, 0u);
    ASSERT_EQ(RunCommand(HostCommand() + L"trace install --level 1 --file \"" + trace.wstring() + L"\"").exitCode, 0u);
    const ChildResult maskedReads = RunCommand(reads);
    EXPECT_EQ(maskedReads.exitCode, 0u) << maskedReads.output;
    ASSERT_EQ(RunCommand(HostCommand() + L"trace remove").exitCode, 0u);
    const std::string masked = FileContents(trace);
    EXPECT_FALSE(masked.empty()) << "level 1 traces the reads too";
    EXPECT_EQ(masked.find("2160012345678901"), std::string::npos);
    EXPECT_EQ(masked.find("012E4C7A9B3D1108"), std::string::npos);
    const ChildResult refused = RunCommand(HostCommand() + L"scenario from-trace \"" + trace.wstring() + L"\"");
    EXPECT_NE(refused.exitCode, 0u);
    EXPECT_NE(refused.output.find("level 1"), std::string::npos) << refused.output;
    fs::remove(trace);
    fs::remove(replay);
}

}  // namespace
