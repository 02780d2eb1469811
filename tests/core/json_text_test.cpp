// JSON string literals as both the history and --json write them.
#include "core/json_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace korvane {
namespace {

TEST(JsonQuote, EscapesWhatJsonForbidsAndMendsBrokenUtf8) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
      {"a\r\nb\tc", "\"a\\u000d\\u000ab\\u0009c\""},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"\xC3\xA9t\xC3\xA9", "\"\xC3\xA9t\xC3\xA9\""},                // valid UTF-8 stays
      {"\xE9t\xE9", "\"\xEF\xBF\xBDt\xEF\xBF\xBD\""},                // a code-page byte alone is no UTF-8
      {"\xC3", "\"\xEF\xBF\xBD\""},                                  // cut sequence
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // an encoded surrogate
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
  };
  for (const Case& c : cases) {
    const std::string quoted = JsonQuote(c.text);
    EXPECT_EQ(quoted, c.expected) << c.expected;
    // Read back and quoted again, a literal gives the same bytes.
    const std::optional<JsonNode> back = ParseJson(quoted);
    ASSERT_TRUE(back.has_value()) << quoted;
    EXPECT_EQ(JsonQuote(back->text), quoted);
  }
}

}  // namespace
}  // namespace korvane
