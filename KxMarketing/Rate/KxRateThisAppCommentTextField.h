#pragma once

// The rate dialog's comment field: a plain multi-line text view.

#include "platform/ui/TextView.h"

class KxRateThisAppCommentTextField : public ui::TextView {
public:
    using ui::TextView::TextView;
};
