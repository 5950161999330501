#include "displays/x11/x11_window.h"

#include <poll.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "displays/core/display.h"
#include "displays/xcb/x_connect.h"

namespace crt16::x11 {

namespace {

struct AtomName {
  xcb_atom_t Atoms::*member;
  std::string_view name;
};

constexpr AtomName kAtomNames[] = {
#define CRT16_X11_ATOM_NAME(member, name) {&Atoms::member, name},
    CRT16_X11_ATOMS(CRT16_X11_ATOM_NAME)
#undef CRT16_X11_ATOM_NAME
};

const xcb_screen_t* screen_number(const xcb_setup_t* setup, int number) {
  auto roots = xcb_setup_roots_iterator(setup);
  for (int i = 0; i < number && roots.rem != 0; ++i) xcb_screen_next(&roots);
  return roots.rem != 0 ? roots.data : nullptr;
}

// The refresh rate of the RandR mode in use on the CRTC that holds the
// point (x, y) of the root window, else of the first CRTC in use; 0 when
// RandR does not tell.
double crtc_rate(xcb_connection_t* c, xcb_randr_get_screen_resources_current_cookie_t cookie, int x,
                 int y, Clock::time_point until) {
  Waited how = Waited::kDone;
  const auto resources = typed_reply_by<xcb_randr_get_screen_resources_current_reply_t>(
      c, cookie.sequence, until, how);
  if (resources == nullptr) return 0;
  const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(resources.get());
  const int count = xcb_randr_get_screen_resources_current_crtcs_length(resources.get());
  std::vector<xcb_randr_get_crtc_info_cookie_t> cookies;
  cookies.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i)
    cookies.push_back(xcb_randr_get_crtc_info(c, crtcs[i], resources->config_timestamp));
  xcb_randr_mode_t mode = XCB_NONE;
  std::size_t read = 0;
  for (; read < cookies.size(); ++read) {
    const auto crtc =
        typed_reply_by<xcb_randr_get_crtc_info_reply_t>(c, cookies[read].sequence, until, how);
    if (how != Waited::kDone) break;
    if (crtc == nullptr || crtc->mode == XCB_NONE) continue;
    const bool holds =
        x >= crtc->x && x < crtc->x + crtc->width && y >= crtc->y && y < crtc->y + crtc->height;
    if (mode == XCB_NONE || holds) mode = crtc->mode;
    if (holds) break;
  }
  for (std::size_t i = read + 1; i < cookies.size(); ++i) xcb_discard_reply(c, cookies[i].sequence);
  const xcb_randr_mode_info_t* modes =
      xcb_randr_get_screen_resources_current_modes(resources.get());
  const int mode_count = xcb_randr_get_screen_resources_current_modes_length(resources.get());
  for (int i = 0; i < mode_count; ++i) {
    const xcb_randr_mode_info_t& info = modes[i];
    if (info.id != mode || info.htotal == 0 || info.vtotal == 0) continue;
    double rate =
        static_cast<double>(info.dot_clock) / (static_cast<double>(info.htotal) * info.vtotal);
    if ((info.mode_flags & XCB_RANDR_MODE_FLAG_DOUBLE_SCAN) != 0) rate /= 2;
    if ((info.mode_flags & XCB_RANDR_MODE_FLAG_INTERLACE) != 0) rate *= 2;
    return rate;
  }
  return 0;
}

// The title (the program's name), the class, the position and size asked
// for, and the window manager's close as a message rather than a kill.
void name_window(xcb_connection_t* c, const Window& window, const std::string& title) {
  const auto length = static_cast<std::uint32_t>(title.size());
  xcb_icccm_set_wm_name(c, window.id, XCB_ATOM_STRING, 8, length, title.data());
  if (window.atoms.net_wm_name != XCB_ATOM_NONE && window.atoms.utf8_string != XCB_ATOM_NONE)
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window.id, window.atoms.net_wm_name,
                        window.atoms.utf8_string, 8, length, title.data());
  const std::string instance_and_class = title + '\0' + title + '\0';
  xcb_icccm_set_wm_class(c, window.id, static_cast<std::uint32_t>(instance_and_class.size()),
                         instance_and_class.data());
  if (window.atoms.wm_protocols != XCB_ATOM_NONE &&
      window.atoms.wm_delete_window != XCB_ATOM_NONE) {
    xcb_atom_t protocols[] = {window.atoms.wm_delete_window};
    xcb_icccm_set_wm_protocols(c, window.id, window.atoms.wm_protocols, 1, protocols);
  }
  // The position and size are the program's choice (PPosition, PSize), not
  // the person's: a window manager may place and size it otherwise.
  xcb_size_hints_t hints{};
  xcb_icccm_size_hints_set_position(&hints, 0, window.asked.x, window.asked.y);
  xcb_icccm_size_hints_set_size(&hints, 0, window.asked.width, window.asked.height);
  xcb_icccm_set_wm_normal_hints(c, window.id, &hints);
}

