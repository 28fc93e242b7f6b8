/*
 * Tests parse_vdf by turning each parsed tree into a compact string with render() and comparing it
 * with the expected string. It then checks the lookup helpers, the depth limit and input cut at
 * every byte. Finally it checks the decimal, trimming and lowercasing helpers from text_util. The
 * table-driven tests stream each row's name into the failure message, so a failing row names
 * itself.
 */
#include "library/vdf.h"

#include <gtest/gtest.h>

#include "base/text_util.h"

namespace {

// Compact rendering of a tree: key=text or key{...}, entries separated by ";".
std::string render(const VdfNode& node) {
  std::string out;
  // Entries are appended in their stored order, so duplicates and order show in the result. For
  // example, a block k holding x and y renders as k{x=y;};.
  for (const VdfEntry& e : node.entries()) {
    out += e.key;
    // A text value renders as key=text. Any other value is walked as a child node, one recursion
    // per nesting level.
    if (e.value.is_text())
      out += "=" + *e.value.text();
    else
      out += "{" + render(e.value) + "}";
    out += ";";
  }
  return out;
}

// One table row: name labels the failure output, input goes to parse_vdf, and tree is the expected
// render() string.
struct Case {
  const char* name;
  std::string input;
  std::string tree;
};

TEST(VdfTest, ParsesEdgeCases) {
  // Every input still yields a tree. These rows pin the recovery rules: a dangling key is dropped,
  // an unterminated block or quote is closed at the end of input, a top-level closing brace stops
  // parsing, and a block without a key is skipped.
  const Case cases[] = {
      {"three texts: the last has no value", "a b c", "a=b;"},
      {"unterminated block counts as closed", "\"k\" { \"x\" \"y\"", "k{x=y;};"},
      {"key directly before } is dropped and ends the block", "\"o\" { \"a\" \"1\" \"b\" } \"c\" \"2\"",
       "o{a=1;};c=2;"},
      {"top-level } ends the parse", "a 1 } b 2", "a=1;"},
      {"keyless block is thrown away", "{ x y } a b", "a=b;"},
      {"escapes", R"("p" "D:\\Steam\\Lib" "q" "say \"hi\"\n" "t" "a\tb\n")",
       "p=D:\\Steam\\Lib;q=say \"hi\"\n;t=a\tb\n;"},
      {"comment after a value", "\"k\" \"v\" // some words\n\"k2\" \"v2\"", "k=v;k2=v2;"},
      {"two slashes inside a bare text belong to it", "url http://x//y", "url=http://x//y;"},
      {"unterminated quote runs to the end", "\"k\" \"rest of file", "k=rest of file;"},
      {"trailing backslash dropped", "\"k\" \"v\\", "k=v;"},
      {"empty quoted text", "\"k\" \"\"", "k=;"},
      {"bare text stops at quote and brace", "a\"b\"c{d e}", "a=b;c{d=e;};"},
      {"unicode white space separates",
       "a\xC2\xA0"
       "b\xE3\x80\x80"
       "c\xE2\x80\xA8"
       "d",
       "a=b;c=d;"},
      {"key at end of input dropped", "a b c", "a=b;"},
  };
  for (const Case& c : cases) EXPECT_EQ(render(parse_vdf(c.input)), c.tree) << c.name;
}

// What editors, other tools and Steam's own writer put into real files.
TEST(VdfTest, ByteOrderMarkEscapesAndSlashes) {
  // The same three bytes are placed at the start, twice at the start, alone and mid-input. This
  // shows that only marks at the very beginning are skipped and a later one stays part of a text.
  const std::string bom = "\xEF\xBB\xBF";
  // Only \n and \t become control characters. A backslash before a quote or a backslash gives that
  // character, and before any other letter it just disappears. So single-backslash paths lose
  // their backslashes while doubled ones survive. One slash is ordinary text, but two or more
  // start a comment that runs to the end of the line.
  const Case cases[] = {
      {"a leading mark is not part of the first key", bom + "\"AppState\" { \"appid\" \"730\" }",
       "AppState{appid=730;};"},
      {"a mark before a bare key", bom + "libraryfolders { 0 { path /mnt/games } }",
       "libraryfolders{0{path=/mnt/games;};};"},
      {"two marks", bom + bom + "a b", "a=b;"},
      {"a file that is only a mark is empty", bom, ""},
      {"a mark and white space", bom + "\r\n", ""},
      {"a mark later in the file is text", "a " + bom, "a=" + bom + ";"},
      {"\\n", R"("k" "1\n2")", "k=1\n2;"},
      {"\\t", R"("k" "1\t2")", "k=1\t2;"},
      {"\\r stands for r", R"("k" "1\r2")", "k=1r2;"},
      {"\\v stands for v", R"("k" "1\v2")", "k=1v2;"},
      {"\\b stands for b", R"("k" "1\b2")", "k=1b2;"},
      {"\\f stands for f", R"("k" "1\f2")", "k=1f2;"},
      {"\\a stands for a", R"("k" "1\a2")", "k=1a2;"},
      {"a path with such letters", R"("path" "D:\\a\\b\\r\\vf\\fb")", "path=D:\\a\\b\\r\\vf\\fb;"},
      {"single backslashes before them", R"("path" "D:\a\b\r\vf\fb")", "path=D:abrvffb;"},
      {"\\\\", R"("k" "1\\2")", "k=1\\2;"},
      {"\\\"", R"("k" "1\"2")", "k=1\"2;"},
      {"other letters stand for themselves", R"("k" "\x\q\N\R\ä")", "k=xqNRä;"},
      {"a single slash starts an absolute path", "\"1\" /mnt/games", "1=/mnt/games;"},
      {"a single slash as a key", "/k v", "/k=v;"},
      {"a lone slash is a text", "a / b c", "a=/;b=c;"},
      {"a slash at the end of the input", "a /", "a=/;"},
      {"a slash before a brace", "k /{ x y }", "k=/;"},
      {"two slashes start a comment", "a b //c d\ne f", "a=b;e=f;"},
      {"three slashes too", "a b ///c d\ne f", "a=b;e=f;"},
      {"a comment after a slash path", "a /x //c\nb d", "a=/x;b=d;"},
  };
  for (const Case& c : cases) EXPECT_EQ(render(parse_vdf(c.input)), c.tree) << c.name;
}

