#include "platform/gtk/message_box.h"

#include <gtk/gtk.h>

namespace korvane::gtk {
namespace {

constexpr char kTitle[] = "Korvane";

// The prompts break their lines with CR LF; a label wants line feeds.
std::string WithLineFeeds(const std::string& prompt) {
  std::string text;
  text.reserve(prompt.size());
  for (std::size_t i = 0; i < prompt.size(); ++i) {
    if (prompt[i] == '\r') {
      if (i + 1 < prompt.size() && prompt[i + 1] == '\n') ++i;
      text += '\n';
    } else {
      text += prompt[i];
    }
  }
  return text;
}

// A message dialog of GTK 3 no longer shows the icon of its kind by itself;
// it goes in front of the text, where the dialog keeps room for it.
void AddIcon(GtkWidget* dialog, bool warning) {
  GtkWidget* textArea = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  GtkWidget* row = gtk_widget_get_parent(textArea);
  if (!GTK_IS_BOX(row)) return;
  GtkWidget* icon = gtk_image_new_from_icon_name(warning ? "dialog-warning" : "dialog-information",
                                                 GTK_ICON_SIZE_DIALOG);
  gtk_widget_set_valign(icon, GTK_ALIGN_START);
  gtk_box_pack_start(GTK_BOX(row), icon, FALSE, FALSE, 0);
  gtk_box_reorder_child(GTK_BOX(row), icon, 0);
  gtk_widget_show(icon);
}

// The user may copy the text: the symbols a warning names, for instance.
void MakeTextSelectable(GtkWidget* dialog) {
  GtkWidget* textArea = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  GList* labels = gtk_container_get_children(GTK_CONTAINER(textArea));
  for (GList* item = labels; item != nullptr; item = item->next) {
    if (GTK_IS_LABEL(item->data)) gtk_label_set_selectable(GTK_LABEL(item->data), TRUE);
  }
  g_list_free(labels);
}

}  // namespace

void RunMessageBox(const std::string& prompt, bool warning) {
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL,
                                             warning ? GTK_MESSAGE_WARNING : GTK_MESSAGE_INFO,
                                             GTK_BUTTONS_OK, "%s", WithLineFeeds(prompt).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), kTitle);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  AddIcon(dialog, warning);
  MakeTextSelectable(dialog);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace korvane::gtk
