/*
 * Tests how exported images, given as PNG data URLs or bare base64, become files. It covers strict
 * decoding with its German error texts, a size limit on the decoded bytes, file-name sanitising,
 * and the export_images command run against a scripted desktop. The command tests queue dialog
 * answers on ScriptedDesktop, dispatch on FakeApp, wait for the command to finish, and read back
 * its single reply and the files in a temporary folder. Refusals are checked to come before any
 * dialog is shown.
 */
#include "export/image_export.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include "commands/dispatcher.h"
#include "export/save_target.h"
#include "support/fake_app.h"
#include "support/scripted_desktop.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

// The eight-byte PNG signature: decoded bytes must start with it, and a text shorter than it is
// refused.
const std::string kSignature = "\x89PNG\r\n\x1A\n";

// Encodes with the standard alphabet and padding, which is the form the decoder under test
// accepts.
std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

std::string data_url(const std::string& bytes) { return "data:image/png;base64," + base64(bytes); }

TEST(ImageExport, DecodesDataUrlsAndBareBase64) {
  const std::string png = kSignature + "IHDR-and-more";
  struct Case {
    std::string input;
    std::string result;  // bytes, or the error text
    bool ok;
  };
  // Positions in errors are zero-based, counted from after any data: prefix, and the bad character
  // is given by its code. In data:image/png;base64,iVBO*w0K the star is at position 4; in not
  // base64! the space is at 3. Texts of 11 or 13 characters fail on length, and a padding sign
  // inside the data or followed by more text is reported where it stands.
  const Case cases[] = {
      {data_url(png), png, true},
      {base64(png), png, true},
      {"  \n" + data_url(png) + "\u3000\t", png, true},  // white space of any script at both ends
      {"data:image/png;base64," + base64(kSignature), kSignature, true},
      {"data:image/png;base64," + base64("GIF89a-not-png"), "Export ist kein gültiges PNG.", false},
      {base64("\x89PNG"), "Export ist kein gültiges PNG.", false},  // shorter than the signature
      {"", "Export ist kein gültiges PNG.", false},
      {"data:image/png;base64,iVBO*w0K", "Bilddaten ungültig: Ungültiges Zeichen 42 an Stelle 4.", false},
      {"iVBORw0KGgo", "Bilddaten ungültig: Ungültige Länge der Base64-Daten.", false},  // padding missing
      {"iVBORw0KGgp=", "Bilddaten ungültig: Ungültiges letztes Zeichen an Stelle 10.", false},
      {"iVBO Rw0KGgo=", "Bilddaten ungültig: Ungültiges Zeichen 32 an Stelle 4.", false},
      {"data:image/png;base64,iVBORw0K\nGgo=", "Bilddaten ungültig: Ungültiges Zeichen 10 an Stelle 8.", false},
      {base64(kSignature + "ab"), kSignature + "ab", true},                                 // two padding characters
      {"iVBORw0KGgo=x", "Bilddaten ungültig: Ungültiges Zeichen 61 an Stelle 11.", false},  // text after the padding
      {"iVBO=w0K", "Bilddaten ungültig: Ungültiges Zeichen 61 an Stelle 4.", false},        // padding inside
      {"====", "Bilddaten ungültig: Ungültiges Zeichen 61 an Stelle 0.", false},
      {"iVBORw0KGgo==", "Bilddaten ungültig: Ungültige Länge der Base64-Daten.", false},  // padding too long
  };
  for (const auto& c : cases) {
    auto r = decode_png_data_url(c.input);
    if (c.ok) {
      ASSERT_TRUE(r) << c.input << ": " << r.error().text;
      EXPECT_EQ(*r, c.result);
    } else {
      ASSERT_FALSE(r) << c.input;
      EXPECT_EQ(r.error().text, c.result) << c.input;
    }
  }
}

