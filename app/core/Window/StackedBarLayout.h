#pragma once

namespace pf {
class SplitView;
}

// Lays out a stacked split view as bars of one height over a content pane that takes the
// rest: every pane is as wide as the split view; each pane but the last is `barHeight` high
// (less when the split view ends first) and the next starts after it and a divider, at a
// whole-number position; the last pane gets what is left, never less than zero.
void layOutStackedBars(pf::SplitView& split, double barHeight);
