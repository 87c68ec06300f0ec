/*
 * Exercises a tree of UI objects that live in a memory pool: creation, hit testing, event
 * delivery, drawing, focus and deletion. Most tests build a small named tree, drive it by posting,
 * rendering, focusing or deleting, and compare lists of names with the expected order. Event
 * handlers write those names to one list, render callbacks to a second and free callbacks to a
 * third. The first two are cleared at the start of each helper call, so they describe the latest
 * pass only, while the list of freed names grows through the whole test.
 */
#include "ui/ui_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// A named handler that writes its name to a shared log, and may act on the
// tree from inside the call.
struct Probe {
    Log* log;
    std::string name;
    // Left empty, the probe only logs. Tests set it to change the event, the focus or the flags in
    // the middle of a delivery.
    std::function<void(UiObject*, UiEvent*)> action;
};

void probe_handler(UiObject* obj, UiEvent* event, void* user) {
    Probe* p = static_cast<Probe*>(user);
    // Logged before the action runs, so the name is recorded in call order whatever the action
    // then does to the tree.
    p->log->push_back(p->name);
    if (p->action) {
        p->action(obj, event);
    }
}

// Render and free callbacks log the object's name from the fixture's table.
class Tree;
// The render and free lambdas set in make capture nothing, so they reach the running fixture
// through this pointer.
Tree* current_tree = nullptr;

// Each test gets a fresh fixture, hence a fresh pool and empty lists. Objects stay in the pool
// until a test deletes them; whatever is left goes when the backing vector is destroyed.
class Tree : public ::testing::Test {
protected:
    void SetUp() override {
        // The pool works inside this buffer of 1,048,576 bytes, so the vector must not be resized
        // while objects exist.
        memory.assign(1 << 20, 0);
        pool = pool_init(memory.data(), static_cast<uint32_t>(memory.size()));
        current_tree = this;
    }
    void TearDown() override { current_tree = nullptr; }

    // An object named `name` under `parent` with one handler for every event
    // type, a render callback and a free callback, all logging.
    UiObject* make(const std::string& name, UiObject* parent, float x = 0, float y = 0) {
        UiObject* obj = ui_object_create(&pool, parent, x, y, 10, 10);
        EXPECT_NE(obj, nullptr);
        // The fixture owns the probe, not the object. Deleting the object leaves its probe alive
        // until the destructor runs.
        probes.push_back(new Probe{&log, name, nullptr});
        // Registered before any other handler, which puts it at the head of the object's list,
        // where probe() looks for it.
        ui_object_register_event(obj, UI_EVENT_ANY, probe_handler, probes.back());
        obj->on_render = [](Surface*, UiObject* o, uint32_t) {
            current_tree->drawn.push_back(current_tree->name_of(o));
        };
        obj->on_free = [](UiObject* o) { current_tree->forget(o); };
        names.push_back({obj, name});
        return obj;
    }
    // A freed object's address may come back for a new one.
    void forget(UiObject* obj) {
        // The name has to be read before the loop erases the entry that holds it.
        freed.push_back(name_of(obj));
        for (auto it = names.begin(); it != names.end(); ++it) {
            if (it->first == obj) {
                names.erase(it);
                // Erasing invalidates the iterator, so the loop must stop here. An address has at
                // most one entry, because it is removed on free before it can be reused.
                return;
            }
        }
    }
    // Valid only for objects from make. One built directly with ui_object_create starts with no
    // handlers, so the head would be null.
    Probe* probe(UiObject* obj) { return static_cast<Probe*>(obj->handlers->user); }
    std::string name_of(UiObject* obj) {
        for (auto& [o, n] : names) {
            if (o == obj) {
                return n;
            }
        }
        // Reached for objects that were not built by make or have already been forgotten.
        return "?";
    }
    void post(UiObject* root, int32_t type = UI_EVENT_CURSOR_DOWN) {
        UiEvent e;
        // Zeroes the whole event first, so fields that a test does not set have a known value.
        std::memset(&e, 0, sizeof e);
        e.type = type;
        e.cursor.x = 1;
        e.cursor.y = 2;
        // Each post starts from an empty log, so a test can post several times and compare each
        // result on its own.
        log.clear();
        ui_object_post_event(root, &e);
    }
    void render(UiObject* root) {
        drawn.clear();
        // The surface can be null because the callbacks from make ignore it.
        ui_object_render(nullptr, root, 16);
    }
    ~Tree() override {
        for (Probe* p : probes) {
            delete p;
        }
    }

