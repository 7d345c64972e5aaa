#pragma once
// The plain facts the Windows notifications and location rest on, kept apart from the calls
// so that they are checked on every platform: the direct copy's application identifier and
// the shortcut property the installer writes it under, the Windows time of a moment, and the
// identifiers of the Windows Runtime interfaces the Windows layer declares itself (mingw-w64
// ships no headers for them). Each identifier is compared in a test with the Windows SDK's
// own header text.

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace lumeira::system {

/// The application user model identifier of the directly downloaded copy: its notifications
/// are sent under it, and its Start-menu shortcut carries it.
inline constexpr std::string_view APP_USER_MODEL_ID = "Lumeira.Desktop";

/// A GUID in its four parts, as Windows lays it out.
struct Guid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::array<std::uint8_t, 8> data4{};
  constexpr bool operator==(const Guid&) const = default;
};

/// The registry form without braces, lower case: "50ac103f-d235-4598-bbef-98fe4d1a3ad4".
inline std::string to_string(const Guid& guid) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string text;
  const auto put = [&](std::uint64_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) text += DIGITS[(value >> shift) & 15];
  };
  put(guid.data1, 8);
  text += '-';
  put(guid.data2, 4);
  text += '-';
  put(guid.data3, 4);
  text += '-';
  for (std::size_t i = 0; i < guid.data4.size(); ++i) {
    if (i == 2) text += '-';
    put(guid.data4[i], 2);
  }
  return text;
}

/// A shell property's key: its format identifier and property number.
struct PropertyKey {
  Guid format;
  std::uint32_t id = 0;
};

