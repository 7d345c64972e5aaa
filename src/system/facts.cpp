/*
 * Gathers what app_config answers to the pages: the build's version and architecture, whether this
 * copy came from a package manager or sandbox, the system's name from os-release, and the
 * interface language. The small functions take their inputs as arguments (environment values, file
 * text, a LANGID), and gather_facts, read_os_version, system_language and resource_folder feed
 * them from the running process. For the language, an override from language_override_from wins in
 * config_language over the saved setting, and a saved "system" defers to the locale.
 */
#include "system/facts.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace lumeira::system {

// Null, and any value other than exactly "ar" or "en" (such as "AR" or "ar_EG"), give the empty
// string, which means no override.
std::string language_override_from(const char* value) {
  if (value == nullptr) return {};
  const std::string_view v(value);
  return v == "ar" || v == "en" ? std::string(v) : std::string();
}

namespace {

// The Unicode White_Space characters, as UTF-8.
constexpr std::string_view UNICODE_SPACES[] = {
    "\u0085", "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004",
    "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200a", "\u2028", "\u2029",
    "\u202f", "\u205f", "\u3000"};

// Answers the byte length of one white-space character at the front, 0 when there is none: 1 for
// an ASCII space, 3 for U+3000 in UTF-8. The caller loops until it answers 0.
std::size_t space_at_start(std::string_view s) {
  if (!s.empty() && std::string_view(" \t\n\v\f\r").find(s.front()) != std::string_view::npos)
    return 1;
  for (const auto space : UNICODE_SPACES) {
    if (s.starts_with(space)) return space.size();
  }
  return 0;
}

std::size_t space_at_end(std::string_view s) {
  if (!s.empty() && std::string_view(" \t\n\v\f\r").find(s.back()) != std::string_view::npos)
    return 1;
  for (const auto space : UNICODE_SPACES) {
    if (s.ends_with(space)) return space.size();
  }
  return 0;
}

}  // namespace

// Example: "  +22631" followed by a NUL loses the NUL, then the spaces, then the '+', and the
// digits give 22631. Leading zeros are accepted.
std::optional<std::uint32_t> windows_build_from_text(std::string_view text) {
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  while (const auto n = space_at_start(text)) text.remove_prefix(n);
  while (const auto n = space_at_end(text)) text.remove_suffix(n);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after every digit, so the value never exceeds 10 × 0xFFFFFFFF + 9 and the 64-bit
    // arithmetic cannot wrap, however many digits follow. For example, "4294967296" fails on its
    // last digit.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::string language_from_langid(unsigned langid) {
  constexpr unsigned PRIMARY_LANGUAGE_MASK = 0x3FF;  // PRIMARYLANGID
  constexpr unsigned ARABIC = 0x01;                  // LANG_ARABIC
  // Only the low 10 bits name the language. 0x0C01 masks to 0x01 and gives "ar"; 0x0409 masks to
  // 0x09 and gives "en".
  return (langid & PRIMARY_LANGUAGE_MASK) == ARABIC ? "ar" : "en";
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
  // A sandbox decides before the path. Otherwise /usr/bin/lumeira is packaged,
  // /usr/local/bin/lumeira and /opt/... are not, and an empty executable (not found) counts as
  // direct.
  if (clues.flatpak || clues.snap) return true;
  const std::string_view exe = clues.executable;
  return exe.starts_with("/usr/") && !exe.starts_with("/usr/local/");
}

#if !defined(_WIN32)
std::optional<std::filesystem::path> executable_path() {
  std::error_code error;
  // Needs a mounted /proc; where it is missing the error gives none.
  auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return exe;
}
#endif

std::filesystem::path resource_folder_for(
    const std::filesystem::path& executable,
    const std::function<bool(const std::filesystem::path&)>& is_folder) {
  const auto own = executable.parent_path();
  // /usr/bin/lumeira gives /usr/share/lumeira when that folder exists; build/lumeira gives build.
  if (own.filename() == "bin") {
    const auto installed = own.parent_path() / "share" / "lumeira";
    if (is_folder(installed)) return installed;
  }
  return own;
}

std::optional<std::filesystem::path> resource_folder() {
  const auto exe = executable_path();
  if (!exe) return std::nullopt;
  return resource_folder_for(*exe, [](const std::filesystem::path& p) {
    std::error_code ignored;
    return std::filesystem::is_directory(p, ignored);
  });
}

