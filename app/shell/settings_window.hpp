#pragma once
// The Settings window: made once by the delegate and kept, closable, neither
// resizable by the user nor miniaturisable. It follows its content's size
// with its top edge kept, whenever the content's layouts settle, within the
// room its screen leaves it (where the content scrolls for the rest).

#include <QList>
#include <QWidget>

class QAction;

class SettingsWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* title = "Bramblecot Settings";
  static constexpr const char* id = "settings";

  // Hosts `content` (owned from here on), sized to its fitting size.
  SettingsWindow(QWidget* content, const QList<QAction*>& commands, QWidget* parent = nullptr);

  // Fits the window to its content's size, keeping the top edge, and to
  // the screen's room.
  void resized();

 protected:
  // Content that changed while the window was closed (accounts kept or
  // forgotten) is fitted again as it opens.
  void showEvent(QShowEvent* event) override;
  // A change deep in the content reaches the window's own layout a few
  // turns of the loop after the content says so; fitting when that layout
  // settles reads the sizes after the change, not before it.
  bool event(QEvent* event) override;

 private:
  // The size that holds all of the content at the window's width.
  QSize fitted() const;
  QWidget* content_ = nullptr;
};
