#pragma once
// Reader of Steam's text key-value files (libraryfolders.vdf, appmanifest_*.acf, loginusers.vdf,
// registry.vdf). Lenient: parsing never fails, malformed input keeps the complete entries.
// A leading byte-order mark is skipped; quoted texts decode \n and \t, any other escaped
// character stands for itself; "//" starts a comment, a single "/" is text.
// Blocks nested deeper than kVdfMaxDepth are skipped whole, so hostile files cannot exhaust the
// stack. No <expected> here (built by the fuzz target too); file reading is in text_file.h.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t kVdfMaxDepth = 64;

struct VdfEntry;

class VdfNode {
 public:
  // Special members live in vdf.cc, where VdfEntry is complete.
  VdfNode();
  ~VdfNode();
  VdfNode(const VdfNode&);
  VdfNode(VdfNode&&) noexcept;
  VdfNode& operator=(const VdfNode&);
  VdfNode& operator=(VdfNode&&) noexcept;
  static VdfNode make_text(std::string text);
  static VdfNode make_block(std::vector<VdfEntry> entries);

  bool is_text() const { return !is_block_; }
  bool is_block() const { return is_block_; }
  // nullptr for a block.
  const std::string* text() const { return is_block_ ? nullptr : &text_; }
  // Empty for a text.
  const std::vector<VdfEntry>& entries() const { return entries_; }

 private:
  bool is_block_ = true;
  std::string text_;
  std::vector<VdfEntry> entries_;
};

struct VdfEntry {
  std::string key;
  VdfNode value;
};

// The top-level block of the text.
VdfNode parse_vdf(std::string_view text);
// First entry whose key equals `key` with ASCII letters compared case-insensitively; nullptr
// when none or when `node` is a text.
const VdfNode* vdf_find_key(const VdfNode& node, std::string_view key);
// Follows a path of keys (each looked up as vdf_find_key does).
const VdfNode* vdf_find_path(const VdfNode& node, std::initializer_list<std::string_view> keys);
// The text of the entry, or nullptr when missing or a block.
const std::string* vdf_find_text(const VdfNode& node, std::string_view key);
