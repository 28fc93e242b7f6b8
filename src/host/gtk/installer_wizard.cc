/*
 * Runs the installer's GTK wizard: one window with a stack of four pages (welcome, progress, done,
 * error) and one Wizard struct that every handler gets as its data. Pressing install reads the
 * folder and the desktop choice, shows the progress page and runs the install on a worker thread.
 * That thread reaches GTK only through g_idle_add, handing over heap StageText and Finished
 * records that the idle callbacks take and free. on_finished joins the worker and switches to the
 * done or the error page, from which retry starts over. run_installer_wizard blocks in gtk_main
 * until the window is destroyed and returns the last install code, or nullopt when GTK cannot
 * start.
 */
#include "host/gtk/installer_wizard.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "app/app_info.h"
#include "host/gtk/window_icon.h"
#include "installer/installer_args.h"

namespace {

// Lives on run_installer_wizard's stack for the whole main loop; the handlers and the worker hold
// its address.
struct Wizard {
  std::function<InstallOutcome(const InstallPlan&, InstallEnv&)> install;
  GtkWidget* window = nullptr;
  GtkWidget* stack = nullptr;
  GtkWidget* dir = nullptr;
  GtkWidget* desktop = nullptr;
  GtkWidget* stage = nullptr;
  GtkWidget* error = nullptr;
  GtkWidget* launch = nullptr;
  GtkWidget* finish = nullptr;
  std::thread worker;
  // True from the install click until on_finished runs. It blocks a second start and stops the
  // window from closing.
  bool busy = false;
  // Stays kInstallCancelled when the window is closed without a finished install.
  int code = kInstallCancelled;
  std::string installed_dir;
};

// Queued from the worker to the UI thread; on_stage takes ownership of it and frees it.
struct StageText {
  Wizard* wizard;
  std::string text;
};

struct Finished {
  Wizard* wizard;
  InstallOutcome outcome;
  std::string dir;
};

GtkWidget* heading(const char* text) {
  GtkWidget* label = gtk_label_new(nullptr);
  gchar* markup = g_markup_printf_escaped("<span size='x-large' weight='bold'>%s</span>", text);
  gtk_label_set_markup(GTK_LABEL(label), markup);
  g_free(markup);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  return label;
}

GtkWidget* text_label(const char* text) {
  GtkWidget* label = gtk_label_new(text);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  return label;
}

GtkWidget* page(GtkWidget* stack, const char* name) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_container_set_border_width(GTK_CONTAINER(box), 24);
  gtk_stack_add_named(GTK_STACK(stack), box, name);
  return box;
}

GtkWidget* button_row(GtkWidget* box) {
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_set_halign(row, GTK_ALIGN_END);
  gtk_widget_set_valign(row, GTK_ALIGN_END);
  gtk_widget_set_vexpand(row, TRUE);
  gtk_box_pack_end(GTK_BOX(box), row, TRUE, TRUE, 0);
  return row;
}

// Runs on the UI thread. The unique_ptr frees the record that the worker allocated.
gboolean on_stage(gpointer data) {
  std::unique_ptr<StageText> s(static_cast<StageText*>(data));
  gtk_label_set_text(GTK_LABEL(s->wizard->stage), s->text.c_str());
  // G_SOURCE_REMOVE makes each queued text run only once.
  return G_SOURCE_REMOVE;
}

gboolean on_finished(gpointer data) {
  std::unique_ptr<Finished> f(static_cast<Finished*>(data));
  Wizard* w = f->wizard;
  // Finished is the worker's last step, so the join waits only for the thread to return. It is
  // needed because start_install assigns w->worker again, and a std::thread that is still joinable
  // cannot be assigned.
  if (w->worker.joinable()) w->worker.join();
  w->busy = false;
  w->code = f->outcome.code;
  // Code 0 means success. Any other code shows outcome.message on the error page, where retry can
  // start again.
  if (f->outcome.code == 0) {
    w->installed_dir = f->dir;
    gtk_stack_set_visible_child_name(GTK_STACK(w->stack), "done");
    gtk_widget_grab_focus(w->finish);
  } else {
    gtk_label_set_text(GTK_LABEL(w->error), f->outcome.message.c_str());
    gtk_stack_set_visible_child_name(GTK_STACK(w->stack), "error");
  }
  return G_SOURCE_REMOVE;
}

