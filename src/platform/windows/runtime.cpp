// See runtime.hpp.
#include "platform/windows/runtime.hpp"

#include "platform/windows/text.hpp"

namespace lumeira::platform::windows::rt {

std::string hresult_text(HRESULT code) {
  return error_text(static_cast<unsigned long>(code), true);
}

std::variant<Functions, std::string> load_functions(const wchar_t* dll) {
  // Kept loaded for the life of the process: the functions are used from any thread.
  HMODULE module = LoadLibraryW(dll);
  // GetLastError is read right after the failed LoadLibraryW, before any other call can overwrite
  // it.
  if (!module) return narrow(dll) + " could not be loaded: " + error_text(GetLastError());
  Functions functions;
  std::string missing;
  // Every missing export is collected before giving up, so one error names them all, e.g.
  // "combase.dll lacks RoInitialize, WindowsCreateString". The found address goes through
  // void(*)() to convert between function pointer types.
  const auto find = [&](auto& slot, const char* name) {
    auto* found = GetProcAddress(module, name);
    if (!found) {
      missing += missing.empty() ? name : std::string(", ") + name;
      return;
    }
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(
        reinterpret_cast<void (*)()>(found));
  };
  find(functions.initialize, "RoInitialize");
  find(functions.uninitialize, "RoUninitialize");
  find(functions.get_activation_factory, "RoGetActivationFactory");
  find(functions.activate_instance, "RoActivateInstance");
  find(functions.create_string, "WindowsCreateString");
  find(functions.delete_string, "WindowsDeleteString");
  if (!missing.empty()) return narrow(dll) + " lacks " + missing;
  return functions;
}

std::variant<std::unique_ptr<Runtime>, std::string> Runtime::enter() {
  // The result is loaded once and cached for the life of the process, including a failure, so
  // later calls do not try again.
  static const auto loaded = load_functions(L"combase.dll");
  if (const auto* error = std::get_if<std::string>(&loaded))
    return "the Windows Runtime is not available: " + *error;
  const auto& functions = std::get<Functions>(loaded);
  const HRESULT hr = functions.initialize(RO_INIT_MULTITHREADED);
  // A thread already in a single-threaded apartment (the user-interface thread) stays there:
  // the classes used here work from either.
  if (hr == RPC_E_CHANGED_MODE) return std::unique_ptr<Runtime>(new Runtime(functions, false));
  if (FAILED(hr)) return "the Windows Runtime could not start on this thread: " + hresult_text(hr);
  return std::unique_ptr<Runtime>(new Runtime(functions, true));
}

Runtime::~Runtime() {
  // This balances only this object's own successful RoInitialize. S_FALSE is a success, so it is
  // balanced too.
  if (joined_) functions_.uninitialize();
}

HRESULT Runtime::get_factory(std::wstring_view class_name, const IID& iid, void** out) const {
  // The HSTRING lives until this function returns, which is long enough for the call that uses it.
  const auto name = string(class_name);
  if (FAILED(name.result())) return name.result();
  return functions_.get_activation_factory(name.get(), iid, out);
}

HRESULT Runtime::activate(std::wstring_view class_name, Com<IInspectable>& out) const {
  const auto name = string(class_name);
  if (FAILED(name.result())) return name.result();
  return functions_.activate_instance(name.get(), out.put());
}

Runtime::String::String(const Functions& functions, std::wstring_view text)
    : functions_(functions) {
  // On failure handle_ stays null and result_ keeps the error, which get_factory and activate
  // check before using the handle.
  result_ = functions_.create_string(text.data(), static_cast<UINT32>(text.size()), &handle_);
}

Runtime::String::~String() {
  // A null handle, which is also what an empty text produces, is not deleted.
  if (handle_) functions_.delete_string(handle_);
}

}  // namespace lumeira::platform::windows::rt
