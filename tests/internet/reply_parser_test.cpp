#include "internet/reply_parser.h"

#include <gtest/gtest.h>

namespace {

struct ReplyCase {
  const char* reply;
  bool ok;
  int32_t code;
  int32_t value;
  const char* message;
};

// Each row would catch a parser that lets a malformed reply pass as success, or that cuts
// code, value and message at the wrong blanks.
const ReplyCase kCases[] = {
    {"result code 0 17 Score accepted\r\nmore", true, 0, 17, "Score accepted"},
    {"result code 3 -1 Bad  name  given \n", true, 3, -1, "Bad name given"},
    {"result code 0 5", true, 0, -1, ""},          // no blank after the value: no value
    {"result code 0 5 ", true, 0, 5, ""},
    {"result code 0", false, -1, -1, "Unkown Error"},  // no blank ends the code
    {"result code 0 x5 text", true, 0, -1, "text"},    // a value must begin with a digit
    {"result code 0 5x text", true, 0, -1, "text"},
    {"result code zero 5 text", false, -1, 5, "Unkown Error"},  // the value read stays
    {"result code  0 5 text", false, -1, 0, "Unkown Error"},    // an empty code is no number
    {"<html>result code 0 1 ok</html>", false, -1, -1, "Unkown Error"},  // not at the start
    {"Result Code 0 1 ok", false, -1, -1, "Unkown Error"},
    {"\r\nresult code 0 1 ok", false, -1, -1, "Unkown Error"},  // only the first line counts
    {"", false, -1, -1, "No HTTP result found!"},
    {"result code 99999999999 1 ok", false, -1, 1, "Unkown Error"},
};

TEST(ReplyParser, ParsesTheFirstLineOrFails) {
  for (const ReplyCase& c : kCases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(ParseHTTPResult(c.reply), c.ok);
    EXPECT_EQ(LastHTTPResult().Code, c.code);
    EXPECT_EQ(LastHTTPResult().Value, c.value);
    EXPECT_EQ(LastHTTPResult().Message, c.message);
  }
}

TEST(ReplyParser, EachParseStartsFromTheResetReply) {
  ASSERT_TRUE(ParseHTTPResult("result code 1 2 three"));
  EXPECT_FALSE(ParseHTTPResult("garbage"));
  EXPECT_EQ(LastHTTPResult().Code, -1);
  EXPECT_EQ(LastHTTPResult().Value, -1);
}

}  // namespace