// The limit applies to the decoded bytes, not to the longer base64 text: exactly
// kMaxExportImageBytes decodes, and one byte more is refused.
TEST(ImageExport, SizeLimitOnTheDecodedBytes) {
  std::string at_limit = kSignature;
  at_limit.resize(kMaxExportImageBytes, 'x');
  EXPECT_TRUE(decode_png_data_url(base64(at_limit)));
  auto over = decode_png_data_url(base64(at_limit + "x"));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().text, "Export ist zu groß.");
}

// Each dot, slash, tab and byte of invalid UTF-8 becomes a dash, so ../../ gives six dashes. One
// trailing lower-case .png is dropped before .png is added, while .PNG is not recognised and its
// dot becomes a dash. Outer spaces are trimmed, and a name left empty becomes the default.
TEST(ImageExport, SanitisedNames) {
  const std::pair<std::string, std::string> cases[] = {
      {"quellarc-wrapped-Dezember-2025-03-topGame-story", "quellarc-wrapped-Dezember-2025-03-topGame-story.png"},
      {"a.png.png", "a.png"},
      {"a.PNG", "a-PNG.png"},
      {"../../etc/passwd", "------etc-passwd.png"},
      {"März_Übersicht 日本 ١٢", "März_Übersicht 日本 ١٢.png"},
      {"  spaced  ", "spaced.png"},
      {"tab\there", "tab-here.png"},
      {"", "orrelin-wrapped.png"},
      {".png", "orrelin-wrapped.png"},
      {"   .png", "orrelin-wrapped.png"},
      {std::string(100, 'a'), std::string(80, 'a') + ".png"},
      {std::string(100, 'a') + ".png", std::string(80, 'a') + ".png"},
      {"\xff\xfe bad", "-- bad.png"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(sanitize_export_file_name(in), out) << in;
  // Eighty characters, not bytes.
  std::string umlauts;
  // Each ä is two bytes in UTF-8, so eighty characters are the first 160 bytes.
  for (int i = 0; i < 90; ++i) umlauts += "ä";
  EXPECT_EQ(sanitize_export_file_name(umlauts), umlauts.substr(0, 160) + ".png");
}

// Registers the scripted desktop as the app's Desktop state, so every dialog the command opens
// takes its answer from desktop_ in the order queued.
class ImageExportCommand : public ::testing::Test {
 protected:
  ImageExportCommand() { app_.states().manage<Desktop>(desktop_); }

  // Dispatches export_images for window main and waits in join_blocking until the command has run,
  // so its reply and files exist on return. Exactly one answer is expected per run. Returns the
  // reply value or the error text.
  std::pair<std::optional<nlohmann::ordered_json>, std::optional<std::string>> run(const json& args) {
    auto out = std::make_shared<CapturedReply>();
    CommandRequest req;
    req.name = "export_images";
    req.payload = args;
    req.app = &app_;
    req.window = "main";
    req.reply = std::make_unique<CapturingReply>(out);
    EXPECT_TRUE(dispatch_command(req));
    app_.join_blocking();
    EXPECT_EQ(out->answers, 1);
    return {out->value, out->error};
  }
  static json image(const std::string& name, const std::string& bytes) {
    return {{"fileName", name}, {"data", data_url(bytes)}};
  }

  FakeApp app_;
  std::shared_ptr<ScriptedDesktop> desktop_ = std::make_shared<ScriptedDesktop>();
  TempDir dir_;
  const std::string png_a_ = kSignature + "A";
  const std::string png_b_ = kSignature + "B";
};

TEST_F(ImageExportCommand, OneImageThroughTheSaveDialog) {
  // The chosen .jpg is replaced by .png, as the written path karte.png shows.
  desktop_->answer(dir_ / "karte.jpg");
  auto [value, error] = run({{"images", {image("quellarc-wrapped-2024-01-intro-story", png_a_)}}});
  ASSERT_FALSE(error) << *error;
  EXPECT_EQ(*value, (dir_ / "karte.png").string());
  EXPECT_EQ(read_file(dir_ / "karte.png"), png_a_);
  const auto q = desktop_->questions().at(0);
  EXPECT_EQ(q.kind, "save");
  EXPECT_EQ(q.title, "Wrapped Grafik speichern");
  EXPECT_EQ(q.suggested_name, "quellarc-wrapped-2024-01-intro-story.png");
  ASSERT_EQ(q.filters.size(), 1u);
  EXPECT_EQ(q.filters[0].name, "PNG-Bild");
  EXPECT_EQ(q.folder, pictures_folder());
  // Never the process's working folder: without a Pictures folder the dialog opens at home.
  ASSERT_TRUE(q.folder.has_value());

  // An upper-case extension stays; cancelling answers null and writes nothing.
  desktop_->answer(dir_ / "GROSS.PNG");
  std::tie(value, error) = run({{"images", {image("x", png_b_)}}});
  EXPECT_EQ(read_file(dir_ / "GROSS.PNG"), png_b_);
  // No answer is queued for this run, and the scripted dialog takes that as cancelled; afterwards
  // only karte.png and GROSS.PNG are in the folder.
  std::tie(value, error) = run({{"images", {image("x", png_b_)}}});
  EXPECT_TRUE(value->is_null());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 2);
}

TEST_F(ImageExportCommand, SeveralImagesIntoOneFolder) {
  write_file(dir_ / "same.png", "old");
  desktop_->answer(dir_.path());
  // same and same.png both sanitise to same.png, which already exists. Numbering starts at (2) and
  // the second card takes (3), so nothing is written over.
  auto [value, error] = run({{"images", {image("one", png_a_), image("same", png_a_), image("same.png", png_b_)}}});
  ASSERT_FALSE(error) << *error;
  EXPECT_EQ(*value, dir_.path().string());
  EXPECT_EQ(read_file(dir_ / "one.png"), png_a_);
  // The file that was there stays, and both cards of one name are kept under free names.
  EXPECT_EQ(read_file(dir_ / "same.png"), "old");
  EXPECT_EQ(read_file(dir_ / "same (2).png"), png_a_);
  EXPECT_EQ(read_file(dir_ / "same (3).png"), png_b_);
  const auto questions = desktop_->questions();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].kind, "folder");
  EXPECT_EQ(questions[0].title, "Ordner für den Export von Wrapped wählen");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 4);
}

