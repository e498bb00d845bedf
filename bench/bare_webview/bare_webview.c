/*
 * A bare GTK 3 + WebKitGTK 4.1 window: the baseline the shell is measured against and the target the GUI test
 * driver checks itself with.
 *
 *   bare_webview URL [FOLDER]
 *
 * Loads URL in a web view. With FOLDER, the scheme "bare" serves the files of FOLDER (bare://localhost/index.html),
 * so a benchmark can load the same page files as the shell. A script-message handler "echo" sends every message
 * straight back by calling window.__echoReply(message) in the page: the smallest possible round trip.
 */
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char *served_folder = NULL;

static const char *mime_type_of(const char *path) {
  static const struct {
    const char *suffix;
    const char *type;
  } types[] = {
      {".html", "text/html"}, {".js", "text/javascript"}, {".mjs", "text/javascript"}, {".css", "text/css"},
      {".json", "application/json"}, {".svg", "image/svg+xml"}, {".png", "image/png"}, {".wasm", "application/wasm"},
      {".woff2", "font/woff2"},
  };
  for (size_t i = 0; i < G_N_ELEMENTS(types); ++i) {
    if (g_str_has_suffix(path, types[i].suffix)) return types[i].type;
  }
  return "application/octet-stream";
}

/* Serves FOLDER/<path>; a path that would leave the folder is refused. */
static void serve_scheme_request(WebKitURISchemeRequest *request, gpointer user_data) {
  (void)user_data;
  const char *path = webkit_uri_scheme_request_get_path(request);
  if (path == NULL || *path == '\0' || strcmp(path, "/") == 0) path = "/index.html";
  if (strstr(path, "..") != NULL) {
    GError *error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "path leaves the served folder");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  char *file = g_build_filename(served_folder, path, NULL);
  char *contents = NULL;
  gsize length = 0;
  GError *error = NULL;
  if (!g_file_get_contents(file, &contents, &length, &error)) {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    g_free(file);
    return;
  }
  GInputStream *stream = g_memory_input_stream_new_from_data(contents, (gssize)length, g_free);
  webkit_uri_scheme_request_finish(request, stream, (gint64)length, mime_type_of(file));
  g_object_unref(stream);
  g_free(file);
}

/* Hands the message back to the page unchanged, as a JSON value. */
static void echo_message(WebKitUserContentManager *manager, WebKitJavascriptResult *message, gpointer user_data) {
  (void)manager;
  WebKitWebView *view = WEBKIT_WEB_VIEW(user_data);
  JSCValue *value = webkit_javascript_result_get_js_value(message);
  char *json = jsc_value_to_json(value, 0);
  char *script = g_strdup_printf("window.__echoReply(%s)", json != NULL ? json : "null");
  webkit_web_view_evaluate_javascript(view, script, -1, NULL, NULL, NULL, NULL, NULL);
  g_free(script);
  g_free(json);
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) {
    g_printerr("usage: %s URL [FOLDER]\n", argv[0]);
    return 2;
  }
  if (argc >= 3) {
    served_folder = argv[2];
    webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), "bare", serve_scheme_request, NULL,
                                           NULL);
  }

  WebKitUserContentManager *content = webkit_user_content_manager_new();
  WebKitWebView *view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
  g_signal_connect(content, "script-message-received::echo", G_CALLBACK(echo_message), view);
  webkit_user_content_manager_register_script_message_handler(content, "echo");

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare_webview");
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  webkit_web_view_load_uri(view, argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