// Why the window could not be made after a wait that was not done.
std::string wait_why(Waited how) {
  if (how == Waited::kLate) return window::unanswered_why(kOpenDeadline);
  return window::unreachable_why("the connection broke");
}

}  // namespace

namespace {

// How long a window manager may take to say how wide its frame is.
constexpr auto kFrameAnswer = std::chrono::milliseconds(200);

// Asks the window manager for the frame it will put around window (before
// the window is mapped), and waits for its answer, at most kFrameAnswer and
// no later than `until`.  No frame when it does not answer.  Events other
// than the answer are left to come again as the window maps.
window::Frame frame_extents(xcb_connection_t* c, xcb_window_t root, const Window& window,
                            Clock::time_point until) {
  xcb_client_message_event_t request{};
  request.response_type = XCB_CLIENT_MESSAGE;
  request.format = 32;
  request.window = window.id;
  request.type = window.atoms.net_request_frame_extents;
  xcb_send_event(c, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&request));
  const Clock::time_point answer_by = std::min(until, Clock::now() + kFrameAnswer);
  if (flush_by(c, answer_by) != Waited::kDone) return {};
  const int fd = xcb_get_file_descriptor(c);
  for (;;) {
    while (xcb_generic_event_t* raw = xcb_poll_for_event(c)) {
      const auto event = owned(raw);
      if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) continue;
      const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(*event);
      if (notify.window != window.id || notify.atom != window.atoms.net_frame_extents) continue;
      const auto cookie = xcb_get_property(c, 0, window.id, window.atoms.net_frame_extents,
                                           XCB_ATOM_CARDINAL, 0, 4);
      Waited how = Waited::kDone;
      const auto reply =
          typed_reply_by<xcb_get_property_reply_t>(c, cookie.sequence, answer_by, how);
      if (reply == nullptr || reply->format != 32 ||
          xcb_get_property_value_length(reply.get()) < 16)
        return {};
      const auto* value = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
      const auto width = [](std::uint32_t v) {
        return static_cast<int>(std::min<std::uint32_t>(v, kLargestWorkArea));
      };
      return window::Frame{width(value[0]), width(value[1]), width(value[2]), width(value[3])};
    }
    if (xcb_connection_has_error(c) != 0) return {};
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(answer_by - Clock::now()).count();
    if (left <= 0) return {};
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, static_cast<int>(left));
  }
}

}  // namespace

