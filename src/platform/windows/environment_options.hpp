#pragma once
// The options every webview of the application is created with: the browser arguments and
// the application's own scheme. WebView2 asks for them through COM; these are the objects
// it reads them from.

#include <string>
#include <vector>

#include "WebView2.h"
#include "platform/windows/com.hpp"

namespace lumeira::platform::windows {

/// The extra browser arguments every webview shares. With native occlusion calculation off,
/// a webview keeps painting when Windows thinks its window covered (the sky behind the
/// desktop icons); one renderer serves all of the application's pages.
inline constexpr const wchar_t* BROWSER_ARGUMENTS =
    L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection,CalculateNativeWinOcclusion "
    L"--renderer-process-limit=1";

/// A scheme registered with the environment: its pages are secure contexts, its addresses
/// have an authority (lumeira://app/...), and only the listed origins may reach it.
class SchemeRegistration final : public ComObject<ICoreWebView2CustomSchemeRegistration> {
 public:
  SchemeRegistration(std::wstring scheme, std::vector<std::wstring> allowed_origins);

  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override;
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL value) override;
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override;
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 count, LPCWSTR* origins) override;
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL value) override;

 private:
  std::wstring scheme_;
  std::vector<std::wstring> origins_;
  BOOL secure_ = TRUE;
  BOOL authority_ = TRUE;
};

/// The environment's options: the browser arguments, the SDK's browser version, and the
/// schemes (ICoreWebView2EnvironmentOptions and ICoreWebView2EnvironmentOptions4; the
/// loader does without the others).
class EnvironmentOptions final : public ComObject<ICoreWebView2EnvironmentOptions> {
 public:
  EnvironmentOptions();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL value) override;

  void add_scheme(Com<ICoreWebView2CustomSchemeRegistration> scheme);
  /// The same object seen as ICoreWebView2EnvironmentOptions4.
  ICoreWebView2EnvironmentOptions4* schemes_interface() { return &schemes_; }

 private:
  // The second interface lives in a member that forwards its IUnknown to this object.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
  class Schemes final : public ICoreWebView2EnvironmentOptions4 {
   public:
    explicit Schemes(EnvironmentOptions& owner) : owner_(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
      return owner_.QueryInterface(riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return owner_.AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return owner_.Release(); }
    HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
        UINT32* count, ICoreWebView2CustomSchemeRegistration*** schemes) override;
    HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(
        UINT32 count, ICoreWebView2CustomSchemeRegistration** schemes) override;

   private:
    EnvironmentOptions& owner_;
  };
#pragma GCC diagnostic pop

  std::wstring arguments_ = BROWSER_ARGUMENTS;
  std::wstring language_;
  std::wstring version_;
  BOOL single_sign_on_ = FALSE;
  std::vector<Com<ICoreWebView2CustomSchemeRegistration>> schemes_list_;
  Schemes schemes_{*this};
};

/// The options for the application's environment: the browser arguments and lumeira://
/// served to our own origin only.
Com<EnvironmentOptions> application_options();

}  // namespace lumeira::platform::windows
