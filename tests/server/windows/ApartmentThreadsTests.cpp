// Controls of one loaded Norvane.ocx in several single-threaded apartments at once: each
// apartment may end while the others go on, and reads from all of them share one reader.
#include <gtest/gtest.h>

#include <windows.h>

#include <ocidl.h>
#include <olectl.h>
#include <wrl/client.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../../base/Bstr.h"
#include "../../support/CrashGuard.h"
#include "../../support/RecordingSink.h"
#include "../../support/ServerLibrary.h"
#include "../../support/SimulatorDll.h"
#include "../../support/TestContainer.h"
#include "../../support/TestWindows.h"
#include "../../support/TimeScale.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr DISPID OnReadData = 211;
const DWORD ThreadTimeout = Scaled(20000);

// A fault in our code (a broadcast reaching an unloaded procedure among them) ends the
// program with its place printed: Wine would swallow it inside a window procedure.
const bool guarded = (CrashGuard::Install(), true);

// Waits as an apartment must: messages sent from other threads are answered meanwhile.
bool WaitPumping(HANDLE handle, DWORD timeout = ThreadTimeout)
{
    // Times the wait by tick differences, which unsigned subtraction keeps right across a
    // tick-count wrap; with timeout 20000 and 19990 spent, 10 ms remain, and past 20000 none.
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD spent = GetTickCount() - start;
        const DWORD left = spent < timeout ? timeout - spent : 0;
        const DWORD woken = MsgWaitForMultipleObjects(1, &handle, FALSE, left, QS_ALLINPUT);
        if (woken == WAIT_OBJECT_0)
            return true;
        // Anything but queued input, or input arriving once the time is spent, ends the wait as a
        // failure; input with time left is pumped and the wait resumes.
        if (woken != WAIT_OBJECT_0 + 1 || left == 0)
            return false;
        Pump();
    }
}

struct Event {
    // Manual reset and initially unset: once set it stays set, so a thread that starts waiting
    // afterwards returns at once.
    Event() : handle(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Event() { CloseHandle(handle); }
    void Set() { SetEvent(handle); }
    HANDLE handle;
};

std::string Utf8(const std::wstring& text)
{
    // Each UTF-16 unit becomes at most three UTF-8 bytes (a surrogate pair's four bytes come from
    // two units), so the buffer is large enough; it is then cut to the bytes written, none if the
    // conversion fails.
    std::string bytes(text.size() * 3 + 1, '\0');
    bytes.resize(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(),
                                     static_cast<int>(bytes.size()), nullptr, nullptr));
    return bytes;
}

BOOL CALLBACK DescribeAndClose(HWND window, LPARAM description)
{
    wchar_t className[64] = {}, title[256] = {}, text[512] = {};
    GetClassNameW(window, className, 64);
    GetWindowTextW(window, title, 256);
    // A message box says what it came for in its static text.
    GetDlgItemTextW(window, 0xFFFF, text, 512);
    *reinterpret_cast<std::string*>(description) +=
        " [" + Utf8(className) + " \"" + Utf8(title) + "\" " + Utf8(text) + "]";
    // Posted rather than sent, so enumeration never waits on the stuck thread; returning TRUE goes
    // on to the thread's next window.
    PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}

// A thread in its own single-threaded apartment.
class StaThread {
public:
    // The thread starts here and calls body_ through this pointer, so body_ is initialized first
    // and the object must stay in place until the thread ends.
    explicit StaThread(std::function<void()> body) : body_(std::move(body))
    {
        handle_ = CreateThread(nullptr, 0, Run, this, 0, &id_);
    }
    // Waits up to ThreadTimeout for the thread, then closes the handle either way; a thread that
    // failed to start leaves nothing to wait for.
    ~StaThread()
    {
        if (handle_) {
            WaitForSingleObject(handle_, ThreadTimeout);
            CloseHandle(handle_);
        }
    }
    HANDLE handle() const { return handle_; }

