#include "library/vdf.h"

#include <variant>

#include "base/text_util.h"

VdfNode::VdfNode() = default;
VdfNode::~VdfNode() = default;
VdfNode::VdfNode(const VdfNode&) = default;
VdfNode::VdfNode(VdfNode&&) noexcept = default;
VdfNode& VdfNode::operator=(const VdfNode&) = default;
VdfNode& VdfNode::operator=(VdfNode&&) noexcept = default;

VdfNode VdfNode::make_text(std::string text) {
  VdfNode n;
  n.is_block_ = false;
  n.text_ = std::move(text);
  return n;
}

VdfNode VdfNode::make_block(std::vector<VdfEntry> entries) {
  VdfNode n;
  n.entries_ = std::move(entries);
  return n;
}

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A backslash before "n" or "t" gives a line feed or a tab; before any other character that
// character itself, so "\\" and "\"" stay usable in paths and names. 0 for the latter.
char escaped_control(char c) {
  if (c == 'n') return '\n';
  if (c == 't') return '\t';
  return 0;
}

enum class Tok { Text, Open, Close };
struct Token {
  Tok kind;
  std::string text;
};

std::vector<Token> tokenize(std::string_view s) {
  std::vector<Token> out;
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    if (size_t ws = unicode_space_len(s, i)) {
      i += ws;
      continue;
    }
    char c = s[i];
    if (c == '"') {
      std::string text;
      ++i;
      while (i < n && s[i] != '"') {
        if (s[i] == '\\') {
          ++i;
          if (i >= n) break;  // a trailing backslash is dropped
          if (char control = escaped_control(s[i])) {
            text += control;
            ++i;
          } else {
            size_t len = utf8_char_len(s, i);
            text.append(s.substr(i, len));
            i += len;
          }
        } else {
          text += s[i++];
        }
      }
      if (i < n) ++i;  // closing quote
      out.push_back({Tok::Text, std::move(text)});
    } else if (c == '{') {
      out.push_back({Tok::Open, {}});
      ++i;
    } else if (c == '}') {
      out.push_back({Tok::Close, {}});
      ++i;
    } else if (c == '/' && i + 1 < n && s[i + 1] == '/') {
      size_t nl = s.find('\n', i + 2);
      i = nl == std::string_view::npos ? n : nl + 1;
    } else {
      // A single slash starts a bare text like any other character: "/mnt/games" is a path.
      size_t start = i;
      while (i < n && s[i] != '"' && s[i] != '{' && s[i] != '}' && unicode_space_len(s, i) == 0) ++i;
      out.push_back({Tok::Text, std::string(s.substr(start, i - start))});
    }
  }
  return out;
}

class TreeBuilder {
 public:
  explicit TreeBuilder(std::vector<Token>& tokens) : t_(tokens) {}

  // Reads entries until a closing brace (consumed) or the end of the tokens.
  std::vector<VdfEntry> read_block(size_t depth) {
    std::vector<VdfEntry> entries;
    while (pos_ < t_.size()) {
      Token& tok = t_[pos_++];
      if (tok.kind == Tok::Close) return entries;
      if (tok.kind == Tok::Open) {
        skip_block();  // a block without a key is read and thrown away
        continue;
      }
      if (pos_ >= t_.size()) return entries;  // key without value
      Token& next = t_[pos_++];
      if (next.kind == Tok::Text) {
        entries.push_back({std::move(tok.text), VdfNode::make_text(std::move(next.text))});
      } else if (next.kind == Tok::Open) {
        if (depth + 1 > kVdfMaxDepth) {
          skip_block();
        } else {
          std::string key = std::move(tok.text);
          entries.push_back({std::move(key), VdfNode::make_block(read_block(depth + 1))});
        }
      } else {
        return entries;  // key followed by "}": dropped, the block ends
      }
    }
    return entries;
  }

 private:
  // Skips to the brace that closes a block whose "{" was just consumed, without recursion.
  void skip_block() {
    size_t open = 1;
    while (pos_ < t_.size() && open > 0) {
      Tok k = t_[pos_++].kind;
      if (k == Tok::Open)
        ++open;
      else if (k == Tok::Close)
        --open;
    }
  }

  std::vector<Token>& t_;
  size_t pos_ = 0;
};

}  // namespace

VdfNode parse_vdf(std::string_view text) {
  // Editors and tools sometimes leave a byte-order mark; it is not part of the first key.
  while (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  std::vector<Token> tokens = tokenize(text);
  TreeBuilder builder(tokens);
  // At the top level a closing brace ends the whole parse.
  return VdfNode::make_block(builder.read_block(0));
}

const VdfNode* vdf_find_key(const VdfNode& node, std::string_view key) {
  for (const VdfEntry& e : node.entries())
    if (ascii_iequals(e.key, key)) return &e.value;
  return nullptr;
}

const VdfNode* vdf_find_path(const VdfNode& node, std::initializer_list<std::string_view> keys) {
  const VdfNode* cur = &node;
  for (std::string_view k : keys) {
    cur = vdf_find_key(*cur, k);
    if (!cur) return nullptr;
  }
  return cur;
}

const std::string* vdf_find_text(const VdfNode& node, std::string_view key) {
  const VdfNode* v = vdf_find_key(node, key);
  return v ? v->text() : nullptr;
}