void start_install(GtkButton*, gpointer data) {
  auto* w = static_cast<Wizard*>(data);
  if (w->busy) return;
  w->busy = true;
  InstallPlan plan;
  // The folder is taken from the entry exactly as typed. The Quellarc suffix is added only to
  // folders picked in the chooser.
  plan.dir = gtk_entry_get_text(GTK_ENTRY(w->dir));
  plan.desktop_entry = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w->desktop));
  gtk_label_set_text(GTK_LABEL(w->stage), "Dateien werden entpackt");
  gtk_stack_set_visible_child_name(GTK_STACK(w->stack), "progress");
  // plan is copied into the thread. w stays valid because run_installer_wizard joins the worker
  // before it returns.
  w->worker = std::thread([w, plan] {
    InstallOutcome outcome;
    // An exception would end the wizard with the window still open; the install says itself
    // whether its files landed, this catches what happens around it.
    try {
      InstallEnv env = InstallEnv::from_environment(std::string(kAppVersion));
      // Each stage text is copied into a heap StageText and handed to the UI thread.
      env.stage = [w](const std::string& text) { g_idle_add(on_stage, new StageText{w, text}); };
      outcome = w->install(plan, env);
    } catch (const std::exception& e) {
      // A thrown std::exception becomes kInstallNotWritable with its message, so the error page
      // can show it.
      outcome = {kInstallNotWritable, std::string("Die Installation ist fehlgeschlagen: ") + e.what(), {}};
    }
    // Queued both after the install returns and after a caught exception, so the wizard leaves the
    // progress page in either case.
    g_idle_add(on_finished, new Finished{w, std::move(outcome), plan.dir});
  });
}

void choose_folder(GtkButton*, gpointer data) {
  auto* w = static_cast<Wizard*>(data);
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new("Installationsordner wählen", GTK_WINDOW(w->window),
                                  GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "Auswählen", "Abbrechen");
  // Runs the native dialog modally; only an accepted choice changes the entry.
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      std::string folder = chosen;
      g_free(chosen);
      // The program gets a folder of its own.
      if (g_ascii_strcasecmp(std::filesystem::path(folder).filename().c_str(), "Quellarc") != 0)
        folder = (std::filesystem::path(folder) / "Quellarc").string();
      gtk_entry_set_text(GTK_ENTRY(w->dir), folder.c_str());
    }
  }
  // The native dialog is not a widget, so it is released with g_object_unref.
  g_object_unref(dialog);
}

void finish(GtkButton*, gpointer data) {
  auto* w = static_cast<Wizard*>(data);
  // Starting the installed program is best effort; its result is discarded.
  if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w->launch))) {
    (void)start_installed_program(w->installed_dir, {});
  }
  // Destroying the window fires destroy, which quits gtk_main.
  gtk_widget_destroy(w->window);
}

void close_window(GtkButton*, gpointer data) { gtk_widget_destroy(static_cast<Wizard*>(data)->window); }

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  return static_cast<Wizard*>(data)->busy;  // no closing while files are written
}

}  // namespace

