// The yardstick of the start-up benchmark: an undecorated WebKitGTK window
// that loads an empty page from a custom scheme, and nothing else.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static void serve_empty_page(WebKitURISchemeRequest *request, gpointer user_data) {
  (void)user_data;
  static const char page[] = "<!DOCTYPE html><html><head><meta charset=\"UTF-8\"></head><body></body></html>";
  GInputStream *stream = g_memory_input_stream_new_from_data(page, sizeof page - 1, NULL);
  webkit_uri_scheme_request_finish(request, stream, sizeof page - 1, "text/html");
  g_object_unref(stream);
}

int main(int argc, char **argv) {
  if (!gtk_init_check(&argc, &argv)) {
    g_printerr("bare-webview: no display\n");
    return 1;
  }
  WebKitWebContext *context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "bare", serve_empty_page, NULL, NULL);

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  GtkWidget *view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