    // Waits for the thread to end. A thread stuck (in a message box, say) is described, its
    // windows are asked to close, and the wait fails.
    ::testing::AssertionResult Ends(const char* what, DWORD timeout = ThreadTimeout)
    {
        if (WaitPumping(handle_, timeout))
            return ::testing::AssertionSuccess();
        std::string windows;
        EnumThreadWindows(id_, DescribeAndClose, reinterpret_cast<LPARAM>(&windows));
        // Gives the thread five seconds to act on the posted WM_CLOSE before the failure is
        // reported.
        WaitForSingleObject(handle_, 5000);
        return ::testing::AssertionFailure() << what << " did not return within " << timeout / 1000
                                             << " s; the thread's windows:" << (windows.empty() ? " none" : windows);
    }

private:
    static DWORD WINAPI Run(LPVOID self)
    {
        // The apartment is entered before the body and left after it, so every COM object the body
        // makes must be released before it returns.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        static_cast<StaThread*>(self)->body_();
        CoUninitialize();
        return 0;
    }

    std::function<void()> body_;
    HANDLE handle_ = nullptr;
    DWORD id_ = 0;
};

// One control in place in a frame of the calling thread's own.
class PlacedControl {
public:
    PlacedControl()
    {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = PlainWindow;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"ApartmentThreadsTestsFrame";
        RegisterClassW(&windowClass);  // fails harmlessly once registered
        frame = CreateWindowW(L"ApartmentThreadsTestsFrame", L"frame", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE,
                              0, 0, 300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        control = ServerLibrary::Create<IOleObject>();
        // Without a control, site and inPlace stay null; callers test control before any other
        // use.
        if (!control)
            return;
        site = new InPlaceTestSite(log, frame);
        control->SetClientSite(site->ClientSite());
        control.As(&inPlace);
    }
    // Closes the control and takes its site away before releasing the interfaces, then destroys
    // the frame and pumps so the messages that destruction leaves in this thread's queue are
    // handled.
    ~PlacedControl()
    {
        if (control) {
            control->Close(OLECLOSE_NOSAVE);
            control->SetClientSite(nullptr);
        }
        inPlace.Reset();
        control.Reset();
        site.Reset();
        DestroyWindow(frame);
        Pump();
    }

    HRESULT Activate()
    {
        return control->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site->ClientSite(), 0, frame, nullptr);
    }
    HWND Window() const
    {
        HWND window = nullptr;
        inPlace->GetWindow(&window);
        return window;
    }

    HWND frame = nullptr;
    CallLog log;
    ComPtr<InPlaceTestSite> site;
    ComPtr<IOleObject> control;
    ComPtr<IOleInPlaceObject> inPlace;
};

class Apartments : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(ServerLibrary::Module(), nullptr);
    }
    void TearDown() override
    {
        // Every object a test made must be released by its end, or the library refuses to unload.
        EXPECT_EQ(ServerLibrary::CanUnloadNow(), S_OK);
    }
};

TEST_F(Apartments, AControlOutlivesTheApartmentThatCameFirst)
{
    // Order: first places its control, second places its own, the main thread lets first tear
    // down, and second goes on working with its control in place.
    Event firstPlaced, secondPlaced, firstMayGo;
    StaThread first([&] {
        {
            PlacedControl placed;
            ASSERT_TRUE(placed.control);
            EXPECT_EQ(placed.Activate(), S_OK);
            firstPlaced.Set();
            // The result is ignored: if the signal never comes, the first apartment still tears
            // down once the wait times out.
            WaitPumping(firstMayGo.handle);
            EXPECT_EQ(placed.inPlace->InPlaceDeactivate(), S_OK);
        }
    });
    StaThread second([&] {
        if (!WaitPumping(firstPlaced.handle))
            return;
        PlacedControl placed;
        // An ASSERT in a thread body leaves only that lambda; the thread still ends and leaves its
        // apartment.
        ASSERT_TRUE(placed.control);
        EXPECT_EQ(placed.Activate(), S_OK);
        secondPlaced.Set();
        // A thread handle is signaled when the thread exits, so what follows runs after the first
        // apartment has uninitialized.
        ASSERT_TRUE(WaitPumping(first.handle())) << "the first apartment ends";

        HWND window = placed.Window();
        ASSERT_TRUE(IsWindow(window));
        EXPECT_EQ(GetParent(window), placed.frame);
        ComPtr<ITavrix> tavrix;
        ASSERT_EQ(placed.control.As(&tavrix), S_OK);
        EXPECT_EQ(tavrix->put_Caption(Bstr(u"second").get()), S_OK);
        // Read as a COLORREF, 0x00FF8000 is red 0x00, green 0x80, blue 0xFF, the RGB the centre
        // pixel of the 100 by 50 bitmap is checked against.
        EXPECT_EQ(tavrix->put_Color(0x00FF8000), S_OK);
        ComPtr<IViewObject> view;
        ASSERT_EQ(placed.control.As(&view), S_OK);
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, 100, 50);
        HGDIOBJ previous = SelectObject(memory, bitmap);
        const RECTL bounds{0, 0, 100, 50};
        EXPECT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, memory, &bounds, nullptr, nullptr, 0),
                  S_OK);
        EXPECT_EQ(GetPixel(memory, 50, 25), RGB(0x00, 0x80, 0xFF)) << "drawn in the new back colour";
        // The previous object goes back into the DC before the bitmap is deleted, since a bitmap
        // still selected into a DC cannot be deleted.
        SelectObject(memory, previous);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);

        // Deactivating and activating again must give a visible window in the same frame.
        EXPECT_EQ(placed.inPlace->InPlaceDeactivate(), S_OK);
        EXPECT_EQ(placed.Activate(), S_OK);
        window = placed.Window();
        EXPECT_TRUE(IsWindow(window));
        EXPECT_EQ(GetParent(window), placed.frame);
        EXPECT_TRUE(IsWindowVisible(window));
        EXPECT_EQ(placed.inPlace->InPlaceDeactivate(), S_OK);
    });

    // firstMayGo is set only once both controls are in place, so the first teardown happens while
    // the second control is active.
    ASSERT_TRUE(WaitPumping(secondPlaced.handle)) << "both controls are in place";
    firstMayGo.Set();
    EXPECT_TRUE(first.Ends("the first apartment's teardown"));
    EXPECT_TRUE(second.Ends("the second apartment's work"));
}

