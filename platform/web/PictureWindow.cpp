// See PictureWindow.h. The window's GDK window is an off-screen one: showing
// the window sizes it to its child and maps it, with no window manager and no
// native window involved.

#include "platform/web/PictureWindow.h"

#include <algorithm>

namespace web {
namespace {

// The parent struct comes first, so that a pointer to this one is also a valid GtkWindow pointer.
struct ZbPictureWindow {
    GtkWindow parent;
};
struct ZbPictureWindowClass {
    GtkWindowClass parent;
};

// Generates zb_picture_window_get_type and expects the class_init and init functions below under
// exactly these names.
G_DEFINE_TYPE(ZbPictureWindow, zb_picture_window, GTK_TYPE_WINDOW)

GtkWidgetClass* widgetClass() { return GTK_WIDGET_CLASS(g_type_class_peek(GTK_TYPE_WIDGET)); }

// Stands in for GtkWindow's own realize and does not chain to it, so the realized flag, the GDK
// window and its registration are all set here.
void realize(GtkWidget* widget) {
    gtk_widget_set_realized(widget, TRUE);
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    GdkWindowAttr attributes{};
    attributes.x = allocation.x;
    attributes.y = allocation.y;
    attributes.width = allocation.width;
    attributes.height = allocation.height;
    attributes.window_type = GDK_WINDOW_OFFSCREEN;
    attributes.event_mask = gtk_widget_get_events(widget) | GDK_EXPOSURE_MASK;
    attributes.visual = gtk_widget_get_visual(widget);
    attributes.wclass = GDK_INPUT_OUTPUT;
    // The mask names which optional attributes GDK reads: x, y and the visual.
    GdkWindow* window = gdk_window_new(gtk_widget_get_parent_window(widget), &attributes,
                                       GDK_WA_X | GDK_WA_Y | GDK_WA_VISUAL);
    gtk_widget_set_window(widget, window);
    // Ties the GDK window to the widget, so that GTK delivers its events here.
    gtk_widget_register_window(widget, window);
    // A child realized later creates its own GDK window inside this one, and so draws into the
    // off-screen surface.
    if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget))) gtk_widget_set_parent_window(child, window);
}

void sizeAllocate(GtkWidget* widget, GtkAllocation* allocation) {
    gtk_widget_set_allocation(widget, allocation);
    // Before realization only the allocation is recorded; realize reads it when it makes the GDK
    // window.
    if (gtk_widget_get_realized(widget)) {
        gdk_window_move_resize(gtk_widget_get_window(widget), allocation->x, allocation->y, allocation->width,
                               allocation->height);
    }
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
    if (child && gtk_widget_get_visible(child)) {
        const int border = static_cast<int>(gtk_container_get_border_width(GTK_CONTAINER(widget)));
        // The child's place is relative to this window. With a border of 5, an allocation of 800
        // by 600 gives it 790 by 590 at (5, 5).
        GtkAllocation inner{border, border, allocation->width - 2 * border, allocation->height - 2 * border};
        gtk_widget_size_allocate(child, &inner);
    }
    gtk_widget_queue_draw(widget);
}

// The child's size (and the default size, if larger), plus the border.
void preferredSize(GtkWidget* widget, GtkOrientation orientation, int* minimum, int* natural) {
    int childMinimum = 0, childNatural = 0;
    if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget)); child && gtk_widget_get_visible(child)) {
        if (orientation == GTK_ORIENTATION_HORIZONTAL) {
            gtk_widget_get_preferred_width(child, &childMinimum, &childNatural);
        } else {
            gtk_widget_get_preferred_height(child, &childMinimum, &childNatural);
        }
    }
    int defaultWidth = 0, defaultHeight = 0;
    gtk_window_get_default_size(GTK_WINDOW(widget), &defaultWidth, &defaultHeight);
    const int border = 2 * static_cast<int>(gtk_container_get_border_width(GTK_CONTAINER(widget)));
    // GTK reports -1 for a default size that was not set, and the maximum below drops it. A
    // child's natural width of 300 with a default of 800 gives 800, while the minimum still
    // follows the child alone.
    const int preset = orientation == GTK_ORIENTATION_HORIZONTAL ? defaultWidth : defaultHeight;
    *minimum = border + childMinimum;
    *natural = border + std::max(childNatural, preset);
}
void preferredWidth(GtkWidget* widget, int* minimum, int* natural) {
    preferredSize(widget, GTK_ORIENTATION_HORIZONTAL, minimum, natural);
}
void preferredHeight(GtkWidget* widget, int* minimum, int* natural) {
    preferredSize(widget, GTK_ORIENTATION_VERTICAL, minimum, natural);
}

void resizeToChild(GtkWidget* widget) {
    GtkRequisition requisition;
    // Takes the minimum size, not the natural one, so a size request on the child sets the
    // window's size and the default size has no part in it.
    gtk_widget_get_preferred_size(widget, &requisition, nullptr);
    GtkAllocation allocation{0, 0, requisition.width, requisition.height};
    gtk_widget_size_allocate(widget, &allocation);
}

void show(GtkWidget* widget) {
    const bool sizeNeeded = !gtk_widget_get_realized(widget);
    widgetClass()->show(widget);  // only marks it visible: a window has no parent to be mapped in
    // The size must be in place before mapping: mapping realizes the window, and realize takes its
    // width and height from the allocation.
    if (sizeNeeded) resizeToChild(widget);
    gtk_widget_map(widget);
}

// Goes straight to GtkWidget's hide, passing over GtkWindow's, to match show.
void hide(GtkWidget* widget) { widgetClass()->hide(widget); }

// GTK calls this when the size wanted by the contents may have changed; a hidden window keeps the
// size it has.
void checkResize(GtkContainer* container) {
    if (gtk_widget_get_visible(GTK_WIDGET(container))) resizeToChild(GTK_WIDGET(container));
}

// Slots not replaced here keep what GtkWindow put in them.
void zb_picture_window_class_init(ZbPictureWindowClass* klass) {
    GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
    widget->realize = realize;
    widget->show = show;
    widget->hide = hide;
    widget->size_allocate = sizeAllocate;
    widget->get_preferred_width = preferredWidth;
    widget->get_preferred_height = preferredHeight;
    GTK_CONTAINER_CLASS(klass)->check_resize = checkResize;
}

void zb_picture_window_init(ZbPictureWindow*) {}

}  // namespace

GtkWidget* pictureWindowNew() {
    return GTK_WIDGET(g_object_new(zb_picture_window_get_type(), "type", GTK_WINDOW_TOPLEVEL, nullptr));
}

cairo_surface_t* pictureWindowSurface(GtkWidget* window) {
    // There is no GDK window until the widget is realized, hence the null. The back end asks for
    // the surface anew for each copy instead of keeping the pointer across a resize.
    GdkWindow* gdk = gtk_widget_get_window(window);
    return gdk ? gdk_offscreen_window_get_surface(gdk) : nullptr;
}

}  // namespace web