bool create_window(xcb_connection_t* c, int number, const Palette& palette,
                   const std::string& title, Clock::time_point until, Window& window,
                   std::string& why) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  const xcb_screen_t* screen = screen_number(setup, number);
  if (screen == nullptr) {
    why = window::unreachable_why("no such screen");
    return false;
  }
  if (!root_pixel_format(setup, screen, palette, window.format, why)) return false;

  // Everything the window needs to know is asked for at once, and read in
  // as few round trips as XCB allows.
  xcb_prefetch_extension_data(c, &xcb_shm_id);
  xcb_prefetch_extension_data(c, &xcb_randr_id);
  xcb_prefetch_maximum_request_length(c);
  std::array<xcb_intern_atom_cookie_t, std::size(kAtomNames)> atom_cookies{};
  for (std::size_t i = 0; i < atom_cookies.size(); ++i)
    atom_cookies[i] = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(kAtomNames[i].name.size()),
                                      kAtomNames[i].name.data());
  window.min_keycode = setup->min_keycode;
  window.max_keycode = setup->max_keycode;
  window.keymap = xcb_get_keyboard_mapping(
      c, setup->min_keycode,
      static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1));
  Waited how = Waited::kDone;
  for (std::size_t i = 0; i < atom_cookies.size(); ++i) {
    const auto answer =
        typed_reply_by<xcb_intern_atom_reply_t>(c, atom_cookies[i].sequence, until, how);
    if (how != Waited::kDone) break;
    if (answer != nullptr) window.atoms.*kAtomNames[i].member = answer->atom;
  }
  if (how != Waited::kDone) {
    why = wait_why(how);
    return false;
  }

  const xcb_window_t root = screen->root;
  window.screen_width = screen->width_in_pixels;
  window.screen_height = screen->height_in_pixels;
  const auto workarea_cookie =
      xcb_get_property(c, 0, root, window.atoms.net_workarea, XCB_ATOM_CARDINAL, 0, 4);
  const auto manager_cookie =
      xcb_get_property(c, 0, root, window.atoms.net_supporting_wm_check, XCB_ATOM_WINDOW, 0, 1);
  // Extension data are answered by now, the atoms' replies having come
  // after their queries.
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
  const bool has_shm = shm != nullptr && shm->present != 0;
  xcb_shm_query_version_cookie_t shm_cookie{};
  if (has_shm) shm_cookie = xcb_shm_query_version(c);
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
  if (randr != nullptr && randr->present != 0) {
    window.randr_version = xcb_randr_query_version(c, 1, 3);
    window.resources = xcb_randr_get_screen_resources_current(c, root);
    window.rate_asked = true;
  }

  // The work area: the screen less the panels, when the desktop says.
  window::Rect area{};
  bool has_area = false;
  if (const auto reply =
          typed_reply_by<xcb_get_property_reply_t>(c, workarea_cookie.sequence, until, how);
      reply != nullptr && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 16) {
    const auto* value = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    const auto clamp = [](std::uint32_t v) {
      return static_cast<int>(std::min<std::uint32_t>(v, kLargestWorkArea + 1));
    };
    area = window::Rect{clamp(value[0]), clamp(value[1]), clamp(value[2]), clamp(value[3])};
    has_area = true;
  }
  bool managed = false;
  if (how == Waited::kDone) {
    const auto reply =
        typed_reply_by<xcb_get_property_reply_t>(c, manager_cookie.sequence, until, how);
    managed = reply != nullptr && reply->format == 32 &&
              xcb_get_property_value_length(reply.get()) >= 4 &&
              window.atoms.net_request_frame_extents != XCB_ATOM_NONE &&
              window.atoms.net_frame_extents != XCB_ATOM_NONE;
  }
  if (how != Waited::kDone) {
    why = wait_why(how);
    return false;
  }
  window.asked = window::window_placement(screen->width_in_pixels, screen->height_in_pixels,
                                          has_area ? &area : nullptr, window::Frame{});

  window.id = xcb_generate_id(c);
  const std::array<std::uint32_t, 2> values = {
      screen->black_pixel,
      XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  // Not checked, which would cost a round trip: should the window not be
  // made, the errors its drawing meets end the wait, as for a window
  // destroyed.
  xcb_create_window(
      c, XCB_COPY_FROM_PARENT, window.id, root, static_cast<std::int16_t>(window.asked.x),
      static_cast<std::int16_t>(window.asked.y), static_cast<std::uint16_t>(window.asked.width),
      static_cast<std::uint16_t>(window.asked.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values.data());
  window.gc = xcb_generate_id(c);
  const std::uint32_t no_exposures = 0;
  xcb_create_gc(c, window.gc, window.id, XCB_GC_GRAPHICS_EXPOSURES, &no_exposures);
  if (managed) {
    // A window manager frames the window: the window with its frame fits
    // the work area, or the manager would trim it or push it off-screen.
    const std::uint32_t with_properties = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS |
                                          XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                          XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, window.id, XCB_CW_EVENT_MASK, &with_properties);
    const window::Frame frame = frame_extents(c, root, window, until);
    const window::Rect framed = window::window_placement(
        screen->width_in_pixels, screen->height_in_pixels, has_area ? &area : nullptr, frame);
    xcb_change_window_attributes(c, window.id, XCB_CW_EVENT_MASK, &values[1]);
    if (framed.width != window.asked.width || framed.height != window.asked.height ||
        framed.x != window.asked.x || framed.y != window.asked.y) {
      window.asked = framed;
      const std::array<std::uint32_t, 4> geometry = {
          static_cast<std::uint32_t>(framed.x), static_cast<std::uint32_t>(framed.y),
          static_cast<std::uint32_t>(framed.width), static_cast<std::uint32_t>(framed.height)};
      xcb_configure_window(c, window.id,
                           XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                               XCB_CONFIG_WINDOW_HEIGHT,
                           geometry.data());
    }
  }
  name_window(c, window, title);
  xcb_map_window(c, window.id);

  if (has_shm) {
    window.shm_version =
        typed_reply_by<xcb_shm_query_version_reply_t>(c, shm_cookie.sequence, until, how);
    if (how != Waited::kDone) {
      why = wait_why(how);
      return false;
    }
  }
  return true;
}

double refresh_rate(xcb_connection_t* c, Window& window, Clock::time_point until) {
  if (!window.rate_asked) return 0;
  window.rate_asked = false;
  double hz = 0;
  Waited how = Waited::kDone;
  const auto version =
      typed_reply_by<xcb_randr_query_version_reply_t>(c, window.randr_version.sequence, until, how);
  if (version != nullptr && (version->major_version > 1 || version->minor_version >= 3)) {
    hz = crtc_rate(c, window.resources, window.asked.x + window.asked.width / 2,
                   window.asked.y + window.asked.height / 2, until);
  } else {
    xcb_discard_reply(c, window.resources.sequence);
  }
  return hz;
}

}  // namespace crt16::x11
