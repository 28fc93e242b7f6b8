// A bare GTK window with one WebKit view on a blank page, for comparing the program's memory with
// what the toolkit and the web engine cost on their own. With a number of seconds as argument the
// window hides after that long and its web process is ended two seconds later, as the program
// does with a window left in the tray.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>

namespace {

gboolean hide_window(gpointer window) {
  gtk_widget_hide(GTK_WIDGET(window));
  return G_SOURCE_REMOVE;
}

gboolean end_web_process(gpointer view) {
  webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(view));
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "about:blank");
  gtk_widget_show_all(window);
  if (argc > 1) {
    const unsigned seconds = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10));
    g_timeout_add_seconds(seconds, hide_window, window);
    g_timeout_add_seconds(seconds + 2, end_web_process, view);
  }
  gtk_main();
}
