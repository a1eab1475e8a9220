#include <cairo.h>
#include <pango/pangocairo.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <limits>
#include <list>
#include <mutex>
#include <thread>

#include "hint_bubble.hpp"
#include "layer-shell-v1-client-protocol.h"
#include "report_socket.hpp"
#include "tastora/capture/platform.hpp"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace tastora::imf {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The hint page's pill in its dark look, in logical pixels: 2 pixels in from the left, vertically
// centred, a 6-pixel dot and 6 pixels of gap before the text, padding 3 10 3 8 inside a 1-pixel
// edge, a line of 12.5 pixels at 1.2.
constexpr double kPillLeft = 2;
constexpr double kBorder = 1;
constexpr double kPadTop = 3;
constexpr double kPadRight = 10;
constexpr double kPadLeft = 8;
constexpr double kDot = 6;
constexpr double kGap = 6;
constexpr double kFontPx = 12.5;
constexpr double kLine = kFontPx * 1.2;
constexpr double kPillHeight = kLine + 2 * kPadTop + 2 * kBorder;

struct Colour {
  double r, g, b, a;
};
constexpr Colour rgba(std::uint32_t rgb, double alpha) {
  return {((rgb >> 16U) & 0xFFU) / 255.0, ((rgb >> 8U) & 0xFFU) / 255.0, (rgb & 0xFFU) / 255.0,
          alpha};
}
constexpr Colour kInk = rgba(0xe5ecf5, 1);
constexpr Colour kBackground = rgba(0x1e2533, 0xe0 / 255.0);
constexpr Colour kEdge = rgba(0x7dd3fc, 0.55);
constexpr Colour kDotColour = rgba(0xfbbf24, 1);

void setColour(cairo_t* cr, const Colour& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void pillPath(cairo_t* cr, double x, double y, double width, double height) {
  const double radius = height / 2;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + width - radius, y + radius, radius, -M_PI / 2, M_PI / 2);
  cairo_arc(cr, x + radius, y + radius, radius, M_PI / 2, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// One line of the hint's text, cut with an ellipsis where it is wider than `room`.
PangoLayout* textLayout(cairo_t* cr, const std::string& text, PangoWeight weight, double room) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, "Inter,sans-serif");
  pango_font_description_set_weight(font, weight);
  pango_font_description_set_absolute_size(font, kFontPx * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(
      attributes, pango_attr_letter_spacing_new(static_cast<int>(0.01 * kFontPx * PANGO_SCALE)));
  pango_layout_set_attributes(layout, attributes);
  pango_attr_list_unref(attributes);
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  pango_layout_set_width(layout, static_cast<int>(std::max(0.0, room) * PANGO_SCALE));
  pango_layout_set_text(layout, text.c_str(), -1);
  return layout;
}

// Draws the pill with its text into the whole target, transparent around it.
void drawPill(cairo_t* cr, const std::string& text, double width, double height,
              const BubbleFrame& frame) {
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  if (frame.opacity <= 0) return;

  const double maxWidth = width - 2 * kPillLeft;
  const double textRoom = maxWidth - 2 * kBorder - kPadLeft - kDot - kGap - kPadRight;
  // The tip's last letter is what it is about, and the desktop's sans-serif is wider than the
  // hint page's own font (which pango cannot read from its web font file): a text that does not
  // fit in the page's weight is set in the regular one where that saves it from the cut.
  PangoLayout* layout = textLayout(cr, text, PANGO_WEIGHT_SEMIBOLD, textRoom);
  if (pango_layout_is_ellipsized(layout)) {
    PangoLayout* regular = textLayout(cr, text, PANGO_WEIGHT_NORMAL, textRoom);
    std::swap(layout, regular);
    if (pango_layout_is_ellipsized(layout)) std::swap(layout, regular);
    g_object_unref(regular);
  }
  int textWidth = 0;
  int textHeight = 0;
  pango_layout_get_pixel_size(layout, &textWidth, &textHeight);

  const double pillWidth =
      std::min(maxWidth, 2 * kBorder + kPadLeft + kDot + kGap + textWidth + kPadRight);
  const double x = kPillLeft;
  const double y = (height - kPillHeight) / 2 + frame.shift;

  cairo_push_group(cr);
  // The page's shadow, 2 pixels down and 8 soft, approximated by a few widening layers.
  for (int spread = 4; spread >= 1; --spread) {
    pillPath(cr, x - spread, y + 2 - spread, pillWidth + 2 * spread, kPillHeight + 2 * spread);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.25 / 5);
    cairo_fill(cr);
  }
  pillPath(cr, x + kBorder / 2, y + kBorder / 2, pillWidth - kBorder, kPillHeight - kBorder);
  setColour(cr, kBackground);
  cairo_fill_preserve(cr);
  setColour(cr, kEdge);
  cairo_set_line_width(cr, kBorder);
  cairo_stroke(cr);

  const double contentLeft = x + kBorder + kPadLeft;
  const double middle = y + kPillHeight / 2;
  cairo_arc(cr, contentLeft + kDot / 2, middle, kDot / 2, 0, 2 * M_PI);
  setColour(cr, kDotColour);
  cairo_fill(cr);

  setColour(cr, kInk);
  cairo_move_to(cr, contentLeft + kDot + kGap, middle - textHeight / 2.0);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  cairo_pop_group_to_source(cr);
  cairo_paint_with_alpha(cr, frame.opacity);
}