TEST_F(Apartments, AControlIsMadeAfterTheFirstApartmentEnded)
{
    // The first apartment makes and releases a control and ends before the second starts, so the
    // second's creation and activation follow an apartment that has already uninitialized.
    StaThread first([] {
        ComPtr<IOleObject> control = ServerLibrary::Create<IOleObject>();
        EXPECT_TRUE(control);
    });
    ASSERT_TRUE(first.Ends("the first apartment's control"));

    // Written by the second thread and read here only after Ends confirms that it finished.
    HRESULT activated = E_FAIL;
    bool made = false, placedInFrame = false;
    StaThread second([&] {
        PlacedControl placed;
        made = placed.control != nullptr;
        if (!made)
            return;
        activated = placed.Activate();
        placedInFrame = GetParent(placed.Window()) == placed.frame;
        placed.inPlace->InPlaceDeactivate();
    });
    ASSERT_TRUE(second.Ends("the control's creation in a later apartment"));
    EXPECT_TRUE(made);
    EXPECT_EQ(activated, S_OK);
    EXPECT_TRUE(placedInFrame);
}

// Several apartments starting and ending at different times, each reading over and over.
class ConcurrentReads : public Apartments {
protected:
    static void SetUpTestSuite()
    {
        // Leaves the first path's simulator as the only library at the fixed paths.
        std::filesystem::remove_all(ReaderLibraryPaths[1]);
        InstallSimulator(ReaderLibraryPaths[0]);
        // Loaded here so that it can be scripted before the first read binds it.
        library = LoadLibraryW(ReaderLibraryPaths[0]);
    }

    static HMODULE library;
};
HMODULE ConcurrentReads::library = nullptr;

