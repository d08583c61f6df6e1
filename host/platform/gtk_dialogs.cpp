/*
 * Shows GTK file choosers and message boxes on the loop thread for callers waiting on other
 * threads. Each dialog goes through onLoop, which posts it with runOnLoop and answers a cancel
 * value when the loop has ended, dropped the task or cancelAll has run. While its nested run
 * blocks, each dialog is kept in messages_ or choosers_ so cancelAll can end it.
 */
#include "platform/gtk_dialogs.h"

#include <set>

namespace tavrin {

namespace {

class GtkDialogs final : public GtkDialogBackend {
 public:
  GtkDialogs(EventLoop& loop, std::function<GtkWindow*(const std::string&)> parentOf)
      : loop_(loop), parentOf_(std::move(parentOf)) {}

  std::optional<std::vector<std::string>> chooseFiles(const FileDialogRequest& r) override {
    // An empty optional is the cancelled answer: no dialog shown, no paths.
    return onLoop(std::optional<std::vector<std::string>>(), [&]() -> std::optional<std::vector<std::string>> {
      const bool save = r.kind == FileDialogRequest::Kind::Save;
      // Save wins over the directory flag; a save request never selects folders.
      GtkFileChooserAction action = save         ? GTK_FILE_CHOOSER_ACTION_SAVE
                                    : r.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                  : GTK_FILE_CHOOSER_ACTION_OPEN;
      GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
          r.title.empty() ? nullptr : r.title.c_str(), parentOf_(r.parentLabel), action, nullptr, nullptr);
      GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
      gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
      if (!save) gtk_file_chooser_set_select_multiple(chooser, r.multiple);
      gtk_file_chooser_set_create_folders(chooser, r.canCreateDirectories);
      if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      if (!r.startFolder.empty()) gtk_file_chooser_set_current_folder(chooser, r.startFolder.c_str());
      if (save && !r.fileName.empty()) gtk_file_chooser_set_current_name(chooser, r.fileName.c_str());
      for (const auto& f : r.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const auto& p : f.patterns) gtk_file_filter_add_pattern(filter, p.c_str());
        gtk_file_chooser_add_filter(chooser, filter);
      }
      // Registered only for the length of the blocking run, which is when cancelAll can hide it.
      choosers_.insert(dialog);
      const gint answer = gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog));
      choosers_.erase(dialog);
      std::optional<std::vector<std::string>> chosen;
      // Any answer but ACCEPT, including a chooser hidden by cancelAll, yields the empty optional.
      // Each path string and then the list are freed after being copied.
      if (answer == GTK_RESPONSE_ACCEPT) {
        chosen.emplace();
        GSList* files = gtk_file_chooser_get_filenames(chooser);
        for (GSList* it = files; it; it = it->next) {
          chosen->emplace_back(static_cast<char*>(it->data));
          g_free(it->data);
        }
        g_slist_free(files);
      }
      g_object_unref(dialog);
      return chosen;
    });
  }

  void message(const std::string& parentLabel, const std::string& title, const std::string& text) override {
    ask(parentLabel, title, text, GTK_MESSAGE_INFO, GTK_BUTTONS_OK);
  }

  bool confirm(const std::string& parentLabel, const std::string& title, const std::string& text) override {
    return ask(parentLabel, title, text, GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL) == GTK_RESPONSE_OK;
  }

  void cancelAll() override {
    // Set first, so dialogs still queued answer cancelled when their task runs instead of opening.
    cancelled_ = true;
    // Iterates copies, since each dialog erases itself from its set once its run returns.
    for (GtkDialog* d : std::set<GtkDialog*>(messages_)) gtk_dialog_response(d, GTK_RESPONSE_CANCEL);
    for (GtkFileChooserNative* c : std::set<GtkFileChooserNative*>(choosers_)) gtk_native_dialog_hide(GTK_NATIVE_DIALOG(c));
  }

 private:
  // `fn` on the loop thread; `cancelled` when the loop has ended or is ending.
  template <class R, class Fn>
  R onLoop(R cancelled, Fn&& fn) {
    try {
      return runOnLoop(loop_, [&]() -> R {
        // Checked on the loop thread when the task runs, not when it was posted.
        if (cancelled_) return cancelled;
        return fn();
      });
    } catch (const LoopEnded&) {
      // Only LoopEnded becomes the cancel value; other exceptions from fn propagate to the caller.
      return cancelled;
    }
  }

  gint ask(const std::string& parentLabel, const std::string& title, const std::string& text, GtkMessageType type,
           GtkButtonsType buttons) {
    // GTK_RESPONSE_CANCEL as the cancel value makes confirm answer false when nothing was shown.
    return onLoop(static_cast<gint>(GTK_RESPONSE_CANCEL), [&] {
      GtkWidget* d = gtk_message_dialog_new(parentOf_(parentLabel), GTK_DIALOG_MODAL, type, buttons, "%s", text.c_str());
      if (!title.empty()) gtk_window_set_title(GTK_WINDOW(d), title.c_str());
      messages_.insert(GTK_DIALOG(d));
      const gint answer = gtk_dialog_run(GTK_DIALOG(d));
      messages_.erase(GTK_DIALOG(d));
      gtk_widget_destroy(d);
      return answer;
    });
  }

  EventLoop& loop_;
  std::function<GtkWindow*(const std::string&)> parentOf_;
  // Loop thread only.
  bool cancelled_ = false;
  std::set<GtkDialog*> messages_;
  std::set<GtkFileChooserNative*> choosers_;
};

}  // namespace

std::unique_ptr<GtkDialogBackend> makeGtkDialogs(EventLoop& loop,
                                                 std::function<GtkWindow*(const std::string&)> parentOf) {
  return std::make_unique<GtkDialogs>(loop, std::move(parentOf));
}

}  // namespace tavrin