// One of the compositor's outputs, with its place on the desktop (from xdg-output) and scale.
struct Output {
  std::uint32_t name = 0;
  wl_output* output = nullptr;
  zxdg_output_v1* xdg = nullptr;
  capture::Rect logical{};
  std::int32_t scale = 1;
};

struct Buffer {
  wl_buffer* buffer = nullptr;
  std::uint8_t* data = nullptr;
  bool busy = false;
};

// What the focus watcher asked for last; the drawing thread takes it over when woken.
struct Wanted {
  std::uint64_t serial = 0;  // every call
  std::uint64_t shows = 0;   // every new text
  std::string text;
  bool visible = false;
  capture::Rect at{};
};

class LayerBubble final : public HintBubble {
 public:
  static std::shared_ptr<HintBubble> connect();
  ~LayerBubble() override;
  LayerBubble(const LayerBubble&) = delete;
  LayerBubble& operator=(const LayerBubble&) = delete;

  void show(const std::string& text, const capture::Rect& at) override {
    ask([&](Wanted& wanted) {
      wanted.text = text;
      ++wanted.shows;
      wanted.visible = true;
      wanted.at = at;
    });
  }
  void move(const capture::Rect& at) override {
    ask([&](Wanted& wanted) {
      if (wanted.visible) wanted.at = at;
    });
  }
  void hide() override {
    ask([](Wanted& wanted) { wanted.visible = false; });
  }

  // Wayland's callbacks, on the drawing thread.
  static void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
  static void onGlobalRemove(void* data, wl_registry* registry, std::uint32_t name);
  static void onConfigure(void* data, zwlr_layer_surface_v1* surface, std::uint32_t serial,
                          std::uint32_t width, std::uint32_t height);
  static void onClosed(void* data, zwlr_layer_surface_v1* surface);

 private:
  explicit LayerBubble(wl_display* display)
      : display_(display), wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

  template <class Change>
  void ask(Change change) {
    {
      std::lock_guard lock(mutex_);
      change(wanted_);
      ++wanted_.serial;
    }
    const std::uint64_t one = 1;
    (void)!write(wake_.get(), &one, sizeof one);
  }

  void run();
  // Sends what is queued, waits for the compositor, the wake signal or the next frame's time, and
  // handles the compositor's events; false once the connection is gone.
  bool exchange();
  void apply(const Wanted& wanted);
  void createSurface(Output* output, const capture::Rect& at);
  void destroySurface();
  void placeMargins(const capture::Rect& at);
  bool createBuffers(std::int32_t width, std::int32_t height);
  void drawIfDue();
  Output* outputAt(capture::Point point);
  std::optional<milliseconds> pollTimeout() const;

  void addOutput(std::uint32_t name, std::uint32_t version);
  void watchOutput(Output& output);

  wl_display* display_;
  UniqueFd wake_;
  std::mutex mutex_;
  Wanted wanted_;
  std::atomic<bool> stop_{false};
  std::thread thread_;

