#include "json/json.hpp"

#include <set>
#include <utility>
#include <vector>

namespace lumeira::json {
namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// Builds the value of a JSON text as nlohmann's own reader does, and besides notes what the
// strict rules refuse: a key given twice (and under which top-level key), nesting past
// MAX_DEPTH (reading stops there, before anything deep is built).
class Reader final : public nlohmann::json_sax<Json> {
 public:
  explicit Reader(Json& root) : root_(root) {}

  bool null() override { return add(nullptr); }
  bool boolean(bool v) override { return add(v); }
  bool number_integer(number_integer_t v) override { return add(v); }
  bool number_unsigned(number_unsigned_t v) override { return add(v); }
  bool number_float(number_float_t v, const string_t&) override { return add(v); }
  bool string(string_t& v) override { return add(std::move(v)); }
  bool binary(binary_t& v) override { return add(Json::binary(std::move(v))); }

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_object() override {
    keys_.pop_back();
    open_.pop_back();
    return true;
  }
  bool end_array() override {
    open_.pop_back();
    return true;
  }

  bool key(string_t& key) override {
    const bool top = open_.size() == 1;
    if (top) top_key_ = key;
    if (!keys_.back().insert(key).second)
      doubtful_.emplace(top_key_, top ? "is given twice" : "holds a key given twice");
    next_ = &(*open_.back())[key];  // a repeated key keeps its last value
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    // "[json.exception.parse_error.101] parse error at line 1, column 2: ...; last read: ..."
    // without the library's tag and the echoed bytes, which may not even be text.
    std::string what = e.what();
    if (const auto tag = what.find("] "); what.starts_with("[json.") && tag != std::string::npos)
      what.erase(0, tag + 2);
    if (const auto echo = what.find("; last read"); echo != std::string::npos) what.erase(echo);
    error_ = what;
    return false;
  }

  bool too_deep() const { return too_deep_; }
  const std::string& error() const { return error_; }
  /// Top-level keys whose value the strict rules refuse, with the reason.
  const std::map<std::string, std::string>& doubtful() const { return doubtful_; }

 private:
  Json* place(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    *next_ = std::move(value);
    return next_;
  }
  bool add(Json value) {
    place(std::move(value));
    return true;
  }
  bool open(Json container) {
    if (open_.size() >= MAX_DEPTH) {
      too_deep_ = true;
      return false;
    }
    const bool object = container.is_object();
    open_.push_back(place(std::move(container)));
    if (object) keys_.emplace_back();
    return true;
  }

  Json& root_;
  std::vector<Json*> open_;                // the arrays and objects being filled
  std::vector<std::set<std::string>> keys_;  // the keys seen in each open object
  Json* next_ = nullptr;                   // where an object's next value goes
  std::string top_key_;
  std::map<std::string, std::string> doubtful_;
  bool too_deep_ = false;
  std::string error_;
};

}  // namespace

Parsed parse(std::string_view text) {
  Json root;
  Reader reader(root);
  const bool whole = Json::sax_parse(text.begin(), text.end(), &reader,
                                     Json::input_format_t::json, /*strict=*/true,
                                     /*ignore_comments=*/false);
  Parsed parsed;
  if (reader.too_deep()) {
    parsed.problem = "it nests arrays or objects more than " + std::to_string(MAX_DEPTH) +
                     " levels deep";
  } else if (!whole) {
    parsed.problem = reader.error().empty() ? "it is not JSON" : reader.error();
  } else {
    parsed.value = std::move(root);
    parsed.doubtful = reader.doubtful();
  }
  return parsed;
}

std::optional<Json> parse_strict(std::string_view text) {
  // A byte-order mark is not white space: the text is not one JSON value.
  if (text.starts_with(BYTE_ORDER_MARK)) return std::nullopt;
  auto parsed = parse(text);
  if (!parsed.value || !parsed.doubtful.empty()) return std::nullopt;
  return std::move(parsed.value);
}

}  // namespace lumeira::json
