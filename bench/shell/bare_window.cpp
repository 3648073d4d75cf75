// The floor for a cold start: a bare GTK window with a WebKit view loading an
// empty page whose first script signals back, which creates the directory
// given as the first argument (the same signal the cold-start bench watches
// for in the real program).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <sys/stat.h>

int main(int argc, char** argv) {
  if (argc < 2 || !gtk_init_check(nullptr, nullptr)) return 1;
  static const char* marker = argv[1];
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::ready",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) { mkdir(marker, 0700); }), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "ready");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1024, 800);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                            "<!doctype html><script>webkit.messageHandlers.ready.postMessage(1)</script>",
                            "http://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
