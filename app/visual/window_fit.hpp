#pragma once
// The size a window gives the content laid in it.

#include <QSize>

class QWidget;

namespace WindowFit {

// `window`'s hint's width and, where its height follows its width (wrapped
// notes), the height it takes at that width, not at the narrower width the
// hint reads them at.
QSize fitted(const QWidget* window);

}  // namespace WindowFit
