/*
 * Implements the COM objects WebView2 reads its environment options from. Each getter hands out a
 * CoTaskMem copy of a stored string or the stored BOOL, and each setter replaces the stored value,
 * turning a null string into an empty one. A query for ICoreWebView2EnvironmentOptions4 on
 * EnvironmentOptions is answered with its Schemes member, which counts references on its owner and
 * reads and writes the owner's scheme list. application_options builds one options object holding
 * a single registration for the application's scheme, reachable from the application's origin
 * only.
 */
#include "platform/windows/environment_options.hpp"

#include "platform/windows/text.hpp"
#include "web/pages.hpp"

namespace lumeira::platform::windows {
namespace {

HRESULT hand_out(const std::wstring& text, LPWSTR* value) {
  // The copy is written to *value before it is tested, so a failed copy both lands in the
  // out-pointer and turns into E_OUTOFMEMORY.
  if (value == nullptr) return E_POINTER;
  *value = co_copy(text);
  return *value ? S_OK : E_OUTOFMEMORY;
}

HRESULT hand_out(BOOL held, BOOL* value) {
  if (value == nullptr) return E_POINTER;
  *value = held;
  return S_OK;
}

}  // namespace

SchemeRegistration::SchemeRegistration(std::wstring scheme,
                                       std::vector<std::wstring> allowed_origins)
    : ComObject(IID_ICoreWebView2CustomSchemeRegistration),
      scheme_(std::move(scheme)),
      origins_(std::move(allowed_origins)) {}

HRESULT SchemeRegistration::get_SchemeName(LPWSTR* name) { return hand_out(scheme_, name); }
HRESULT SchemeRegistration::get_TreatAsSecure(BOOL* value) { return hand_out(secure_, value); }
HRESULT SchemeRegistration::put_TreatAsSecure(BOOL value) {
  secure_ = value;
  return S_OK;
}
HRESULT SchemeRegistration::get_HasAuthorityComponent(BOOL* value) {
  return hand_out(authority_, value);
}
HRESULT SchemeRegistration::put_HasAuthorityComponent(BOOL value) {
  authority_ = value;
  return S_OK;
}

// The caller frees the array and each string with CoTaskMemFree.
HRESULT SchemeRegistration::GetAllowedOrigins(UINT32* count, LPWSTR** origins) {
  if (count == nullptr || origins == nullptr) return E_POINTER;
  *count = 0;
  *origins = nullptr;
  // With no origins the call succeeds without allocating, leaving a count of 0 and a null array.
  if (origins_.empty()) return S_OK;
  auto* list = static_cast<LPWSTR*>(CoTaskMemAlloc(origins_.size() * sizeof(LPWSTR)));
  if (list == nullptr) return E_OUTOFMEMORY;
  for (std::size_t i = 0; i < origins_.size(); ++i) {
    list[i] = co_copy(origins_[i]);
    // On a failed copy, the strings already made (indices below i) and the array are freed; the
    // caller still sees the count of 0 and null array set above.
    if (list[i] == nullptr) {
      for (std::size_t j = 0; j < i; ++j) CoTaskMemFree(list[j]);
      CoTaskMemFree(list);
      return E_OUTOFMEMORY;
    }
  }
  *origins = list;
  *count = static_cast<UINT32>(origins_.size());
  return S_OK;
}

HRESULT SchemeRegistration::SetAllowedOrigins(UINT32 count, LPCWSTR* origins) {
  if (count > 0 && origins == nullptr) return E_POINTER;
  std::vector<std::wstring> list;
  // The list is replaced, not merged, and null entries become empty strings: count 2 with {L"a",
  // nullptr} stores {"a", ""}.
  for (UINT32 i = 0; i < count; ++i) list.emplace_back(origins[i] ? origins[i] : L"");
  origins_ = std::move(list);
  return S_OK;
}

EnvironmentOptions::EnvironmentOptions()
    : ComObject(IID_ICoreWebView2EnvironmentOptions),
      // The browser version this SDK was made for: the loader refuses older runtimes.
      version_(L"" LUMEIRA_WEBVIEW2_TARGET_VERSION) {}

HRESULT EnvironmentOptions::QueryInterface(REFIID riid, void** object) {
  // AddRef is called on this object, not on the member, so the one reference count covers both
  // interfaces. Every other interface goes to ComObject's lookup.
  if (object != nullptr && IsEqualIID(riid, IID_ICoreWebView2EnvironmentOptions4)) {
    *object = &schemes_;
    AddRef();
    return S_OK;
  }
  return ComObject::QueryInterface(riid, object);
}

HRESULT EnvironmentOptions::get_AdditionalBrowserArguments(LPWSTR* value) {
  return hand_out(arguments_, value);
}
HRESULT EnvironmentOptions::put_AdditionalBrowserArguments(LPCWSTR value) {
  arguments_ = value ? value : L"";
  return S_OK;
}
HRESULT EnvironmentOptions::get_Language(LPWSTR* value) { return hand_out(language_, value); }
HRESULT EnvironmentOptions::put_Language(LPCWSTR value) {
  language_ = value ? value : L"";
  return S_OK;
}
HRESULT EnvironmentOptions::get_TargetCompatibleBrowserVersion(LPWSTR* value) {
  return hand_out(version_, value);
}
HRESULT EnvironmentOptions::put_TargetCompatibleBrowserVersion(LPCWSTR value) {
  version_ = value ? value : L"";
  return S_OK;
}
HRESULT EnvironmentOptions::get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) {
  return hand_out(single_sign_on_, value);
}
HRESULT EnvironmentOptions::put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL value) {
  single_sign_on_ = value;
  return S_OK;
}

