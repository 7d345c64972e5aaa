#include "adhan/own_file.hpp"

#include <algorithm>
#include <system_error>

#include "adhan/adhan.hpp"
#include "system/files.hpp"

namespace lumeira::adhan {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Well-formed UTF-8 kept as it is, each ill-formed sequence replaced by U+FFFD (one per
// maximal subpart, as the Unicode standard recommends).
std::string valid_utf8(std::string_view bytes) {
  std::string out;
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  while (i < bytes.size()) {
    const unsigned char c = at(i);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    }
    std::size_t good = length == 0 ? 0 : 1;
    while (good > 0 && good < length && i + good < bytes.size()) {
      const unsigned char next = at(i + good);
      const unsigned char lo = good == 1 ? low : 0x80;
      const unsigned char hi = good == 1 ? high : 0xBF;
      if (next < lo || next > hi) break;
      ++good;
    }
    if (length > 0 && good == length) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      out += "\xEF\xBF\xBD";
      i += std::max<std::size_t>(good, 1);
    }
  }
  return out;
}

std::string percent_encoded_path(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == ' ') {
      out += "%20";
    } else if (c == '#') {
      out += "%23";
    } else if (c == '%') {
      out += "%25";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string decoded_file_name(const std::optional<std::string>& header) {
  if (!header) return {};
  for (const char c : *header) {
    const bool visible = c >= 0x20 && c <= 0x7E;
    if (!visible && c != '\t') return {};
  }
  std::string bytes;
  const std::string& h = *header;
  for (std::size_t i = 0; i < h.size(); ++i) {
    if (h[i] == '%' && i + 2 < h.size() && hex_value(h[i + 1]) >= 0 &&
        hex_value(h[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_value(h[i + 1]) * 16 + hex_value(h[i + 2]));
      i += 2;
    } else {
      bytes += h[i];
    }
  }
  return valid_utf8(bytes);
}

std::optional<std::string> sound_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (std::find(SOUND_EXTENSIONS.begin(), SOUND_EXTENSIONS.end(), extension) ==
      SOUND_EXTENSIONS.end())
    return std::nullopt;
  return extension;
}

std::variant<SavedSound, std::string> save_own_sound(const std::filesystem::path& folder,
                                                      std::string_view bytes,
                                                      const std::optional<std::string>& name_header) {
  if (bytes.empty() || bytes.size() > MAX_SOUND_BYTES) return std::string("size");
  const std::string name = decoded_file_name(name_header);
  const auto extension = sound_extension(name);
  if (!extension) return std::string("type");
  if (const auto error = system::make_private_folder(folder)) return error.message();

  const std::string base(OWN_SOUND_NAME);
  const auto file = folder / (base + "." + *extension);
  const auto fresh = folder / (base + ".new");
  if (const auto error = system::write_private_file(fresh, bytes)) {
    std::error_code ignored;
    std::filesystem::remove(fresh, ignored);
    return error.message();
  }
  std::error_code error;
  std::filesystem::rename(fresh, file, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(fresh, ignored);
    return error.message();
  }
  // One own file at a time: the others go once the new one is in place.
  for (const auto other : SOUND_EXTENSIONS) {
    if (other == *extension) continue;
    std::error_code ignored;
    std::filesystem::remove(folder / (base + "." + std::string(other)), ignored);
  }
  return SavedSound{name};
}

std::string windows_file_address(std::string_view path) {
  std::string text(path);
  if (text.starts_with("\\\\?\\UNC\\")) {
    text = "\\\\" + text.substr(8);
  } else if (text.starts_with("\\\\?\\")) {
    text = text.substr(4);
  }
  if (text.starts_with("\\\\")) {
    text = text.substr(2);
    std::replace(text.begin(), text.end(), '\\', '/');
    return "file://" + percent_encoded_path(text);
  }
  std::replace(text.begin(), text.end(), '\\', '/');
  const auto first = text.find_first_not_of('/');
  text = first == std::string::npos ? std::string() : text.substr(first);
  return "file:///" + percent_encoded_path(text);
}

}  // namespace lumeira::adhan
