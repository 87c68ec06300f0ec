// The image widget: shows a texture inside its rectangle at one of the nine
// anchor positions (the same ALIGN_* value names the texture's point and
// the rectangle's point that meet), unscaled and cut off at the rectangle's
// edges. It has no event handlers. Rests on the object tree and on
// texture_draw.
#pragma once

#include <cstdint>

#include "core/pool.h"
#include "image/texture.h"
#include "render/surface.h"
#include "ui/ui_object.h"

// The type_data of a UI_TYPE_IMAGE object.
struct ImageWidget {
    int32_t anchor;    // ALIGN_* value; ALIGN_CENTER at creation; outside 0-8 draws nothing
    Texture* texture;  // borrowed, never freed by the widget; null draws nothing
};

// A new image object at (0, 0) of `parent`, `width` x `height`, showing
// `texture` (which may be null). `x` and `y` are not used: callers place
// the object by writing its x and y. Returns null, with nothing left in
// the pool, when the record or the object cannot be allocated.
UiObject* image_create(MemoryPool* pool, UiObject* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                       Texture* texture);

// The widget's record, or null when `obj` is not an image object.
ImageWidget* image_record(UiObject* obj);

// The on_render callback: draws the texture clipped to the object's
// rectangle (cut to the surface), then puts the caller's clip rectangle
// back. Draws nothing for another type, no record or no texture.
void image_render(Surface* target, UiObject* obj, uint32_t elapsed_ms);