TEST_F(ImageExportCommand, RefusalsComeBeforeAnyDialog) {
  // The second case refuses the whole batch although its first image is valid, so no file is
  // written for any of the images.
  const std::pair<json, std::string> cases[] = {
      {{{"images", json::array()}}, "Keine Grafiken zum Exportieren."},
      {{{"images", {image("a", png_a_), {{"fileName", "b"}, {"data", "R0lGODlh"}}}}}, "Export ist kein gültiges PNG."},
      {{{"images", {{{"fileName", "b"}, {"data", "not base64!"}}}}},
       "Bilddaten ungültig: Ungültiges Zeichen 32 an Stelle 3."},
      {json::object(),
       "invalid args `images` for command `export_images`: command export_images missing required key images"},
      {{{"images", "x"}},
       "invalid args `images` for command `export_images`: invalid type: string \"x\", expected a sequence"},
      {{{"images", {{{"fileName", "b"}}}}}, "invalid args `images` for command `export_images`: missing field `data`"},
      {{{"images", {{{"fileName", 3}, {"data", ""}}}}},
       "invalid args `images` for command `export_images`: invalid type: integer `3`, expected a string"},
  };
  for (const auto& [args, text] : cases) {
    auto [value, error] = run(args);
    EXPECT_EQ(error, text) << args.dump();
  }
  EXPECT_TRUE(desktop_->questions().empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));

  // A write that fails names the file; the files before it stay.
  desktop_->answer(dir_ / "missing");
  // The chosen folder does not exist, so the first write fails, and its full path appears in the
  // error.
  auto [value, error] = run({{"images", {image("a", png_a_), image("b", png_b_)}}});
  EXPECT_EQ(error,
            (dir_ / "missing" / "a.png").string() + " konnte nicht gespeichert werden: No such file or directory");
}

}  // namespace