  // The drawing thread's own, after connect() has handed over.
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  wl_shm* shm_ = nullptr;
  zwlr_layer_shell_v1* layerShell_ = nullptr;
  zxdg_output_manager_v1* outputManager_ = nullptr;
  std::list<Output> outputs_;

  std::uint64_t appliedSerial_ = 0;
  std::uint64_t appliedShows_ = 0;
  std::string text_;
  Clock::time_point shownAt_;
  wl_surface* surface_ = nullptr;
  zwlr_layer_surface_v1* layerSurface_ = nullptr;
  const Output* surfaceOutput_ = nullptr;
  capture::Rect surfaceAt_{};
  std::int32_t surfaceScale_ = 1;
  bool configured_ = false;
  bool redraw_ = false;
  std::optional<BubbleFrame> drawn_;
  std::array<Buffer, 2> buffers_{};
  std::size_t bufferBytes_ = 0;
  void* mapping_ = nullptr;
  std::size_t mappingBytes_ = 0;
};

const wl_registry_listener kRegistryListener{&LayerBubble::onGlobal, &LayerBubble::onGlobalRemove};

void LayerBubble::onGlobal(void* data, wl_registry* registry, std::uint32_t name,
                           const char* interface, std::uint32_t version) {
  auto* self = static_cast<LayerBubble*>(data);
  const std::string_view which(interface);
  if (which == wl_compositor_interface.name) {
    // Version 3 brings the buffer scale.
    if (version >= 3) {
      self->compositor_ = static_cast<wl_compositor*>(
          wl_registry_bind(registry, name, &wl_compositor_interface, 3));
    }
  } else if (which == wl_shm_interface.name) {
    self->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (which == zwlr_layer_shell_v1_interface.name) {
    self->layerShell_ = static_cast<zwlr_layer_shell_v1*>(
        wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1));
  } else if (which == zxdg_output_manager_v1_interface.name) {
    self->outputManager_ = static_cast<zxdg_output_manager_v1*>(wl_registry_bind(
        registry, name, &zxdg_output_manager_v1_interface, std::min<std::uint32_t>(version, 2)));
    for (auto& output : self->outputs_) self->watchOutput(output);
  } else if (which == wl_output_interface.name) {
    self->addOutput(name, version);
  }
}

void LayerBubble::onGlobalRemove(void* data, wl_registry*, std::uint32_t name) {
  auto* self = static_cast<LayerBubble*>(data);
  for (auto it = self->outputs_.begin(); it != self->outputs_.end(); ++it) {
    if (it->name != name) continue;
    if (self->surfaceOutput_ == &*it) self->destroySurface();
    if (it->xdg) zxdg_output_v1_destroy(it->xdg);
    wl_output_destroy(it->output);
    self->outputs_.erase(it);
    return;
  }
}

