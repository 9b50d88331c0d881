#pragma once
// A clipboard in memory, for tests and the gallery: it counts its changes
// and remembers whether its text was written concealed.

#include "visual/platform.hpp"

#include <optional>

namespace PlatformPasteboard {

class MemoryBoard final : public Board {
 public:
  std::optional<QString> text() const override { return content; }
  void write(const QString& text, bool concealed) override {
    content = text;
    hidden = concealed;
    ++changes;
  }
  void clear() override {
    content.reset();
    hidden = false;
    ++changes;
  }
  unsigned long changeCount() const override { return changes; }
  bool holdsConcealed(const QString& text) const override { return hidden && content == text; }

  std::optional<QString> content;
  bool hidden = false;
  unsigned long changes = 0;
};

}  // namespace PlatformPasteboard
