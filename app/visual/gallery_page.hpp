#pragma once
// One page of the gallery: one picture of a component. The gallery program
// renders every page once per colour scheme to <out>/<name>-light.png and
// <out>/<name>-dark.png on the offscreen platform, so anyone can look at the
// kit without running the app. A folder hands its pages over through one
// function that appends to a list:
//   void registerConfigGallery(std::vector<GalleryPage>& pages);
// and the gallery program, above every folder, calls it.

#include "visual/theme.hpp"

#include <QPainter>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

struct GalleryPage {
  // File stem; letters, digits and '-' only.
  QString name;
  // Logical size of the picture. Empty for a widget page drawn at the size
  // the app gives the widget: a window's fitted size, a menu's own.
  QSize size;
  // Either paints the picture directly (the painter starts cleared to
  // transparent, at logical scale, over `size`)...
  std::function<void(QPainter&, ColorScheme)> paint;
  // ...or builds a widget for the scheme, which the gallery resizes to
  // `size`, shows offscreen and renders. Set exactly one of the two.
  std::function<std::unique_ptr<QWidget>(ColorScheme)> widget;
  // Fill the picture with the window ground of the scheme before drawing,
  // so translucent components show as they would in a window.
  bool onGround = true;
};
