// See geolocator.hpp.
#include "platform/windows/geolocator.hpp"

#include <string>
#include <variant>

#include "platform/windows/runtime.hpp"

namespace lumeira::platform::windows {
namespace {

namespace ids = system::runtime_interface;

// These identifiers are built once, at static initialisation, from their portable definitions.
const GUID IID_GEOLOCATOR = rt::iid(ids::GEOLOCATOR);
const GUID IID_GEOLOCATOR_STATICS = rt::iid(ids::GEOLOCATOR_STATICS);
const GUID IID_ACCESS_HANDLER = rt::iid(ids::ACCESS_STATUS_HANDLER);
const GUID IID_POSITION_HANDLER = rt::iid(ids::GEOPOSITION_HANDLER);

constexpr std::wstring_view GEOLOCATOR_CLASS = L"Windows.Devices.Geolocation.Geolocator";

std::string seconds_text(std::chrono::milliseconds limit) {
  // This rounds up to whole seconds: 1500 ms gives "2 seconds", 1000 ms gives "1 second", and 0 ms
  // gives "0 seconds".
  const auto seconds = (limit.count() + 999) / 1000;
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

/// The error text of a wait that did not give a result.
std::string wait_failed(HRESULT hr, std::string_view what, std::chrono::milliseconds limit) {
  // Only a timeout gets its own wording; any other failure takes the system's text for the
  // HRESULT.
  if (hr == HRESULT_FROM_WIN32(ERROR_TIMEOUT))
    return "the location service gave no " + std::string(what) + " within " + seconds_text(limit);
  return rt::hresult_text(hr);
}

}  // namespace

system::Located Geolocator::locate() {
  // The runtime is declared first, so every Com object after it is released, in reverse order,
  // before the runtime's destructor can leave the apartment.
  auto entered = rt::Runtime::enter();
  if (auto* error = std::get_if<std::string>(&entered)) return std::move(*error);
  const auto& runtime = *std::get<std::unique_ptr<rt::Runtime>>(entered);

  Com<rt::IGeolocatorStatics> statics;
  HRESULT hr = runtime.factory(GEOLOCATOR_CLASS, IID_GEOLOCATOR_STATICS, statics);
  if (FAILED(hr)) return rt::hresult_text(hr);
  Com<rt::IAsyncOperation<rt::GeolocationAccessStatus>> asking;
  if (hr = statics->RequestAccessAsync(asking.put()); FAILED(hr)) return rt::hresult_text(hr);
  auto access = rt::GeolocationAccessStatus_Unspecified;
  // `access` starts as Unspecified. It is written only when the wait succeeds, and anything but
  // Allowed ends in LOCATION_DENIED.
  if (hr = rt::wait_for(asking.get(), IID_ACCESS_HANDLER, limit_, &access); FAILED(hr))
    return wait_failed(hr, "answer to the access request", limit_);
  // An unspecified answer is no permission either.
  if (access != rt::GeolocationAccessStatus_Allowed) return std::string(system::LOCATION_DENIED);

  Com<IInspectable> made;
  // The class is activated with its default constructor and then asked for IGeolocator. A missing
  // interface is reported as E_NOINTERFACE.
  if (hr = runtime.activate(GEOLOCATOR_CLASS, made); FAILED(hr)) return rt::hresult_text(hr);
  const auto geolocator = made.query<rt::IGeolocator>(IID_GEOLOCATOR);
  if (!geolocator) return rt::hresult_text(E_NOINTERFACE);
  Com<rt::IAsyncOperation<rt::IGeoposition*>> finding;
  if (hr = geolocator->GetGeopositionAsync(finding.put()); FAILED(hr)) return rt::hresult_text(hr);
  Com<rt::IGeoposition> position;
  if (hr = rt::wait_for(finding.get(), IID_POSITION_HANDLER, limit_, position.put()); FAILED(hr))
    return wait_failed(hr, "position", limit_);
  Com<rt::IGeocoordinate> coordinate;
  // If the call succeeded but gave no position or no coordinate, hr is still a success code, so
  // E_POINTER is reported instead.
  if (!position || FAILED(hr = position->get_Coordinate(coordinate.put())) || !coordinate)
    return rt::hresult_text(FAILED(hr) ? hr : E_POINTER);
  system::Position found;
  if (FAILED(hr = coordinate->get_Latitude(&found.latitude)) ||
      FAILED(hr = coordinate->get_Longitude(&found.longitude)))
    return rt::hresult_text(hr);
  // Never the numbers themselves in the text: it may reach the log.
  if (!system::on_earth(found))
    return std::string("the location service gave a position that is not on Earth");
  return found;
}

}  // namespace lumeira::platform::windows
