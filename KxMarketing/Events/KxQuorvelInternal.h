#pragma once

// The library's internal side of its facade: the reports it raises for the
// app. Class operations only; main thread.
class KxQuorvelInternal {
public:
    // The news-funnel report "grid_click" with {"promo_type": "grid"} and no
    // news item, sent at once; raised on every press of the grid button.
    static void reportGridClickEvent();
};
