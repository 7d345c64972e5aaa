#pragma once
// What a later launch sends the running instance: its arguments, as a count, then each
// argument's length and bytes (lengths as 4-byte little-endian numbers), and the one-byte
// answer. The same on every platform's channel.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumeira::platform {

inline constexpr std::size_t MAX_ARGUMENTS = 64;
inline constexpr std::size_t MAX_ARGUMENT_BYTES = 64 * 1024;
inline constexpr std::size_t MAX_MESSAGE_BYTES = 4 + MAX_ARGUMENTS * (4 + MAX_ARGUMENT_BYTES);
/// The instance's answer: it took the arguments, or it refused a message beyond the limits.
inline constexpr char ANSWER_TAKEN = 'k';
inline constexpr char ANSWER_REFUSED = 'r';

/// Why a later launch was not taken, in both platforms' words.
inline constexpr char REFUSED_TEXT[] = "the running instance refused the arguments";
inline constexpr char SILENT_TEXT[] = "the running instance did not answer";

namespace message_detail {

inline void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline bool get_u32(std::string_view& in, std::uint32_t& v) {
  if (in.size() < 4) return false;
  v = 0;
  for (int i = 0; i < 4; ++i)
    v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])) << (8 * i);
  in.remove_prefix(4);
  return true;
}

}  // namespace message_detail

/// Reads a message as far as the bytes go. `invalid` is set as soon as the bytes can no
/// longer become a message within the limits, so that the sender hears so at once.
inline std::optional<std::vector<std::string>> read_arguments(std::string_view bytes,
                                                              bool& invalid) {
  using message_detail::get_u32;
  invalid = false;
  std::uint32_t count = 0;
  if (!get_u32(bytes, count)) return std::nullopt;
  if (count > MAX_ARGUMENTS) {
    invalid = true;
    return std::nullopt;
  }
  std::vector<std::string> args;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t size = 0;
    if (!get_u32(bytes, size)) return std::nullopt;
    if (size > MAX_ARGUMENT_BYTES) {
      invalid = true;
      return std::nullopt;
    }
    if (bytes.size() < size) return std::nullopt;
    args.emplace_back(bytes.substr(0, size));
    bytes.remove_prefix(size);
  }
  if (!bytes.empty()) {
    invalid = true;
    return std::nullopt;
  }
  return args;
}

inline std::string encode_arguments(const std::vector<std::string>& args) {
  std::string out;
  message_detail::put_u32(out, static_cast<std::uint32_t>(args.size()));
  for (const auto& a : args) {
    message_detail::put_u32(out, static_cast<std::uint32_t>(a.size()));
    out += a;
  }
  return out;
}

/// None when the bytes are not a whole message or exceed the limits (64 arguments of at
/// most 64 KiB).
inline std::optional<std::vector<std::string>> decode_arguments(std::string_view bytes) {
  bool invalid = false;
  return read_arguments(bytes, invalid);
}

}  // namespace lumeira::platform
