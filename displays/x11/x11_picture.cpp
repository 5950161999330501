#include "displays/x11/x11_picture.h"

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <memory>

#include "displays/xcb/x_reply.h"

namespace crt16::x11 {

namespace {

// The most one image request carries when the server and the socket allow
// more: enough for 64 rows of a 1280-pixel window, little enough to keep
// memory small.
constexpr std::size_t kStripBytes = 320 * 1024;
// The least, whatever the socket says.
constexpr std::size_t kLeastStripBytes = 16 * 1024;
// The bytes of a PutImage request before its pixels.
constexpr std::size_t kPutImageHeader = 24;

// An 8-bit colour value in the bits of mask, scaled to their number.
std::uint32_t channel(std::uint8_t value, std::uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::min(std::popcount(mask), 16);
  std::uint32_t scaled = value;
  if (bits < 8) {
    scaled >>= 8 - bits;
  } else if (bits > 8) {
    scaled = (scaled << (bits - 8)) | (scaled >> (16 - bits));
  }
  return (scaled << shift) & mask;
}

// The bytes a request may have for a write to go without blocking once the
// socket says it has room: a socket reports room when at most a quarter of
// its send buffer is in use (Unix) or a third is free (TCP), so a third of
// the buffer always fits.
std::size_t unblocking_bytes(xcb_connection_t* connection) {
  int buffer = 0;
  socklen_t length = sizeof buffer;
  if (getsockopt(xcb_get_file_descriptor(connection), SOL_SOCKET, SO_SNDBUF, &buffer, &length) != 0)
    return kLeastStripBytes;
  return std::clamp<std::size_t>(static_cast<std::size_t>(buffer) / 3, kLeastStripBytes,
                                 kStripBytes);
}

bool is_local(xcb_connection_t* connection) {
  int domain = 0;
  socklen_t length = sizeof domain;
  return getsockopt(xcb_get_file_descriptor(connection), SOL_SOCKET, SO_DOMAIN, &domain, &length) ==
             0 &&
         domain == AF_UNIX;
}

}  // namespace

bool root_pixel_format(const xcb_setup_t* setup, const xcb_screen_t* screen, const Palette& palette,
                       PixelFormat& format, std::string& why) {
  const xcb_visualtype_t* visual = nullptr;
  for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem != 0 && !visual;
       xcb_depth_next(&depths)) {
    for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem != 0;
         xcb_visualtype_next(&visuals)) {
      if (visuals.data->visual_id == screen->root_visual) {
        visual = visuals.data;
        break;
      }
    }
  }
  int bits_per_pixel = 0;
  for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem != 0;
       xcb_format_next(&formats)) {
    if (formats.data->depth == screen->root_depth) {
      bits_per_pixel = formats.data->bits_per_pixel;
      format.scanline_pad = formats.data->scanline_pad;
    }
  }
  if (visual == nullptr || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR ||
      (bits_per_pixel != 16 && bits_per_pixel != 32) || format.scanline_pad % 8 != 0) {
    why = "the X screen's pixels are of a kind this display does not draw (depth " +
          std::to_string(screen->root_depth) + ", " + std::to_string(bits_per_pixel) +
          " bits a pixel" +
          (visual != nullptr && visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR ? ", not TrueColor"
                                                                              : "") +
          ")";
    return false;
  }
  format.depth = screen->root_depth;
  format.bytes_per_pixel = bits_per_pixel / 8;
  const bool server_big = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
  const bool swap = server_big != (std::endian::native == std::endian::big);
  for (std::size_t i = 0; i < kColours; ++i) {
    const Rgb& c = palette[i];
    std::uint32_t pixel = channel(c.r, visual->red_mask) | channel(c.g, visual->green_mask) |
                          channel(c.b, visual->blue_mask);
    if (swap) {
      pixel = bits_per_pixel == 32 ? __builtin_bswap32(pixel)
                                   : __builtin_bswap16(static_cast<std::uint16_t>(pixel));
    }
    format.colours[i] = pixel;
  }
  return true;
}