// One apartment's rounds: create, connect, read, release. Returns what went wrong, if anything.
std::string ReadRounds(int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        const std::string where = "round " + std::to_string(round) + ": ";
        // Each round gets a fresh control, site and event sink, so rounds share nothing but what
        // the library itself holds.
        ComPtr<IOleObject> control = ServerLibrary::Create<IOleObject>();
        if (!control)
            return where + "no control";
        const ComPtr<TestSite> site = new TestSite;
        control->SetClientSite(site.Get());
        ComPtr<IConnectionPointContainer> container;
        ComPtr<IConnectionPoint> point;
        control.As(&container);
        container->FindConnectionPoint(DIID_ITavrixEvents, &point);
        const ComPtr<RecordingSink> sink = new RecordingSink;
        DWORD cookie = 0;
        if (!point || point->Advise(static_cast<ITavrixEvents*>(sink.Get()), &cookie) != S_OK)
            return where + "no connection";
        ComPtr<ITavrix> tavrix;
        control.As(&tavrix);
        // Read_Card must return S_OK with its On_ReadData event already recorded, since the sink
        // is searched straight after.
        const HRESULT read = tavrix->Read_Card(Bstr(u"EDY").get());
        if (read != S_OK)
            return where + "Read_Card answered " + std::to_string(read);
        const RecordedInvoke* event = nullptr;
        // The loop keeps the last On_ReadData call, which must carry three arguments with the
        // second one zero.
        for (const RecordedInvoke& call : sink->calls)
            if (call.dispid == OnReadData)
                event = &call;
        if (!event || event->arguments.size() != 3)
            return where + "no On_ReadData";
        if (event->arguments[1].number != 0)
            return where + "On_ReadData with Error " + std::to_string(event->arguments[1].number);
        // Early returns skip this cleanup; the ComPtrs still release their references as they go
        // out of scope.
        point->Unadvise(cookie);
        control->Close(OLECLOSE_NOSAVE);
        control->SetClientSite(nullptr);
        Pump();
    }
    return std::string();
}

TEST_F(ConcurrentReads, EveryReadReturnsAloneWithItsEvent)
{
    ASSERT_NE(library, nullptr);
    // Resets the simulator and changes only the poll delay, keeping the rest of the script as read
    // back.
    SimulatorExport<void (*)()>("sim_reset")();
    SimScript script{};
    SimulatorExport<void (*)(SimScript*)>("sim_get_script")(&script);
    script.pollDelayMilliseconds = 15;  // long enough for another read to start meanwhile
    SimulatorExport<void (*)(const SimScript*)>("sim_set_script")(&script);

    constexpr int ThreadCount = 4;
    std::string failures[ThreadCount];
    int totalRounds = 0;
    std::vector<std::unique_ptr<StaThread>> threads;
    for (int t = 0; t < ThreadCount; ++t) {
        // Apartments run 8, 12, 16 and 20 rounds, 56 in all, starting 0, 25, 50 and 75 ms apart.
        const int rounds = 8 + 4 * t;
        totalRounds += rounds;
        threads.push_back(std::make_unique<StaThread>([t, rounds, &failures] {
            Sleep(25 * t);  // staggered starts, and with more rounds each, staggered ends
            failures[t] = ReadRounds(rounds);
        }));
    }
    const DWORD start = GetTickCount();
    for (int t = 0; t < ThreadCount; ++t) {
        const DWORD spent = GetTickCount() - start;
        // All joins share one budget: each gets what remains of Scaled(60000) since start, so with
        // a budget of 60000, apartment 0 taking 40000 leaves 20000 for apartment 1.
        EXPECT_TRUE(threads[t]->Ends(("apartment " + std::to_string(t)).c_str(), spent < Scaled(60000) ? Scaled(60000) - spent : 0));
        EXPECT_EQ(failures[t], "") << "apartment " << t;
    }

    // A read is initialize ... dispose on one thread; no other thread's call may come between.
    const auto callCount = SimulatorExport<int32_t (*)()>("sim_call_count")();
    const auto getCall = SimulatorExport<int32_t (*)(int32_t, SimCall*)>("sim_get_call");
    int reads = 0, overlaps = 0;
    int32_t reading = -1;  // the thread inside a read
    // Walks the recorded calls in order: an initialize marks its thread as inside a read until a
    // dispose, and any call from another thread meanwhile is an overlap, reported only the first
    // time.
    for (int32_t i = 0; i < callCount; ++i) {
        SimCall call{};
        getCall(i, &call);
        if (reading >= 0 && static_cast<int32_t>(call.thread) != reading) {
            if (overlaps++ == 0)
                ADD_FAILURE() << "call " << i << " (entry point " << call.entryPoint << ") of thread " << call.thread
                              << " came inside a read of thread " << reading;
        }
        if (call.entryPoint == SimInitializeLibrary) {
            ++reads;
            reading = static_cast<int32_t>(call.thread);
        } else if (call.entryPoint == SimDisposeLibrary) {
            reading = -1;
        }
    }
    EXPECT_EQ(overlaps, 0);
    // One initialize per round: 56 reads for the 56 rounds.
    EXPECT_EQ(reads, totalRounds);
}

}  // namespace
