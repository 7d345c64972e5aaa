/*
 * Writes and reads shell links (.lnk files) through the shell's COM link object, including the
 * application user model identifier held in its property store. Both directions start from a fresh
 * object from `new_link`: writing fills in the fields, sets the identifier, then saves through
 * `IPersistFile`; reading loads through `IPersistFile`, then copies the fields out. A failure to
 * read the identifier is kept apart from the other fields in `app_id_error`, and other failures
 * become text through `failed`.
 */
#include "platform/windows/shortcut.hpp"

#include <objbase.h>
#include <objidl.h>
#include <propkey.h>
#include <propvarutil.h>
#include <shlobj.h>
#include <windows.h>

#include "platform/windows/com.hpp"
#include "platform/windows/text.hpp"

namespace lumeira::platform::windows {
namespace {

// PKEY_AppUserModel_ID, spelled out so that no translation unit has to define the shell's
// whole key table with INITGUID.
constexpr PROPERTYKEY APP_USER_MODEL_ID = {
    {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 5};

// Gives "what: system text", with the HRESULT's text from `error_text`, for example "saving the
// shortcut: " followed by it.
std::string failed(const char* what, HRESULT result) {
  return std::string(what) + ": " + error_text(static_cast<unsigned long>(result), true);
}

// On failure the returned pointer is empty and `error` is set; callers test the pointer, not the
// text.
Com<IShellLinkW> new_link(std::string& error) {
  Com<IShellLinkW> link;
  const HRESULT made = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IShellLinkW, reinterpret_cast<void**>(link.put()));
  if (FAILED(made)) error = failed("making a shell link", made);
  return link;
}

}  // namespace

std::string write_shortcut(const std::filesystem::path& path, const Shortcut& shortcut) {
  std::string error;
  Com<IShellLinkW> link = new_link(error);
  if (!link) return error;
  HRESULT result = link->SetPath(shortcut.target.wstring().c_str());
  if (FAILED(result)) return failed("setting the shortcut's target", result);
  // The working folder is the target's own folder: a target `C:\Apps\Lumeira\lumeira.exe` gives
  // `C:\Apps\Lumeira`.
  link->SetWorkingDirectory(shortcut.target.parent_path().wstring().c_str());
  if (!shortcut.arguments.empty()) link->SetArguments(shortcut.arguments.c_str());
  if (!shortcut.description.empty()) link->SetDescription(shortcut.description.c_str());
  // Icon 0 of the target file itself.
  link->SetIconLocation(shortcut.target.wstring().c_str(), 0);

  // An empty identifier skips the property store, so the link is written without one.
  if (!shortcut.app_id.empty()) {
    Com<IPropertyStore> store = link.query<IPropertyStore>(IID_IPropertyStore);
    if (!store) return "the shell link has no property store: the identifier cannot be set";
    PROPVARIANT value;
    result = InitPropVariantFromString(shortcut.app_id.c_str(), &value);
    if (FAILED(result)) return failed("preparing the identifier", result);
    result = store->SetValue(APP_USER_MODEL_ID, value);
    // Cleared before the result is checked, so the string is freed on the failure path too.
    PropVariantClear(&value);
    if (FAILED(result)) return failed("setting the shortcut's identifier", result);
    // Without the commit, the set value may not reach the link before it is saved.
    result = store->Commit();
    if (FAILED(result)) return failed("committing the shortcut's properties", result);
  }

  Com<IPersistFile> file = link.query<IPersistFile>(IID_IPersistFile);
  if (!file) return "the shell link cannot be saved to a file";
  // `TRUE` makes `path` the object's current file; an existing file at `path` is overwritten.
  result = file->Save(path.wstring().c_str(), TRUE);
  if (FAILED(result)) return failed("saving the shortcut", result);
  return {};
}

std::variant<ReadShortcut, std::string> read_shortcut(const std::filesystem::path& path) {
  std::string error;
  Com<IShellLinkW> link = new_link(error);
  if (!link) return error;
  Com<IPersistFile> file = link.query<IPersistFile>(IID_IPersistFile);
  if (!file) return std::string("the shell link cannot be read from a file");
  HRESULT result = file->Load(path.wstring().c_str(), STGM_READ);
  if (FAILED(result)) return failed("reading the shortcut", result);

  ReadShortcut read;
  Shortcut& shortcut = read.shortcut;
  // Reset before each later call, so each field starts from an empty buffer; a field is only taken
  // on success.
  wchar_t text[MAX_PATH * 4] = {};
  // `SLGP_RAWPATH` returns the path as stored, with environment variables left unexpanded.
  if (SUCCEEDED(link->GetPath(text, static_cast<int>(std::size(text)), nullptr, SLGP_RAWPATH)))
    shortcut.target = text;
  text[0] = L'\0';
  if (SUCCEEDED(link->GetArguments(text, static_cast<int>(std::size(text)))))
    shortcut.arguments = text;
  text[0] = L'\0';
  if (SUCCEEDED(link->GetDescription(text, static_cast<int>(std::size(text)))))
    shortcut.description = text;

  Com<IPropertyStore> store = link.query<IPropertyStore>(IID_IPropertyStore);
  // The link's other fields are still returned as a success, with the reason in `app_id_error`.
  if (!store) {
    read.app_id_error = "the shell link has no property store";
    return read;
  }
  PROPVARIANT value;
  PropVariantInit(&value);
  result = store->GetValue(APP_USER_MODEL_ID, &value);
  if (FAILED(result)) {
    read.app_id_error = failed("reading the shortcut's identifier", result);
    return read;
  }
  // A link without an identifier gives an empty value, leaving `app_id` empty and no error.
  if (value.vt == VT_LPWSTR && value.pwszVal != nullptr) shortcut.app_id = value.pwszVal;
  PropVariantClear(&value);
  return read;
}

}  // namespace lumeira::platform::windows
