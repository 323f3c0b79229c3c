// Test helper: destroys an X window from another client, as a rogue or broken
// client (or a window manager gone wrong) might. Usage: x_destroy_window WINDOW-ID
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s WINDOW-ID\n", argv[0]);
        return 2;
    }
    xcb_connection_t *conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn)) {
        std::fprintf(stderr, "cannot connect to the X server\n");
        return 1;
    }
    const auto window = xcb_window_t(std::strtoul(argv[1], nullptr, 0));
    xcb_generic_error_t *error = xcb_request_check(conn, xcb_destroy_window_checked(conn, window));
    const int status = error ? 1 : 0;
    if (error)
        std::fprintf(stderr, "X error %d destroying window %s\n", error->error_code, argv[1]);
    std::free(error);
    xcb_disconnect(conn);
    return status;
}