TEST(VdfTest, LookupIsAsciiCaseInsensitiveAndFirstWins) {
  // Both name entries are kept. Lookup compares ASCII letters without case and all other bytes
  // exactly, and returns the first match.
  VdfNode root = parse_vdf(R"("AppState" { "name" "first" "NAME" "second" } "Ärger" "x")");
  for (const char* key : {"AppState", "appstate", "APPSTATE"}) ASSERT_NE(vdf_find_key(root, key), nullptr) << key;
  const VdfNode* state = vdf_find_key(root, "appstate");
  EXPECT_EQ(*vdf_find_text(*state, "Name"), "first");
  EXPECT_EQ(state->entries().size(), 2u);  // walking shows both
  EXPECT_NE(vdf_find_key(root, "Ärger"), nullptr);
  EXPECT_EQ(vdf_find_key(root, "äRGER"), nullptr);                          // non-ASCII letters must match exactly
  // Looking up a key inside a text value gives nullptr rather than failing.
  EXPECT_EQ(vdf_find_key(*vdf_find_key(*state, "name"), "name"), nullptr);  // text node
}

TEST(VdfTest, NestingDeeperThanTheLimitIsSkippedWithoutRecursion) {
  // Within the limit the whole chain is kept.
  std::string ok;
  // Builds exactly kVdfMaxDepth nested k blocks and leaves them open, so the end of input closes
  // them all. Following k that many times from the root must reach the leaf.
  for (size_t i = 0; i < kVdfMaxDepth; ++i) ok += "\"k\" { ";
  ok += "\"leaf\" \"1\"";
  VdfNode tree = parse_vdf(ok);
  const VdfNode* n = &tree;
  for (size_t i = 0; i < kVdfMaxDepth; ++i) n = vdf_find_key(*n, "k");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(*vdf_find_text(*n, "leaf"), "1");

  // A hostile file 200,000 levels deep: the deep block is dropped, the entries after it stay.
  std::string deep = "\"a\" \"1\" \"d\" ";
  // Each of the 200,000 opening braces is preceded by a bare k, and the same number of closing
  // braces follows. The whole block under d has to be skipped by matching braces, so that b after
  // it is still read at the top level.
  for (int i = 0; i < 200'000; ++i) deep += "{ k ";
  for (int i = 0; i < 200'000; ++i) deep += "} ";
  deep += "\"b\" \"2\"";
  VdfNode hostile = parse_vdf(deep);
  EXPECT_EQ(*vdf_find_text(hostile, "a"), "1");
  EXPECT_EQ(*vdf_find_text(hostile, "b"), "2");
}

TEST(VdfTest, CutAtEveryByteNeverCrashes) {
  const std::string file = R"("libraryfolders"
{
  "0" { "path" "/home/u/.local/share/Steam" "apps" { "730" "123" } }  // main
  "1" { "path" "/mnt/games\\lib" }
})";
  // Parses every prefix from empty to the whole text, cutting inside quotes, escapes, the comment
  // and nested blocks. The results are discarded; the test passes if no prefix crashes.
  for (size_t n = 0; n <= file.size(); ++n) (void)parse_vdf(std::string_view(file).substr(0, n));
}

TEST(TextUtilTest, DecimalsAndTrim) {
  EXPECT_EQ(parse_decimal_u32("730"), 730u);
  EXPECT_EQ(parse_decimal_u32("+4"), 4u);
  EXPECT_EQ(parse_decimal_u32("4294967295"), 4294967295u);
  // Only digits with at most one leading plus are accepted. Spaces, a minus, a second sign,
  // trailing letters and values above 4294967295 are all refused.
  for (const char* bad : {"", "+", "-5", " 1", "1 ", "4294967296", "++1", "1a"})
    EXPECT_FALSE(parse_decimal_u32(bad).has_value()) << bad;
  EXPECT_EQ(parse_decimal_u64("18446744073709551615"), UINT64_MAX);
  EXPECT_FALSE(parse_decimal_u64("18446744073709551616").has_value());
  // White space, ASCII or not, is removed from both ends; a string made only of white space
  // becomes empty.
  EXPECT_EQ(trim_unicode_space("\xE3\x80\x80 \t abc\xC2\xA0\n"), "abc");
  EXPECT_EQ(trim_unicode_space(" \xC2\xA0 "), "");
  EXPECT_EQ(utf8_lower("ÅLPHA Beta"), "ålpha beta");
  // An invalid byte is replaced by the fixed three-byte sequence shown, not dropped or kept as it
  // was.
  EXPECT_EQ(utf8_lower("a\xFF"), "a\xEF\xBF\xBD");
  // Unicode's context rules: a word-final capital sigma becomes the final form, a lone one not;
  // the dotted capital I keeps its dot as a combining mark.
  EXPECT_EQ(utf8_lower("ΟΔΟΣ Σ"), "οδος σ");
  EXPECT_EQ(utf8_lower("İ"), "i\xCC\x87");
  // The explicit length of 4 keeps the embedded zero byte. Lowercasing must carry it through and
  // go on past it.
  EXPECT_EQ(utf8_lower(std::string_view("\xC3\x84\0B", 4)), std::string_view("\xC3\xA4\0b", 4));
}

}  // namespace
