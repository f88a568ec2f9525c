#pragma once

// A top-level GTK window that is never put on the screen: GTK draws it into
// an off-screen surface, which the page view copies from. Unlike GTK's own
// off-screen window, WebKit counts a view in it as a view in a window on the
// screen, so the page is active: its media load and play (WebKit defers
// them for views that are not in such a window).
//
// It tells of each drawing with "damage-event", like GTK's off-screen window.

#include <cairo.h>
#include <gtk/gtk.h>

namespace web {

// A new, empty window (floating reference sunk, as gtk_window_new does).
GtkWidget* pictureWindowNew();
// What GTK drew into the window: owned by the window; null until it is shown.
cairo_surface_t* pictureWindowSurface(GtkWidget* window);

}  // namespace web