const wl_output_listener kOutputListener{
    [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
       const char*, const char*, std::int32_t) {},
    [](void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {},
    [](void*, wl_output*) {},
    [](void* data, wl_output*, std::int32_t factor) {
      static_cast<Output*>(data)->scale = std::clamp(factor, 1, 8);
    },
    [](void*, wl_output*, const char*) {},
    [](void*, wl_output*, const char*) {},
};

const zxdg_output_v1_listener kXdgOutputListener{
    [](void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
      auto* output = static_cast<Output*>(data);
      const std::int32_t width = output->logical.right - output->logical.left;
      const std::int32_t height = output->logical.bottom - output->logical.top;
      output->logical = capture::Rect{x, y, x + width, y + height};
    },
    [](void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
      auto* output = static_cast<Output*>(data);
      output->logical.right = output->logical.left + width;
      output->logical.bottom = output->logical.top + height;
    },
    [](void*, zxdg_output_v1*) {},
    [](void*, zxdg_output_v1*, const char*) {},
    [](void*, zxdg_output_v1*, const char*) {},
};

void LayerBubble::addOutput(std::uint32_t name, std::uint32_t version) {
  Output& output = outputs_.emplace_back();
  output.name = name;
  // Version 2 brings the output's scale.
  output.output = static_cast<wl_output*>(
      wl_registry_bind(registry_, name, &wl_output_interface, std::min<std::uint32_t>(version, 2)));
  wl_output_add_listener(output.output, &kOutputListener, &output);
  watchOutput(output);
}

void LayerBubble::watchOutput(Output& output) {
  if (output.xdg != nullptr || outputManager_ == nullptr) return;
  output.xdg = zxdg_output_manager_v1_get_xdg_output(outputManager_, output.output);
  zxdg_output_v1_add_listener(output.xdg, &kXdgOutputListener, &output);
}

const wl_buffer_listener kBufferListener{
    [](void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }};

void LayerBubble::onConfigure(void* data, zwlr_layer_surface_v1* surface, std::uint32_t serial,
                              std::uint32_t, std::uint32_t) {
  auto* self = static_cast<LayerBubble*>(data);
  zwlr_layer_surface_v1_ack_configure(surface, serial);
  self->configured_ = true;
  self->redraw_ = true;
}

// The compositor took the surface away (its output went): it stays away until the next call.
void LayerBubble::onClosed(void* data, zwlr_layer_surface_v1*) {
  static_cast<LayerBubble*>(data)->destroySurface();
}

const zwlr_layer_surface_v1_listener kLayerSurfaceListener{&LayerBubble::onConfigure,
                                                           &LayerBubble::onClosed};

std::shared_ptr<HintBubble> LayerBubble::connect() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return nullptr;
  std::shared_ptr<LayerBubble> bubble(new LayerBubble(display));
  if (!bubble->wake_.valid()) return nullptr;
  bubble->registry_ = wl_display_get_registry(display);
  wl_registry_add_listener(bubble->registry_, &kRegistryListener, bubble.get());
  // The globals, then the outputs' places.
  if (wl_display_roundtrip(display) < 0 || wl_display_roundtrip(display) < 0) return nullptr;
  if (bubble->compositor_ == nullptr || bubble->shm_ == nullptr || bubble->layerShell_ == nullptr)
    return nullptr;
  bubble->thread_ = std::thread([raw = bubble.get()] { raw->run(); });
  return bubble;
}

LayerBubble::~LayerBubble() {
  stop_.store(true);
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    (void)!write(wake_.get(), &one, sizeof one);
    thread_.join();
  }
  destroySurface();
  for (auto& output : outputs_) {
    if (output.xdg) zxdg_output_v1_destroy(output.xdg);
    wl_output_destroy(output.output);
  }
  outputs_.clear();
  if (outputManager_) zxdg_output_manager_v1_destroy(outputManager_);
  if (layerShell_) zwlr_layer_shell_v1_destroy(layerShell_);
  if (shm_) wl_shm_destroy(shm_);
  if (compositor_) wl_compositor_destroy(compositor_);
  if (registry_) wl_registry_destroy(registry_);
  wl_display_flush(display_);
  wl_display_disconnect(display_);
}

Output* LayerBubble::outputAt(capture::Point point) {
  Output* best = nullptr;
  std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
  for (auto& output : outputs_) {
    const auto& r = output.logical;
    if (r.right <= r.left || r.bottom <= r.top) continue;
    const std::int64_t dx = std::max<std::int64_t>(
        {std::int64_t{r.left} - point.x, 0, std::int64_t{point.x} - (std::int64_t{r.right} - 1)});
    const std::int64_t dy = std::max<std::int64_t>(
        {std::int64_t{r.top} - point.y, 0, std::int64_t{point.y} - (std::int64_t{r.bottom} - 1)});
    if (dx * dx + dy * dy < bestDistance) {
      bestDistance = dx * dx + dy * dy;
      best = &output;
    }
  }
  return best;
}