    std::vector<uint8_t> memory;
    MemoryPool pool;
    Log log;
    Log drawn;
    // Not cleared by post or render, so names from earlier deletions in the same test remain at
    // the front.
    Log freed;
    std::vector<Probe*> probes;
    std::vector<std::pair<UiObject*, std::string>> names;
};

TEST_F(Tree, CreationSetsDefaultsAndAppendsChildren) {
    UiObject* root = ui_object_create(&pool, nullptr, 1.5f, 2.5f, 30, 40);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->x, 1.5f);
    EXPECT_EQ(root->height, 40.0f);
    EXPECT_EQ(root->enabled, 1);
    EXPECT_EQ(root->visible, 1);
    EXPECT_EQ(root->active, 1);
    EXPECT_EQ(root->type, 0);
    EXPECT_EQ(root->pool, &pool);
    EXPECT_EQ(root->parent, nullptr);
    EXPECT_EQ(root->first_child, nullptr);
    EXPECT_EQ(root->handlers, nullptr);
    // The OR is zero only if all three flags are zero.
    EXPECT_EQ(root->on_focus_path | root->has_focus | root->delete_pending, 0);

    UiObject* a = ui_object_create(&pool, root, 0, 0, 1, 1);
    UiObject* b = ui_object_create(&pool, root, 0, 0, 1, 1);
    UiObject* c = ui_object_create(&pool, root, 0, 0, 1, 1);
    EXPECT_EQ(root->first_child, a);
    EXPECT_EQ(a->prev, nullptr);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->prev, a);
    EXPECT_EQ(b->next, c);
    EXPECT_EQ(c->prev, b);
    EXPECT_EQ(c->next, nullptr);
    EXPECT_EQ(c->parent, root);

    // The absolute position adds the offsets of all ancestors: x is 3 + 0 + 1.5 = 4.5 and y is 4 +
    // 0 + 2.5 = 6.5. These values are exact in binary, so plain equality works.
    UiObject* d = ui_object_create(&pool, c, 3, 4, 1, 1);
    float ax = 0;
    float ay = 0;
    ui_object_absolute_pos(d, &ax, &ay);
    EXPECT_EQ(ax, 4.5f);
    EXPECT_EQ(ay, 6.5f);
}

TEST_F(Tree, ContainsTestsTheAbsoluteRectangleEdgesIncluded) {
    UiObject* root = ui_object_create(&pool, nullptr, 10, 20, 100, 100);
    UiObject* obj = ui_object_create(&pool, root, 5, 5, 30, 40);  // spans x 15..45, y 25..65
    ASSERT_NE(obj, nullptr);
    struct Case {
        float x, y;
        bool inside;
    };
    const Case cases[] = {
        {15, 25, true},
        {45, 65, true},
        {30, 40, true},  // corners and middle
        {14.9f, 40, false},
        {45.1f, 40, false},  // just beside
        {30, 24.9f, false},
        {30, 65.1f, false},  // just above and below
        {5, 5, false},       // relative position is not absolute
        {std::numeric_limits<float>::quiet_NaN(), 40, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui_object_contains(obj, c.x, c.y), c.inside) << c.x << ", " << c.y;
    }
}

TEST_F(Tree, AnExhaustedPoolLinksNothing) {
    // Room for the root only: the pool holds one object and its header.
    std::vector<uint8_t> small(sizeof(UiObject) + POOL_HEADER_SIZE + POOL_ENTRY_SIZE + 64);
    MemoryPool tiny = pool_init(small.data(), static_cast<uint32_t>(small.size()));
    UiObject* root = ui_object_create(&tiny, nullptr, 0, 0, 0, 0);
    ASSERT_NE(root, nullptr);
    // Taken before the failing call, to show that a refused creation leaves no block behind.
    uint32_t blocks = tiny.block_count;
    EXPECT_EQ(ui_object_create(&tiny, root, 0, 0, 1, 1), nullptr);
    EXPECT_EQ(root->first_child, nullptr);
    EXPECT_EQ(tiny.block_count, blocks);

    // Handlers until the pool runs dry: the list keeps every one that fitted.
    int32_t added = 0;
    while (ui_object_register_event(root, UI_EVENT_ANY, probe_handler, nullptr)) {
        added++;
        // Bounds the loop in case registration keeps succeeding.
        ASSERT_LT(added, 100);
    }
    int32_t listed = 0;
    for (UiEventHandler* h = root->handlers; h; h = h->next) {
        listed++;
    }
    // Equal counts show that the failed registration neither added a node nor cut off the earlier
    // ones.
    EXPECT_EQ(listed, added);
}

