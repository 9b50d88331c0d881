#pragma once
// The Settings window: made once by the delegate and kept, closable, neither
// resizable by the user nor miniaturisable. Its content calls `resized` when
// its size changes, and the window follows with its top edge kept.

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

  // Fits the window to its content's size, keeping the top edge.
  void resized();

 protected:
  // Content that changed while the window was closed (accounts kept or
  // forgotten) is fitted again as it opens.
  void showEvent(QShowEvent* event) override;

 private:
  // The size that holds the content at the window's width.
  QSize fitted() const;
  QWidget* content_ = nullptr;
};