void LayerBubble::apply(const Wanted& wanted) {
  if (!wanted.visible) {
    destroySurface();
    return;
  }
  if (wanted.shows != appliedShows_) {
    appliedShows_ = wanted.shows;
    text_ = wanted.text;
    shownAt_ = Clock::now();
    drawn_.reset();
    redraw_ = true;
  }
  Output* output = outputAt(capture::Point{wanted.at.left, wanted.at.top});
  const bool sameSize = surfaceAt_.right - surfaceAt_.left == wanted.at.right - wanted.at.left &&
                        surfaceAt_.bottom - surfaceAt_.top == wanted.at.bottom - wanted.at.top;
  const std::int32_t scale = output ? output->scale : 1;
  if (surface_ && (surfaceOutput_ != output || !sameSize || surfaceScale_ != scale))
    destroySurface();
  if (!surface_) {
    createSurface(output, wanted.at);
  } else if (!(surfaceAt_ == wanted.at)) {
    placeMargins(wanted.at);
    wl_surface_commit(surface_);
  }
}

void LayerBubble::placeMargins(const capture::Rect& at) {
  const capture::Rect origin = surfaceOutput_ ? surfaceOutput_->logical : capture::Rect{};
  zwlr_layer_surface_v1_set_margin(layerSurface_, at.top - origin.top, 0, 0, at.left - origin.left);
  surfaceAt_ = at;
}

