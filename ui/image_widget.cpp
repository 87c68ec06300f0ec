#include "ui/image_widget.h"

// The record is freed with the object; there is nothing else to release.
static void image_free(UiObject*) {}

UiObject* image_create(MemoryPool* pool, UiObject* parent, int32_t, int32_t, int32_t width, int32_t height,
                       Texture* texture) {
    UiObject* obj = ui_widget_create(pool, parent, 0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height),
                                     UI_TYPE_IMAGE, sizeof(ImageWidget), UI_RECORD_FIRST);
    if (!obj) return nullptr;
    auto* record = static_cast<ImageWidget*>(obj->type_data);
    obj->on_free = image_free;
    obj->on_render = image_render;
    record->anchor = ALIGN_CENTER;
    record->texture = texture;
    return obj;
}

ImageWidget* image_record(UiObject* obj) {
    if (!obj || obj->type != UI_TYPE_IMAGE) return nullptr;
    return static_cast<ImageWidget*>(obj->type_data);
}

// Truncates toward zero into 64 bits, clamped far outside any surface so
// that sums of two such values cannot overflow; NaN gives 0.
static int64_t trunc_coord(float v) {
    constexpr double LIMIT = 1e12;
    double d = v;
    if (!(d == d)) return 0;
    if (d > LIMIT) d = LIMIT;
    if (d < -LIMIT) d = -LIMIT;
    return static_cast<int64_t>(d);
}

static int32_t clamp32(int64_t v) {
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

void image_render(Surface* target, UiObject* obj, uint32_t) {
    ImageWidget* record = image_record(obj);
    if (!record || !record->texture || !target) return;
    if (record->anchor < ALIGN_TOP_LEFT || record->anchor > ALIGN_BOTTOM_RIGHT) return;
    float fx, fy;
    ui_object_absolute_pos(obj, &fx, &fy);
    int64_t a = trunc_coord(fx), t = trunc_coord(fy);
    int64_t w = trunc_coord(obj->width), h = trunc_coord(obj->height);

    int64_t left = a > 0 ? a : 0, top = t > 0 ? t : 0;
    int64_t right = (a + w < target->width ? a + w : target->width) - 1;
    int64_t bottom = (t + h < target->height ? t + h : target->height) - 1;
    // Nothing of the rectangle lies on the surface: the clip rectangle
    // would leave it, so there is nothing to draw and nothing to restore.
    if (left > right || top > bottom) return;

    int32_t saved[4] = {target->clip_left, target->clip_top, target->clip_right, target->clip_bottom};
    target->clip_left = static_cast<int32_t>(left);
    target->clip_top = static_cast<int32_t>(top);
    target->clip_right = static_cast<int32_t>(right);
    target->clip_bottom = static_cast<int32_t>(bottom);

    // The anchor's column is 0, 1 or 2 thirds across, its row likewise.
    int32_t column = record->anchor % 3, row = record->anchor / 3;
    int64_t x = a + (column == 0 ? 0 : column == 1 ? w / 2 : w);
    int64_t y = t + (row == 0 ? 0 : row == 1 ? h / 2 : h);
    texture_draw(target, record->texture, clamp32(x), clamp32(y), record->anchor);

    target->clip_left = saved[0] > 0 ? saved[0] : 0;
    target->clip_top = saved[1] > 0 ? saved[1] : 0;
    target->clip_right = saved[2] < target->width - 1 ? saved[2] : target->width - 1;
    target->clip_bottom = saved[3] < target->height - 1 ? saved[3] : target->height - 1;
}