void EnvironmentOptions::add_scheme(Com<ICoreWebView2CustomSchemeRegistration> scheme) {
  schemes_list_.push_back(std::move(scheme));
}

// The caller releases each registration and frees the array with CoTaskMemFree.
HRESULT EnvironmentOptions::Schemes::GetCustomSchemeRegistrations(
    UINT32* count, ICoreWebView2CustomSchemeRegistration*** schemes) {
  if (count == nullptr || schemes == nullptr) return E_POINTER;
  *count = 0;
  *schemes = nullptr;
  const auto& list = owner_.schemes_list_;
  if (list.empty()) return S_OK;
  auto* out = static_cast<ICoreWebView2CustomSchemeRegistration**>(
      CoTaskMemAlloc(list.size() * sizeof(ICoreWebView2CustomSchemeRegistration*)));
  if (out == nullptr) return E_OUTOFMEMORY;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Each pointer handed out gets its own reference, so the caller releasing every element leaves
    // the list's own references in place.
    out[i] = list[i].get();
    out[i]->AddRef();
  }
  *schemes = out;
  *count = static_cast<UINT32>(list.size());
  return S_OK;
}

HRESULT EnvironmentOptions::Schemes::SetCustomSchemeRegistrations(
    UINT32 count, ICoreWebView2CustomSchemeRegistration** schemes) {
  if (count > 0 && schemes == nullptr) return E_POINTER;
  // The old list is dropped first, so a count of 0 empties it; each new registration is shared,
  // taking a reference of its own.
  owner_.schemes_list_.clear();
  for (UINT32 i = 0; i < count; ++i) {
    owner_.schemes_list_.push_back(Com<ICoreWebView2CustomSchemeRegistration>::share(schemes[i]));
  }
  return S_OK;
}

Com<EnvironmentOptions> application_options() {
  Com<EnvironmentOptions> options(new EnvironmentOptions());
  // The registration keeps the TRUE defaults for TreatAsSecure and HasAuthorityComponent.
  options->add_scheme(Com<ICoreWebView2CustomSchemeRegistration>(
      new SchemeRegistration(widen(web::SCHEME), {widen(web::ORIGIN)})));
  return options;
}

}  // namespace lumeira::platform::windows
