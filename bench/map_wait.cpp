// Starts a program and prints the microseconds from its start until the X server maps a window
// titled TITLE (its frame, under a window manager), taken from the server's own MapNotify
// event rather than from polling. Usage: map_wait TITLE PROGRAM [ARGUMENTS...]
// Leaves the program running and prints its pid after the time: "MICROSECONDS PID".
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    const Reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr),
        &std::free);
    return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::string title(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name, xcb_atom_t utf8) {
    const Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, utf8, 0, 1024), nullptr),
        &std::free);
    if (!r || xcb_get_property_value_length(r.get()) <= 0)
        return {};
    return {static_cast<const char*>(xcb_get_property_value(r.get())),
            static_cast<std::size_t>(xcb_get_property_value_length(r.get()))};
}

// The window or one of its children (a frame holds the program's window) has the title.
bool titled(xcb_connection_t* c, xcb_window_t w, const std::string& wanted, xcb_atom_t name,
            xcb_atom_t utf8, int depth) {
    if (title(c, w, name, utf8) == wanted)
        return true;
    if (depth == 0)
        return false;
    const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr),
                                             &std::free);
    if (!tree)
        return false;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (titled(c, children[i], wanted, name, utf8, depth - 1))
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: map_wait TITLE PROGRAM [ARGUMENTS...]\n");
        return 64;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "map_wait: no X server\n");
        return 69;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t name = atom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    xcb_flush(c);

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    const std::string wanted = argv[1];
    while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
        const Reply<xcb_generic_event_t> event(e, &std::free);
        if ((e->response_type & 0x7f) != XCB_MAP_NOTIFY)
            continue;
        const auto mapped = std::chrono::steady_clock::now();
        const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(e);
        if (titled(c, map->window, wanted, name, utf8, 2)) {
            const auto us =
                std::chrono::duration_cast<std::chrono::microseconds>(mapped - start).count();
            std::printf("%lld %d\n", static_cast<long long>(us), static_cast<int>(pid));
            xcb_disconnect(c);
            return 0;
        }
    }
    std::fprintf(stderr, "map_wait: the X connection ended first\n");
    return 70;
}
