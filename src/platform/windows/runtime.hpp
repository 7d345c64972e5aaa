#pragma once
// The little of the Windows Runtime the notifications and the location need. mingw-w64 ships
// no headers for these classes, so their interfaces are declared here from the SDK's
// interface definitions, each with only the methods up to the last one used (a vtable's
// order is fixed); their identifiers live in system/windows_runtime.hpp, where a test checks
// them against the SDK. combase.dll is looked up at run time: a system without it gets an
// error, not a failed start.

#include <asyncinfo.h>
#include <hstring.h>
#include <inspectable.h>
#include <roapi.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "platform/windows/com.hpp"
#include "system/windows_runtime.hpp"

namespace lumeira::platform::windows::rt {

/// A GUID from its portable form.
inline GUID iid(std::string_view name) {
  const auto& g = system::runtime_iid(name);
  return GUID{g.data1, g.data2, g.data3,
              {g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5],
               g.data4[6], g.data4[7]}};
}

// Windows.Foundation.DateTime: 100-ns units since 1601, passed by value.
struct DateTime {
  INT64 UniversalTime;
};

// COM interfaces have no virtual destructor by design.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// Windows.Foundation.Collections.IVectorView<T>.
template <class T>
struct IVectorView : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE GetAt(UINT32 index, T* item) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Size(UINT32* size) = 0;
};

template <class T>
struct IAsyncOperation;

// Windows.Foundation.AsyncOperationCompletedHandler<T>: a delegate, so IUnknown-based.
template <class T>
struct IAsyncOperationCompletedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(IAsyncOperation<T>* operation, AsyncStatus status) = 0;
};

// Windows.Foundation.IAsyncOperation<T>.
template <class T>
struct IAsyncOperation : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE put_Completed(IAsyncOperationCompletedHandler<T>* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Completed(IAsyncOperationCompletedHandler<T>** handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetResults(T* results) = 0;
};

// Windows.Data.Xml.Dom: only handed on, never called.
struct IXmlDocument : IInspectable {};

struct IXmlDocumentIO : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE LoadXml(HSTRING xml) = 0;
};

// Windows.UI.Notifications.
enum NotificationSetting : int {
  NotificationSetting_Enabled = 0,
  NotificationSetting_DisabledForApplication = 1,
  NotificationSetting_DisabledForUser = 2,
  NotificationSetting_DisabledByGroupPolicy = 3,
  NotificationSetting_DisabledByManifest = 4,
};

struct IScheduledToastNotification : IInspectable {};

struct IScheduledToastNotification2 : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE put_Tag(HSTRING tag) = 0;
};

struct IToastNotifier : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE Show(IInspectable* notification) = 0;
  virtual HRESULT STDMETHODCALLTYPE Hide(IInspectable* notification) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Setting(NotificationSetting* setting) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddToSchedule(IScheduledToastNotification* toast) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveFromSchedule(IScheduledToastNotification* toast) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetScheduledToastNotifications(
      IVectorView<IScheduledToastNotification*>** scheduled) = 0;
};

struct IToastNotificationManagerStatics : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotifier(IToastNotifier** notifier) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotifierWithId(HSTRING id,
                                                              IToastNotifier** notifier) = 0;
};

struct IScheduledToastNotificationFactory : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE CreateScheduledToastNotification(
      IXmlDocument* content, DateTime delivery, IScheduledToastNotification** toast) = 0;
};

// Windows.Devices.Geolocation.
enum GeolocationAccessStatus : int {
  GeolocationAccessStatus_Unspecified = 0,
  GeolocationAccessStatus_Allowed = 1,
  GeolocationAccessStatus_Denied = 2,
};

struct IGeocoordinate : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Latitude(DOUBLE* degrees) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Longitude(DOUBLE* degrees) = 0;
};

struct IGeoposition : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Coordinate(IGeocoordinate** coordinate) = 0;
};

struct IGeolocator : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_DesiredAccuracy(INT32* accuracy) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_DesiredAccuracy(INT32 accuracy) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MovementThreshold(DOUBLE* metres) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_MovementThreshold(DOUBLE metres) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ReportInterval(UINT32* ms) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ReportInterval(UINT32 ms) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_LocationStatus(INT32* status) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetGeopositionAsync(
      IAsyncOperation<IGeoposition*>** operation) = 0;
};