/// System.AppUserModel.ID (propkey.h's PKEY_AppUserModel_ID): the shortcut property that
/// ties a Start-menu shortcut to APP_USER_MODEL_ID, which Windows needs before it shows a
/// direct copy's notifications.
inline constexpr PropertyKey APP_USER_MODEL_ID_KEY{
    {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 5};

/// 100-nanosecond units from 1601-01-01 (the Windows epoch) to 1970-01-01 (the Unix epoch).
inline constexpr std::int64_t UNIX_EPOCH_IN_WINDOWS_TIME = 116'444'736'000'000'000;
inline constexpr std::int64_t WINDOWS_TIME_UNITS_PER_MS = 10'000;

/// The Windows Runtime's DateTime of `at_ms` (milliseconds since the Unix epoch): 100-ns units
/// since 1601. None when the moment lies outside what the 64-bit count can hold (before 1601
/// or after the year 30828).
constexpr std::optional<std::int64_t> windows_time(std::int64_t at_ms) {
  constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
  if (at_ms < -(UNIX_EPOCH_IN_WINDOWS_TIME / WINDOWS_TIME_UNITS_PER_MS)) return std::nullopt;
  if (at_ms > (MAX - UNIX_EPOCH_IN_WINDOWS_TIME) / WINDOWS_TIME_UNITS_PER_MS) return std::nullopt;
  return at_ms * WINDOWS_TIME_UNITS_PER_MS + UNIX_EPOCH_IN_WINDOWS_TIME;
}

/// One Windows Runtime interface the Windows layer declares: its name as the SDK's header
/// spells the declaration (with the type arguments of a parameterised one), the header, and
/// its identifier.
struct RuntimeInterface {
  std::string_view name;
  std::string_view header;
  Guid iid;
};

namespace runtime_interface {
inline constexpr std::string_view TOAST_MANAGER_STATICS = "IToastNotificationManagerStatics";
inline constexpr std::string_view TOAST_NOTIFIER = "IToastNotifier";
inline constexpr std::string_view SCHEDULED_TOAST = "IScheduledToastNotification";
inline constexpr std::string_view SCHEDULED_TOAST_2 = "IScheduledToastNotification2";
inline constexpr std::string_view SCHEDULED_TOAST_FACTORY = "IScheduledToastNotificationFactory";
inline constexpr std::string_view XML_DOCUMENT = "IXmlDocument";
inline constexpr std::string_view XML_DOCUMENT_IO = "IXmlDocumentIO";
inline constexpr std::string_view GEOLOCATOR = "IGeolocator";
inline constexpr std::string_view GEOLOCATOR_STATICS = "IGeolocatorStatics";
inline constexpr std::string_view GEOPOSITION = "IGeoposition";
inline constexpr std::string_view GEOCOORDINATE = "IGeocoordinate";
inline constexpr std::string_view ACCESS_STATUS_HANDLER =
    "IAsyncOperationCompletedHandler<enum "
    "ABI::Windows::Devices::Geolocation::GeolocationAccessStatus>";
inline constexpr std::string_view GEOPOSITION_HANDLER =
    "IAsyncOperationCompletedHandler<ABI::Windows::Devices::Geolocation::Geoposition*>";
}  // namespace runtime_interface

inline constexpr std::string_view NOTIFICATIONS_HEADER = "windows.ui.notifications.h";
inline constexpr std::string_view XML_HEADER = "windows.data.xml.dom.h";
inline constexpr std::string_view GEOLOCATION_HEADER = "windows.devices.geolocation.h";

inline constexpr std::array<RuntimeInterface, 13> RUNTIME_INTERFACES{{
    {runtime_interface::TOAST_MANAGER_STATICS, NOTIFICATIONS_HEADER,
     {0x50ac103f, 0xd235, 0x4598, {0xbb, 0xef, 0x98, 0xfe, 0x4d, 0x1a, 0x3a, 0xd4}}},
    {runtime_interface::TOAST_NOTIFIER, NOTIFICATIONS_HEADER,
     {0x75927b93, 0x03f3, 0x41ec, {0x91, 0xd3, 0x6e, 0x5b, 0xac, 0x1b, 0x38, 0xe7}}},
    {runtime_interface::SCHEDULED_TOAST, NOTIFICATIONS_HEADER,
     {0x79f577f8, 0x0de7, 0x48cd, {0x97, 0x40, 0x9b, 0x37, 0x04, 0x90, 0xc8, 0x38}}},
    {runtime_interface::SCHEDULED_TOAST_2, NOTIFICATIONS_HEADER,
     {0xa66ea09c, 0x31b4, 0x43b0, {0xb5, 0xdd, 0x7a, 0x40, 0xe8, 0x53, 0x63, 0xb1}}},
    {runtime_interface::SCHEDULED_TOAST_FACTORY, NOTIFICATIONS_HEADER,
     {0xe7bed191, 0x0bb9, 0x4189, {0x83, 0x94, 0x31, 0x76, 0x1b, 0x47, 0x6f, 0xd7}}},
    {runtime_interface::XML_DOCUMENT, XML_HEADER,
     {0xf7f3a506, 0x1e87, 0x42d6, {0xbc, 0xfb, 0xb8, 0xc8, 0x09, 0xfa, 0x54, 0x94}}},
    {runtime_interface::XML_DOCUMENT_IO, XML_HEADER,
     {0x6cd0e74e, 0xee65, 0x4489, {0x9e, 0xbf, 0xca, 0x43, 0xe8, 0x7b, 0xa6, 0x37}}},
    {runtime_interface::GEOLOCATOR, GEOLOCATION_HEADER,
     {0xa9c3bf62, 0x4524, 0x4989, {0x8a, 0xa9, 0xde, 0x01, 0x9d, 0x2e, 0x55, 0x1f}}},
    {runtime_interface::GEOLOCATOR_STATICS, GEOLOCATION_HEADER,
     {0x9a8e7571, 0x2df5, 0x4591, {0x9f, 0x87, 0xeb, 0x5f, 0xd8, 0x94, 0xe9, 0xb7}}},
    {runtime_interface::GEOPOSITION, GEOLOCATION_HEADER,
     {0xc18d0454, 0x7d41, 0x4ff7, {0xa9, 0x57, 0x9d, 0xff, 0xb4, 0xef, 0x7f, 0x5b}}},
    {runtime_interface::GEOCOORDINATE, GEOLOCATION_HEADER,
     {0xee21a3aa, 0x976a, 0x4c70, {0x80, 0x3d, 0x08, 0x3e, 0xa5, 0x5b, 0xcb, 0xc4}}},
    {runtime_interface::ACCESS_STATUS_HANDLER, GEOLOCATION_HEADER,
     {0xf3524c93, 0xe5c7, 0x5b88, {0xbe, 0xdb, 0xd3, 0xe6, 0x37, 0xcf, 0xf2, 0x71}}},
    {runtime_interface::GEOPOSITION_HANDLER, GEOLOCATION_HEADER,
     {0x7668a704, 0x244e, 0x5e12, {0x8d, 0xcb, 0x92, 0xa3, 0x29, 0x9e, 0xba, 0x26}}},
}};

/// The identifier of a declared interface, by its name in RUNTIME_INTERFACES (a name missing
/// there does not compile where it is used in a constant expression).
constexpr const Guid& runtime_iid(std::string_view name) {
  for (const auto& known : RUNTIME_INTERFACES) {
    if (known.name == name) return known.iid;
  }
  throw "not a declared Windows Runtime interface";
}

}  // namespace lumeira::system
