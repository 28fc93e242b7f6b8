/*
 * Turns card images handed in as text into PNG files. decode_png_data_url strips a data-URL
 * prefix, decodes strict Base64 through libsodium and checks the PNG signature and the decoded
 * size. sanitize_export_file_name builds a usable file name, and prepare_export_images applies
 * both to the list in order. save_wrapped_images validates every image first, then asks for a
 * target and writes through the export_file helpers.
 */
#include "export/image_export.h"

#include <sodium.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "base/text_util.h"
#include "export/export_file.h"
#include "export/save_target.h"
#include "platform/desktop.h"

namespace {

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1A\n";

AppError message(std::string text) { return AppError::message(std::move(text)); }

constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Standard alphabet with the padding it requires (RFC 4648, section 4); the error says what is wrong.
AppResult<std::string> decode_base64(std::string_view in) {
  // Sizes the buffer at three bytes per four characters plus slack: 8 characters give a 9-byte
  // buffer for at most 6 decoded bytes. The resize below trims it to the real length.
  std::string out(in.size() / 4 * 3 + 3, '\0');
  size_t length = 0;
  const char* end = nullptr;
  // Success needs both a zero return and end at the input's end. Decoding stops at the first
  // character it cannot use, such as a blank, so a decode that stopped early counts as a failure
  // too.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), in.data(), in.size(), nullptr,
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) == 0 &&
      end == in.data() + in.size()) {
    out.resize(length);
    return out;
  }
  // Why, in the order a reader finds it: a stray character before the padding, the length, then
  // bits of the last character that the padding leaves over (the text would have no canonical
  // meaning).
  size_t padding = 0;
  while (padding < 2 && padding < in.size() && in[in.size() - 1 - padding] == '=') ++padding;
  const std::string_view body = in.substr(0, in.size() - padding);
  // The body is a prefix of the input, so the reported position counts from the start of the
  // input.
  if (const size_t at = body.find_first_not_of(kBase64Alphabet); at != std::string_view::npos)
    return corrupt_error("Ungültiges Zeichen " + std::to_string(static_cast<unsigned char>(in[at])) + " an Stelle " +
                         std::to_string(at) + ".");
  if (in.size() % 4 != 0) return corrupt_error("Ungültige Länge der Base64-Daten.");
  // Reached when the alphabet and the length are fine. For example, with "QR==" the padding is 2
  // and the body is "QR", so the last character at position 1 is named.
  return corrupt_error("Ungültiges letztes Zeichen an Stelle " + std::to_string(body.size() - 1) + ".");
}

bool keeps_char(UChar32 c) {
  // U8_NEXT yields a negative value for an ill-formed sequence, which therefore becomes one "-".
  if (c < 0) return false;
  if (c == ' ' || c == '-' || c == '_') return true;
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const int8_t type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace

AppResult<std::string> decode_png_data_url(std::string_view text) {
  // Everything up to and including the first "base64," is dropped (7 is its length); without that
  // marker the whole text is taken as bare Base64.
  if (const size_t at = text.find("base64,"); at != std::string_view::npos) text.remove_prefix(at + 7);
  auto bytes = decode_base64(trim_unicode_space(text));
  if (!bytes) return std::unexpected(message("Bilddaten ungültig: " + bytes.error().text));
  if (bytes->size() < kPngSignature.size() || !bytes->starts_with(kPngSignature))
    return std::unexpected(message("Export ist kein gültiges PNG."));
  if (bytes->size() > kMaxExportImageBytes) return std::unexpected(message("Export ist zu groß."));
  return std::move(*bytes);
}

std::string sanitize_export_file_name(std::string_view text) {
  while (text.ends_with(".png")) text.remove_suffix(4);
  std::string mapped;
  for (int32_t i = 0; i < static_cast<int32_t>(text.size());) {
    const int32_t begin = i;
    UChar32 c;
    U8_NEXT(text.data(), i, static_cast<int32_t>(text.size()), c);
    if (keeps_char(c))
      mapped.append(text.substr(static_cast<size_t>(begin), static_cast<size_t>(i - begin)));
    else
      mapped += '-';
  }
  // Trimming happens after the mapping, so only real blanks are removed at the ends, not dashes;
  // the length cap applies to the trimmed text.
  std::string name(utf8_prefix(trim_unicode_space(mapped), 80));
  if (name.empty()) name = "orrelin-wrapped";
  return name + ".png";
}

AppResult<std::vector<PreparedImage>> prepare_export_images(const std::vector<ExportImage>& images) {
  std::vector<PreparedImage> out;
  out.reserve(images.size());
  for (const auto& image : images) {
    auto bytes = decode_png_data_url(image.data);
    if (!bytes) return std::unexpected(bytes.error());
    out.push_back(PreparedImage{sanitize_export_file_name(image.file_name), std::move(*bytes)});
  }
  return out;
}

AppResult<std::optional<std::string>> save_wrapped_images(const std::vector<ExportImage>& images, Desktop* desktop) {
  if (images.empty()) return std::unexpected(message("Keine Grafiken zum Exportieren."));
  // Every image is checked before a dialog opens.
  auto prepared = prepare_export_images(images);
  if (!prepared) return std::unexpected(prepared.error());
  if (!desktop) return std::unexpected(message("Kein Dialog verfügbar."));

  if (prepared->size() == 1) {
    const PreparedImage& image = prepared->front();
    SaveQuestion question{
        .title = "Wrapped Grafik speichern",
        .suggested_name = image.file_name,
        .filters = {{"PNG-Bild", {"*.png", "*.PNG"}}},
        .folder = pictures_folder(),
        .keeps = [](const std::string& ext) { return same_extension(ext, "png"); },
        .fallback = "png",
    };
    auto target = ask_save_path(*desktop, question);
    if (!target) return std::unexpected(target.error());
    // A cancelled dialog is a success with no path.
    if (!*target) return std::optional<std::string>();
    if (auto written = write_export_file(**target, image.bytes); !written) return std::unexpected(written.error());
    return std::optional<std::string>((*target)->string());
  }

  auto folder = ask_folder(*desktop, "Ordner für den Export von Wrapped wählen", pictures_folder());
  if (!folder) return std::unexpected(folder.error());
  if (!*folder) return std::optional<std::string>();
  // Nothing in the folder is replaced, and two cards of one name both stay: a taken name gets a
  // number ("… (2).png").
  for (const auto& image : *prepared) {
    // A failure stops the loop; files already written stay in the folder.
    if (auto written = write_new_export_file(**folder, image.file_name, image.bytes); !written)
      return std::unexpected(written.error());
  }
  return std::optional<std::string>((*folder)->string());
}