struct IGeolocatorStatics : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE RequestAccessAsync(
      IAsyncOperation<GeolocationAccessStatus>** operation) = 0;
};

#pragma GCC diagnostic pop

/// The Windows Runtime functions of combase.dll.
struct Functions {
  HRESULT(WINAPI* initialize)(RO_INIT_TYPE) = nullptr;
  void(WINAPI* uninitialize)() = nullptr;
  HRESULT(WINAPI* get_activation_factory)(HSTRING, REFIID, void**) = nullptr;
  HRESULT(WINAPI* activate_instance)(HSTRING, IInspectable**) = nullptr;
  HRESULT(WINAPI* create_string)(LPCWSTR, UINT32, HSTRING*) = nullptr;
  HRESULT(WINAPI* delete_string)(HSTRING) = nullptr;
};

/// Loads `dll` and looks up the functions, or says what is missing. The module stays loaded.
std::variant<Functions, std::string> load_functions(const wchar_t* dll);

/// The Windows Runtime on this thread, for as long as it lives: combase's functions, and the
/// thread joined to the multithreaded apartment unless it already is in one.
class Runtime {
 public:
  /// The runtime, or the reason there is none ("the Windows Runtime is not available: ...").
  static std::variant<std::unique_ptr<Runtime>, std::string> enter();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  /// The activation factory of `class_name` as the interface `iid`.
  template <class T>
  HRESULT factory(std::wstring_view class_name, const IID& iid, Com<T>& out) const {
    return get_factory(class_name, iid, reinterpret_cast<void**>(out.put()));
  }
  /// A new instance of `class_name`, by its default constructor.
  HRESULT activate(std::wstring_view class_name, Com<IInspectable>& out) const;

  /// An HSTRING for `text`, deleted when it goes.
  class String {
   public:
    String(const String&) = delete;
    String& operator=(const String&) = delete;
    ~String();
    HSTRING get() const { return handle_; }
    HRESULT result() const { return result_; }

   private:
    friend class Runtime;
    String(const Functions& functions, std::wstring_view text);
    const Functions& functions_;
    HSTRING handle_ = nullptr;
    HRESULT result_ = S_OK;
  };
  String string(std::wstring_view text) const { return String(functions_, text); }

 private:
  Runtime(const Functions& functions, bool joined) : functions_(functions), joined_(joined) {}
  HRESULT get_factory(std::wstring_view class_name, const IID& iid, void** out) const;
  const Functions& functions_;
  bool joined_;
};

/// Waits up to `limit` for `operation` to finish and hands out its result. `handler_iid` is
/// the identifier of IAsyncOperationCompletedHandler<T>. E_ABORT when it was cancelled,
/// HRESULT_FROM_WIN32(ERROR_TIMEOUT) when the time ran out; otherwise what the operation
/// ended with.
template <class T>
HRESULT wait_for(IAsyncOperation<T>* operation, const IID& handler_iid,
                 std::chrono::milliseconds limit, T* result);

/// The system's text for a failed HRESULT.
std::string hresult_text(HRESULT code);

template <class T>
HRESULT wait_for(IAsyncOperation<T>* operation, const IID& handler_iid,
                 std::chrono::milliseconds limit, T* result) {
  // Shared with the handler, which may still be called after a wait that gave up.
  struct Done {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<AsyncStatus> status{Started};
    Done() = default;
    Done(const Done&) = delete;
    Done& operator=(const Done&) = delete;
    ~Done() {
      if (event) CloseHandle(event);
    }
  };
  auto done = std::make_shared<Done>();
  if (!done->event) return HRESULT_FROM_WIN32(GetLastError());
  auto handler = callback<IAsyncOperationCompletedHandler<T>>(
      handler_iid, [done](IAsyncOperation<T>*, AsyncStatus status) -> HRESULT {
        done->status = status;
        SetEvent(done->event);
        return S_OK;
      });
  if (const HRESULT hr = operation->put_Completed(handler.get()); FAILED(hr)) return hr;
  if (WaitForSingleObject(done->event, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
    IAsyncInfo* info = nullptr;
    if (SUCCEEDED(operation->QueryInterface(__uuidof(IAsyncInfo), reinterpret_cast<void**>(&info)))) {
      info->Cancel();
      info->Release();
    }
    return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
  }
  if (done->status == Canceled) return E_ABORT;
  // A failed operation answers GetResults with its error.
  return operation->GetResults(result);
}

}  // namespace lumeira::platform::windows::rt
