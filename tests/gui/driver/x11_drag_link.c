/*
 * x11_drag_link ADDRESS X Y
 *
 * A small window at X,Y (titled "drag source") that offers ADDRESS for dragging the way a browser offers a link: as
 * text/uri-list, _NETSCAPE_URL and text/plain. A GUI test presses the pointer on it and moves it, through XTest, onto
 * the program's window to drop the link there. Prints "ready" once the window is on the screen.
 */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char *address;

static void on_drag_data_get(GtkWidget *widget, GdkDragContext *context, GtkSelectionData *data, guint info,
                             guint time, gpointer unused) {
  (void)widget, (void)context, (void)time, (void)unused;
  if (info == 0) {
    const char *uris[] = {address, NULL};
    gtk_selection_data_set_uris(data, (gchar **)uris);
  } else {
    gtk_selection_data_set_text(data, address, -1);
  }
}

static gboolean on_mapped(GtkWidget *widget, GdkEvent *event, gpointer unused) {
  (void)widget, (void)event, (void)unused;
  printf("ready\n");
  fflush(stdout);
  return FALSE;
}

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s ADDRESS X Y\n", argv[0]);
    return 2;
  }
  address = argv[1];
  gtk_init(&argc, &argv);
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 160, 80);
  gtk_window_move(GTK_WINDOW(window), atoi(argv[2]), atoi(argv[3]));
  GtkWidget *box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new("link"));
  gtk_container_add(GTK_CONTAINER(window), box);
  GtkTargetEntry targets[] = {
      {"text/uri-list", 0, 0},
      {"_NETSCAPE_URL", 0, 1},
      {"text/plain", 0, 2},
  };
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, targets, 3, GDK_ACTION_COPY | GDK_ACTION_LINK);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(on_drag_data_get), NULL);
  g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
