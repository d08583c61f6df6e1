// The yardstick of the start-up and latency benchmarks: an undecorated WebKitGTK
// window that loads one page from a custom scheme, and nothing else.
//   bare-webview [--page FILE] [--size WIDTHxHEIGHT]
// Without --page the page is empty; the default size is 1280x720.
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char empty_page[] = "<!DOCTYPE html><html><head><meta charset=\"UTF-8\"></head><body></body></html>";
static gchar *page_text;
static gsize page_length;

static void serve_page(WebKitURISchemeRequest *request, gpointer user_data) {
  (void)user_data;
  GInputStream *stream = g_memory_input_stream_new_from_data(page_text, (gssize)page_length, NULL);
  webkit_uri_scheme_request_finish(request, stream, (gint64)page_length, "text/html");
  g_object_unref(stream);
}

int main(int argc, char **argv) {
  if (!gtk_init_check(&argc, &argv)) {
    g_printerr("bare-webview: no display\n");
    return 1;
  }
  int width = 1280, height = 720;
  page_text = g_strdup(empty_page);
  page_length = sizeof empty_page - 1;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--page") == 0 && i + 1 < argc) {
      GError *error = NULL;
      g_free(page_text);
      if (!g_file_get_contents(argv[++i], &page_text, &page_length, &error)) {
        g_printerr("bare-webview: cannot read %s: %s\n", argv[i], error->message);
        return 1;
      }
    } else if (strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
      if (sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) {
        g_printerr("bare-webview: --size wants WIDTHxHEIGHT, not %s\n", argv[i]);
        return 1;
      }
    } else {
      g_printerr("bare-webview: unknown argument %s\n", argv[i]);
      return 1;
    }
  }
  WebKitWebContext *context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "bare", serve_page, NULL, NULL);

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  GtkWidget *view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