TEST_F(Tree, DeliveryRunsLaterSiblingsFirstAndChildrenBeforeTheirParent) {
    UiObject* r = make("R", nullptr);
    UiObject* k1 = make("K1", r);
    make("K1a", k1);
    make("K1b", k1);
    UiObject* k2 = make("K2", r);
    make("K2a", k2);
    UiObject* k3 = make("K3", r);
    UiObject* k3a = make("K3a", k3);
    make("K3a1", k3a);
    make("K3b", k3);

    post(r);
    // Exactly the reverse of the drawing order below: what is drawn last, and so lies on top,
    // hears the event first.
    EXPECT_EQ(log, (Log{"K3b", "K3a1", "K3a", "K3", "K2a", "K2", "K1b", "K1a", "K1", "R"}));
    render(r);
    EXPECT_EQ(drawn, (Log{"R", "K1", "K1a", "K1b", "K2", "K2a", "K3", "K3a", "K3a1", "K3b"}));

    // The root's own siblings are never visited.
    UiObject* other_root = make("S", nullptr);
    // Linked by hand, since creating a second root does not join it to the first. The log must
    // still hold just the ten names of the tree under R.
    r->next = other_root;
    post(r);
    EXPECT_EQ(log.back(), "R");
    EXPECT_EQ(log.size(), 10u);
    r->next = nullptr;
}

TEST_F(Tree, HandlersAreFilteredByTypeAndRunInRegistrationOrder) {
    UiObject* r = ui_object_create(&pool, nullptr, 0, 0, 0, 0);
    // These probes live on the stack while the handlers keep pointers to them, so nothing may be
    // posted to r after the test returns.
    Probe all{&log, "all", nullptr};
    Probe down1{&log, "down1", nullptr};
    Probe down2{&log, "down2", nullptr};
    Probe up{&log, "up", nullptr};
    ui_object_register_event(r, UI_EVENT_CURSOR_DOWN, probe_handler, &down1);
    ui_object_register_event(r, UI_EVENT_ANY, probe_handler, &all);
    ui_object_register_event(r, UI_EVENT_CURSOR_DOWN, probe_handler, &down2);
    ui_object_register_event(r, UI_EVENT_CURSOR_UP, probe_handler, &up);

    post(r, UI_EVENT_CURSOR_DOWN);
    EXPECT_EQ(log, (Log{"down1", "all", "down2"}));
    post(r, UI_EVENT_CURSOR_UP);
    EXPECT_EQ(log, (Log{"all", "up"}));
    post(r, UI_EVENT_KEY_DOWN);
    EXPECT_EQ(log, (Log{"all"}));

    // emit goes to this object's handlers only.
    UiObject* child = make("child", r);
    UiEvent e{};
    e.type = UI_EVENT_EXECUTE;
    log.clear();
    ui_object_emit_event(child, &e);
    // The parent's catch-all handler would have logged "all" had the event travelled upwards.
    EXPECT_EQ(log, (Log{"child"}));
}

TEST_F(Tree, AHandlerThatChangesItsEventChangesNothingForTheNext) {
    UiObject* r = make("R", nullptr);
    UiObject* a = make("A", r);
    UiObject* b = make("B", r);
    std::vector<UiEvent> seen;
    auto scribble = [&](UiObject*, UiEvent* e) {
        seen.push_back(*e);
        e->type = UI_EVENT_KEY_DOWN;
        e->cursor.x = 99;
        e->cursor.y = 99;
    };
    probe(r)->action = scribble;
    probe(a)->action = scribble;
    probe(b)->action = scribble;
    Probe second{&log, "B2", scribble};
    // Registered for cursor-down only. If the first handler's change of type leaked through, this
    // one would be filtered out and B2 would be missing from the log.
    ui_object_register_event(b, UI_EVENT_CURSOR_DOWN, probe_handler, &second);

    // Built here rather than through post, because the test inspects the caller's own event
    // afterwards.
    UiEvent e;
    std::memset(&e, 0, sizeof e);
    e.type = UI_EVENT_CURSOR_DOWN;
    e.cursor.x = 5;
    e.cursor.y = 6;
    ui_object_post_event(r, &e);
    EXPECT_EQ(log, (Log{"B", "B2", "A", "R"}));
    ASSERT_EQ(seen.size(), 4u);
    for (const UiEvent& s : seen) {
        EXPECT_EQ(s.type, UI_EVENT_CURSOR_DOWN);
        EXPECT_EQ(s.cursor.x, 5.0f);
        EXPECT_EQ(s.cursor.y, 6.0f);
    }
    EXPECT_EQ(e.cursor.x, 5.0f);  // the caller's event too
}