std::optional<int> run_installer_wizard(int& argc, char**& argv, const std::string& default_dir,
                                        std::function<InstallOutcome(const InstallPlan&, InstallEnv&)> install) {
  // Returns nullopt when GTK cannot initialise, for example without a display.
  if (!gtk_init_check(&argc, &argv)) return std::nullopt;
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  Wizard w;
  w.install = std::move(install);
  w.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(w.window), "Quellarc Setup");
  set_product_icon(GTK_WINDOW(w.window));
  gtk_window_set_default_size(GTK_WINDOW(w.window), 520, 320);
  gtk_window_set_resizable(GTK_WINDOW(w.window), FALSE);
  gtk_window_set_position(GTK_WINDOW(w.window), GTK_WIN_POS_CENTER);
  g_signal_connect(w.window, "delete-event", G_CALLBACK(on_delete), &w);
  // gtk_main_quit on destroy is the way out of the gtk_main call below.
  g_signal_connect(w.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  w.stack = gtk_stack_new();
  gtk_container_add(GTK_CONTAINER(w.window), w.stack);

  GtkWidget* welcome = page(w.stack, "welcome");
  gtk_box_pack_start(GTK_BOX(welcome), heading("Quellarc installieren"), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(welcome), text_label("Installationsordner"), FALSE, FALSE, 0);
  GtkWidget* folder_row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  w.dir = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(w.dir), default_dir.c_str());
  gtk_widget_set_hexpand(w.dir, TRUE);
  GtkWidget* change = gtk_button_new_with_label("Ändern");
  g_signal_connect(change, "clicked", G_CALLBACK(choose_folder), &w);
  gtk_box_pack_start(GTK_BOX(folder_row), w.dir, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(folder_row), change, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(welcome), folder_row, FALSE, FALSE, 0);
  w.desktop = gtk_check_button_new_with_label("Verknüpfung auf dem Desktop");
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w.desktop), TRUE);
  gtk_box_pack_start(GTK_BOX(welcome), w.desktop, FALSE, FALSE, 0);
  GtkWidget* row = button_row(welcome);
  GtkWidget* cancel = gtk_button_new_with_label("Abbrechen");
  g_signal_connect(cancel, "clicked", G_CALLBACK(close_window), &w);
  GtkWidget* go = gtk_button_new_with_label("Installieren");
  gtk_style_context_add_class(gtk_widget_get_style_context(go), "suggested-action");
  // Enter in the folder field installs.
  gtk_widget_set_can_default(go, TRUE);
  gtk_entry_set_activates_default(GTK_ENTRY(w.dir), TRUE);
  g_signal_connect(go, "clicked", G_CALLBACK(start_install), &w);
  gtk_box_pack_start(GTK_BOX(row), cancel, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), go, FALSE, FALSE, 0);

  GtkWidget* progress = page(w.stack, "progress");
  gtk_box_pack_start(GTK_BOX(progress), heading("Wird installiert …"), FALSE, FALSE, 0);
  GtkWidget* spinner = gtk_spinner_new();
  gtk_spinner_start(GTK_SPINNER(spinner));
  gtk_box_pack_start(GTK_BOX(progress), spinner, FALSE, FALSE, 0);
  w.stage = text_label("");
  gtk_box_pack_start(GTK_BOX(progress), w.stage, FALSE, FALSE, 0);

  GtkWidget* done = page(w.stack, "done");
  gtk_box_pack_start(GTK_BOX(done), heading("Quellarc ist bereit"), FALSE, FALSE, 0);
  gtk_box_pack_start(
      GTK_BOX(done),
      text_label("Ab jetzt wird deine Spielzeit automatisch erfasst. Du findest Quellarc im Anwendungsmenü."), FALSE,
      FALSE, 0);
  w.launch = gtk_check_button_new_with_label("Quellarc jetzt starten");
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w.launch), TRUE);
  gtk_box_pack_start(GTK_BOX(done), w.launch, FALSE, FALSE, 0);
  GtkWidget* finish_row = button_row(done);
  w.finish = gtk_button_new_with_label("Fertig");
  g_signal_connect(w.finish, "clicked", G_CALLBACK(finish), &w);
  gtk_box_pack_start(GTK_BOX(finish_row), w.finish, FALSE, FALSE, 0);

  GtkWidget* error = page(w.stack, "error");
  gtk_box_pack_start(GTK_BOX(error), heading("Installation fehlgeschlagen"), FALSE, FALSE, 0);
  w.error = text_label("");
  gtk_box_pack_start(GTK_BOX(error), w.error, FALSE, FALSE, 0);
  GtkWidget* error_row = button_row(error);
  GtkWidget* close = gtk_button_new_with_label("Schließen");
  g_signal_connect(close, "clicked", G_CALLBACK(close_window), &w);
  GtkWidget* retry = gtk_button_new_with_label("Erneut versuchen");
  g_signal_connect(retry, "clicked", G_CALLBACK(start_install), &w);
  gtk_box_pack_start(GTK_BOX(error_row), close, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(error_row), retry, FALSE, FALSE, 0);

  gtk_widget_show_all(w.window);
  gtk_widget_grab_default(go);
  gtk_widget_grab_focus(w.dir);
  gtk_main();
  // Joins a worker that is still joinable before w goes out of scope.
  if (w.worker.joinable()) w.worker.join();
  // The code of the last finished install, or kInstallCancelled if none finished.
  return w.code;
}
