#include "system/files.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace lumeira::system {
namespace {

namespace fs = std::filesystem;

constexpr fs::perms OWNER_ONLY_FOLDER = fs::perms::owner_all;
constexpr fs::perms OWNER_ONLY_FILE = fs::perms::owner_read | fs::perms::owner_write;

std::error_code last_error() { return {errno != 0 ? errno : EIO, std::generic_category()}; }

struct CloseFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

// Windows names files in UTF-16: fopen would take the name in the ANSI code page and miss
// any folder whose name that cannot spell (a user name in Arabic, say).
std::FILE* open_file(const fs::path& file, const char* mode) {
#if defined(_WIN32)
  const std::wstring wide_mode(mode, mode + std::strlen(mode));
  return _wfopen(file.c_str(), wide_mode.c_str());
#else
  return std::fopen(file.c_str(), mode);
#endif
}

}  // namespace

std::error_code make_private_folder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return error;
  // A folder of another user's, or one on a file system without modes, stays as it is: the
  // folder is still usable, only not ours to close.
  std::error_code ignored;
  if ((fs::status(folder, ignored).permissions() & fs::perms::mask) != OWNER_ONLY_FOLDER)
    fs::permissions(folder, OWNER_ONLY_FOLDER, fs::perm_options::replace, ignored);
  return {};
}

SmallFile read_small_file(const fs::path& file, std::size_t max_bytes) {
  SmallFile result;
  std::error_code error;
  const auto status = fs::status(file, error);
  if (status.type() == fs::file_type::not_found) return result;
  result.kind = SmallFile::Kind::unusable;
  if (error) {
    result.problem = "it could not be examined: " + error.message();
    return result;
  }
  if (status.type() == fs::file_type::directory) {
    result.problem = "it is a folder";
    return result;
  }
  if (status.type() != fs::file_type::regular) {
    result.problem = "it is not a regular file";
    return result;
  }
  const auto too_large = [&] {
    result.problem = "it is larger than " + std::to_string(max_bytes) + " bytes";
    result.text.clear();
    return result;
  };
  const auto size = fs::file_size(file, error);
  if (!error && size > max_bytes) return too_large();

  errno = 0;
  const File in(open_file(file, "rb"));
  if (!in) {
    result.problem = "it could not be read: " + last_error().message();
    return result;
  }
  // Read one byte past the bound: a file that grew since its size was taken is refused too.
  result.text.resize(max_bytes + 1);
  const std::size_t got = std::fread(result.text.data(), 1, result.text.size(), in.get());
  if (std::ferror(in.get())) {
    result.problem = "it could not be read: " + last_error().message();
    result.text.clear();
    return result;
  }
  if (got > max_bytes) return too_large();
  result.text.resize(got);
  result.kind = SmallFile::Kind::text;
  return result;
}

std::error_code write_private_file(const fs::path& file, std::string_view text) {
  errno = 0;
  File out(open_file(file, "wb"));
  if (!out) return last_error();
  // Closed before the first byte goes in; a file left from an older copy is closed too.
  std::error_code ignored;
  fs::permissions(file, OWNER_ONLY_FILE, fs::perm_options::replace, ignored);
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), out.get()) != text.size()) return last_error();
  if (std::fflush(out.get()) != 0) return last_error();
  // Closing can report a delayed write error of its own.
  if (std::fclose(out.release()) != 0) return last_error();
  return {};
}

}  // namespace lumeira::system
