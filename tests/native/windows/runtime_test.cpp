// The prayer notifications and the location through the Windows Runtime, as far as Wine goes:
// combase's loading, the wait on an asynchronous operation (with operations of the test's own),
// the toast text as the XML parser gets it, and what the notifier and the locator answer where
// the runtime has no such classes.
#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

#include "adhan/alerts.hpp"
#include "adhan/schedule.hpp"
#include "platform/windows/geolocator.hpp"
#include "platform/windows/runtime.hpp"
#include "platform/windows/text.hpp"
#include "platform/windows/toasts.hpp"
#include "settings/settings.hpp"

namespace {

using namespace lumeira::platform::windows;
using lumeira::adhan::Notification;
namespace ids = lumeira::system::runtime_interface;

// Loading yields either the function table or an error text. A library that cannot be loaded gives
// a text starting with its name.
TEST(WindowsRuntimeFunctions, AMissingLibraryOrFunctionIsAnErrorText) {
  const auto missing = rt::load_functions(L"no-such-runtime.dll");
  ASSERT_TRUE(std::holds_alternative<std::string>(missing));
  EXPECT_EQ(std::get<std::string>(missing).rfind("no-such-runtime.dll could not be loaded: ", 0), 0u)
      << std::get<std::string>(missing);

  // kernel32.dll loads but exports none of the six functions, so all six are listed,
  // comma-separated, in a fixed order.
  const auto lacking = rt::load_functions(L"kernel32.dll");
  ASSERT_TRUE(std::holds_alternative<std::string>(lacking));
  EXPECT_EQ(std::get<std::string>(lacking),
            "kernel32.dll lacks RoInitialize, RoUninitialize, RoGetActivationFactory, "
            "RoActivateInstance, WindowsCreateString, WindowsDeleteString");

  // combase.dll provides all six functions, so the table comes back.
  EXPECT_TRUE(std::holds_alternative<rt::Functions>(rt::load_functions(L"combase.dll")));
}

// Entering must succeed on the test's thread as it is, and also on a new thread that has already
// joined a single-threaded apartment.
TEST(WindowsRuntimeFunctions, EnteringWorksOnAnyThreadAndFromASingleThreadedApartment) {
  auto here = rt::Runtime::enter();
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<rt::Runtime>>(here))
      << std::get<std::string>(here);
  std::thread([] {
    // An ASSERT inside the lambda returns only from the lambda, not from the test.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    {
      // The inner scope destroys the entered runtime before CoUninitialize, leaving the apartment
      // in reverse order of joining.
      auto entered = rt::Runtime::enter();
      EXPECT_TRUE(std::holds_alternative<std::unique_ptr<rt::Runtime>>(entered));
    }
    CoUninitialize();
  }).join();
}

