// A text that many songs hold at once (their artist, their album and the ids of both): one copy,
// shared, in place of a string of their own each, which at a hundred thousand songs is most of
// the library's memory. Reads like a const std::string.
#pragma once
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace local_server {

class SharedText {
 public:
  SharedText() = default;
  // Implicit, so that a record is filled from a plain text like a string member; each call makes
  // a copy of its own: share a text by copying the SharedText.
  SharedText(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}
  SharedText(std::string_view text) : SharedText(std::string(text)) {}
  SharedText(const char* text) : SharedText(std::string(text)) {}

  const std::string& str() const { return text_ ? *text_ : empty(); }
  operator const std::string&() const { return str(); }
  operator std::string_view() const { return str(); }

  friend bool operator==(const SharedText& a, std::string_view b) { return a.str() == b; }
  friend std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.str(); }

 private:
  static const std::string& empty() {
    static const std::string nothing;
    return nothing;
  }

  std::shared_ptr<const std::string> text_;
};

// For the JSON library: a SharedText is written as its text.
template <typename Json>
void to_json(Json& json, const SharedText& text) {
  json = text.str();
}

}  // namespace local_server
