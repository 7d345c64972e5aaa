#include "web/serve.hpp"

#include "web/assets.hpp"
#include "web/pages.hpp"

namespace lumeira::web {
namespace {

constexpr std::string_view PLAIN_TEXT = "text/plain; charset=utf-8";

}  // namespace

std::string_view reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 413:
      return "Payload Too Large";
    default:
      return "Error";
  }
}

Response page_response(std::string_view url) {
  const auto path = path_from_url(url);
  if (!path) return {404, std::string(PLAIN_TEXT), "not a page of this application", false};
  auto body = read_asset(*path);
  if (!body) return {404, std::string(PLAIN_TEXT), "no such page", false};
  return {200, std::string(mime_type(*path)), std::move(*body), true};
}

Response answer_response(const Answer& answer) {
  if (answer.ok) return {200, "application/json", answer.body(), false};
  return {400, std::string(PLAIN_TEXT), answer.error, false};
}

Response refusal_response(const Refusal& refusal) {
  return {refusal.status, std::string(PLAIN_TEXT), refusal.text, false};
}

std::vector<std::pair<std::string, std::string>> response_headers(const Response& response) {
  std::vector<std::pair<std::string, std::string>> headers;
  headers.emplace_back("Content-Type", response.content_type);
  if (response.page) {
    headers.emplace_back("Content-Security-Policy", std::string(content_security_policy()));
    headers.emplace_back("Cache-Control", "no-cache");
  } else {
    // Answers and refusals are for one call only.
    headers.emplace_back("Cache-Control", "no-store");
  }
  return headers;
}

std::string header_block(const Response& response) {
  std::string block;
  for (const auto& [name, value] : response_headers(response)) {
    if (!block.empty()) block += "\r\n";
    block += name;
    block += ": ";
    block += value;
  }
  return block;
}

}  // namespace lumeira::web