// An operation of the test's own, finished by `finish` on the thread and at the moment the
// case chooses.
const GUID IID_INT_OPERATION = {0x12345678, 0x1, 0x1, {3, 4, 5, 6, 7, 8, 9, 10}};
// The handler's identifier is the one wait_for is given, and the one the cases later ask the
// stored handler to answer for.
const GUID IID_INT_HANDLER = {0x12345678, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// Only put_Completed and GetResults do real work; the remaining methods return E_NOTIMPL or
// nothing useful. Storing the handler and running on_completed lets each case finish the operation
// at once, later on another thread, or never.
class FakeOperation final : public ComObject<rt::IAsyncOperation<int>> {
 public:
  FakeOperation() : ComObject(IID_INT_OPERATION) {}
  HRESULT STDMETHODCALLTYPE GetIids(ULONG*, IID**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Completed(rt::IAsyncOperationCompletedHandler<int>* h) override {
    // The operation holds its own reference to the handler, so finish can still call it after the
    // wait has returned.
    handler = Com<rt::IAsyncOperationCompletedHandler<int>>::share(h);
    if (on_completed) on_completed(*this);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Completed(rt::IAsyncOperationCompletedHandler<int>**) override {
    return E_NOTIMPL;
  }
  // The value is written even when `results` is a failure; the test reads it only when the wait
  // succeeded.
  HRESULT STDMETHODCALLTYPE GetResults(int* out) override {
    *out = value;
    return results;
  }
  // Needs a handler already stored by put_Completed; it is called without a check.
  void finish(AsyncStatus status) { handler->Invoke(this, status); }

  std::function<void(FakeOperation&)> on_completed;
  Com<rt::IAsyncOperationCompletedHandler<int>> handler;
  int value = 0;
  HRESULT results = S_OK;
};
#pragma GCC diagnostic pop

TEST(WindowsRuntimeWait, HandsOutWhatTheOperationEndedWith) {
  struct Case {
    const char* name;
    std::function<void(FakeOperation&)> on_completed;
    HRESULT results;
    HRESULT expected;
    int expected_value;
  };
  std::thread later;
  // Cancelled yields E_ABORT although GetResults would succeed. With no on_completed the handler
  // is stored but never called, so the 50 ms wait ends in HRESULT_FROM_WIN32(ERROR_TIMEOUT).
  const Case cases[] = {
      {"finished at once", [](FakeOperation& op) { op.finish(Completed); }, S_OK, S_OK, 42},
      {"finished on another thread",
       [&later](FakeOperation& op) {
         // The thread holds the operation by reference, so the loop joins it right after the wait,
         // before the owning Com leaves scope.
         later = std::thread([&op] { op.finish(Completed); });
       },
       S_OK, S_OK, 42},
      {"failed", [](FakeOperation& op) { op.finish(Error); }, E_ACCESSDENIED, E_ACCESSDENIED, 0},
      {"cancelled", [](FakeOperation& op) { op.finish(Canceled); }, S_OK, E_ABORT, 0},
      {"never finished", nullptr, S_OK, HRESULT_FROM_WIN32(ERROR_TIMEOUT), 0},
  };
  for (const auto& c : cases) {
    Com<FakeOperation> op(new FakeOperation);
    op->on_completed = c.on_completed;
    op->value = 42;
    op->results = c.results;
    int value = 0;
    const HRESULT hr = rt::wait_for<int>(op.get(), IID_INT_HANDLER, std::chrono::milliseconds(50), &value);
    if (later.joinable()) later.join();
    EXPECT_EQ(hr, c.expected) << c.name;
    // 42 is expected only where the operation Completed; failed and cancelled cases skip the
    // value.
    if (SUCCEEDED(hr)) {
      EXPECT_EQ(value, c.expected_value) << c.name;
    }
    // The handler answers for its own interface: the runtime may ask.
    if (op->handler) {
      EXPECT_TRUE(op->handler.query<IUnknown>(IID_INT_HANDLER)) << c.name;
    }
  }
}

// A 1 ms limit with no on_completed makes the wait time out. Finishing afterwards invokes the
// handler, which must still be usable.
TEST(WindowsRuntimeWait, AHandlerCalledAfterTheWaitGaveUpIsHarmless) {
  Com<FakeOperation> op(new FakeOperation);
  int value = 0;
  EXPECT_EQ(rt::wait_for<int>(op.get(), IID_INT_HANDLER, std::chrono::milliseconds(1), &value),
            HRESULT_FROM_WIN32(ERROR_TIMEOUT));
  op->finish(Completed);  // the event it sets is still alive, held by the handler
}

// Ampersands, angle brackets and quotes must arrive escaped, and non-Latin text as the right
// UTF-16 code points. Narrowed back, the wide XML must equal toast_document's output byte for
// byte.
TEST(WindowsToasts, TheTextReachesTheXmlParserEscapedAndInUtf16) {
  Notification n{"fajr", 0, "Fajr & <Dawn> \"1\"", "الفجر ٥:١٢", std::string("Stop & go")};
  const std::wstring xml = toast_xml(n);
  EXPECT_NE(xml.find(L"<text>Fajr &amp; &lt;Dawn&gt; &quot;1&quot;</text>"), std::wstring::npos);
  EXPECT_NE(xml.find(L"<text>\x0627\x0644\x0641\x062C\x0631 \x0665:\x0661\x0662</text>"),
            std::wstring::npos);
  EXPECT_NE(xml.find(L"content=\"Stop &amp; go\""), std::wstring::npos);
  EXPECT_EQ(xml.find(L"<Dawn>"), std::wstring::npos);
  EXPECT_EQ(narrow(xml), lumeira::adhan::toast_document(n));
}

// What the runtime answers for a class, as the notifier and the locator ask for it.
HRESULT probe(std::wstring_view class_name, std::string_view interface_name) {
  // Returns E_FAIL when the runtime cannot be entered. Otherwise it returns the HRESULT of asking
  // for the class's factory under the named interface; the factory itself is then dropped.
  auto entered = rt::Runtime::enter();
  if (!std::holds_alternative<std::unique_ptr<rt::Runtime>>(entered)) return E_FAIL;
  Com<IInspectable> factory;
  return std::get<std::unique_ptr<rt::Runtime>>(entered)->factory(
      class_name, rt::iid(interface_name), factory);
}

// Runs only where the toast class is missing. Both an unpackaged and a packaged notifier must log
// exactly one line per reschedule, report the same system text for an empty replace, and have
// allowed() give nullopt.
TEST(WindowsToasts, WithoutTheRuntimesToastsEachRescheduleLogsWhyAndNothingBreaks) {
  const HRESULT hr = probe(L"Windows.UI.Notifications.ToastNotificationManager",
                           ids::TOAST_MANAGER_STATICS);
  if (SUCCEEDED(hr)) GTEST_SKIP() << "this system has the runtime's toasts";
  const std::string system_text = rt::hresult_text(hr);
  RecordProperty("error", system_text);

  // Milliseconds since the epoch; the two alerts lie 3,600,000 ms (one hour) and 7,200,000 ms (two
  // hours) ahead.
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  lumeira::adhan::Alerts alerts;
  alerts.replace({{"dhuhr", now + 3'600'000, "Dhuhr & <noon>", "\"12:00\""},
                  {"asr", now + 7'200'000, "Asr", "15:30"}},
                 "Stop adhan", 0);
  lumeira::settings::Settings settings;
  for (const bool packaged : {false, true}) {
    ToastNotifier notifier(packaged);
    for (int round = 0; round < 3; ++round) {  // each reschedule fails the same clean way
      std::vector<std::string> lines;
      lumeira::adhan::reschedule(notifier, settings, alerts, now,
                                 [&](std::string_view line) { lines.emplace_back(line); });
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0], "notifications not scheduled (no package identity?): " + system_text);
    }
    EXPECT_EQ(notifier.replace({}).error, system_text) << "even with nothing to schedule";
    EXPECT_EQ(notifier.allowed(), std::nullopt) << "packaged " << packaged;
  }
}

// Runs only where the geolocator class is missing. Locating must give the system's text for the
// same HRESULT probe got, and not LOCATION_DENIED, so a missing class stays distinct from a
// refused permission.
TEST(WindowsGeolocator, WithoutTheRuntimesGeolocatorLocatingGivesTheSystemsError) {
  const HRESULT hr = probe(L"Windows.Devices.Geolocation.Geolocator", ids::GEOLOCATOR_STATICS);
  if (SUCCEEDED(hr)) GTEST_SKIP() << "this system has the runtime's geolocator";
  RecordProperty("error", rt::hresult_text(hr));
  Geolocator locator;
  const auto located = locator.locate();
  ASSERT_TRUE(std::holds_alternative<std::string>(located));
  EXPECT_EQ(std::get<std::string>(located), rt::hresult_text(hr));
  EXPECT_NE(std::get<std::string>(located), lumeira::system::LOCATION_DENIED);
}

}  // namespace