TEST_F(Tree, InvisibleDisabledAndInactiveObjects) {
    struct Case {
        const char* name;
        // A pointer to member, so the same steps can run once for each of the three flags.
        int32_t UiObject::*flag;
        bool drawn;
    };
    const Case cases[] = {
        {"invisible", &UiObject::visible, false},
        {"disabled", &UiObject::enabled, true},
        {"inactive", &UiObject::active, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds a separate root in the same pool. Trees from earlier cases stay
        // allocated but are not reached from this one.
        UiObject* r = make("R", nullptr);
        make("A", r);
        UiObject* m = make("M", r);
        make("M1", m);
        make("B", r);
        // Clearing the flag on M alone also silences M1, whose own flags are untouched.
        m->*c.flag = 0;
        post(r);
        EXPECT_EQ(log, (Log{"B", "A", "R"}));
        render(r);
        if (c.drawn) {
            EXPECT_EQ(drawn, (Log{"R", "A", "M", "M1", "B"}));
        } else {
            EXPECT_EQ(drawn, (Log{"R", "A", "B"}));
        }
        // An emit to the object itself is refused as well.
        UiEvent e{};
        e.type = UI_EVENT_EXECUTE;
        log.clear();
        ui_object_emit_event(m, &e);
        EXPECT_EQ(log, Log{});
        // A root without the flag hears nothing at all.
        m->*c.flag = 1;
        r->*c.flag = 0;
        post(r);
        EXPECT_EQ(log, Log{});
    }
}

// The child of an undrawn object is still drawn, as neg1 shows. A size of zero counts as drawable,
// while a NaN size does not.
TEST_F(Tree, NegativeSizeSkipsOnlyTheObjectsOwnDrawing) {
    UiObject* r = make("R", nullptr);
    UiObject* neg = make("neg", r);
    make("neg1", neg);
    UiObject* zero = make("zero", r);
    UiObject* nan = make("nan", r);
    neg->width = -1;
    zero->width = 0;
    zero->height = 0;
    nan->height = std::numeric_limits<float>::quiet_NaN();
    r->width = -5;  // the root draws whatever its size
    render(r);
    EXPECT_EQ(drawn, (Log{"R", "neg1", "zero"}));
}

TEST_F(Tree, FocusCapturesDeliveryAndDrawsOnTop) {
    UiObject* r = make("R", nullptr);
    make("A", r);
    UiObject* d = make("D", r);
    make("D1", d);
    make("D2", d);
    make("B", r);

    ui_object_grab_focus(d);
    EXPECT_EQ(d->has_focus, 1);
    EXPECT_EQ(d->on_focus_path, 1);
    EXPECT_EQ(r->on_focus_path, 1);
    EXPECT_EQ(r->has_focus, 0);
    post(r);
    // D owns the focus, so only its subtree hears. R is on the path but is not the owner, so it
    // stays silent.
    EXPECT_EQ(log, (Log{"D2", "D1", "D"}));
    render(r);
    // D comes before B among the children, yet its whole branch is drawn after B because it holds
    // the focus.
    EXPECT_EQ(drawn, (Log{"R", "A", "B", "D", "D1", "D2"}));

    // Released: everything hears again, in the plain order.
    ui_object_release_focus(d);
    EXPECT_EQ(d->on_focus_path | d->has_focus | r->on_focus_path, 0);
    post(r);
    EXPECT_EQ(log, (Log{"B", "D2", "D1", "D", "A", "R"}));
    ui_object_release_focus(d);  // not on the path: nothing happens
    EXPECT_EQ(r->on_focus_path, 0);
}

TEST_F(Tree, FocusNestsInsideAFocusedDialog) {
    UiObject* r = make("R", nullptr);
    make("A", r);
    UiObject* d = make("D", r);
    make("D1", d);
    UiObject* e = make("E", d);
    make("E1", e);
    make("D2", d);

    ui_object_grab_focus(d);
    ui_object_grab_focus(e);
    EXPECT_EQ(d->has_focus, 1);  // the outer owner keeps its flags
    EXPECT_EQ(e->has_focus, 1);
    post(r);
    // The innermost owner wins: E's branch hears, while D and its other children do not.
    EXPECT_EQ(log, (Log{"E1", "E"}));
    render(r);
    EXPECT_EQ(drawn, (Log{"R", "A", "D", "D1", "D2", "E", "E1"}));

    // Grabbing again inside the same scope moves the focus there.
    UiObject* d1 = d->first_child;
    ui_object_grab_focus(d1);
    // Only the rival inside D loses the focus. D is an ancestor of the new owner and keeps its
    // own.
    EXPECT_EQ(e->on_focus_path | e->has_focus, 0);
    post(r);
    EXPECT_EQ(log, (Log{"D1"}));
    // Moves the focus from D1 back to E, so that the release below has something to release.
    ui_object_grab_focus(e);

    // Releasing the inner one hands delivery back to the outer dialog.
    ui_object_release_focus(e);
    EXPECT_EQ(e->on_focus_path | e->has_focus, 0);
    EXPECT_EQ(d->has_focus, 1);
    post(r);
    // All of D's subtree hears again, but A and R are still shut out because D holds the focus.
    EXPECT_EQ(log, (Log{"D2", "E1", "E", "D1", "D"}));

    // Releasing the outer one frees the whole tree.
    ui_object_release_focus(d);
    post(r);
    EXPECT_EQ(log, (Log{"D2", "E1", "E", "D1", "D", "A", "R"}));
}

TEST_F(Tree, ADialogThatHidesItselfLetsDeliveryGoOn) {
    UiObject* r = make("R", nullptr);
    make("A", r);
    UiObject* d = make("D", r);
    make("D1", d);
    make("B", r);
    ui_object_grab_focus(d);
    probe(d)->action = [](UiObject* obj, UiEvent*) { ui_object_hide(obj); };

    // D's branch is visited first because it has the focus. Hiding D drops that focus during the
    // delivery, so the pass carries on to the objects it would otherwise have skipped.
    post(r);
    // The later sibling now hears after the dialog, then the rest as usual.
    EXPECT_EQ(log, (Log{"D1", "D", "B", "A", "R"}));
    EXPECT_EQ(d->visible, 0);
    EXPECT_EQ(r->on_focus_path, 0);
    post(r);
    EXPECT_EQ(log, (Log{"B", "A", "R"}));

    // Shown again by the flag alone, without the focus.
    d->visible = 1;
    probe(d)->action = nullptr;
    post(r);
    EXPECT_EQ(log, (Log{"B", "D1", "D", "A", "R"}));
}

TEST_F(Tree, AHandlerThatTakesTheFocusEndsDelivery) {
    UiObject* r = make("R", nullptr);
    make("K1", r);
    UiObject* k2 = make("K2", r);
    make("K3", r);
    probe(k2)->action = [](UiObject* obj, UiEvent*) { ui_object_grab_focus(obj); };
    post(r);
    // K3 had already heard before K2 took the focus. K1 and R come later in the order and are cut
    // off.
    EXPECT_EQ(log, (Log{"K3", "K2"}));
    probe(k2)->action = nullptr;
    post(r);
    EXPECT_EQ(log, (Log{"K2"}));
    // The root itself holding the focus still hears, after its children.
    ui_object_grab_focus(r);
    // K2 lies inside the root's scope, so the root's grab takes the focus from it.
    EXPECT_EQ(k2->on_focus_path, 0);
    post(r);
    EXPECT_EQ(log, (Log{"K3", "K2", "K1", "R"}));
}

TEST_F(Tree, DeletingABranchThatHoldsTheFocus) {
    UiObject* r = make("R", nullptr);
    make("A", r);
    UiObject* p = make("P", r);
    UiObject* d = make("D", p);
    make("D1", d);
    make("P2", p);
    make("B", r);

    ui_object_grab_focus(d);
    // P does not own the focus, its child D does. Deleting P must still clear the path flag on R,
    // or R would go on steering events to a branch that is gone.
    ui_object_delete(p);
    // Children go before their parent; later siblings before earlier ones.
    EXPECT_EQ(freed, (Log{"P2", "D1", "D", "P"}));
    EXPECT_EQ(r->on_focus_path, 0);
    post(r);
    EXPECT_EQ(log, (Log{"B", "A", "R"}));
    UiObject* a = r->first_child;
    // A and B have become neighbours, so both directions of the link are checked.
    EXPECT_EQ(a->next->prev, a);
    EXPECT_EQ(name_of(a->next), "B");

    // A nested scope: deleting the inner branch leaves the outer owner's
    // focus alone.
    UiObject* outer = make("O", r);
    UiObject* inner = make("I", outer);
    make("I1", inner);
    ui_object_grab_focus(outer);
    ui_object_grab_focus(inner->first_child);
    ui_object_delete(inner);
    EXPECT_EQ(outer->has_focus, 1);
    EXPECT_EQ(r->on_focus_path, 1);
    post(r);
    // O has no children left and still owns the focus, so it alone hears.
    EXPECT_EQ(log, (Log{"O"}));
}

TEST_F(Tree, DeletionUnlinksFromAnyPlaceAndReturnsEveryBlock) {
    struct Case {
        const char* name;
        int32_t index;  // of the child deleted
        Log left;
    };
    const Case cases[] = {
        {"first", 0, {"B", "C"}},
        {"middle", 1, {"A", "C"}},
        {"last", 2, {"A", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiObject* r = make("R", nullptr);
        uint32_t blocks = pool.block_count;
        UiObject* kids[3] = {make("A", r), make("B", r), make("C", r)};
        // Counted before X, its handler, the 32 bytes of type data and the extra handler are
        // added. Deleting the victim must return those as well, so the net change is just its own
        // object and first handler.
        uint32_t with_kids = pool.block_count;
        UiObject* victim = kids[c.index];
        make("X", victim);
        victim->type_data = pool_alloc(&pool, 32);
        ui_object_register_event(victim, UI_EVENT_CURSOR_UP, probe_handler, nullptr);
        ui_object_delete(victim);
        EXPECT_EQ(pool.block_count, with_kids - 2);  // one object and its handler
        Log left;
        UiObject* prev = nullptr;
        for (UiObject* o = r->first_child; o; o = o->next) {
            // Checks the back link at each step, including the null one on the first child.
            EXPECT_EQ(o->prev, prev);
            left.push_back(name_of(o));
            prev = o;
        }
        EXPECT_EQ(left, c.left);
        ui_object_delete(r);
        EXPECT_EQ(pool.block_count, blocks - 2);  // the root and its handler too
    }
    // Null arguments must be accepted; these calls pass simply by returning.
    ui_object_delete(nullptr);
    ui_object_post_event(nullptr, nullptr);
    ui_object_render(nullptr, nullptr, 0);
}

TEST_F(Tree, PendingDeletionHappensAtTheEndOfRender) {
    UiObject* r = make("R", nullptr);
    make("A", r);
    UiObject* b = make("B", r);
    make("B1", b);
    UiObject* c = make("C", r);
    UiObject* c1 = make("C1", c);
    probe(b)->action = [](UiObject* obj, UiEvent*) { obj->delete_pending = 1; };
    // One deletion is requested before the delivery and the other, for B, from inside its handler.
    // Both must wait for the next render.
    c1->delete_pending = 1;

    post(r);
    EXPECT_EQ(log, (Log{"C1", "C", "B1", "B", "A", "R"}));  // the tree is intact while delivering
    EXPECT_EQ(freed, Log{});
    render(r);
    EXPECT_EQ(drawn, (Log{"R", "A", "B", "B1", "C", "C1"}));
    // The marked objects are still drawn in this pass and freed after it, later siblings first and
    // children before their parent.
    EXPECT_EQ(freed, (Log{"C1", "B1", "B"}));
    render(r);
    EXPECT_EQ(drawn, (Log{"R", "A", "C"}));

    // A pending root draws itself but no children, then goes.
    r->delete_pending = 1;
    render(r);
    EXPECT_EQ(drawn, (Log{"R"}));
    // Only the last name is compared, because the list still holds those freed earlier. R itself
    // must not be used after this render.
    EXPECT_EQ(freed.back(), "R");
}

}  // namespace