namespace {

std::string_view trim(std::string_view s) {
  // Only space, tab and CR are trimmed; a line of nothing but these gives the empty view.
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

// An assignment's value as a shell reads it: single quotes keep everything; inside double
// quotes a backslash escapes only $, `, " and itself; in a bare word it escapes anything.
std::string shell_value(std::string_view raw) {
  std::string value;
  char quote = 0;
  // Whether a backslash escapes is judged before the quote state changes. A trailing backslash is
  // kept as written, an unclosed quote takes the rest of the line, and "Debian 12" in quotes gives
  // Debian 12 while the bare word gives Debian.
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    const bool escapes =
        i + 1 < raw.size() &&
        (quote == 0 || std::string_view("$`\"\\").find(raw[i + 1]) != std::string_view::npos);
    if (quote != 0 && c == quote) {
      quote = 0;  // the closing quote
    } else if (quote == '\'') {
      value += c;
    } else if (c == '\\' && escapes) {
      value += raw[++i];
    } else if (quote == '"') {
      value += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ' ' || c == '\t') {
      break;  // a bare word ends at white space; what follows is not the value
    } else {
      value += c;
    }
  }
  return value;
}

std::optional<std::string> read_text(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

std::optional<std::string> os_pretty_name(std::string_view os_release) {
  std::optional<std::string> name;
  std::size_t start = 0;
  while (start < os_release.size()) {
    auto end = os_release.find('\n', start);
    if (end == std::string_view::npos) end = os_release.size();
    const auto line = trim(os_release.substr(start, end - start));
    start = end + 1;
    constexpr std::string_view key = "PRETTY_NAME=";
    // Lines with anything before the key, such as "export ", are passed over.
    if (!line.starts_with(key)) continue;
    // As in a shell, the last assignment counts.
    auto value = shell_value(line.substr(key.size()));
    // A later empty PRETTY_NAME clears an earlier value.
    name = value.empty() ? std::nullopt : std::optional(std::move(value));
  }
  return name;
}

std::optional<std::string> read_os_version() {
  // The os-release rule: /etc/os-release first, /usr/lib/os-release when it is missing.
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    // A readable /etc/os-release without PRETTY_NAME gives none; /usr/lib/os-release is not tried
    // then.
    if (const auto text = read_text(path)) return os_pretty_name(*text);
  }
  return std::nullopt;
}

#if !defined(_WIN32)
AppFacts gather_facts() {
  PackageClues clues;
  if (const auto exe = executable_path()) clues.executable = exe->string();
  std::error_code error;
  // An error while checking counts as no Flatpak.
  clues.flatpak = std::filesystem::exists("/.flatpak-info", error);
  const char* snap = std::getenv("SNAP");
  clues.snap = snap != nullptr && snap[0] != '\0';

  AppFacts facts;
  facts.language_override = language_override_from(std::getenv("LUMEIRA_LANG"));
  facts.version = std::string(APP_VERSION);
  facts.arch = std::string(build_arch());
  facts.packaged = is_packaged(clues);
  // Here direct is always the opposite of packaged.
  facts.direct = !facts.packaged;
  facts.os_version = read_os_version();
  return facts;
}
#endif

std::string locale_language(const char* lc_all, const char* lc_messages, const char* lang) {
  for (const char* value : {lc_all, lc_messages, lang}) {
    // An empty value is skipped as if unset, so LANG can still decide.
    if (value == nullptr || value[0] == '\0') continue;
    // language[_territory][.codeset][@modifier]
    const std::string_view locale(value);
    // "ar_EG.UTF-8" cuts to "ar"; "C" and "en_US" give "en"; a bare "ar" has no separator and
    // stays whole.
    const auto language = locale.substr(0, locale.find_first_of("_.@"));
    return language == "ar" ? "ar" : "en";
  }
  return "en";
}

#if !defined(_WIN32)
std::string system_language() {
  return locale_language(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}
#endif

std::string config_language(const AppFacts& facts, std::string_view saved_language,
                            std::string_view system_lang) {
  if (!facts.language_override.empty()) return facts.language_override;
  if (saved_language == "system") return system_lang == "ar" ? "ar" : "en";
  // Any other saved value passes through unchecked.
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
#if !defined(_WIN32)
  // The osVersion key exists only off Windows.
  j["osVersion"] = facts.os_version ? Json(*facts.os_version) : Json(nullptr);
#endif
  return j;
}

}  // namespace lumeira::system