void LayerBubble::createSurface(Output* output, const capture::Rect& at) {
  const std::int32_t width = std::max(1, at.right - at.left);
  const std::int32_t height = std::max(1, at.bottom - at.top);
  surfaceScale_ = output ? output->scale : 1;
  if (!createBuffers(width * surfaceScale_, height * surfaceScale_)) return;
  surface_ = wl_compositor_create_surface(compositor_);
  // An empty input region: every click goes to the window below.
  wl_region* nothing = wl_compositor_create_region(compositor_);
  wl_surface_set_input_region(surface_, nothing);
  wl_region_destroy(nothing);
  wl_surface_set_buffer_scale(surface_, surfaceScale_);
  surfaceOutput_ = output;
  layerSurface_ = zwlr_layer_shell_v1_get_layer_surface(
      layerShell_, surface_, output ? output->output : nullptr, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
      "tastora-hinweis");
  zwlr_layer_surface_v1_add_listener(layerSurface_, &kLayerSurfaceListener, this);
  zwlr_layer_surface_v1_set_size(layerSurface_, static_cast<std::uint32_t>(width),
                                 static_cast<std::uint32_t>(height));
  zwlr_layer_surface_v1_set_anchor(
      layerSurface_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
  // Placed from the output's own corner, whatever panels reserve along its edges.
  zwlr_layer_surface_v1_set_exclusive_zone(layerSurface_, -1);
  zwlr_layer_surface_v1_set_keyboard_interactivity(layerSurface_, 0);
  placeMargins(at);
  configured_ = false;
  drawn_.reset();
  wl_surface_commit(surface_);
}

void LayerBubble::destroySurface() {
  if (layerSurface_) zwlr_layer_surface_v1_destroy(layerSurface_);
  if (surface_) wl_surface_destroy(surface_);
  layerSurface_ = nullptr;
  surface_ = nullptr;
  surfaceOutput_ = nullptr;
  surfaceAt_ = capture::Rect{};
  configured_ = false;
  drawn_.reset();
  for (auto& buffer : buffers_) {
    if (buffer.buffer) wl_buffer_destroy(buffer.buffer);
    buffer = Buffer{};
  }
  if (mapping_) munmap(mapping_, mappingBytes_);
  mapping_ = nullptr;
  mappingBytes_ = 0;
}

bool LayerBubble::createBuffers(std::int32_t width, std::int32_t height) {
  const std::int32_t stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
  if (stride <= 0) return false;
  bufferBytes_ = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
  mappingBytes_ = bufferBytes_ * buffers_.size();
  UniqueFd fd(memfd_create("tastora-hinweis", MFD_CLOEXEC));
  if (!fd.valid() || ftruncate(fd.get(), static_cast<off_t>(mappingBytes_)) != 0) return false;
  void* mapping = mmap(nullptr, mappingBytes_, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
  if (mapping == MAP_FAILED) return false;
  mapping_ = mapping;
  wl_shm_pool* pool = wl_shm_create_pool(shm_, fd.get(), static_cast<std::int32_t>(mappingBytes_));
  for (std::size_t i = 0; i < buffers_.size(); ++i) {
    // Cairo's ARGB32 is premultiplied and in the machine's byte order, as the shm format wants.
    buffers_[i].buffer =
        wl_shm_pool_create_buffer(pool, static_cast<std::int32_t>(i * bufferBytes_), width, height,
                                  stride, WL_SHM_FORMAT_ARGB8888);
    buffers_[i].data = static_cast<std::uint8_t*>(mapping_) + i * bufferBytes_;
    wl_buffer_add_listener(buffers_[i].buffer, &kBufferListener, &buffers_[i]);
  }
  wl_shm_pool_destroy(pool);
  return true;
}

void LayerBubble::drawIfDue() {
  if (!surface_ || !configured_) return;
  const auto since = std::chrono::duration_cast<milliseconds>(Clock::now() - shownAt_);
  const BubbleFrame frame = bubbleFrame(since);
  if (!redraw_ && drawn_ == frame) return;
  auto free =
      std::find_if(buffers_.begin(), buffers_.end(), [](const Buffer& b) { return !b.busy; });
  // Both buffers still with the compositor: drawn when one comes back.
  if (free == buffers_.end()) return;
  const std::int32_t width = (surfaceAt_.right - surfaceAt_.left) * surfaceScale_;
  const std::int32_t height = (surfaceAt_.bottom - surfaceAt_.top) * surfaceScale_;
  cairo_surface_t* target = cairo_image_surface_create_for_data(
      free->data, CAIRO_FORMAT_ARGB32, width, height,
      cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width));
  cairo_t* cr = cairo_create(target);
  cairo_scale(cr, surfaceScale_, surfaceScale_);
  drawPill(cr, text_, surfaceAt_.right - surfaceAt_.left, surfaceAt_.bottom - surfaceAt_.top,
           frame);
  cairo_destroy(cr);
  cairo_surface_flush(target);
  cairo_surface_destroy(target);
  free->busy = true;
  wl_surface_attach(surface_, free->buffer, 0, 0);
  wl_surface_damage(surface_, 0, 0, std::numeric_limits<std::int32_t>::max(),
                    std::numeric_limits<std::int32_t>::max());
  wl_surface_commit(surface_);
  drawn_ = frame;
  redraw_ = false;
}

std::optional<milliseconds> LayerBubble::pollTimeout() const {
  if (!surface_ || !configured_) return std::nullopt;
  // A frame that waits for a buffer is tried again at the next frame's time.
  if (redraw_) return milliseconds{16};
  return nextBubbleFrame(std::chrono::duration_cast<milliseconds>(Clock::now() - shownAt_));
}

void LayerBubble::run() {
  capture::nameCurrentThread("alltag-blase");
  while (!stop_.load()) {
    Wanted wanted;
    {
      std::lock_guard lock(mutex_);
      wanted = wanted_;
    }
    if (wanted.serial != appliedSerial_) {
      appliedSerial_ = wanted.serial;
      apply(wanted);
    }
    drawIfDue();
    // The compositor went away: the bubble stays hidden for the rest of this capture run.
    if (!exchange()) return;
  }
}

bool LayerBubble::exchange() {
  while (wl_display_prepare_read(display_) != 0) {
    if (wl_display_dispatch_pending(display_) < 0) return false;
  }
  if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
    wl_display_cancel_read(display_);
    return false;
  }
  std::array<pollfd, 2> fds{{{wl_display_get_fd(display_), POLLIN, 0}, {wake_.get(), POLLIN, 0}}};
  const auto timeout = pollTimeout();
  const int waited =
      poll(fds.data(), fds.size(),
           timeout ? static_cast<int>(std::max<std::int64_t>(1, timeout->count())) : -1);
  if (waited > 0 && (fds[0].revents & POLLIN) != 0) {
    if (wl_display_read_events(display_) < 0) return false;
  } else {
    wl_display_cancel_read(display_);
  }
  if ((fds[0].revents & (POLLERR | POLLHUP)) != 0) return false;
  if (wl_display_dispatch_pending(display_) < 0) return false;
  if ((fds[1].revents & POLLIN) != 0) {
    std::uint64_t count = 0;
    (void)!read(wake_.get(), &count, sizeof count);
  }
  return true;
}

}  // namespace

std::shared_ptr<HintBubble> openHintBubble() { return LayerBubble::connect(); }

}  // namespace tastora::imf
