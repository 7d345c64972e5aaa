#pragma once
// The little of COM the webview host needs, without WRL (which mingw-w64 lacks): an owning
// interface pointer, strings the callee allocated, and callback objects made from lambdas.

#include <objbase.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <utility>

namespace lumeira::platform::windows {

/// Owns one reference to a COM interface.
template <class T>
class Com {
 public:
  Com() = default;
  /// Takes over a reference the caller owns.
  explicit Com(T* owned) : p_(owned) {}
  Com(const Com& other) : p_(other.p_) {
    if (p_) p_->AddRef();
  }
  Com(Com&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Com& operator=(Com other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~Com() { reset(); }

  /// A new reference to `borrowed`.
  static Com share(T* borrowed) {
    if (borrowed) borrowed->AddRef();
    return Com(borrowed);
  }
  void reset() {
    if (p_) std::exchange(p_, nullptr)->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  /// For out-parameters: releases what is held and hands the slot over.
  T** put() {
    reset();
    return &p_;
  }
  /// Another interface of the same object, or empty.
  template <class U>
  Com<U> query(const IID& iid) const {
    U* other = nullptr;
    if (!p_ || FAILED(p_->QueryInterface(iid, reinterpret_cast<void**>(&other)))) return {};
    return Com<U>(other);
  }

 private:
  T* p_ = nullptr;
};

/// A string the callee allocated with CoTaskMemAlloc, freed when it goes.
class CoString {
 public:
  CoString() = default;
  CoString(const CoString&) = delete;
  CoString& operator=(const CoString&) = delete;
  ~CoString() { CoTaskMemFree(p_); }
  LPWSTR* put() {
    CoTaskMemFree(p_);
    p_ = nullptr;
    return &p_;
  }
  std::wstring str() const { return p_ ? std::wstring(p_) : std::wstring(); }

 private:
  LPWSTR p_ = nullptr;
};

/// A copy of `text` in memory from CoTaskMemAlloc, as a COM getter hands out; null when out of
/// memory.
inline LPWSTR co_copy(const std::wstring& text) {
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (copy) std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
  return copy;
}

// COM interfaces have no virtual destructor by design: objects are destroyed by their own
// Release, through ComObject's virtual destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

/// Reference counting and QueryInterface for an object implementing `Interface` (and
/// IUnknown), for the host's own COM objects.
template <class Interface>
class ComObject : public Interface {
 public:
  explicit ComObject(const IID& iid) : iid_(iid) {}
  virtual ~ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
      *object = static_cast<Interface*>(this);
      this->AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  const IID& iid_;
  std::atomic<ULONG> references_{1};
};

/// A WebView2 handler (an interface with one Invoke method) whose Invoke calls `fn`.
/// Made with callback<Interface>(IID_Interface, lambda).
template <class Interface, class Method>
class Callback;

template <class Interface, class... Args>
class Callback<Interface, HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> final
    : public ComObject<Interface> {
 public:
  template <class Fn>
  Callback(const IID& iid, Fn&& fn) : ComObject<Interface>(iid), fn_(std::forward<Fn>(fn)) {}
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return fn_(args...); }

 private:
  std::function<HRESULT(Args...)> fn_;
};

#pragma GCC diagnostic pop

template <class Interface, class Fn>
Com<Interface> callback(const IID& iid, Fn&& fn) {
  using Made = Callback<Interface, decltype(&Interface::Invoke)>;
  return Com<Interface>(new Made(iid, std::forward<Fn>(fn)));
}

}  // namespace lumeira::platform::windows
