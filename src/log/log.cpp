#include "log/log.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "system/data_folder.hpp"
#include "system/files.hpp"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace lumeira::log {
namespace {

struct Target {
  bool set = false;
  std::optional<std::filesystem::path> folder;
};

Target& target() {
  static Target t;
  return t;
}

std::mutex& target_lock() {
  static std::mutex m;
  return m;
}

bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

#if defined(_WIN32)
// Appends through the system rather than the C runtime, so that others may read, write and
// even delete the log while an entry goes in.
bool append_bytes(const std::filesystem::path& file, std::string_view bytes) {
  const HANDLE out = CreateFileW(file.c_str(), FILE_APPEND_DATA,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return false;
  bool whole = true;
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written == 0) {
      whole = false;
      break;
    }
    bytes.remove_prefix(written);
  }
  return CloseHandle(out) && whole;
}
#endif

void cut_if_long(const std::filesystem::path& file) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  if (error || size <= MAX_LOG_BYTES) return;
  std::string whole;
  {
    std::ifstream in(file, std::ios::binary);
    if (!in) return;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return;
    whole = text.str();
  }
  const auto kept = kept_after_cut(whole);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(kept.data(), static_cast<std::streamsize>(kept.size()));
}

}  // namespace

void set_folder(std::optional<std::filesystem::path> folder) {
  std::lock_guard guard(target_lock());
  target() = Target{true, std::move(folder)};
}

std::optional<std::filesystem::path> folder() {
  std::lock_guard guard(target_lock());
  if (!target().set) target() = Target{true, system::data_folder()};
  return target().folder;
}

std::mutex& lock() {
  static std::mutex m;
  return m;
}

std::string_view kept_after_cut(std::string_view whole) {
  const std::size_t middle = whole.size() / 2;
  const auto line_break = whole.find('\n', middle);
  if (line_break != std::string_view::npos) return whole.substr(line_break + 1);
  std::size_t start = middle;
  while (start < whole.size() && continuation(static_cast<unsigned char>(whole[start]))) ++start;
  return whole.substr(start);
}

bool append_entry(const std::filesystem::path& file, std::string_view text, std::int64_t seconds) {
  system::make_private_folder(file.parent_path());
  cut_if_long(file);
  std::error_code ignored;
  const bool fresh = !std::filesystem::exists(file, ignored);
  std::string entry = std::to_string(seconds < 0 ? 0 : seconds);
  entry += ' ';
  entry += text;
  entry += '\n';
#if defined(_WIN32)
  (void)fresh;  // a new file takes the folder's access rules, which are the user's
  return append_bytes(file, entry);
#else
  // std::ofstream in append mode writes through write(2), which it retries on EINTR.
  std::ofstream out(file, std::ios::binary | std::ios::app);
  if (!out) return false;
  if (fresh) {
    std::filesystem::permissions(
        file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
        std::filesystem::perm_options::replace, ignored);
  }
  out.write(entry.data(), static_cast<std::streamsize>(entry.size()));
  out.close();
  return static_cast<bool>(out);
#endif
}

bool line(std::string_view text) {
  const auto dir = folder();
  if (!dir) return false;
  std::lock_guard guard(lock());
  using namespace std::chrono;
  const auto seconds =
      duration_cast<std::chrono::seconds>(system_clock::now().time_since_epoch()).count();
  return append_entry(*dir / LOG_FILE, text, seconds);
}

void line_or_stderr(std::string_view text) {
  if (line(text)) return;
  std::fprintf(stderr, "lumeira: %.*s\n", static_cast<int>(text.size()), text.data());
}

std::string_view first_characters(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  std::size_t seen = 0;
  while (i < text.size()) {
    if (!continuation(static_cast<unsigned char>(text[i]))) {
      if (seen == count) return text.substr(0, i);
      ++seen;
    }
    ++i;
  }
  return text;
}

}  // namespace lumeira::log
