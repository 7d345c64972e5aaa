#pragma once
// The served tree (pages, engine, data, fonts) stored inside the executable, each file
// compressed with Brotli (or stored as it is, in a build without the decoder) and found by
// its path, e.g. "desktop/settings.html".

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lumeira::web {

struct Asset {
  std::string_view path;
  std::size_t offset;      // into the blob
  std::size_t size;        // compressed
  std::size_t raw_size;    // after decoding
};

/// Every stored file, sorted by path.
std::span<const Asset> asset_entries();

/// The stored file's bytes, decoded; none when no file has that path or it will not decode.
std::optional<std::string> read_asset(std::string_view path);

/// Whether a file with that path is stored.
bool has_asset(std::string_view path);

/// The Content-Type to answer for a path, by its extension.
std::string_view mime_type(std::string_view path);

}  // namespace lumeira::web