Picture::~Picture() { unmap_segment(false); }

void Picture::start(xcb_connection_t* connection, xcb_window_t window, xcb_gcontext_t gc,
                    const PixelFormat& format, const xcb_shm_query_version_reply_t* shm_version) {
  c_ = connection;
  window_ = window;
  gc_ = gc;
  format_ = format;
  strip_bytes_ = unblocking_bytes(connection);
  // Version 1.2 takes the segment as a descriptor, which only a local
  // socket can pass; a segment named by a System V key could be another
  // machine's on a remote server.
  if (shm_version != nullptr &&
      (shm_version->major_version > 1 ||
       (shm_version->major_version == 1 && shm_version->minor_version >= 2)) &&
      is_local(connection)) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c_, &xcb_shm_id);
    if (extension != nullptr && extension->present != 0) {
      shm_usable_ = true;
      shm_major_ = extension->major_opcode;
      shm_completion_ = static_cast<std::uint8_t>(extension->first_event + XCB_SHM_COMPLETION);
    }
  }
}

std::ptrdiff_t Picture::stride() const {
  const int bits = target_.width * format_.bytes_per_pixel * 8;
  const int pad = format_.scanline_pad;
  return static_cast<std::ptrdiff_t>((bits + pad - 1) / pad * pad / 8);
}

void Picture::place(const window::Rect& target) {
  target_ = target;
  stale_ = true;
}

std::size_t Picture::segment_size() const {
  return static_cast<std::size_t>(stride()) * static_cast<std::size_t>(target_.height);
}

bool Picture::map_segment(std::size_t size, Clock::time_point until) {
  const int fd = memfd_create("crt16-x11", MFD_CLOEXEC);
  if (fd < 0) return false;
  void* memory = MAP_FAILED;
  if (ftruncate(fd, static_cast<off_t>(size)) == 0)
    memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) {
    ::close(fd);
    return false;
  }
  const xcb_shm_seg_t segment = xcb_generate_id(c_);
  // The server only reads it.  XCB closes fd once it is sent.
  // Checked with a round trip of our own (the sync of GetInputFocus): an
  // error to the attach comes before its reply.
  const xcb_void_cookie_t attach = xcb_shm_attach_fd_checked(c_, segment, fd, 1);
  const xcb_get_input_focus_cookie_t sync = xcb_get_input_focus(c_);
  void* reply = nullptr;
  xcb_generic_error_t* attach_error = nullptr;
  Waited how = reply_by(c_, attach.sequence, until, &reply, &attach_error);
  const Reply<xcb_generic_error_t> error = owned(attach_error);
  std::free(reply);
  if (how == Waited::kDone && error == nullptr) {
    how = reply_by(c_, sync.sequence, until, &reply);
    std::free(reply);
  } else {
    xcb_discard_reply(c_, sync.sequence);
  }
  if (how != Waited::kDone || error != nullptr || xcb_connection_has_error(c_) != 0) {
    munmap(memory, size);
    return false;
  }
  segment_ = segment;
  shm_ = static_cast<std::uint8_t*>(memory);
  shm_size_ = size;
  busy_ = false;
  return true;
}

void Picture::unmap_segment(bool connected) {
  if (shm_ == nullptr) return;
  // Requests are taken in order, so a picture still being read is read
  // before the segment goes.
  if (connected) xcb_shm_detach(c_, segment_);
  munmap(shm_, shm_size_);
  shm_ = nullptr;
  shm_size_ = 0;
  busy_ = false;
}

void Picture::stop(bool connected) {
  unmap_segment(connected);
  shm_usable_ = false;
}

