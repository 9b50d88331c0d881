#pragma once
// One drag of a row in the "Edit tunnels" panel: which row is held, how far
// it has moved, every row's resting frame, and what follows from them
// (where the held row would land, how far the others step aside, the order
// once it is dropped). A plain value; nothing is stored or sent until the
// panel settles the drag.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QRectF>

struct Reorder {
  double spacing = 14;  // the gap between rows
  std::optional<std::string> held;
  double translation = 0;  // positive is down
  std::map<std::string, QRectF> frames;

  // The slot among the other rows where the held row would land; nothing
  // while nothing is held or its frame is not known. A row without a frame
  // is never counted, so it counts as lying below.
  std::optional<std::size_t> landing(const std::vector<std::string>& ids) const;
  // How far a row that is not held steps aside: one place (the held row's
  // height plus the spacing) for the rows between where the held row
  // started and where it would land, else 0.
  double shift(const std::string& id, const std::vector<std::string>& ids) const;
  bool shifted(const std::string& id, const std::vector<std::string>& ids) const { return shift(id, ids) != 0; }
  // shift() of every row, the landing worked out once for them all: a drag
  // over a long list asks it of each row built at every move of the
  // pointer. Read by a row's index in `ids`, which holds each id once.
  struct Shifts {
    std::optional<std::size_t> from;  // the held row's index
    std::optional<std::size_t> slot;  // landing()
    double step = 0;                  // one place
    double at(std::size_t index) const;
  };
  Shifts shifts(const std::vector<std::string>& ids) const;
  // The order once the held row is dropped where it would land.
  std::vector<std::string> settled(const std::vector<std::string>& ids) const;
  // The first change of a drag by the grip of `id`: that row becomes the
  // held one, from a translation of 0, even when another was held.
  void drag(const std::string& id, double translation);
};
