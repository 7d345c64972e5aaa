#include "system/facts.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace lumeira::system {

std::string language_override_from(const char* value) {
  if (value == nullptr) return {};
  const std::string_view v(value);
  return v == "ar" || v == "en" ? std::string(v) : std::string();
}

std::string_view build_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "x86";
#elif defined(__arm__)
  return "arm";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#else
  return "unknown";
#endif
}

bool is_packaged(const PackageClues& clues) {
  if (clues.flatpak || clues.snap) return true;
  const std::string_view exe = clues.executable;
  return exe.starts_with("/usr/") && !exe.starts_with("/usr/local/");
}

std::optional<std::filesystem::path> executable_path() {
  std::error_code error;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return exe;
}

AppFacts gather_facts() {
  PackageClues clues;
  if (const auto exe = executable_path()) clues.executable = exe->string();
  std::error_code error;
  clues.flatpak = std::filesystem::exists("/.flatpak-info", error);
  const char* snap = std::getenv("SNAP");
  clues.snap = snap != nullptr && snap[0] != '\0';

  AppFacts facts;
  facts.language_override = language_override_from(std::getenv("LUMEIRA_LANG"));
  facts.version = std::string(APP_VERSION);
  facts.arch = std::string(build_arch());
  facts.packaged = is_packaged(clues);
  facts.direct = !facts.packaged;
  return facts;
}

std::string locale_language(const char* lc_all, const char* lc_messages, const char* lang) {
  for (const char* value : {lc_all, lc_messages, lang}) {
    if (value == nullptr || value[0] == '\0') continue;
    // language[_territory][.codeset][@modifier]
    const std::string_view locale(value);
    const auto language = locale.substr(0, locale.find_first_of("_.@"));
    return language == "ar" ? "ar" : "en";
  }
  return "en";
}

std::string system_language() {
  return locale_language(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

std::string config_language(const AppFacts& facts, std::string_view saved_language,
                            std::string_view system_lang) {
  if (!facts.language_override.empty()) return facts.language_override;
  if (saved_language == "system") return system_lang == "ar" ? "ar" : "en";
  return std::string(saved_language);
}

Json app_config(const AppFacts& facts, std::string_view saved_language,
                          std::string_view system_lang) {
  Json j = Json::object();
  j["language"] = config_language(facts, saved_language, system_lang);
  j["version"] = facts.version;
  j["windowsBuild"] =
      facts.windows_build ? Json(*facts.windows_build) : Json(nullptr);
  j["arch"] = facts.arch;
  j["packaged"] = facts.packaged;
  j["direct"] = facts.direct;
  return j;
}

}  // namespace lumeira::system
