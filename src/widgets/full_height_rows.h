// Rows as tall as the view's icons from the first paint on, whether or not
// the row's own icon could be loaded when the view measured it. Views with
// uniform row heights measure their first row only; a first row without a
// picture would otherwise make every row as low as its text and cut the
// icons of the others.
#pragma once

class QAbstractItemView;

namespace tallyscope::ui {

// Gives the view a delegate that measures every row at least the view's
// icon height plus a pixel above and below.
void KeepRowsFullHeight(QAbstractItemView& view);

}  // namespace tallyscope::ui
