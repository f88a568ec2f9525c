/*
 * Makes the window key before showing it.
 */
#include "KxMarketing/UI/KxUIWindow.h"

void KxUIWindow::makeKeyAndVisible() {
    makeKeyWindow();
    setHidden(false);
}
