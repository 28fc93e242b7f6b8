/*
 * Provides the desktop services on GIO and GTK. It opens web addresses and files in their default
 * handlers, shows a file in the file manager over the session bus, moves files to the trash, and
 * runs native file choosers. Failures come back as AppResult errors carrying GError's message
 * through take_error. The pickers block a worker thread: run_chooser queues the dialog to the UI
 * thread and waits on a future. The dialog's response handler fulfils that future through an
 * OwedAnswer, or the owed fallback does when no response comes.
 */
#include "host/gtk/gio_desktop.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <future>
#include <memory>

#include "base/log.h"
#include "base/owed_answer.h"
#include "host/ui_thread.h"

namespace {

// Takes ownership of the GError: it copies the message and frees the error. A null error gives a
// fixed fallback text, so callers can pass whatever a failed GIO call left.
std::string take_error(GError* error) {
  std::string text = error ? error->message : "unbekannter Fehler";
  if (error) g_error_free(error);
  return text;
}

// Hands the URI to the handler the desktop registers for its scheme or type. A failed launch
// becomes an io_error with GIO's message.
AppResult<void> launch_uri(const char* uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) return io_error(take_error(error));
  return {};
}

AppResult<std::string> file_uri(const std::filesystem::path& path) {
  GError* error = nullptr;
  char* uri = g_filename_to_uri(std::filesystem::absolute(path).c_str(), nullptr, &error);
  if (!uri) return invalid_error(take_error(error));
  std::string out = uri;
  g_free(uri);
  return out;
}

using PickResult = AppResult<std::optional<std::filesystem::path>>;

// The worker waits for it; whatever path the dialog takes, it answers (owed_answer.h).
using PickAnswer = OwedAnswer<PickResult>;

// The fallback every picker answer starts with. run_chooser relies on it reaching the waiting
// worker when every copy of the answer is gone unanswered.
PickAnswer owed_pick() { return PickAnswer(io_error("Der Dialog hat keine Antwort gegeben.")); }

// The chooser owns its copy of the answer: freed with the chooser, so a chooser that goes without
// a response still answers.
void free_pick_answer(gpointer data, GClosure*) { delete static_cast<PickAnswer*>(data); }

// Runs once when the native dialog closes in any way. Cancel or closing gives an empty optional,
// not an error. Exceptions while building the result are logged and answered as io_error, so none
// unwinds into GTK. The unref at the end drops the reference taken at creation; when the chooser
// is finalised, free_pick_answer deletes this handler's answer copy.
void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  const PickAnswer* answer = static_cast<PickAnswer*>(data);
  try {
    if (response != GTK_RESPONSE_ACCEPT) {
      answer->answer(std::nullopt);
    } else if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      // g_free releases the string GTK allocated, also when constructing the path throws.
      const std::unique_ptr<char, decltype(&g_free)> owned(name, g_free);
      answer->answer(std::optional(std::filesystem::path(name)));
    } else {
      // A location without a local path (a network place the portal offers).
      answer->answer(invalid_error("Der gewählte Ort ist kein Pfad im Dateisystem."));
    }
  } catch (const std::exception& e) {
    log_error(std::string("Dialog: ") + e.what());
    answer->answer(io_error(std::string("Dialog: ") + e.what()));
  }
  g_object_unref(dialog);
}

