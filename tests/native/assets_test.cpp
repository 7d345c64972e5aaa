/*
 * Checks the packed web assets against the files they are built from. Every stored entry must
 * match its source byte for byte. The set must hold only the four served folders and include a few
 * known files. Unknown or loosely written paths must find nothing, and mime types must follow the
 * file extension.
 */
#include "web/assets.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The build packs its own configured files (desktop/endpoints.js) in place of the source
// tree's copies.
std::string read_source(const std::string& path) {
  const auto overlay = std::filesystem::path(LUMEIRA_BUILD_DIR) / "generated" / "served" / path;
  const auto file =
      std::filesystem::exists(overlay) ? overlay : std::filesystem::path(LUMEIRA_SOURCE_DIR) / path;
  // A file that cannot be opened gives an empty string here, so the size check below then reports
  // that entry by path.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(Assets, EveryStoredFileDecodesToTheSourceBytes) {
  const auto entries = lumeira::web::asset_entries();
  ASSERT_FALSE(entries.empty());
  for (const auto& entry : entries) {
    const auto stored = lumeira::web::read_asset(entry.path);
    ASSERT_TRUE(stored.has_value()) << entry.path;
    const auto source = read_source(std::string(entry.path));
    // vendor files are copied with their source-map line removed; compare with the copy
    EXPECT_EQ(stored->size(), source.size()) << entry.path;
    EXPECT_TRUE(*stored == source) << entry.path << " differs from its source";
  }
}

TEST(Assets, HoldsTheServedTreeAndNothingElse) {
  bool page = false, engine = false, font = false, vendor = false, icon = false;
  for (const auto& entry : lumeira::web::asset_entries()) {
    const auto p = entry.path;
    // Any path outside desktop/, sky/, fonts/ or icons/ fails here, and so do the .md files of the
    // source tree.
    EXPECT_TRUE(p.starts_with("desktop/") || p.starts_with("sky/") || p.starts_with("fonts/") ||
                p.starts_with("icons/"))
        << p;
    EXPECT_FALSE(p.ends_with(".md")) << p;
    page |= p == "desktop/wallpaper.html";
    engine |= p == "sky/core/time.js";
    font |= p == "fonts/plex-sans-arabic-400-normal.woff2";
    vendor |= p == "sky/vendor/adhan.js";
    icon |= p == "icons/app.svg";
  }
  // Each flag records one file that must be present, so a tree missing any of the five fails even
  // when every other check passes.
  EXPECT_TRUE(page && engine && font && vendor && icon);
}

TEST(Assets, UnknownPathsAreNone) {
  // Lookups need the exact relative path. An empty string, a bare folder name, a folder with a
  // trailing slash, an absent file and a path with a leading slash all miss.
  for (const char* path : {"", "desktop", "desktop/", "desktop/nothing.html", "/desktop/wallpaper.html"}) {
    EXPECT_FALSE(lumeira::web::read_asset(path).has_value()) << path;
  }
}

TEST(Assets, MimeTypesByExtension) {
  using lumeira::web::mime_type;
  EXPECT_EQ(mime_type("desktop/a.html"), "text/html; charset=utf-8");
  EXPECT_EQ(mime_type("sky/index.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(mime_type("fonts/x.woff2"), "font/woff2");
  EXPECT_EQ(mime_type("sky/data/cities.json"), "application/json");
  // A name with no extension falls back to plain text, even when a folder in its path holds a dot;
  // an unknown extension such as .bin gives octet-stream instead.
  EXPECT_EQ(mime_type("sky/data/stars"), "text/plain; charset=utf-8");
  EXPECT_EQ(mime_type("sky/data.d/stars"), "text/plain; charset=utf-8");
  EXPECT_EQ(mime_type("desktop/a.bin"), "application/octet-stream");
}

}  // namespace
