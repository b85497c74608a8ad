#pragma once

#include <QList>

// The width arithmetic of the robot tab paging. A run of k tabs needs the sum
// of their widths plus k - 1 spacings; it fits when its need is at most the
// room (a need equal to the room fits).
namespace tab_paging {

// Whether every tab fits in room.
bool all_fit(const QList<int>& widths, int room, int spacing);
// The end (one past the last tab) of the run that begins at start. The tab
// at start is always taken, even when it alone is wider than room.
int fit_from(int start, const QList<int>& widths, int room, int spacing);
// The start of the run whose last tab is last, which is always taken.
int fit_until(int last, const QList<int>& widths, int room, int spacing);

}  // namespace tab_paging
