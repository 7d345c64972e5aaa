// See toasts.hpp.
#include "platform/windows/toasts.hpp"

#include <variant>

#include "adhan/schedule.hpp"
#include "platform/windows/runtime.hpp"
#include "platform/windows/text.hpp"

namespace lumeira::platform::windows {
namespace {

namespace ids = system::runtime_interface;

// Interface identifiers, computed once when this file's statics are set up, from the descriptions
// in system::runtime_interface.
const GUID IID_MANAGER_STATICS = rt::iid(ids::TOAST_MANAGER_STATICS);
const GUID IID_SCHEDULED_FACTORY = rt::iid(ids::SCHEDULED_TOAST_FACTORY);
const GUID IID_SCHEDULED_2 = rt::iid(ids::SCHEDULED_TOAST_2);
const GUID IID_XML_DOCUMENT = rt::iid(ids::XML_DOCUMENT);
const GUID IID_XML_DOCUMENT_IO = rt::iid(ids::XML_DOCUMENT_IO);

// Runtime class names handed to runtime.factory and runtime.activate.
constexpr std::wstring_view MANAGER_CLASS = L"Windows.UI.Notifications.ToastNotificationManager";
constexpr std::wstring_view SCHEDULED_CLASS = L"Windows.UI.Notifications.ScheduledToastNotification";
constexpr std::wstring_view XML_DOCUMENT_CLASS = L"Windows.Data.Xml.Dom.XmlDocument";

using ToastNotifierRef = Com<rt::IToastNotifier>;

/// The package's notifier, or the one for the direct copy's identifier.
std::variant<ToastNotifierRef, std::string> open_notifier(const rt::Runtime& runtime, bool packaged) {
  Com<rt::IToastNotificationManagerStatics> manager;
  // Any failure here returns the error text in place of a notifier.
  HRESULT hr = runtime.factory(MANAGER_CLASS, IID_MANAGER_STATICS, manager);
  if (FAILED(hr)) return rt::hresult_text(hr);
  ToastNotifierRef notifier;
  if (packaged) {
    hr = manager->CreateToastNotifier(notifier.put());
  } else {
    // Without a package the notifier is named by the application user model identifier; when that
    // string cannot be made, its HRESULT is reported as the call's.
    const auto id = runtime.string(widen(system::APP_USER_MODEL_ID));
    hr = FAILED(id.result()) ? id.result() : manager->CreateToastNotifierWithId(id.get(), notifier.put());
  }
  if (FAILED(hr)) return rt::hresult_text(hr);
  // A success that left the notifier empty is reported as E_POINTER, so callers never receive a
  // null notifier.
  if (!notifier) return rt::hresult_text(E_POINTER);
  return notifier;
}

/// Takes every toast this notifier has scheduled off its schedule; one that will not go is
/// left.
void remove_scheduled(rt::IToastNotifier& notifier) {
  Com<rt::IVectorView<rt::IScheduledToastNotification*>> scheduled;
  UINT32 size = 0;
  // If the schedule cannot be listed, nothing is removed and replace still goes on to add the new
  // toasts.
  if (FAILED(notifier.GetScheduledToastNotifications(scheduled.put())) || !scheduled ||
      FAILED(scheduled->get_Size(&size)))
    return;
  for (UINT32 i = 0; i < size; ++i) {
    Com<rt::IScheduledToastNotification> toast;
    // RemoveFromSchedule's result is ignored: a toast that will not go stays, and the loop goes on
    // with the next index.
    if (SUCCEEDED(scheduled->GetAt(i, toast.put())) && toast) notifier.RemoveFromSchedule(toast.get());
  }
}

/// One notification on the schedule, or the system's error text.
std::optional<std::string> schedule(const rt::Runtime& runtime, rt::IToastNotifier& notifier,
                                    rt::IScheduledToastNotificationFactory& factory,
                                    const adhan::Notification& notification) {
  // The delivery time is derived from the notification's milliseconds; when it cannot be
  // expressed, the error quotes the raw value.
  const auto delivery = system::windows_time(notification.at_ms);
  if (!delivery) return "the time " + std::to_string(notification.at_ms) + " is out of range";

  Com<IInspectable> made;
  // A new XML document for each notification; the same object must answer as both IXmlDocumentIO,
  // which loads the text, and IXmlDocument, which the factory takes.
  HRESULT hr = runtime.activate(XML_DOCUMENT_CLASS, made);
  if (FAILED(hr)) return rt::hresult_text(hr);
  const auto io = made.query<rt::IXmlDocumentIO>(IID_XML_DOCUMENT_IO);
  const auto document = made.query<rt::IXmlDocument>(IID_XML_DOCUMENT);
  if (!io || !document) return rt::hresult_text(E_NOINTERFACE);
  const auto xml = runtime.string(toast_xml(notification));
  if (FAILED(xml.result())) return rt::hresult_text(xml.result());
  if (hr = io->LoadXml(xml.get()); FAILED(hr)) return rt::hresult_text(hr);

  Com<rt::IScheduledToastNotification> toast;
  hr = factory.CreateScheduledToastNotification(document.get(), rt::DateTime{*delivery}, toast.put());
  if (FAILED(hr)) return rt::hresult_text(hr);
  // The tag can only be set through the toast's second interface.
  const auto tagged = toast.query<rt::IScheduledToastNotification2>(IID_SCHEDULED_2);
  if (!tagged) return rt::hresult_text(E_NOINTERFACE);
  const auto tag = runtime.string(widen(notification.tag));
  if (FAILED(tag.result())) return rt::hresult_text(tag.result());
  if (hr = tagged->put_Tag(tag.get()); FAILED(hr)) return rt::hresult_text(hr);
  // The toast goes on the schedule only after every earlier step succeeded, so a failure leaves
  // nothing for this notification.
  if (hr = notifier.AddToSchedule(toast.get()); FAILED(hr)) return rt::hresult_text(hr);
  return std::nullopt;
}

}  // namespace

std::wstring toast_xml(const adhan::Notification& notification) {
  // The document adhan::toast_document builds, widened to UTF-16 for the runtime's string.
  return widen(adhan::toast_document(notification));
}

adhan::Notifier::Scheduled ToastNotifier::replace(
    const std::vector<adhan::Notification>& notifications) {
  // The runtime stays entered while `entered` holds it, that is until this call returns.
  auto entered = rt::Runtime::enter();
  if (auto* error = std::get_if<std::string>(&entered)) return {0, std::move(*error)};
  const auto& runtime = *std::get<std::unique_ptr<rt::Runtime>>(entered);

  auto opened = open_notifier(runtime, packaged_);
  if (auto* error = std::get_if<std::string>(&opened)) return {0, std::move(*error)};
  auto& notifier = *std::get<ToastNotifierRef>(opened).get();
  // The old schedule is cleared before anything else, so an empty list removes every toast and
  // returns count 0 with no error.
  remove_scheduled(notifier);

  Scheduled scheduled;
  if (notifications.empty()) return scheduled;
  Com<rt::IScheduledToastNotificationFactory> factory;
  // A factory failure reports count 0 even though the old schedule has already been cleared.
  if (const HRESULT hr = runtime.factory(SCHEDULED_CLASS, IID_SCHEDULED_FACTORY, factory);
      FAILED(hr))
    return {0, rt::hresult_text(hr)};
  // Stops at the first failure; the count is how many were added before it. With five
  // notifications and the third failing: count 2, that error, and the first two stay scheduled.
  for (const auto& notification : notifications) {
    if (auto error = schedule(runtime, notifier, *factory.get(), notification)) {
      scheduled.error = std::move(error);
      break;
    }
    ++scheduled.count;
  }
  return scheduled;
}

std::optional<bool> ToastNotifier::allowed() {
  auto entered = rt::Runtime::enter();
  // None means the setting cannot be known: the runtime or the notifier is unavailable.
  if (std::holds_alternative<std::string>(entered)) return std::nullopt;
  const auto& runtime = *std::get<std::unique_ptr<rt::Runtime>>(entered);
  const auto opened = open_notifier(runtime, packaged_);
  if (!std::holds_alternative<ToastNotifierRef>(opened)) return std::nullopt;
  rt::NotificationSetting setting = rt::NotificationSetting_Enabled;
  // A direct copy whose setting cannot be read has never been turned off.
  if (FAILED(std::get<ToastNotifierRef>(opened)->get_Setting(&setting)))
    return packaged_ ? std::nullopt : std::optional<bool>(true);
  // Only Enabled counts as allowed; every other setting reads as false.
  return setting == rt::NotificationSetting_Enabled;
}

}  // namespace lumeira::platform::windows