void show_chooser(GtkFileChooserAction action, const std::string& title, const std::string& suggested_name,
                  const std::vector<FileFilter>& filters, const std::filesystem::path& folder,
                  const PickAnswer& answer) {
  // The chooser has no parent window. The accept label depends on the action: save dialogs get a
  // save label, folder dialogs a select label.
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      title.c_str(), nullptr, action, action == GTK_FILE_CHOOSER_ACTION_SAVE ? "Speichern" : "Auswählen", "Abbrechen");
  GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
  // The folder first: the name typed into a save dialog belongs to the folder it is shown in.
  if (!folder.empty()) gtk_file_chooser_set_current_folder(fc, folder.c_str());
  if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
    // Save dialogs ask before replacing an existing file, so a returned path may name a file the
    // user agreed to overwrite.
    gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
    if (!suggested_name.empty()) gtk_file_chooser_set_current_name(fc, suggested_name.c_str());
  }
  // Each FileFilter becomes one GtkFileFilter with its name and all its glob patterns. The chooser
  // takes over the new filter.
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& p : f.patterns) gtk_file_filter_add_pattern(filter, p.c_str());
    gtk_file_chooser_add_filter(fc, filter);
  }
  // The heap copy of the answer belongs to the signal connection. free_pick_answer deletes it when
  // the connection goes, not the handler itself.
  g_signal_connect_data(chooser, "response", G_CALLBACK(on_chooser_response), new PickAnswer(answer), free_pick_answer,
                        GConnectFlags(0));
  // Showing returns at once; the choice arrives later in on_chooser_response.
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// An empty folder leaves the starting folder to GTK. Folder pickers pass no suggested name and no
// filters.
PickResult run_chooser(GtkFileChooserAction action, const std::string& title, const std::string& suggested_name,
                       const std::vector<FileFilter>& filters, const std::filesystem::path& folder = {}) {
  // The call blocks until the UI thread has handled the dialog, so calling it from the UI thread
  // itself returns an error instead.
  if (on_ui_thread()) return invalid_error("Dialog nicht vom UI-Thread aufrufbar");
  // Only the job and the dialog hold the answer: a job dropped unrun or a path that throws
  // leaves it to the fallback instead of a wait without end.
  std::future<PickResult> result;
  {
    const PickAnswer answer = owed_pick();
    result = answer.future();
    // The queued job holds its own copy of the answer. If setting up the dialog throws, the
    // waiting worker gets an io_error with the reason.
    run_on_ui([=] {
      try {
        show_chooser(action, title, suggested_name, filters, folder, answer);
      } catch (const std::exception& e) {
        answer.answer(io_error(std::string("Dialog nicht geöffnet: ") + e.what()));
      }
    });
  }
  // Returns the user's choice, an error from the dialog, or the owed fallback.
  return result.get();
}

}  // namespace

AppResult<void> GioDesktop::open_url(const std::string& url) {
  if (!url.starts_with("https://") && !url.starts_with("http://"))
    return invalid_error("Nur Web-Adressen können geöffnet werden: " + url);
  return launch_uri(url.c_str());
}

AppResult<void> GioDesktop::open_path(const std::filesystem::path& path) {
  // A failed URI conversion is passed on unchanged. Otherwise the file or folder opens in its
  // default application.
  auto uri = file_uri(path);
  if (!uri) return std::unexpected(uri.error());
  return launch_uri(uri->c_str());
}

// Asks the file manager on the session bus to show the item selected through ShowItems. It passes
// the file URI and an empty startup id, and waits up to 5000 ms. If the bus or the call fails, the
// parent folder is opened instead; for example, /data/a.mkv opens /data.
AppResult<void> GioDesktop::reveal_file(const std::filesystem::path& path) {
  auto uri = file_uri(path);
  if (!uri) return std::unexpected(uri.error());
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus) {
    const char* uris[] = {uri->c_str(), nullptr};
    // g_variant_new returns a floating reference that the call consumes, so only the reply needs
    // unreffing.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    g_object_unref(bus);
    if (reply) {
      g_variant_unref(reply);
      return {};
    }
  }
  // Frees whichever error the bus lookup or the call left; an empty error is fine here.
  g_clear_error(&error);
  // No file manager that can select: open the folder instead.
  return open_path(path.parent_path());
}

// Moves the file to the desktop trash rather than deleting it. A file system without trash fails
// with GIO's message as io_error. The GFile is released before the result is built.
AppResult<void> GioDesktop::trash_file(const std::filesystem::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  gboolean ok = g_file_trash(file, nullptr, &error);
  g_object_unref(file);
  if (!ok) return io_error(take_error(error));
  return {};
}

PickResult GioDesktop::pick_save_file(const std::string& title, const std::string& suggested_name,
                                      const std::vector<FileFilter>& filters) {
  // Save dialog in GTK's default folder. An empty suggested_name leaves the name field blank.
  return run_chooser(GTK_FILE_CHOOSER_ACTION_SAVE, title, suggested_name, filters);
}

PickResult GioDesktop::pick_folder(const std::string& title) {
  // Folder dialog without name or filters; cancelling yields an empty optional.
  return run_chooser(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, title, "", {});
}

PickResult GioDesktop::pick_save_file_in(const std::filesystem::path& folder, const std::string& title,
                                         const std::string& suggested_name, const std::vector<FileFilter>& filters) {
  // Like pick_save_file, but the chooser opens in `folder`, which is set before the name.
  return run_chooser(GTK_FILE_CHOOSER_ACTION_SAVE, title, suggested_name, filters, folder);
}

PickResult GioDesktop::pick_folder_in(const std::filesystem::path& folder, const std::string& title) {
  // Folder dialog opening in `folder`; an empty path behaves like pick_folder.
  return run_chooser(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, title, "", {}, folder);
}