Waited Picture::show(const std::uint8_t* screen, window::Rows changed, window::Rows send,
                     Clock::time_point until) {
  const window::Rows all{0, target_.height};
  if (shm_ != nullptr && segment_size() <= shm_size_) {
    const window::Rows draw = stale_ ? all : changed;
    window::draw_rows(screen, target_, draw, format_.colours, format_.bytes_per_pixel,
                      shm_ + static_cast<std::ptrdiff_t>(draw.first) * stride(), stride(), shrunk_);
    const window::Rows rows = stale_ ? all : send;
    stale_ = false;
    if (rows.count <= 0) return Waited::kDone;
    last_sequence_ = static_cast<std::uint16_t>(
        xcb_shm_put_image(
            c_, window_, gc_, static_cast<std::uint16_t>(target_.width),
            static_cast<std::uint16_t>(target_.height), 0, static_cast<std::uint16_t>(rows.first),
            static_cast<std::uint16_t>(target_.width), static_cast<std::uint16_t>(rows.count),
            static_cast<std::int16_t>(target_.x), static_cast<std::int16_t>(target_.y + rows.first),
            format_.depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 1, segment_, 0)
            .sequence);
    busy_ = true;
    return Waited::kDone;
  }
  if (const Waited w = put_strips(screen, send, until); w != Waited::kDone) return w;
  // The segment is made once a picture is on its way, not before: its pages
  // cost more to touch the first time than the images cost to send, and the
  // first picture would wait for them.
  if (shm_usable_ && (shm_ == nullptr || segment_size() > shm_size_)) {
    unmap_segment(true);
    if (!map_segment(segment_size(), until)) shm_usable_ = false;
    if (xcb_connection_has_error(c_) != 0) return Waited::kBroken;
    if (Clock::now() >= until) return Waited::kLate;
  }
  return Waited::kDone;
}

Waited Picture::put_strips(const std::uint8_t* screen, window::Rows rows, Clock::time_point until) {
  if (rows.count <= 0) return Waited::kDone;
  const std::size_t line = static_cast<std::size_t>(stride());
  const std::size_t most = std::size_t{xcb_get_maximum_request_length(c_)} * 4;
  const std::size_t room =
      std::min(strip_bytes_, most > kPutImageHeader ? most - kPutImageHeader : 0);
  const int per_strip = std::max(1, static_cast<int>(room / line));
  strip_.resize(static_cast<std::size_t>(std::min(per_strip, rows.count)) * line);
  for (int first = rows.first; first < rows.first + rows.count; first += per_strip) {
    const int count = std::min(per_strip, rows.first + rows.count - first);
    window::draw_rows(screen, target_, window::Rows{first, count}, format_.colours,
                      format_.bytes_per_pixel, strip_.data(), stride(), shrunk_);
    // What XCB holds goes first, then the strip, each once the socket has
    // room: a server that stops reading costs the deadline, not the program.
    if (const Waited w = flush_by(c_, until); w != Waited::kDone) return w;
    if (const Waited w = writable_by(c_, until); w != Waited::kDone) return w;
    last_sequence_ = static_cast<std::uint16_t>(
        xcb_put_image(
            c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, static_cast<std::uint16_t>(target_.width),
            static_cast<std::uint16_t>(count), static_cast<std::int16_t>(target_.x),
            static_cast<std::int16_t>(target_.y + first), 0, format_.depth,
            static_cast<std::uint32_t>(static_cast<std::size_t>(count) * line), strip_.data())
            .sequence);
  }
  return Waited::kDone;
}

Picture::Taken Picture::take(const xcb_generic_event_t* event) {
  if (!shm_usable_) return Taken::kNo;
  if ((event->response_type & 0x7F) == shm_completion_) {
    const auto* done = reinterpret_cast<const xcb_shm_completion_event_t*>(event);
    if (done->shmseg == segment_) busy_ = false;
    return Taken::kYes;
  }
  if (event->response_type == 0 &&
      reinterpret_cast<const xcb_generic_error_t*>(event)->major_code == shm_major_) {
    // The server could not read the segment: images over the connection
    // from now on, and the picture sent again.
    stop(true);
    return Taken::kRepaint;
  }
  return Taken::kNo;
}

}  // namespace crt16::x11
