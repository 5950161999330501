#include "displays/wayland/wayland_decorations.h"

#include <cerrno>

#include "displays/window/captured_stderr.h"

namespace crt16::wayland {

namespace {

void on_decor_error(libdecor* /*context*/, libdecor_error /*error*/, const char* /*message*/) {}

void on_frame_dismiss_popup(libdecor_frame* /*frame*/, const char* /*seat_name*/, void* /*data*/) {}

}  // namespace

zxdg_toplevel_decoration_v1* ask_server_side(zxdg_decoration_manager_v1* manager,
                                             xdg_toplevel* toplevel,
                                             const zxdg_toplevel_decoration_v1_listener* listener,
                                             void* data) {
  zxdg_toplevel_decoration_v1* decoration =
      zxdg_decoration_manager_v1_get_toplevel_decoration(manager, toplevel);
  zxdg_toplevel_decoration_v1_add_listener(decoration, listener, data);
  zxdg_toplevel_decoration_v1_set_mode(decoration, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
  return decoration;
}

bool LibdecorFrame::decorate(wl_display* display, wl_surface* surface, Clock::time_point deadline,
                             FrameEvents& events) {
  // libdecor's tables end in reserved entries, left empty.
  static libdecor_interface decor_listener = [] {
    libdecor_interface table{};
    table.error = on_decor_error;
    return table;
  }();
  static libdecor_frame_interface frame_listener = [] {
    libdecor_frame_interface table{};
    table.configure = on_frame_configure;
    table.close = on_frame_close;
    table.commit = on_frame_commit;
    table.dismiss_popup = on_frame_dismiss_popup;
    return table;
  }();

  events_ = &events;
  // Standard error goes to a memory file while libdecor loads its
  // plugin: it and the plugin's libraries print what they think there.
  const window::CapturedStderr quiet;
  // libdecor's plugin waits for the compositor's answer on its own.
  const ShutdownAtDeadline guard(display, deadline);
  const auto passed = [&] {
    deadline_passed_ = guard.fired();
    return deadline_passed_;
  };
  decor_ = libdecor_new(display, &decor_listener);
  if (decor_ == nullptr || passed()) return false;
  frame_ = libdecor_decorate(decor_, surface, &frame_listener, this);
  if (passed()) return false;
  if (frame_ == nullptr) {
    libdecor_unref(decor_);
    decor_ = nullptr;
    return false;
  }
  libdecor_frame_set_app_id(frame_, program_invocation_short_name);
  libdecor_frame_set_title(frame_, program_invocation_short_name);
  libdecor_frame_map(frame_);
  return true;
}

void LibdecorFrame::ack(int width, int height) {
  libdecor_state* state = libdecor_state_new(width, height);
  libdecor_frame_commit(frame_, state, configuration_);
  libdecor_state_free(state);
  configuration_ = nullptr;
}

void LibdecorFrame::release_frame() {
  // After the compositor stopped answering while libdecor started, its
  // plugin has already torn itself down, and libdecor 0.1's unref would
  // tear it down again: libdecor is left as it is, with the connection.
  if (deadline_passed_) {
    frame_ = nullptr;
    decor_ = nullptr;
  }
  if (frame_ != nullptr) libdecor_frame_unref(frame_);
  frame_ = nullptr;
}

void LibdecorFrame::release() {
  if (decor_ != nullptr) libdecor_unref(decor_);
  decor_ = nullptr;
}

void LibdecorFrame::on_frame_configure(libdecor_frame* frame, libdecor_configuration* configuration,
                                       void* data) {
  auto* self = static_cast<LibdecorFrame*>(data);
  int width = 0;
  int height = 0;
  if (!libdecor_configuration_get_content_size(configuration, frame, &width, &height)) {
    width = 0;
    height = 0;
  }
  self->configuration_ = configuration;
  self->events_->frame_configure(width, height);
}

void LibdecorFrame::on_frame_close(libdecor_frame* /*frame*/, void* data) {
  static_cast<LibdecorFrame*>(data)->events_->frame_close();
}

void LibdecorFrame::on_frame_commit(libdecor_frame* /*frame*/, void* data) {
  static_cast<LibdecorFrame*>(data)->events_->frame_commit();
}

}  // namespace crt16::wayland
