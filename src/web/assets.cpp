#include "web/assets.hpp"

#if !defined(LUMEIRA_ASSETS_STORED)
#include <brotli/decode.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>

extern "C" const std::uint8_t lumeira_assets_blob[];

namespace lumeira::web {
namespace {

constexpr Asset ASSETS[] = {
#include "assets_table.inc"
};

std::string_view extension_of(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

}  // namespace

std::span<const Asset> asset_entries() { return ASSETS; }

const Asset* find(std::string_view path) {
  const auto it = std::lower_bound(std::begin(ASSETS), std::end(ASSETS), path,
                                   [](const Asset& e, std::string_view p) { return e.path < p; });
  return it == std::end(ASSETS) || it->path != path ? nullptr : it;
}

bool has_asset(std::string_view path) { return find(path) != nullptr; }

std::optional<std::string> read_asset(std::string_view path) {
  const Asset* it = find(path);
  if (it == nullptr) return std::nullopt;
#if defined(LUMEIRA_ASSETS_STORED)
  // Stored as they are: the table's two sizes are the same.
  if (it->size != it->raw_size) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(lumeira_assets_blob + it->offset), it->size);
#else
  std::string out(it->raw_size, '\0');
  std::size_t decoded = out.size();
  const auto result = BrotliDecoderDecompress(
      it->size, lumeira_assets_blob + it->offset, &decoded,
      reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != it->raw_size) return std::nullopt;
  return out;
#endif
}

std::string_view mime_type(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> TYPES{{
      {"html", "text/html; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"json", "application/json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"ico", "image/x-icon"},
      {"woff2", "font/woff2"},
      {"txt", "text/plain; charset=utf-8"},
      {"mp3", "audio/mpeg"},
      {"m4a", "audio/mp4"},
      {"ogg", "audio/ogg"},
      {"wav", "audio/wav"},
  }};
  const auto ext = extension_of(path);
  for (const auto& [e, type] : TYPES) {
    if (e == ext) return type;
  }
  // Art and star files have no extension: they are plain text read by the engine.
  return ext.empty() ? "text/plain; charset=utf-8" : "application/octet-stream";
}

}  // namespace lumeira::web
